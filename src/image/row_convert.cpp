/*
 * Converts, packs, mirrors and stretches single rows of pixels in spans that the caller owns. The
 * converters cut the pixel count through Bound to what every row involved can hold, so a short row
 * shortens the work and nothing is reported; the stretchers check the widths against the rows and
 * return false instead. The 8-bit colour classes fill tables in their constructors that the
 * conversions only read, while the 16-bit conversions calculate each pixel in 64 bits. No call
 * leaves state for the next, so rows can be converted in any order.
 */
#include "image/row_convert.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "image/packed_indices.h"
#include "image/pixel.h"
#include "platform/rounding.h"

namespace qor {
namespace {

/// n, or fewer when a row holds fewer than `perPixel` elements a pixel for them.
int Bound(int n, std::size_t size, std::size_t perPixel = 1) {
  // A negative n becomes 0, and the division drops a partial pixel: n of 10 with 20 bytes at 3 a
  // pixel gives 6. Callers nest the calls to get the smallest limit of several rows.
  return static_cast<int>(
      std::clamp<std::int64_t>(n, 0, static_cast<std::int64_t>(std::min<std::size_t>(size / perPixel, INT32_MAX))));
}

/// Pixels that a packed row of `size` bytes holds at `bitCount` bits each.
std::size_t PackedPixels(std::size_t size, int bitCount) { return size * 8 / bitCount; }

// Saturates where a plain cast would wrap: 300 gives 255 instead of 44, and -5 gives 0 instead of
// 251.
constexpr std::uint8_t Clamp8(std::int64_t value) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}
constexpr std::uint16_t Clamp16(std::int64_t value) {
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 65535));
}

void Put(ByteRow row, std::size_t pixel, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  row[3 * pixel] = blue;
  row[3 * pixel + 1] = green;
  row[3 * pixel + 2] = red;
}

/// A 5-5-5 word as blue, green, red bytes, the three low bits of each 0.
void Put555(ByteRow row, std::size_t pixel, int word) {
  const Bgr24 p = ToBgr24(Rgb555{static_cast<std::uint16_t>(word)});
  Put(row, pixel, p.B, p.G, p.R);
}

/// Whether a colour counts as dark for a 1-bit threshold.
constexpr bool IsDark(int red, int green, int blue) { return 299 * red + 587 * green + 114 * blue < 127000; }

/// Packs one bit a pixel from `bitAt(i)`, the last byte left-aligned.
template <class BitAt>
void PackBits(ByteRow target, int n, const BitAt& bitAt) {
  // Once n fits the target, the loop writes whole bytes only: 10 pixels fill 2 bytes, and the 6
  // spare bits of the second become 0.
  n = Bound(n, PackedPixels(target.size(), 1));
  for (int byte = 0; byte * 8 < n; ++byte) {
    int value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const int i = byte * 8 + bit;
      // The test of i comes first so that bitAt is not asked for a pixel past the end of its
      // source. Pixel 0 lands in the highest bit.
      value |= (i < n && bitAt(i) ? 1 : 0) << (7 - bit);
    }
    target[byte] = static_cast<std::uint8_t>(value);
  }
}

/// Nearest-neighbour stretch of whole pixels of `bytes` bytes each.
bool StretchWhole(ConstByteRow source, int sourceWidth, ByteRow target, int targetWidth, std::size_t bytes) {
  // An empty side is no error and leaves the target as it was; only a negative width fails.
  if (sourceWidth <= 0 || targetWidth <= 0) return sourceWidth >= 0 && targetWidth >= 0;
  if (source.size() / bytes < static_cast<std::size_t>(sourceWidth) ||
      target.size() / bytes < static_cast<std::size_t>(targetWidth)) {
    return false;
  }
  // Steps through the source by whole-number error accumulation, without a division per pixel. The
  // source moves on after the copy and only once the accumulator exceeds targetWidth, so 2 pixels
  // stretched to 4 take source pixels 0, 0, 0, 1, and 8 shrunk to 4 take 0, 1, 3, 5.
  std::int64_t accumulator = 0;
  std::size_t from = 0;
  for (int x = 0; x < targetWidth; ++x) {
    accumulator += sourceWidth;
    // Held to the last source pixel, so a step past the end would repeat it and not read beyond
    // the row.
    const std::size_t at = std::min<std::size_t>(from, sourceWidth - 1) * bytes;
    std::copy_n(source.begin() + at, bytes, target.begin() + x * bytes);
    while (accumulator > targetWidth) {
      accumulator -= targetWidth;
      ++from;
    }
  }
  return true;
}

}  // namespace

