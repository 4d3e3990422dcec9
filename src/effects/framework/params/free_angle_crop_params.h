// The settings of a crop to a free quadrilateral. No effect runs it yet; the RAW processor record embeds it, so it
// lives apart from the effects.
#pragma once

#include <array>

#include "effects/framework/filter_params.h"

namespace qor {

struct CFreeAngleCropParams : EffectParams<CFreeAngleCropParams> {
  /// Four corner points (x, y) in fractions of the image, in order around the quadrilateral. All zero: no crop.
  std::array<double, 8> Corners{};
  /// Kept for the stages that will read them, with their defaults.
  std::array<int, 2> WordsBeforeScale{1, 0};
  double Scale = 1.0;
  std::array<int, 5> WordsAfterScale{0, 0, 1, 1, 0};

  /// False when every corner is 0, or when each side (corner 0 to 1, 1 to 2, 2 to 3, 3 to 0) is within 0.0001 of 1
  /// in length, as that of the whole image is; true otherwise.
  bool IsCropActive() const;
};

}  // namespace qor
