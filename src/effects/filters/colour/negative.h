#pragma once

#include "effects/framework/effect.h"

namespace qor {

struct CNegativeParams : EffectParams<CNegativeParams> {};

/// Inverts every colour, and the fourth word of 64-bit pixels. Images of 1 or 4 bits and 8-bit images in colour get an
/// inverted colour table instead.
class CNegative : public Effect<CNegative, CNegativeParams> {
 public:
  CNegative();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