// ---- Colour spaces ----

CRGBToYCbCr::CRGBToYCbCr() {
  // The factors are fractions scaled by 16384, which the shift by 14 in ConvertRow takes out
  // again. Those for luma add up to exactly 16384, so grey keeps its value: 255 for all three
  // channels gives 255.
  for (int i = 0; i < 256; ++i) {
    m_RY[i] = 4899 * i;
    m_GY[i] = 9617 * i;
    // The rounding half, 8192, sits in this one table because each luma sum takes one entry from
    // it.
    m_BY[i] = 1868 * i + 8192;
    m_RCb[i] = -2765 * i;
    m_GCb[i] = -5427 * i;
    // One table serves blue in Cb and red in Cr, as both have the factor one half. It also holds
    // the offset of 128 and a rounding term of 8191, one short of half: pure blue gives 2088960 +
    // 2097152 + 8191 = 4194303, which shifts to 255. With 8192 it would reach 256 and wrap to 0 in
    // the cast.
    m_Half[i] = i * 8192 + 128 * 16384 + 8191;
    m_GCr[i] = -6860 * i;
    m_BCr[i] = -1332 * i;
  }
}

void CRGBToYCbCr::ConvertRow(ConstByteRow bgr, ByteRow y, ByteRow cb, ByteRow cr, int width) const {
  width = Bound(Bound(Bound(Bound(width, bgr.size(), 3), y.size()), cb.size()), cr.size());
  for (int x = 0; x < width; ++x) {
    const int b = bgr[3 * x];
    const int g = bgr[3 * x + 1];
    const int r = bgr[3 * x + 2];
    y[x] = static_cast<std::uint8_t>((m_RY[r] + m_GY[g] + m_BY[b]) >> 14);
    cb[x] = static_cast<std::uint8_t>((m_RCb[r] + m_GCb[g] + m_Half[b]) >> 14);
    cr[x] = static_cast<std::uint8_t>((m_Half[r] + m_GCr[g] + m_BCr[b]) >> 14);
  }
}

void CRGBToYCbCr16::ConvertRow(ConstWordRow rgba, WordRow y, WordRow cb, WordRow cr, int width) const {
  width = Bound(Bound(Bound(Bound(width, rgba.size(), 4), y.size()), cb.size()), cr.size());
  // The middle of the 16-bit range with the same short rounding term, so pure blue or red ends at
  // 65535 and not at 65536.
  constexpr std::int64_t kHalf = std::int64_t{32768} * 16384 + 8191;
  for (int x = 0; x < width; ++x) {
    const std::int64_t r = rgba[4 * x];
    const std::int64_t g = rgba[4 * x + 1];
    const std::int64_t b = rgba[4 * x + 2];
    y[x] = Clamp16((4899 * r + 9617 * g + 1868 * b + 8192) >> 14);
    cb[x] = Clamp16((-2765 * r - 5427 * g + 8192 * b + kHalf) >> 14);
    cr[x] = Clamp16((8192 * r - 6860 * g - 1332 * b + kHalf) >> 14);
  }
}

CYCbCrToRGB::CYCbCrToRGB() {
  for (int i = 0; i < 256; ++i) {
    // Chroma is stored around 128, so 128 adds nothing to any channel and the pixel is grey.
    const int x = i - 128;
    m_CrToR[i] = (22970 * x + 8192) >> 14;
    m_CbToB[i] = (29032 * x + 8192) >> 14;
    // The two green parts stay scaled by 16384 and are shifted only after they are added, so green
    // is rounded once. The half for that is in m_CbToG alone.
    m_CrToG[i] = -11700 * x;
    m_CbToG[i] = -5638 * x + 8192;
  }
}

