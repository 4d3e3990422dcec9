/*
 * Converts between chromaticities and XYZ at Y = 1, answering with the PCS white wherever the
 * input has no usable chromaticity.
 */
#include "dng/dng_xy_coord.h"

#include <cmath>

namespace qor {

namespace {

constexpr dng_xy_coord kPCSWhite{0.3457, 0.3585};

}  // namespace

dng_xy_coord PCStoXY() { return kPCSWhite; }

dng_vector_3 PCStoXYZ() { return XYtoXYZ(kPCSWhite); }

dng_vector_3 XYtoXYZ(const dng_xy_coord& coord) {
  // Negated so that a NaN y, which fails every comparison, also lands here.
  if (!(coord.Y > 0.0) || !std::isfinite(coord.X) || !std::isfinite(coord.Y)) return PCStoXYZ();
  return dng_vector_3(coord.X / coord.Y, 1.0, (1.0 - coord.X - coord.Y) / coord.Y);
}

dng_xy_coord XYZtoXY(const dng_vector& xyz) {
  if (xyz.Count() != 3) return kPCSWhite;
  const double sum = xyz[0] + xyz[1] + xyz[2];
  if (!(sum > 0.0) || !std::isfinite(sum)) return kPCSWhite;
  return {xyz[0] / sum, xyz[1] / sum};
}

}  // namespace qor
