#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// Of the base record the effect reads only the progress fields.
struct CColorizeParams : EffectParams<CColorizeParams> {
  /// Percent of the hue circle given to every pixel: red 0, green 33, blue 67.
  int Hue = 8;
  /// Percent saturation given to every pixel.
  int Saturation = 24;
};

/// Paints a picture in one hue and saturation, each pixel keeping a lightness of its luminance / 256, so that white
/// becomes a light tint and black stays black. The luminance of a 24-bit pixel is (299 R + 587 G + 114 B) / 1000
/// rounded; an 8-bit pixel's byte is taken as it is, whatever its colour table. The result is 24-bit.
/// Reports (row done, height); empty on cancel, when memory runs out or, without conversion, for another format.
class CColorize : public Effect<CColorize, CColorizeParams> {
 public:
  CColorize();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
