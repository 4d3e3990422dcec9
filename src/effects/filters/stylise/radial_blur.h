#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// The settings of the spin blur; also the key of the cached radial-blur image.
struct CRadialBlurParams : EffectParams<CRadialBlurParams> {
  /// The centre, per mille of the width and of the height, from the bottom-left corner; taken within -1000 to 2000.
  int CentreX = 500;
  int CentreY = 500;
  /// The arc, in degrees, that each pixel's average covers; 0 or less leaves the picture as it is.
  int Angle = 45;
  /// Non-zero averages each pixel with those after it counter-clockwise, 0 with those before it.
  int Direction = 1;
};

/// Blurs a 24-bit picture along circles around a centre, as if it spun. The circles, one pixel apart, are sampled
/// every 0.4 pixel of arc; each sample becomes the box average of the trunc(r x angle x pi / 180) + 1 samples that
/// follow or precede it on its circle, wrapping around a whole circle any number of times, and the window ends after
/// the first sample that follows a stretch outside the picture. The larger circle wins where two meet a pixel, and a
/// pixel that no circle meets keeps its colour. Runs on one thread.
///
/// Empty when the source is not 24-bit, memory runs out or the callback cancels. Progress is reported as (radius,
/// radii) after each circle.
class CRadialBlur : public Effect<CRadialBlur, CRadialBlurParams> {
 public:
  CRadialBlur();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
