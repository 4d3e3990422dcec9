// Chromaticities and the profile connection space (PCS): XYZ with its white at x = 0.3457, y = 0.3585 and Y = 1.
#pragma once

#include "dng/dng_matrix.h"

namespace qor {

/// A CIE 1931 chromaticity.
struct dng_xy_coord {
  double X = 0.0;
  double Y = 0.0;

  bool operator==(const dng_xy_coord&) const = default;
};

/// The white of the connection space.
dng_xy_coord PCStoXY();
/// Its XYZ, Y = 1.
dng_vector_3 PCStoXYZ();

/// XYZ of a chromaticity at Y = 1. A y that is not above 0 gives the PCS white's XYZ.
dng_vector_3 XYtoXYZ(const dng_xy_coord& coord);
/// The chromaticity of an XYZ; a sum X + Y + Z that is not above 0 (black included) gives the PCS white.
dng_xy_coord XYZtoXY(const dng_vector& xyz);

}  // namespace qor