void CYCbCrToRGB::ConvertRow(ConstByteRow y, ConstByteRow cb, ConstByteRow cr, ByteRow bgr, int width) const {
  width = Bound(Bound(Bound(Bound(width, bgr.size(), 3), y.size()), cb.size()), cr.size());
  for (int x = 0; x < width; ++x) {
    const int luma = y[x];
    // Chroma can push a channel out of range: a Cr of 255 adds 178 to red, so any luma above 77
    // must be clamped.
    Put(bgr, x, Clamp8(luma + m_CbToB[cb[x]]), Clamp8(luma + ((m_CbToG[cb[x]] + m_CrToG[cr[x]]) >> 14)),
        Clamp8(luma + m_CrToR[cr[x]]));
  }
}

void CYCbCrToRGB16::ConvertRow(ConstWordRow y, ConstWordRow cb, ConstWordRow cr, WordRow rgba, int width) const {
  width = Bound(Bound(Bound(Bound(width, rgba.size(), 4), y.size()), cb.size()), cr.size());
  for (int x = 0; x < width; ++x) {
    const std::int64_t c = cb[x] - 32768;
    const std::int64_t d = cr[x] - 32768;
    const std::int64_t luma = y[x];
    rgba[4 * x] = Clamp16(luma + ((22970 * d + 8192) >> 14));
    rgba[4 * x + 1] = Clamp16(luma + ((-5638 * c - 11700 * d + 8192) >> 14));
    rgba[4 * x + 2] = Clamp16(luma + ((29032 * c + 8192) >> 14));
    // The fourth word carries no colour here and is set to 0 so that it does not keep old
    // contents.
    rgba[4 * x + 3] = 0;
  }
}

CPhotoYCCToRGB::CPhotoYCCToRGB() {
  for (int i = 0; i < 256; ++i) {
    m_Luma[i] = Truncate(1.35638 * i);
    // A C1 of 156 and a C2 of 137 are the neutral points, where the chroma terms are 0. Below them
    // the blue and red terms turn negative, which Pixel relies on its clamp to absorb.
    m_C1ToB[i] = Truncate(2.21802 * (i - 156));
    m_C1ToG[i] = Truncate(-0.43018 * (i - 156));
    m_C2ToR[i] = Truncate(1.82153 * (i - 137));
    m_C2ToG[i] = Truncate(-0.92725 * (i - 137));
  }
}

std::array<std::uint8_t, 3> CPhotoYCCToRGB::Pixel(int y, int c1, int c2) const {
  // Bright luma with strong chroma passes 255 (up to 559), so every sum is clamped.
  return {Clamp8(m_Luma[y] + m_C1ToB[c1]), Clamp8(m_Luma[y] + m_C1ToG[c1] + m_C2ToG[c2]),
          Clamp8(m_Luma[y] + m_C2ToR[c2])};
}

void CPhotoYCCToRGB::ConvertPlanar(ConstByteRow y, ConstByteRow c1, ConstByteRow c2, ByteRow bgr, int width) const {
  width = Bound(Bound(width, bgr.size(), 3), y.size());
  // Each chroma sample serves two neighbouring pixels, so 3 samples are enough for 6 pixels, and
  // pixels 4 and 5 both read sample 2.
  width = std::min<std::int64_t>(width, 2 * static_cast<std::int64_t>(std::min(c1.size(), c2.size())));
  for (int x = 0; x < width; ++x) {
    const auto [b, g, r] = Pixel(y[x], c1[x / 2], c2[x / 2]);
    Put(bgr, x, b, g, r);
  }
}

void CPhotoYCCToRGB::ConvertInterleaved(ConstByteRow source, ByteRow bgr, int n) const {
  n = Bound(Bound(n, bgr.size(), 3), source.size(), 3);
  for (int x = 0; x < n; ++x) {
    // Each source pixel is stored as C2, C1, luma, the reverse of the order in which Pixel takes
    // them.
    const auto [b, g, r] = Pixel(source[3 * x + 2], source[3 * x + 1], source[3 * x]);
    Put(bgr, x, b, g, r);
  }
}

CCMYKToRGB::CCMYKToRGB() {
  for (int i = 0; i < 256; ++i) {
    m_Table[i] = 0;
    m_Table[256 + i] = static_cast<std::uint8_t>(i);
  }
}

