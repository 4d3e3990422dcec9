#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// Of the base record edge detection reads the progress fields.
struct CEdgeDetectParams : EffectParams<CEdgeDetectParams> {};

/// Bright edges on black: each channel of a 24-bit picture convolved with 1 1 1 / 1 -8 1 / 1 1 1, not divided, and
/// clamped, so a flat picture turns black. Empty when memory runs out or the callback cancels.
class CEdgeDetect : public Effect<CEdgeDetect, CEdgeDetectParams> {
 public:
  CEdgeDetect();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
