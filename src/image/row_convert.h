// Small converters of single rows: colour spaces, depths, packing, stretching and mirroring.
//
// Row layouts: BGR24 = blue, green, red bytes; 32-bit = four bytes a pixel; 64-bit = four 16-bit words, red, green,
// blue, fourth; 5-5-5 = red in bits 10-14, green 5-9, blue 0-4; 5-6-5 = red 11-15, green 5-10, blue 0-4. Packed
// rows hold their leftmost pixel in the highest bits. Every converter works on `n` pixels, fewer when a span is too
// short for them, writes whole bytes and allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/win32_types.h"

namespace qor {

using ByteRow = std::span<std::uint8_t>;
using ConstByteRow = std::span<const std::uint8_t>;
using WordRow = std::span<std::uint16_t>;
using ConstWordRow = std::span<const std::uint16_t>;

// ---- Colour spaces ----

/// Full-range YCbCr in 14-bit fixed point: Y = (4899 R + 9617 G + 1868 B + 8192) >> 14, chroma centred on 128.
class CRGBToYCbCr {
 public:
  CRGBToYCbCr();
  /// A BGR24 row into three 8-bit planes.
  void ConvertRow(ConstByteRow bgr, ByteRow y, ByteRow cb, ByteRow cr, int width) const;

 private:
  std::array<std::int32_t, 256> m_RY, m_GY, m_BY, m_RCb, m_GCb, m_Half, m_GCr, m_BCr;
};

/// The same for 16-bit samples, chroma centred on 32768.
class CRGBToYCbCr16 {
 public:
  /// A 64-bit row into three 16-bit planes.
  void ConvertRow(ConstWordRow rgba, WordRow y, WordRow cb, WordRow cr, int width) const;
};

/// Back from three 8-bit planes to a BGR24 row, each channel clamped to 0..255.
class CYCbCrToRGB {
 public:
  CYCbCrToRGB();
  void ConvertRow(ConstByteRow y, ConstByteRow cb, ConstByteRow cr, ByteRow bgr, int width) const;

 private:
  std::array<std::int32_t, 256> m_CrToR, m_CbToB, m_CrToG, m_CbToG;
};

/// Back from three 16-bit planes to a 64-bit row, each channel clamped to 0..65535 and the fourth word 0.
class CYCbCrToRGB16 {
 public:
  void ConvertRow(ConstWordRow y, ConstWordRow cb, ConstWordRow cr, WordRow rgba, int width) const;
};

/// PhotoYCC to BGR24: luma x 1.35638, chroma 1 centred on 156, chroma 2 on 137; each sum clamped to 0..255.
class CPhotoYCCToRGB {
 public:
  CPhotoYCCToRGB();
  /// Three planes, of which the chroma ones have one sample per two pixels.
  void ConvertPlanar(ConstByteRow y, ConstByteRow c1, ConstByteRow c2, ByteRow bgr, int width) const;
  /// Three bytes a pixel in the order chroma 2, chroma 1, luma.
  void ConvertInterleaved(ConstByteRow source, ByteRow bgr, int n) const;

 private:
  std::array<std::uint8_t, 3> Pixel(int y, int c1, int c2) const;

  std::array<std::int32_t, 256> m_Luma, m_C1ToB, m_C1ToG, m_C2ToR, m_C2ToG;
};

/// CMYK to BGR24: with t = (255 - K) x v / 255 + K for v = C, M, Y, the channel is 255 - max(t - 1, 0).
class CCMYKToRGB {
 public:
  CCMYKToRGB();
  /// Four-byte pixels C, M, Y, K or, when `planar`, four planes of n bytes one after another. `inverted`
  /// complements all four first. Red comes from C, green from M and blue from Y.
  void ConvertRow(ConstByteRow source, ByteRow bgr, int n, bool inverted, bool planar) const;
  /// Three-byte pixels and a plane of K: output byte i from input byte i.
  void ConvertRowWithBlack(ConstByteRow source, ConstByteRow black, ByteRow target, int n, bool inverted) const;
  /// Three big-endian 16-bit samples in each 8-byte pixel and a plane of big-endian K, to the first three words of
  /// each 64-bit pixel: 65535 - K - v (65535 - K) / 65535. The fourth word stays.
  static void ConvertRow16(ConstByteRow source, ConstByteRow black, WordRow rgba, int n, bool inverted);

 private:
  std::uint8_t Channel(int value, int black) const;