std::uint8_t CCMYKToRGB::Channel(int value, int black) const {
  // Black is laid over the ink in what it leaves free: ink 100 with black 51 gives 204 * 100 / 255
  // + 51 = 131. As both inputs lie in 0..255, so does t, and the index stays within 255..510.
  const int t = (255 - black) * value / 255 + black;
  return static_cast<std::uint8_t>(255 - m_Table[t + 255]);
}

void CCMYKToRGB::ConvertRow(ConstByteRow source, ByteRow bgr, int n, bool inverted, bool planar) const {
  // The planes lie n bytes apart even when the target holds fewer pixels.
  const int plane = Bound(n, source.size(), 4);
  n = Bound(plane, bgr.size(), 3);
  const auto sample = [&](int pixel, int channel) {
    // In planar rows each ink fills a run of its own, so with 10 pixels the black of pixel 2 is at
    // byte 32; interleaved it is at byte 11.
    const int value = planar ? source[static_cast<std::size_t>(channel) * plane + pixel] : source[4 * pixel + channel];
    return inverted ? 255 - value : value;
  };
  for (int x = 0; x < n; ++x) {
    const int black = sample(x, 3);
    // The first ink takes light from red and the third from blue, so they are passed in reverse to
    // suit the blue, green, red order of Put.
    Put(bgr, x, Channel(sample(x, 2), black), Channel(sample(x, 1), black), Channel(sample(x, 0), black));
  }
}

void CCMYKToRGB::ConvertRowWithBlack(ConstByteRow source, ConstByteRow black, ByteRow target, int n,
                                     bool inverted) const {
  n = Bound(Bound(Bound(n, target.size(), 3), source.size(), 3), black.size());
  const auto flip = [&](int value) { return inverted ? 255 - value : value; };
  for (int x = 0; x < n; ++x) {
    // Colours stay in the order of the source here, without the exchange of first and third that
    // ConvertRow makes.
    for (int c = 0; c < 3; ++c) target[3 * x + c] = Channel(flip(source[3 * x + c]), flip(black[x]));
  }
}

void CCMYKToRGB::ConvertRow16(ConstByteRow source, ConstByteRow black, WordRow rgba, int n, bool inverted) {
  // The source takes 8 bytes a pixel although only the first 6 are read, since black comes from a
  // row of its own.
  n = Bound(Bound(Bound(n, rgba.size(), 4), source.size(), 8), black.size(), 2);
  const auto bigEndian = [&](ConstByteRow row, std::size_t at) {
    const int value = row[at] << 8 | row[at + 1];
    return std::int64_t{inverted ? 65535 - value : value};
  };
  for (int x = 0; x < n; ++x) {
    const std::int64_t k = bigEndian(black, 2 * static_cast<std::size_t>(x));
    for (int c = 0; c < 3; ++c) {
      const std::int64_t v = bigEndian(source, 8 * static_cast<std::size_t>(x) + 2 * c);
      // Needs 64 bits: 65535 * 65535 is 4294836225, more than an int holds. No ink gives 65535 and
      // full black gives 0; the fourth word of the pixel is not written.
      rgba[4 * x + c] = Clamp16(65535 - k - v * (65535 - k) / 65535);
    }
  }
}

void ConvertBgr24ToWeightedYCbCrRow(ConstByteRow source, ByteRow target, int n, float blueWeight, float greenWeight,
                                    float redWeight) {
  n = Bound(Bound(n, target.size(), 3), source.size(), 3);
  // Weights become whole thousandths, so the arithmetic per pixel is done in integers.
  const int wB = Truncate(blueWeight * 1000.0f);
  const int wG = Truncate(greenWeight * 1000.0f);
  const int wR = Truncate(redWeight * 1000.0f);
  // A weight of a whole leaves no room for the difference: such a channel's chroma stays at the middle.
  const auto chroma = [](std::int64_t difference, int weight) {
    // The divisor scales the largest difference to about half the byte range. With a blue weight
    // of 114, pure blue has a luma of 29 and a difference of 226, so 226000 / 1772 = 127 and the
    // chroma is 254.
    const std::int64_t divisor = (1000 - std::int64_t{weight}) * 2;
    return Clamp8(divisor == 0 ? 127 : difference * 1000 / divisor + 127);
  };
  for (int x = 0; x < n; ++x) {
    // All three samples are read before the first write, so the target may be the source row
    // itself.
    const std::int64_t b = source[3 * x];
    const std::int64_t g = source[3 * x + 1];
    const std::int64_t r = source[3 * x + 2];
    const std::int64_t y = (g * wG + b * wB + r * wR) / 1000;
    target[3 * x] = Clamp8(y);
    target[3 * x + 1] = chroma(b - y, wB);
    target[3 * x + 2] = chroma(r - y, wR);
  }
}

