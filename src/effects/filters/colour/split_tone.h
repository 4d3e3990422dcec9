#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// Of the base record the effect reads only the progress fields.
struct CSplitToningParams : EffectParams<CSplitToningParams> {
  /// Hue in degrees of the tint of the dark parts.
  int ShadowsHue = 0;
  /// Percent; 100 mixes 75 % of the tint into a pixel.
  int ShadowsSaturation = 0;
  /// Hue in degrees of the tint of the bright parts.
  int HighlightsHue = 0;
  /// Percent; 100 mixes 75 % of the tint into a pixel.
  int HighlightsSaturation = 0;
  /// -50 gives every pixel the shadow tint and 50 every pixel the highlight tint; below 0 the shadow weight is held
  /// at 1 up to a lightness of 0.25 + 0.015 |Balance|, from 0 on the highlight weight is held at 1 above
  /// 0.75 - 0.015 Balance, and each falls off as a bell beyond that.
  int Balance = 50;
};

/// Tints the dark parts of a 24-bit or 64-bit picture with one hue and the bright parts with another, each tint a
/// fully saturated colour at the pixel's own lightness; the fourth word stays. With both saturations 0 the result
/// is the source itself. Reports (rows done, height); empty on cancel, when memory runs out or, without conversion,
/// for another format.
class CSplitTone : public Effect<CSplitTone, CSplitToningParams> {
 public:
  CSplitTone();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
