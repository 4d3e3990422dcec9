#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// Of the base record the crosshatch effect reads only the progress callback and its context.
struct CCrosshatchParams : EffectParams<CCrosshatchParams> {};

/// Hatches a 24-bit picture with the 5 x 5 kernel 1 0 -1 0 1 / 0 0 1 0 0 / -1 1 1 1 -1 / 0 0 1 0 0 / 1 0 -1 0 1,
/// divided by its sum 5, so a flat picture stays as it is. May run in bands with 3 rows of overlap. Empty when the
/// picture is smaller than 5 x 5, memory runs out or the callback cancels.
class CCrosshatch : public Effect<CCrosshatch, CCrosshatchParams> {
 public:
  CCrosshatch();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