// ---- Depths and orders ----

void Convert32To24Row(ConstByteRow source, ByteRow target, int n) {
  n = Bound(Bound(n, source.size(), 4), target.size(), 3);
  // Going forward also works in place: pixel x is written at 3x, which never passes the 4x it was
  // read from.
  for (int x = 0; x < n; ++x) Put(target, x, source[4 * x], source[4 * x + 1], source[4 * x + 2]);
}

void Convert32To24SwappedRow(ConstByteRow source, ByteRow target, int n) {
  n = Bound(Bound(n, source.size(), 4), target.size(), 3);
  for (int x = 0; x < n; ++x) Put(target, x, source[4 * x + 2], source[4 * x + 1], source[4 * x]);
}

void Convert444ToBgr24Row(ConstByteRow source, ByteRow target, int n) {
  n = Bound(Bound(n, source.size(), 2), target.size(), 3);
  for (int x = 0; x < n; ++x) {
    const int b0 = source[2 * x];
    const int b1 = source[2 * x + 1];
    // The first byte holds red above green and the second holds blue in its high half. Bytes AB C0
    // in hexadecimal give red A0, green B0, blue C0; the low halves stay 0, so full intensity is
    // 240.
    Put(target, x, static_cast<std::uint8_t>(b1 & 0xF0), static_cast<std::uint8_t>((b0 & 0x0F) << 4),
        static_cast<std::uint8_t>(b0 & 0xF0));
  }
}

void ConvertBgr24To555Row(ConstByteRow source, WordRow target, int n) {
  n = Bound(Bound(n, source.size(), 3), target.size());
  for (int x = 0; x < n; ++x) {
    // Red goes to bits 10 to 14, green to 5 to 9 and blue to 0 to 4, and the top bit stays 0. The
    // masks drop the low three bits, which would otherwise spill into the field below: white
    // becomes 7FFF in hexadecimal.
    target[x] = static_cast<std::uint16_t>((source[3 * x + 2] & 0xF8) << 7 | (source[3 * x + 1] & 0xF8) << 2 |
                                           source[3 * x] >> 3);
  }
}

void Convert555ToBgr24Row(ConstWordRow source, ByteRow target, int n) {
  n = Bound(Bound(n, source.size()), target.size(), 3);
  for (int x = 0; x < n; ++x) Put555(target, x, source[x]);
}

void Convert565ToBgr24Row(ConstWordRow source, ByteRow target, int n) {
  n = Bound(Bound(n, source.size()), target.size(), 3);
  for (int x = 0; x < n; ++x) {
    const int p = source[x];
    // Green has six bits and keeps a mask of FC, while red and blue have five, so FFFF gives 252
    // for green and 248 for the others.
    Put(target, x, static_cast<std::uint8_t>(p << 3 & 0xFF), static_cast<std::uint8_t>(p >> 3 & 0xFC),
        static_cast<std::uint8_t>(p >> 8 & 0xF8));
  }
}

void ConvertGrey16To8Row(ConstWordRow source, ByteRow target, int n, bool high, bool invert) {
  n = Bound(Bound(n, source.size()), target.size());
  for (int x = 0; x < n; ++x) {
    const int value = high ? source[x] >> 8 : source[x] & 0xFF;
    target[x] = static_cast<std::uint8_t>(invert ? 255 - value : value);
  }
}

