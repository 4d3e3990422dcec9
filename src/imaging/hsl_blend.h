// The HSL triple, and the conversion of RGB levels into it that the hue, saturation, colour and luminosity blends,
// the cached HSL image and the colour effects share.
#pragma once

namespace qor {

/// Hue, saturation and lightness in single precision, each in 0..1. The hue is the angle divided by 360 degrees (red
/// 0, yellow 1/6, green 1/3, cyan 1/2, blue 2/3, magenta 5/6); kGreyHue marks a pixel without one.
struct HslTriple {
  float H = -1;
  float S = 0;
  float L = 0;

  bool operator==(const HslTriple&) const = default;
};

inline constexpr float kGreyHue = -1;

/// The triple of levels 0..255. L = (max + min) x 0.0019607844 (1/510); a grey gives H = -1 and S = 0; otherwise
/// S = d / (max + min) up to L = 0.5 and d / (510 - max - min) above, d = max - min. Ties for the maximum go to red,
/// then green, and a red whose green and blue are equal has H = 1.0, not 0. Levels out of range give numbers, never
/// a fault.
HslTriple RGBToHSL8(int red, int green, int blue);
/// The same for levels 0..65535, with 7.629511e-6 (1/131070) and 131070.
HslTriple RGBToHSL16(int red, int green, int blue);

}  // namespace qor
