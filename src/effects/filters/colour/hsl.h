#pragma once

#include "effects/framework/effect.h"
#include "imaging/hsl.h"

namespace qor {

/// Of the base record the effect reads only the progress fields.
struct CHSLParams : EffectParams<CHSLParams> {
  /// Percent of a full turn added to each hue; any amount, the hue wraps around the circle.
  int Hue = 0;
  /// Percent added to the saturation, which is then clamped to 0..1.
  int Saturation = 0;
  /// Percent added to the lightness, which is then clamped to 0..1.
  int Lightness = 0;
};

/// Shifts the hue, saturation and lightness of every pixel of a 24-bit or 64-bit picture. Grey pixels keep having no
/// hue. 64-bit pixels keep their fourth word. With SetKeepCache(true) the run works on the filter's cached HSL image
/// of its source, which it keeps; a kept one is used again only for a source of the same size, which is then taken to
/// be the same picture. Otherwise each row goes to HSL and back in one pass, with the same result.
///
/// The result is a new image like the source. Empty when memory runs out or the callback cancels: reported, when an
/// HSL image is made, as (rows done, height) while it is and then (row just done, height) while the picture is
/// shifted; in one pass as (row just done, height).
class CHSL : public Effect<CHSL, CHSLParams> {
 public:
  CHSL();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
