#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// The settings of the zoom blur; also the key of the cached zoom-blur image.
struct CZoomBlurParams : EffectParams<CZoomBlurParams> {
  /// The centre, per mille of the width and of the height, from the bottom-left corner; taken within -1000 to 2000.
  int CentreX = 500;
  int CentreY = 500;
  /// The length of each average, per mille of a fifth of the diagonal; at least one pixel.
  int Length = 500;
  /// Non-zero averages each pixel with those outwards of it, towards the border; 0 with those inwards.
  int Direction = 1;
};

/// Blurs a 24-bit picture along rays from every pixel position on its border (one past the last column and row
/// included) towards a centre, as if it zoomed. Each ray is sampled at whole steps from the border inwards while the
/// distance to the centre stays above 0; each sample becomes the box average of the max(trunc(length x diagonal /
/// 5000), 1) samples from it outwards or inwards along its ray, as far as the ray goes. Positions are truncated towards
/// the centre, so the last step of a ray, less than a pixel out, lands on the centre pixel: inwards it keeps its
/// colour. Later rays win where rays meet a pixel; any pixel that no ray meets keeps its colour. Runs on one thread.
///
/// Empty when the source is not 24-bit, memory runs out or the callback cancels. After each ray with n samples of
/// the e-th edge (left, top, right, bottom), progress is reported as (n e, 4 n).
class CZoomBlur : public Effect<CZoomBlur, CZoomBlurParams> {
 public:
  CZoomBlur();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
