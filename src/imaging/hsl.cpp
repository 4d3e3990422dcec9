#include "imaging/hsl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "imaging/hsl_select.h"
#include "platform/check.h"
#include "platform/rounding.h"
#include "platform/wide_kernels.h"

namespace qor {
namespace {

// The depth's constants: twice its maximum for ToHsl, that maximum's inverse, and the maximum for scaling back.
template <class Pixel>
struct HslDepth;
template <>
struct HslDepth<Bgr24> {
  static constexpr int kTwiceMax = 510;
  static constexpr float kInverse = 0.0019607844f;
  static constexpr float kMax = 255.0f;
};
template <>
struct HslDepth<Rgba64> {
  static constexpr int kTwiceMax = 131070;
  static constexpr float kInverse = 7.629511e-6f;
  static constexpr float kMax = 65535.0f;
};

// All arithmetic is in single precision, as the colour effects and the stored pictures made by them expect.
// `twiceMax` and `inverse` are a depth's.
Hsl ToHsl(int red, int green, int blue, int twiceMax, float inverse) {
  const int mx = std::max({red, green, blue});
  const int mn = std::min({red, green, blue});
  const int sum = mx + mn;
  Hsl hsl;
  hsl.L = static_cast<float>(sum) * inverse;
  if (mx == mn) return {Hsl::kGreyHue, 0.0f, hsl.L};

  const int d = mx - mn;
  hsl.S = static_cast<float>(d) / static_cast<float>(hsl.L <= 0.5f ? sum : twiceMax - sum);
  const float d6 = static_cast<float>(6 * d);
  const auto part = [&](int level) { return static_cast<float>(mx - level) / d6; };
  // The order of the tests gives a tie for the maximum to red, then green.
  if (mx == red) {
    hsl.H = green != mn ? 0.16666667f - part(green) : 0.8333333f + part(blue);
  } else if (mx == green) {
    hsl.H = blue != mn ? 0.5f - part(blue) : 0.16666667f + part(red);
  } else {
    hsl.H = red != mn ? 0.8333333f - part(red) : 0.5f + part(green);
  }
  return hsl;
}

struct Rgb {
  float R, G, B;
};

// The channels in 0..1, before scaling to a depth.
Rgb FromHsl(const Hsl& hsl) {
  const float l = hsl.L;
  const float s = hsl.S;
  const float q = l > 0.5f ? s + l - s * l : (s + 1.0f) * l;
  const float p = 2.0f * l - q;
  if (s == 0.0f || hsl.IsGrey()) return {l, l, l};

  const float h6 = 6.0f * hsl.H;
  // The sector as an unsigned number: a negative hue lands in the last row of the table.
  const std::uint32_t sector = Truncate<std::uint32_t>(h6);
  const float t = (h6 - static_cast<float>(sector)) * (q - p);
  switch (sector) {
    case 1: return {q - t, q, p};
    case 2: return {p, q, p + t};
    case 3: return {p, q - t, q};
    case 4: return {p + t, p, q};
    case 5: return {q, p, q - t};
    default: return {q, p + t, p};  // 0, 6 (a red of hue 1) and anything else.
  }
}

template <class Sample>
Sample Scaled(float value) {
  constexpr float kMax = static_cast<float>(kMaxLevel<Sample>);
  return RoundHalfUp<Sample>(value * kMax);
}

// In 0..1; NaN becomes 0.
float Clamped(float value) { return value >= 0.0f ? (value > 1.0f ? 1.0f : value) : 0.0f; }

// Any whole number of turns is taken off, so that the hue lands in 0..1 however far it was shifted. A result of 1 is
// red, as 0 is.
float Wrapped(float hue) { return hue >= 0.0f && hue <= 1.0f ? hue : hue - std::floor(hue); }

// The row kernels below give what ToHsl, FromHsl and HslShift give, bit for bit, with every branch turned into a
// select so that the compiler can work on 8 pixels at once: each lane computes the same single-precision operations
// in the same order, and only the choice between their results is made differently. Lanes that the scalar code
// returns early from (grey, no saturation) divide by 1 instead of 0 and have their result replaced. Conditions are
// combined with & and | rather than && and ||.
//
// A row goes through in blocks of kBlock pixels whose channels are first taken apart into arrays of ints, and put
// together again at the end. A loop that reads the pixels themselves is widened to as many pixels as a vector has
// bytes, which leaves too many values of the arithmetic to stay in registers; over arrays of ints and floats every
// loop works on 8 lanes of 32 bits. With 256 pixels the arrays of a block (3 KB of levels, and 3 KB of triples where
// they are kept) stay in the first-level cache.
constexpr std::size_t kBlock = 256;

struct Channels {
  int R[kBlock], G[kBlock], B[kBlock];
};

template <class Pixel>
QORFX_KERNEL_BODY void SplitBody(const Pixel* pixels, Channels& to, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x) {
    to.R[x] = pixels[x].R;
    to.G[x] = pixels[x].G;
    to.B[x] = pixels[x].B;
  }
}

// Each pixel of `out` as its model's with the levels of `from`, which are in range already.
template <class Pixel>
QORFX_KERNEL_BODY void MergeBody(const Channels& from, const Pixel* model, Pixel* out, std::size_t count) {
  for (std::size_t x = 0; x < count; ++x) out[x] = WithRgb(model[x], from.R[x], from.G[x], from.B[x]);
}

// ToHsl of one lane; `twiceMax` and `inverse` as there.
QORFX_KERNEL_BODY Hsl LaneToHsl(int red, int green, int blue, int twiceMax, float inverse) {
  const int mx = std::max(red, std::max(green, blue));
  const int mn = std::min(red, std::min(green, blue));
  const int sum = mx + mn;
  const int d = mx - mn;
  const int grey = d == 0;
  const float l = static_cast<float>(sum) * inverse;
  // sum while l <= 0.5, else twiceMax - sum, by a mask, for the same reason as SelectByMask.
  const int above = l > 0.5f;
  const int below = sum + ((twiceMax - 2 * sum) & -above);
  // A tie for the maximum goes to red, then green. The hue counts from a base of its sector, down towards the top
  // channel's centre when the channel after the top one (green after red, blue after green, red after blue) is not
  // the minimum, else up, by (mx - middle) / d6 in ToHsl's terms: the level it takes there, whichever of its cases
  // applies, is the middle one of the three. base - q is base + (-q) exactly, so only the sign is chosen.
  const int middle = red + green + blue - sum;
  const bool redTop = mx == red;
  const bool greenTop = !redTop & (mx == green);
  const int after = redTop ? green : (greenTop ? blue : red);
  const int falling = after != mn;
  const float fallingBase = redTop ? 0.16666667f : (greenTop ? 0.5f : 0.8333333f);
  const float risingBase = redTop ? 0.8333333f : (greenTop ? 0.16666667f : 0.5f);
  const float part = static_cast<float>(mx - middle) / static_cast<float>(6 * d + grey);
  const int sign = -falling & std::numeric_limits<int>::min();  // The sign bit alone, where falling.
  const float signedPart = std::bit_cast<float>(std::bit_cast<int>(part) ^ sign);
  const float hue = SelectByMask(falling, fallingBase, risingBase) + signedPart;
  return {SelectByMask(grey, Hsl::kGreyHue, hue), static_cast<float>(d) / static_cast<float>(below + grey), l};
}

// std::floor, bit for bit, in operations that vector code has without further instruction sets: below 2^23 the
// conversion to int truncates, and one less is taken where that went up; from there on every float is whole, as are
// NaN and the infinities for this purpose. Zeros keep their sign.
QORFX_KERNEL_BODY float LaneFloor(float value) {
  const bool small = (value > -8388608.0f) & (value < 8388608.0f);
  const float truncated = static_cast<float>(static_cast<int>(SelectByMask(small, value, 0.0f)));
  const float below = SelectByMask(truncated > value, truncated - 1.0f, truncated);
  return SelectByMask(small & (value != 0.0f), below, value);
}

// Clamped, by selects.
QORFX_KERNEL_BODY float LaneClamped(float value) {
  return SelectByMask(value >= 0.0f, SelectByMask(value > 1.0f, 1.0f, value), 0.0f);
}

// HslShift of one lane.
QORFX_KERNEL_BODY Hsl LaneShift(const Hsl& hsl, const HslShift& shift) {
  const float moved = hsl.H + shift.Hue;
  const float wrapped = SelectByMask((moved >= 0.0f) & (moved <= 1.0f), moved, moved - LaneFloor(moved));
  return {SelectByMask(hsl.H == Hsl::kGreyHue, hsl.H, wrapped), LaneClamped(hsl.S + shift.Saturation),
          LaneClamped(hsl.L + shift.Lightness)};
}

struct Levels {
  int R, G, B;
};

// FromHsl of one lane, scaled to a depth whose maximum is `max` and rounded as Scaled has it.
QORFX_KERNEL_BODY Levels LaneFromHsl(const Hsl& hsl, float max) {
  // Truncate(value * max + 0.5f), clamped to 0..max as RoundHalfUp does it: NaN and below 0 give 0. The two
  // comparisons are those of minimum and maximum instructions, NaN included.
  const auto scaled = [max](float value) {
    const float up = value * max + 0.5f;
    const float low = up > 0.0f ? up : 0.0f;
    return static_cast<int>(low < max ? low : max);
  };
  const float l = hsl.L;
  const float s = hsl.S;
  const float q = SelectByMask(l > 0.5f, s + l - s * l, (s + 1.0f) * l);
  const float p = 2.0f * l - q;
  const bool flat = (s == 0.0f) | (hsl.H == Hsl::kGreyHue);
  const float h6 = 6.0f * hsl.H;
  // The sector as FromHsl's unsigned truncation has it: 0 for NaN and below, 2^32 - 1 from 2^32 on (which is
  // 4294967296 as a float). Below 2^31 the signed conversion truncates; from there on every float is whole.
  const float positive = SelectByMask(h6 > 0.0f, h6, 0.0f);
  const bool small = positive < 2147483648.0f;
  const float truncated = static_cast<float>(static_cast<int>(SelectByMask(small, positive, 0.0f)));
  const float sector = SelectByMask(small, truncated, SelectByMask(positive < 4294967296.0f, positive, 4294967296.0f));
  const float t = (h6 - sector) * (q - p);
  const float down = q - t;
  const float up = p + t;
  // Sectors 1 to 5 by their rows of FromHsl's table; any other takes its last row. In each row one channel is q, one
  // p, and one the ramp between them: falling in the odd sectors, rising in the others.
  const bool one = sector == 1.0f, two = sector == 2.0f, three = sector == 3.0f, four = sector == 4.0f,
             five = sector == 5.0f;
  const float ramp = SelectByMask(one | three | five, down, up);
  const float r = SelectByMask(one | four, ramp, SelectByMask(two | three, p, q));
  const float g = SelectByMask(one | two, q, SelectByMask(four | five, p, ramp));
  const float b = SelectByMask(two | five, ramp, SelectByMask(three | four, q, p));
  return {scaled(SelectByMask(flat, l, r)), scaled(SelectByMask(flat, l, g)), scaled(SelectByMask(flat, l, b))};
}

template <class Pixel>
QORFX_KERNEL_BODY void ToHslBody(const Pixel* pixels, float* h, float* s, float* l, std::size_t count) {
  using Depth = HslDepth<Pixel>;
  Channels channels;
  for (std::size_t first = 0; first < count; first += kBlock) {
    const std::size_t n = std::min(kBlock, count - first);
    SplitBody(pixels + first, channels, n);
    for (std::size_t x = 0; x < n; ++x) {
      const Hsl hsl = LaneToHsl(channels.R[x], channels.G[x], channels.B[x], Depth::kTwiceMax, Depth::kInverse);
      h[first + x] = hsl.H;
      s[first + x] = hsl.S;
      l[first + x] = hsl.L;
    }
  }
}

template <class Pixel>
QORFX_KERNEL_BODY void FromHslBody(const float* h, const float* s, const float* l, const Pixel* model, Pixel* out,
                                   std::size_t count) {
  Channels channels;
  for (std::size_t first = 0; first < count; first += kBlock) {
    const std::size_t n = std::min(kBlock, count - first);
    for (std::size_t x = 0; x < n; ++x) {
      const Levels levels = LaneFromHsl({h[first + x], s[first + x], l[first + x]}, HslDepth<Pixel>::kMax);
      channels.R[x] = levels.R;
      channels.G[x] = levels.G;
      channels.B[x] = levels.B;
    }
    MergeBody(channels, model + first, out + first, n);
  }
}

// There and back by blocks: to HSL and shifted in one loop, back in another, over arrays that stay in the first-level
// cache. One loop for all of it needs more registers than there are, and runs slower than the two.
template <class Pixel>
QORFX_KERNEL_BODY void ShiftBody(const Pixel* in, Pixel* out, std::size_t count, const HslShift& shift) {
  using Depth = HslDepth<Pixel>;
  Channels channels;
  float h[kBlock], s[kBlock], l[kBlock];
  for (std::size_t first = 0; first < count; first += kBlock) {
    const std::size_t n = std::min(kBlock, count - first);
    SplitBody(in + first, channels, n);
    for (std::size_t x = 0; x < n; ++x) {
      const Hsl moved =
          LaneShift(LaneToHsl(channels.R[x], channels.G[x], channels.B[x], Depth::kTwiceMax, Depth::kInverse), shift);
      h[x] = moved.H;
      s[x] = moved.S;
      l[x] = moved.L;
    }
    for (std::size_t x = 0; x < n; ++x) {
      const Levels levels = LaneFromHsl({h[x], s[x], l[x]}, Depth::kMax);
      channels.R[x] = levels.R;
      channels.G[x] = levels.G;
      channels.B[x] = levels.B;
    }
    MergeBody(channels, in + first, out + first, n);
  }
}

template <class Pixel>
void ToHslPlain(const Pixel* pixels, float* h, float* s, float* l, std::size_t count) {
  ToHslBody(pixels, h, s, l, count);
}
template <class Pixel>
QORFX_WIDE_KERNEL void ToHslWide(const Pixel* pixels, float* h, float* s, float* l, std::size_t count) {
  ToHslBody(pixels, h, s, l, count);
}
template <class Pixel>
void FromHslPlain(const float* h, const float* s, const float* l, const Pixel* model, Pixel* out, std::size_t count) {
  FromHslBody(h, s, l, model, out, count);
}
template <class Pixel>
QORFX_WIDE_KERNEL void FromHslWide(const float* h, const float* s, const float* l, const Pixel* model, Pixel* out,
                                   std::size_t count) {
  FromHslBody(h, s, l, model, out, count);
}
template <class Pixel>
void ShiftPlain(const Pixel* in, Pixel* out, std::size_t count, const HslShift& shift) {
  ShiftBody(in, out, count, shift);
}
template <class Pixel>
QORFX_WIDE_KERNEL void ShiftWide(const Pixel* in, Pixel* out, std::size_t count, const HslShift& shift) {
  ShiftBody(in, out, count, shift);
}

template <class Pixel>
void ToHslRow(std::span<const Pixel> pixels, const HslRow& out) {
  QOR_CHECK(out.H.size() >= pixels.size() && out.S.size() >= pixels.size() && out.L.size() >= pixels.size());
  PickKernel(ToHslPlain<Pixel>, ToHslWide<Pixel>)(pixels.data(), out.H.data(), out.S.data(), out.L.data(),
                                                  pixels.size());
}

template <class Pixel>
void FromHslRow(const HslRow& in, std::span<const Pixel> model, std::span<Pixel> out) {
  QOR_CHECK(in.H.size() >= out.size() && in.S.size() >= out.size() && in.L.size() >= out.size() &&
            model.size() >= out.size());
  PickKernel(FromHslPlain<Pixel>, FromHslWide<Pixel>)(in.H.data(), in.S.data(), in.L.data(), model.data(), out.data(),
                                                      out.size());
}

template <class Pixel>
void ShiftRow(std::span<const Pixel> in, std::span<Pixel> out, const HslShift& shift) {
  QOR_CHECK(in.size() >= out.size());
  PickKernel(ShiftPlain<Pixel>, ShiftWide<Pixel>)(in.data(), out.data(), out.size(), shift);
}

}  // namespace

