#include "imaging/hsl.h"

#include <algorithm>

#include "imaging/hsl_select.h"
#include "platform/check.h"
#include "platform/rounding.h"
#include "platform/wide_kernels.h"

namespace qor {
namespace {

// All arithmetic is in single precision, as the colour effects and the stored pictures made by them expect.
// `twiceMax` is 510 or 131070, and `inverse` its inverse as a float.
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

// The row kernels below give what ToHsl and FromHsl give, bit for bit, with every branch turned into a select so that
// the compiler can work on 8 pixels at once: each lane computes the same single-precision operations in the same
// order, and only the choice between their results is made differently. Lanes that the scalar code returns early from
// (grey, no saturation) divide by 1 instead of 0 and have their result replaced. Conditions are combined with & and |
// rather than && and ||.

// `twiceMax` and `inverse` as for ToHsl.
template <class Pixel>
QORFX_KERNEL_BODY void ToHslBody(const Pixel* pixels, float* hues, float* saturations, float* lightnesses,
                                 std::size_t count, int twiceMax, float inverse) {
  for (std::size_t x = 0; x < count; ++x) {
    const int red = pixels[x].R;
    const int green = pixels[x].G;
    const int blue = pixels[x].B;
    const int mx = std::max(red, std::max(green, blue));
    const int mn = std::min(red, std::min(green, blue));
    const int sum = mx + mn;
    const int d = mx - mn;
    const int grey = d == 0;
    const float l = static_cast<float>(sum) * inverse;
    // sum while l <= 0.5, else twiceMax - sum, by a mask, for the same reason as SelectByMask.
    const int above = l > 0.5f;
    const int below = sum + ((twiceMax - 2 * sum) & -above);
    // A tie for the maximum goes to red, then green. Each sector counts from a base, up or down by the level of one
    // channel; base - (mx - level) / d6 is base + (level - mx) / d6 exactly, as negation commutes with conversion
    // and division.
    const bool redTop = mx == red;
    const bool greenTop = !redTop & (mx == green);
    const bool blueTop = !redTop & !greenTop;
    const bool falling = (redTop & (green != mn)) | (greenTop & (blue != mn)) | (blueTop & (red != mn));
    int level = falling ? red : green;  // Blue on top.
    level = greenTop ? (falling ? blue : red) : level;
    level = redTop ? (falling ? green : blue) : level;
    float base = falling ? 0.8333333f : 0.5f;
    base = greenTop ? (falling ? 0.5f : 0.16666667f) : base;
    base = redTop ? (falling ? 0.16666667f : 0.8333333f) : base;
    const int part = falling ? level - mx : mx - level;
    const float hue = base + static_cast<float>(part) / static_cast<float>(6 * d + grey);
    hues[x] = SelectByMask(grey, Hsl::kGreyHue, hue);
    saturations[x] = static_cast<float>(d) / static_cast<float>(below + grey);  // 0 when grey.
    lightnesses[x] = l;
  }
}

template <class Pixel>
QORFX_KERNEL_BODY void FromHslBody(const float* hues, const float* saturations, const float* lightnesses,
                                   const Pixel* model, Pixel* out, std::size_t count) {
  using Sample = SampleOf<Pixel>;
  constexpr float kMax = static_cast<float>(kMaxLevel<Sample>);
  for (std::size_t x = 0; x < count; ++x) {
    const float l = lightnesses[x];
    const float s = saturations[x];
    const float q = SelectByMask(l > 0.5f, s + l - s * l, (s + 1.0f) * l);
    const float p = 2.0f * l - q;
    const bool flat = (s == 0.0f) | (hues[x] == Hsl::kGreyHue);
    const float h6 = 6.0f * hues[x];
    // The sector as FromHsl's unsigned truncation has it: 0 for NaN and below, 2^32 - 1 from 2^32 on (which is
    // 4294967296 as a float). Below 2^31 the signed conversion truncates; from there on every float is whole.
    const bool small = (h6 > 0.0f) & (h6 < 2147483648.0f);
    const float truncated = static_cast<float>(static_cast<int>(SelectByMask(small, h6, 0.0f)));
    const float whole = SelectByMask(h6 >= 2147483648.0f, SelectByMask(h6 < 4294967296.0f, h6, 4294967296.0f), 0.0f);
    const float sector = truncated + whole;  // One of the two is 0.
    const float t = (h6 - sector) * (q - p);
    const float down = q - t;
    const float up = p + t;
    // Sectors 1 to 5 by their rows of FromHsl's table; any other takes its last row.
    const bool one = sector == 1.0f, two = sector == 2.0f, three = sector == 3.0f, four = sector == 4.0f,
               five = sector == 5.0f;
    float r = SelectByMask(one, down, q);
    r = SelectByMask(two | three, p, r);
    r = SelectByMask(four, up, r);
    float g = SelectByMask(one | two, q, up);
    g = SelectByMask(three, down, g);
    g = SelectByMask(four | five, p, g);
    float b = SelectByMask(two, up, p);
    b = SelectByMask(three | four, q, b);
    b = SelectByMask(five, down, b);
    out[x] = WithRgb(model[x], RoundHalfUp<Sample>(SelectByMask(flat, l, r) * kMax),
                     RoundHalfUp<Sample>(SelectByMask(flat, l, g) * kMax),
                     RoundHalfUp<Sample>(SelectByMask(flat, l, b) * kMax));
  }
}

template <class Pixel>
void ToHslPlain(const Pixel* pixels, float* h, float* s, float* l, std::size_t count, int twiceMax, float inverse) {
  ToHslBody(pixels, h, s, l, count, twiceMax, inverse);
}
template <class Pixel>
QORFX_WIDE_KERNEL void ToHslWide(const Pixel* pixels, float* h, float* s, float* l, std::size_t count, int twiceMax,
                                 float inverse) {
  ToHslBody(pixels, h, s, l, count, twiceMax, inverse);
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
void ToHslRow(std::span<const Pixel> pixels, const HslRow& out, int twiceMax, float inverse) {
  QOR_CHECK(out.H.size() >= pixels.size() && out.S.size() >= pixels.size() && out.L.size() >= pixels.size());
  PickKernel(ToHslPlain<Pixel>, ToHslWide<Pixel>)(pixels.data(), out.H.data(), out.S.data(), out.L.data(),
                                                  pixels.size(), twiceMax, inverse);
}

template <class Pixel>
void FromHslRow(const HslRow& in, std::span<const Pixel> model, std::span<Pixel> out) {
  QOR_CHECK(in.H.size() >= out.size() && in.S.size() >= out.size() && in.L.size() >= out.size() &&
            model.size() >= out.size());
  PickKernel(FromHslPlain<Pixel>, FromHslWide<Pixel>)(in.H.data(), in.S.data(), in.L.data(), model.data(), out.data(),
                                                      out.size());
}

}  // namespace

void RowToHsl(std::span<const Bgr24> pixels, const HslRow& out) { ToHslRow(pixels, out, 510, 0.0019607844f); }
void RowToHsl(std::span<const Rgba64> pixels, const HslRow& out) { ToHslRow(pixels, out, 131070, 7.629511e-6f); }
void RowFromHsl(const HslRow& in, std::span<const Bgr24> model, std::span<Bgr24> out) { FromHslRow(in, model, out); }
void RowFromHsl(const HslRow& in, std::span<const Rgba64> model, std::span<Rgba64> out) { FromHslRow(in, model, out); }

Hsl RGBToHSL8(int red, int green, int blue) { return ToHsl(red, green, blue, 510, 0.0019607844f); }

Hsl RGBToHSL16(int red, int green, int blue) { return ToHsl(red, green, blue, 131070, 7.629511e-6f); }

Bgr24 HSLToRGB8(const Hsl& hsl) {
  const Rgb rgb = FromHsl(hsl);
  return WithRgb(Bgr24{}, Scaled<std::uint8_t>(rgb.R), Scaled<std::uint8_t>(rgb.G), Scaled<std::uint8_t>(rgb.B));
}

Rgba64 HSLToRGB16(const Hsl& hsl) {
  const Rgb rgb = FromHsl(hsl);
  return WithRgb(Rgba64{}, Scaled<std::uint16_t>(rgb.R), Scaled<std::uint16_t>(rgb.G), Scaled<std::uint16_t>(rgb.B));
}

}  // namespace qor
