#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// The settings of the glow; also the key of the cached glowing-edges image.
struct CGlowingEdgesParams : EffectParams<CGlowingEdgesParams> {
  /// Per mille, taken within 1..1000: how soon strong edges take the colour fully.
  int Glow = 500;
  COLORREF Colour = 0;
};

/// Lays a colour over a 24-bit picture in proportion to its Sobel edges. With e the mean of an edge pixel's three
/// channels and f = 0.1^(-2 (e / 255 + 1.6 glow / 1000 - 2.4)), the colour is mixed in at opacity
/// 900 trunc(2.4 f) + e out of 256, so that weak edges tint and, with a high glow, strong ones are painted over.
/// The edges are those cached for the run, dropped after it unless the effect keeps its caches. Runs on one thread.
///
/// Empty for another depth, when memory runs out or the callback cancels. Progress is reported as (row, height), by
/// the edges and then by the glow.
class CGlowingEdges : public Effect<CGlowingEdges, CGlowingEdgesParams> {
 public:
  CGlowingEdges();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
