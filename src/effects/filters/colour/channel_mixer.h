#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// Of the base record the effect reads only the progress fields.
struct CChannelMixerParams : EffectParams<CChannelMixerParams> {
  /// Percent weights of the channels, in this order.
  int Red = 30;
  int Blue = 59;
  int Green = 11;
  /// Added to the mix, in 8-bit levels (x 256 for 64-bit pictures).
  int Constant = 0;
};

/// Makes a grey picture of the weighted sum Red x R + Blue x B + Green x G, rounded half up, plus the constant, held
/// within the channels' range, in a 24-bit or 64-bit image like the source; the fourth word stays. Reports (row done,
/// height); empty on cancel, when memory runs out or, without conversion, for another format.
class CChannelMixer : public Effect<CChannelMixer, CChannelMixerParams> {
 public:
  CChannelMixer();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
