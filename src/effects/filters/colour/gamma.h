#pragma once

#include <span>

#include "effects/framework/effect.h"

namespace qor {

/// Of the base record the effect reads only the in-place flag.
struct CGammaParams : EffectParams<CGammaParams> {
  /// The curve is 255 x (v / 255)^(1 / Gamma) on 8-bit levels and 31 x (v / 31)^(1 / Gamma) on 5-bit fields,
  /// truncated. 0 counts as 1, which changes nothing.
  double Gamma = 1.0;
  /// Colour-table entries that a run on an image of 8 bits or fewer maps in place as well (blue, green and red; the
  /// fourth byte stays). They stay the caller's, who keeps them alive during the run; copies share them.
  std::span<RGBQUAD> ColorTable;
};

/// Passes every colour through a gamma curve. 5-5-5 and 24-bit images have their pixels mapped; images of 1, 4 or 8
/// bits keep their pixels and get a mapped colour table. The result is a new image, or the source itself, changed,
/// when the record allows working in place. Reports no progress, so it cannot be cancelled. Empty when memory runs
/// out or, without format conversion, for any other depth.
class CGamma : public Effect<CGamma, CGammaParams> {
 public:
  CGamma();

  using Effect::ApplyWithDefaults;
  /// Applies the effect with this gamma and the other settings at their defaults.
  DIBHandle ApplyWithDefaults(double gamma, const DIBHandle& source);

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
