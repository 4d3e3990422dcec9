#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// Of the base record the pencil effect reads only the progress callback and its context.
struct CPencilParams : EffectParams<CPencilParams> {};

/// A pencil drawing: the negative of the 3 x 3 Laplacian of each channel (0 -1 0 / -1 4 -1 / 0 -1 0, not divided),
/// so dark lines where the picture changes and white where it is flat. Works on 24-bit pictures; the callback hears
/// the rows of the convolution and then those of the negative. Empty when the convolution or the negative fails or
/// is cancelled.
class CPencil : public Effect<CPencil, CPencilParams> {
 public:
  CPencil();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
