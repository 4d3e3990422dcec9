#pragma once

#include "effects/framework/effect.h"

namespace qor {

struct COilPaintParams : EffectParams<COilPaintParams> {
  /// The brush's reach in pixels: the window is (2 radius + 1) pixels square. Also the overlap of the bands. Below 0
  /// acts as 0.
  int Radius = 2;
  /// Brightness levels told apart: 2 below 3, then 4, 8, 16, 32, 64 or 128 for up to that many, 256 for 129 to 255,
  /// and 8 above 255.
  int Levels = 20;
  /// Pushes up (or, below 0, down) the strongest of a pixel's three channels; 0 leaves the colours as they are.
  int ColourBoost = 2;
};

/// Paints each pixel of a 24-bit picture with the mean colour of the most frequent brightness in its window, which is
/// clipped to the picture. Brightness is (B + 5 G + 2 R) >> 3, and the lowest of the most frequent levels wins. A
/// boost b then moves the strongest channel: blue by 10 b or 5 b, red by 6 b or 3 b, green by 3 b or b, the larger
/// step while the channel is below 140 (above 100 for b < 0), the smaller while below 180 (above 60); results are
/// clamped to 0..255. May run in bands.
///
/// Empty when the source is not 24-bit, memory runs out or the callback cancels. Progress is reported as (row, height).
class COilPaint : public Effect<COilPaint, COilPaintParams> {
 public:
  COilPaint();

  /// The radius, as rows of context that a piece needs.
  int GetOverlapRows(int height, const CFilterParams& params) const override;

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
