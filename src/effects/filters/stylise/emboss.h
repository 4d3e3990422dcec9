#pragma once

#include "effects/framework/effect.h"

namespace qor {

struct CEmbossParams : EffectParams<CEmbossParams> {
  /// The direction of the light in degrees, counter-clockwise from the right.
  int Azimuth = 0;
  /// The height of the light above the picture in degrees.
  int Elevation = 15;
  /// The relief's depth: its normals have a height of 1530 / depth. 0 acts as 1.
  int Depth = 15;
  /// 1 converts the relief back to the source's format; any other value gives it in 8-bit grey.
  int RestoreFormat = 1;
};

/// Lights a grey version of the picture as a relief. With L = trunc(255.9 x the unit vector towards the light) and,
/// at each inner pixel, the normal N from the differences of the 3 x 3 neighbours (columns for x, rows for y, rows
/// from the bottom) and Nz = 1530 / depth, the level is max(N . L, 0) / |N|, truncated. The outermost pixels and
/// flat areas get Lz & 255. An 8-bit grey source is worked as it is, any other is made 8-bit grey first. May run in
/// bands with 3 rows of overlap.
///
/// Empty when a conversion fails, memory runs out or the callback cancels. Progress is reported as (row + 1, height).
class CEmboss : public Effect<CEmboss, CEmbossParams> {
 public:
  CEmboss();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