void Convert12To8Row(ConstByteRow source, ByteRow target, int n, bool invert) {
  // Two samples share three bytes. Two bytes left over still hold a whole first sample, so 5 bytes
  // give 3 pixels, but a single one does not.
  n = Bound(Bound(n, target.size()), source.size() / 3 * 2 + (source.size() % 3 >= 2 ? 1 : 0));
  for (int x = 0; x < n; ++x) {
    const std::size_t at = static_cast<std::size_t>(x / 2) * 3;
    const int sample = x % 2 == 0 ? source[at] << 4 | source[at + 1] >> 4 : (source[at + 1] & 15) << 8 | source[at + 2];
    // Rounds to the nearest byte, with an exact half going down. The largest sample, 4095, would
    // give 4102 >> 4 = 256, hence the limit.
    const int value = std::min((sample + 7) >> 4, 255);
    target[x] = static_cast<std::uint8_t>(invert ? 255 - value : value);
  }
}

void Unpack1To8Row(ConstByteRow source, ByteRow target, int n, std::uint8_t value0, std::uint8_t value1) {
  n = Bound(Bound(n, target.size()), PackedPixels(source.size(), 1));
  // Runs from the last pixel back so that a row can be widened in place: the bytes written lie
  // beyond the packed ones still to be read.
  for (int x = n - 1; x >= 0; --x) target[x] = GetIndex(source, 1, x) ? value1 : value0;
}

void Unpack2To8Row(ConstByteRow source, ByteRow target, int n) {
  n = Bound(Bound(n, target.size()), PackedPixels(source.size(), 2));
  for (int x = n - 1; x >= 0; --x) target[x] = static_cast<std::uint8_t>(GetIndex(source, 2, x));
}

void Unpack4To8Row(ConstByteRow source, ByteRow target, int n) {
  n = Bound(Bound(n, target.size()), PackedPixels(source.size(), 4));
  for (int x = n - 1; x >= 0; --x) target[x] = static_cast<std::uint8_t>(GetIndex(source, 4, x));
}

namespace {

/// Widens packed indices to nibbles from the last pixel back; an odd count leaves the last low nibble 0. That nibble
/// is cleared only once every source pixel has been read, since in place it may share a byte with them.
void UnpackToNibbles(ConstByteRow source, int bitCount, ByteRow target, int n) {
  n = Bound(Bound(n, PackedPixels(target.size(), 4)), PackedPixels(source.size(), bitCount));
  for (int x = n - 1; x >= 0; --x) SetIndex(target, 4, x, GetIndex(source, bitCount, x));
  // An odd n always leaves room for one more nibble, because whole target bytes give an even
  // limit.
  if (n % 2 != 0) SetIndex(target, 4, n, 0);
}

}  // namespace

void Unpack2To4Row(ConstByteRow source, ByteRow target, int n) { UnpackToNibbles(source, 2, target, n); }

void Unpack1To4Row(ConstByteRow source, ByteRow target, int n) { UnpackToNibbles(source, 1, target, n); }

void Pack8To1Row(ConstByteRow source, ByteRow target, int n) {
  // Only the lowest bit of an index counts, so 2 packs as 0 and 3 as 1.
  PackBits(target, Bound(n, source.size()), [&](int i) { return (source[i] & 1) != 0; });
}

void Pack8To4Row(ConstByteRow source, ByteRow target, int n) {
  n = Bound(Bound(n, source.size()), PackedPixels(target.size(), 4));
  for (int x = 0; x < n; x += 2) {
    // With an odd count the last byte has no second pixel; its low half is 0 and the source is not
    // read past n.
    const int low = x + 1 < n ? source[x + 1] & 15 : 0;
    target[x / 2] = static_cast<std::uint8_t>((source[x] & 15) << 4 | low);
  }
}

void ExpandIndicesToBgr24Row(ConstByteRow source, int bitCount, std::span<const RGBQUAD> palette, ByteRow target,
                             int n) {
  if (bitCount != 1 && bitCount != 4 && bitCount != 8) return;
  n = Bound(Bound(n, target.size(), 3), PackedPixels(source.size(), bitCount));
  for (int x = 0; x < n; ++x) {
    const auto index = static_cast<std::size_t>(GetIndex(source, bitCount, x));
    // An index beyond the palette gives black, so a short colour table is not read past its end.
    const RGBQUAD entry = index < palette.size() ? palette[index] : RGBQUAD{};
    Put(target, x, entry.rgbBlue, entry.rgbGreen, entry.rgbRed);
  }
}

