#pragma once

#include "effects/framework/effect.h"

namespace qor {

struct CWeaveParams : EffectParams<CWeaveParams> {
  /// Per mille of the picture's smaller side.
  int StrandWidth = 100;
  /// Per mille of four strand widths; the gap is even and at least 2 pixels.
  int Gap = 100;
  /// What shows between the strands.
  COLORREF Background = 0;
};

/// Adds `delta` to blue, green and red, each held within 0..255.
void AddToPixel24(Bgr24& pixel, int delta);

/// 0.3^(-4 (t - 1)) x 0.8: how much of 255 a strand pixel is darkened by, for t = 1 - d / (half the strand width) at
/// a distance d from the strand's edge; 0.8 at the edge, falling steeply towards the middle.
double WeaveShadeCurve(double t);

/// Turns a 24-bit picture into interlaced horizontal and vertical strands on a background, each strand showing the
/// picture beneath it and shaded darker towards its edges, as in a basket weave. Rows are counted as stored. Runs on
/// one thread.
///
/// Empty for another depth, when memory runs out or the callback cancels. Progress is reported as (row, height).
class CWeave : public Effect<CWeave, CWeaveParams> {
 public:
  CWeave();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
