#pragma once

#include "effects/framework/effect.h"

namespace qor {

struct CAntialiasAroundCircleParams : EffectParams<CAntialiasAroundCircleParams> {
  /// What lies outside the circle.
  COLORREF Colour = 0;
};

/// Paints a 24-bit picture outside a centred circle of radius R = min(width, height) / 2.1 in one colour, with a
/// one-pixel anti-aliased edge: a pixel at a distance d from the centre (width / 2, height / 2), in stored rows, keeps
/// its colour up to R, takes trunc(source (1 - e) + colour e) per byte for e = d - R below 1, and the colour beyond.
/// The corners, where both offsets from the pixel centre (trunc(width / 2), trunc(height / 2)) are at least trunc(R),
/// take the colour too.
///
/// Bands get the whole source and write their rows of the record's destination; without one the result is a new image
/// like the source. Empty for another depth, when the destination is not like the source, memory runs out or the
/// callback cancels. Progress is reported as (row, height).
class CAntialiasAroundCircle : public Effect<CAntialiasAroundCircle, CAntialiasAroundCircleParams> {
 public:
  CAntialiasAroundCircle();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
