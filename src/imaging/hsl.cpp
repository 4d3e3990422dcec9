#include "imaging/hsl.h"

#include <algorithm>

#include "platform/rounding.h"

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

}  // namespace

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