void ExpandIndicesToRgb24Row(ConstByteRow source, int bitCount, std::span<const RGBQUAD> palette, ByteRow target,
                             int n) {
  if (bitCount != 1 && bitCount != 8) return;
  n = Bound(Bound(n, target.size(), 3), PackedPixels(source.size(), bitCount));
  for (int x = 0; x < n; ++x) {
    const auto index = static_cast<std::size_t>(GetIndex(source, bitCount, x));
    const RGBQUAD entry = index < palette.size() ? palette[index] : RGBQUAD{};
    Put(target, x, entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
  }
}

void MapThroughPairTable8Row(ConstByteRow source, std::span<const std::array<std::uint8_t, 2>, 256> table,
                             ByteRow target, int n) {
  n = Bound(Bound(n, source.size()), target.size());
  for (int x = 0; x < n; ++x) target[x] = table[source[x]][1];
}

void MapThroughPairTable4Row(ConstByteRow source, std::span<const std::array<std::uint8_t, 2>, 16> table,
                             ByteRow target, int n) {
  // Works on whole bytes, so an odd n rounds up and the spare nibble of the last byte is mapped as
  // well.
  const int bytes = Bound(Bound((std::max(n, 0) + 1) / 2, source.size()), target.size());
  for (int i = 0; i < bytes; ++i) {
    // Only the high half of each table value is used. If entry 3 holds 50 and entry 10 holds C7,
    // both in hexadecimal, the source byte 3A becomes 5C.
    target[i] = static_cast<std::uint8_t>((table[source[i] >> 4][1] & 0xF0) | table[source[i] & 15][1] >> 4);
  }
}

void ThresholdBgr24To1Row(ConstByteRow source, ByteRow target, int n) {
  PackBits(target, Bound(n, source.size(), 3),
           [&](int i) { return IsDark(source[3 * i + 2], source[3 * i + 1], source[3 * i]); });
}

void ThresholdIndicesTo1Row(ConstByteRow source, std::span<const std::uint32_t, 256> palette, ByteRow target, int n) {
  PackBits(target, Bound(n, source.size()), [&](int i) {
    // Entries carry red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. A set bit in the
    // result means dark: grey 126 is set, grey 127 is not.
    const std::uint32_t entry = palette[source[i]];
    return IsDark(entry >> 16 & 0xFF, entry >> 8 & 0xFF, entry & 0xFF);
  });
}

void InvertRow(ConstByteRow source, ByteRow target, int n) {
  n = Bound(Bound(n, source.size()), target.size());
  for (int x = 0; x < n; ++x) target[x] = static_cast<std::uint8_t>(255 - source[x]);
}

void SwapRedBlue24Row(ConstByteRow source, ByteRow target, int n) {
  n = Bound(Bound(n, source.size(), 3), target.size(), 3);
  for (int x = 0; x < n; ++x) Put(target, x, source[3 * x + 2], source[3 * x + 1], source[3 * x]);
}

void SwapRedBlue32Row(ConstByteRow source, ByteRow target, int n) {
  n = Bound(Bound(n, source.size(), 4), target.size(), 4);
  for (int x = 0; x < n; ++x) {
    // The copy holds the old pixel while it is overwritten, which lets source and target be one
    // row. The fourth byte keeps its place.
    const std::array<std::uint8_t, 4> p{source[4 * x + 2], source[4 * x + 1], source[4 * x], source[4 * x + 3]};
    std::ranges::copy(p, target.begin() + 4 * x);
  }
}

bool MirrorRowInPlace(ByteRow row, int bitCount, int n) {
  switch (bitCount) {
    case 1:
      n = Bound(n, PackedPixels(row.size(), 1));
      // The swap is about the middle of the n pixels, not of the row, so padding bits stay put.
      // With 5 pixels 0 and 4 change places, then 1 and 3, and 2 stays.
      for (int a = 0, b = n - 1; a < b; ++a, --b) {
        const int left = GetIndex(row, 1, a);
        SetIndex(row, 1, a, GetIndex(row, 1, b));
        SetIndex(row, 1, b, left);
      }
      return true;
    case 8: std::reverse(row.begin(), row.begin() + Bound(n, row.size())); return true;
    case 24:
      n = Bound(n, row.size(), 3);
      // Whole pixels of three bytes are exchanged, as reversing single bytes would also swap red
      // and blue.
      for (int a = 0, b = n - 1; a < b; ++a, --b) std::swap_ranges(&row[3 * a], &row[3 * a] + 3, &row[3 * b]);
      return true;
    default: return false;
  }
}

// ---- Stretching ----

bool IP_StretchRow(ConstByteRow source, int sourceWidth, ByteRow target, int targetWidth, int bitCount) {
  switch (bitCount) {
    case 1: return IP_StretchRow1(source, sourceWidth, target, targetWidth);
    case 4: return IP_StretchRow4(source, sourceWidth, target, targetWidth);
    case 8:
    case 16:
    case 24:
    case 32: return StretchWhole(source, sourceWidth, target, targetWidth, bitCount / 8);
    default: return false;
  }
}

bool IP_StretchRow64(ConstByteRow source, int sourceWidth, ByteRow target, int targetWidth) {
  return StretchWhole(source, sourceWidth, target, targetWidth, 8);
}

bool IP_StretchRow4(ConstByteRow source, int sourceWidth, ByteRow target, int targetWidth) {
  if (sourceWidth < 0 || targetWidth < 0) return false;
  if (PackedPixels(source.size(), 4) < static_cast<std::size_t>(sourceWidth) ||
      PackedPixels(target.size(), 4) < static_cast<std::size_t>(targetWidth)) {
    return false;
  }
  // Cleared before any pixel is read, so source and target must not overlap. This also leaves the
  // spare nibble of an odd width 0.
  std::fill_n(target.begin(), (static_cast<std::size_t>(targetWidth) + 1) / 2, std::uint8_t{0});
  // Leaves before the loop, where an empty source would make the last pixel index -1.
  if (sourceWidth == 0) return true;
  std::int64_t accumulator = 0;
  int from = 0;
  for (int x = 0; x < targetWidth; ++x) {
    accumulator += sourceWidth;
    SetIndex(target, 4, x, GetIndex(source, 4, std::min(from, sourceWidth - 1)));
    while (accumulator > targetWidth) {
      accumulator -= targetWidth;
      ++from;
    }
  }
  return true;
}

bool IP_StretchRow1(ConstByteRow source, int sourceWidth, ByteRow target, int targetWidth) {
  if (sourceWidth < 0 || targetWidth < 0) return false;
  if (PackedPixels(source.size(), 1) < static_cast<std::size_t>(sourceWidth) ||
      PackedPixels(target.size(), 1) < static_cast<std::size_t>(targetWidth)) {
    return false;
  }
  std::fill_n(target.begin(), (static_cast<std::size_t>(targetWidth) + 7) / 8, std::uint8_t{0});
  std::int64_t accumulator = 0;
  int to = 0;
  // Walks the source, unlike the other stretchers, and puts a pixel out when the accumulator
  // reaches sourceWidth. From 8 pixels to 4 it takes 1, 3, 5 and 7.
  for (int x = 0; x < sourceWidth && to < targetWidth; ++x) {
    accumulator += targetWidth;
    if (accumulator >= sourceWidth) {
      accumulator -= sourceWidth;
      SetIndex(target, 1, to++, GetIndex(source, 1, x));
    }
  }
  return true;
}

bool IP_StretchRow555To24(ConstByteRow source, int sourceWidth, ByteRow target, int targetWidth) {
  if (sourceWidth <= 0 || targetWidth <= 0) return sourceWidth >= 0 && targetWidth >= 0;
  if (source.size() / 2 < static_cast<std::size_t>(sourceWidth) ||
      target.size() / 3 < static_cast<std::size_t>(targetWidth)) {
    return false;
  }
  std::int64_t accumulator = 0;
  std::size_t from = 0;
  for (int x = 0; x < targetWidth; ++x) {
    accumulator += sourceWidth;
    const std::size_t at = std::min<std::size_t>(from, sourceWidth - 1) * 2;
    // The word is put together from two bytes, low byte first, so the row needs no 16-bit
    // alignment. Widening while stretching spares a second row.
    Put555(target, x, source[at] | source[at + 1] << 8);
    while (accumulator > targetWidth) {
      accumulator -= targetWidth;
      ++from;
    }
  }
  return true;
}

}  // namespace qor
