// The white-balance step of a develop render: the settings' temperature, tint and strength as channel multipliers.
#pragma once

#include "develop/settings/develop_params.h"

namespace qor {

/// Multipliers of linear red, green and blue.
struct WhiteBalanceMultipliers {
  double Red = 1.0;
  double Green = 1.0;
  double Blue = 1.0;

  bool operator==(const WhiteBalanceMultipliers&) const = default;
};

/// (1, 1, 1) when the WhiteBalance group is inactive, set to as shot, or has both Temperature and Tint 0. Otherwise
/// each channel's multiplier is 1 / ((light x tint - 1) x Strength / 100 + 1), where light is the channel of the
/// black body at Temperature (sRGB-encoded in the CIE system with a D50 white, brightest 255) and tint that of the
/// tint colour, each divided by its colour's luminance in 1024ths >> 10. A multiplier that would not be a positive
/// finite number (a channel without light at full strength, or a strength beyond 100) counts as 1.
WhiteBalanceMultipliers ComputeWhiteBalance(const CDevelopParams& params);

}  // namespace qor