void RowToHsl(std::span<const Bgr24> pixels, const HslRow& out) { ToHslRow(pixels, out); }
void RowToHsl(std::span<const Rgba64> pixels, const HslRow& out) { ToHslRow(pixels, out); }
void RowFromHsl(const HslRow& in, std::span<const Bgr24> model, std::span<Bgr24> out) { FromHslRow(in, model, out); }
void RowFromHsl(const HslRow& in, std::span<const Rgba64> model, std::span<Rgba64> out) { FromHslRow(in, model, out); }

void RowShiftHsl(std::span<const Bgr24> in, std::span<Bgr24> out, const HslShift& shift) { ShiftRow(in, out, shift); }
void RowShiftHsl(std::span<const Rgba64> in, std::span<Rgba64> out, const HslShift& shift) { ShiftRow(in, out, shift); }

Hsl HslShift::operator()(Hsl hsl) const {
  if (!hsl.IsGrey()) hsl.H = Wrapped(hsl.H + Hue);
  hsl.S = Clamped(hsl.S + Saturation);
  hsl.L = Clamped(hsl.L + Lightness);
  return hsl;
}

Hsl RGBToHSL8(int red, int green, int blue) {
  return ToHsl(red, green, blue, HslDepth<Bgr24>::kTwiceMax, HslDepth<Bgr24>::kInverse);
}

Hsl RGBToHSL16(int red, int green, int blue) {
  return ToHsl(red, green, blue, HslDepth<Rgba64>::kTwiceMax, HslDepth<Rgba64>::kInverse);
}

Bgr24 HSLToRGB8(const Hsl& hsl) {
  const Rgb rgb = FromHsl(hsl);
  return WithRgb(Bgr24{}, Scaled<std::uint8_t>(rgb.R), Scaled<std::uint8_t>(rgb.G), Scaled<std::uint8_t>(rgb.B));
}

Rgba64 HSLToRGB16(const Hsl& hsl) {
  const Rgb rgb = FromHsl(hsl);
  return WithRgb(Rgba64{}, Scaled<std::uint16_t>(rgb.R), Scaled<std::uint16_t>(rgb.G), Scaled<std::uint16_t>(rgb.B));
}

}  // namespace qor