  std::array<std::uint8_t, 512> m_Table;
};

/// Y, Cb, Cr bytes from BGR24 with weights given as fractions (taken in whole thousandths):
/// Y = (G wG + B wB + R wR) / 1000, Cb = (B - Y) 1000 / (2 (1000 - wB)) + 127, Cr likewise with red, each clamped.
void ConvertBgr24ToWeightedYCbCrRow(ConstByteRow source, ByteRow target, int n, float blueWeight, float greenWeight,
                                    float redWeight);

// ---- Depths and orders ----

/// Bytes 0, 1, 2 of each four-byte pixel.
void Convert32To24Row(ConstByteRow source, ByteRow target, int n);
/// Bytes 2, 1, 0 of each four-byte pixel.
void Convert32To24SwappedRow(ConstByteRow source, ByteRow target, int n);
/// Two bytes a pixel: blue = b1 & 0xF0, green = (b0 & 0x0F) << 4, red = b0 & 0xF0.
void Convert444ToBgr24Row(ConstByteRow source, ByteRow target, int n);
void ConvertBgr24To555Row(ConstByteRow source, WordRow target, int n);
/// The three low bits of each channel are 0.
void Convert555ToBgr24Row(ConstWordRow source, ByteRow target, int n);
void Convert565ToBgr24Row(ConstWordRow source, ByteRow target, int n);
/// The high or the low byte of each sample, complemented when `invert` is set.
void ConvertGrey16To8Row(ConstWordRow source, ByteRow target, int n, bool high, bool invert);
/// Samples packed two per three bytes, to min((s + 7) >> 4, 255), complemented when `invert` is set.
void Convert12To8Row(ConstByteRow source, ByteRow target, int n, bool invert);

/// Unpacking works from the last pixel back, so `target` may be the same memory as `source`.
void Unpack1To8Row(ConstByteRow source, ByteRow target, int n, std::uint8_t value0, std::uint8_t value1);
void Unpack2To8Row(ConstByteRow source, ByteRow target, int n);
void Unpack4To8Row(ConstByteRow source, ByteRow target, int n);
void Unpack2To4Row(ConstByteRow source, ByteRow target, int n);
/// Each bit becomes a nibble holding 0 or 1.
void Unpack1To4Row(ConstByteRow source, ByteRow target, int n);
/// Values 0 and 1 (only the lowest bit counts), eight per byte; the last byte is left-aligned, its spare bits 0.
void Pack8To1Row(ConstByteRow source, ByteRow target, int n);
/// Byte = a x 16 + b for each pair of values (the low nibble of each); an odd last value gives a x 16.
void Pack8To4Row(ConstByteRow source, ByteRow target, int n);

/// Indices of 1, 4 or 8 bits to the blue, green, red bytes of their palette entries; indices beyond it give black.
void ExpandIndicesToBgr24Row(ConstByteRow source, int bitCount, std::span<const RGBQUAD> palette, ByteRow target,
                             int n);
/// The same with the bytes reversed: red, green, blue. For 1 and 8 bits.
void ExpandIndicesToRgb24Row(ConstByteRow source, int bitCount, std::span<const RGBQUAD> palette, ByteRow target,
                             int n);
/// dst[i] = the second byte of entry src[i].
void MapThroughPairTable8Row(ConstByteRow source, std::span<const std::array<std::uint8_t, 2>, 256> table,
                             ByteRow target, int n);
/// Each nibble of n pixels (two a byte) mapped: (entry[high].second & 0xF0) | (entry[low].second >> 4).
void MapThroughPairTable4Row(ConstByteRow source, std::span<const std::array<std::uint8_t, 2>, 16> table,
                             ByteRow target, int n);
/// A dark pixel (299 R + 587 G + 114 B < 127000) gives a set bit; packed as Pack8To1Row.
void ThresholdBgr24To1Row(ConstByteRow source, ByteRow target, int n);
/// The same test on the 0x00RRGGBB entry of each 8-bit index.
void ThresholdIndicesTo1Row(ConstByteRow source, std::span<const std::uint32_t, 256> palette, ByteRow target, int n);
/// dst[i] = 255 - src[i] for n bytes.
void InvertRow(ConstByteRow source, ByteRow target, int n);
void SwapRedBlue24Row(ConstByteRow source, ByteRow target, int n);
/// Bytes 2, 1, 0, 3.
void SwapRedBlue32Row(ConstByteRow source, ByteRow target, int n);
/// Reverses the order of n pixels of a 1-, 8- or 24-bit row; false for another depth.
bool MirrorRowInPlace(ByteRow row, int bitCount, int n);

// ---- Stretching by nearest neighbour ----

/// A source row of `sourceWidth` pixels to `targetWidth` pixels at 1, 4, 8, 16, 24 or 32 bits; false for another
/// depth or rows too short for their widths. Each target pixel adds the source width to a sum and takes the current
/// source pixel, which moves on once the sum passes the target width. So the source lags by up to one pixel: 3 to 6
/// gives a a a b b c, and 3 to 3 gives a a b, not a copy.
bool IP_StretchRow(ConstByteRow source, int sourceWidth, ByteRow target, int targetWidth, int bitCount);
bool IP_StretchRow64(ConstByteRow source, int sourceWidth, ByteRow target, int targetWidth);
/// Nibbles; the target's bytes are cleared first.
bool IP_StretchRow4(ConstByteRow source, int sourceWidth, ByteRow target, int targetWidth);
/// Only shrinks (a wider target leaves its extra pixels 0): every source pixel at which the accumulated target width
/// reaches the source width gives the next target bit.
bool IP_StretchRow1(ConstByteRow source, int sourceWidth, ByteRow target, int targetWidth);
/// A 5-5-5 row stretched straight into BGR24.
bool IP_StretchRow555To24(ConstByteRow source, int sourceWidth, ByteRow target, int targetWidth);

}  // namespace qor
