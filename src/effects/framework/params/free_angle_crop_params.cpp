/*
 * Tells a real crop from the whole image by measuring the quadrilateral's four sides.
 */
#include "effects/framework/params/free_angle_crop_params.h"

#include <algorithm>
#include <cmath>

namespace qor {

bool CFreeAngleCropParams::IsCropActive() const {
  if (std::ranges::all_of(Corners, [](double value) { return value == 0.0; })) return false;
  for (int corner = 0; corner < 4; ++corner) {
    const int next = (corner + 1) % 4;
    const double side =
        std::hypot(Corners[2 * next] - Corners[2 * corner], Corners[2 * next + 1] - Corners[2 * corner + 1]);
    // The negated test makes a side whose length is not a number count as a crop.
    if (!(std::abs(side - 1.0) < 0.0001)) return true;
  }
  return false;
}

}  // namespace qor
