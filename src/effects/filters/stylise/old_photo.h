#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// The settings of the old-photo look; also the key of the cached old-photo image.
struct COldParams : EffectParams<COldParams> {
  /// How far the picture's own lightness gives way to the aged texture's, 0 (none) to 255 (the texture alone).
  int Amount = 180;
};

/// Ages a 24-bit picture: a cloud texture (10 octaves, persistence 0.54, base frequency 0.014, level offset 62,
/// density base 0.99) with 20 percent of white speckled with grey noise laid over it, tinted with hue 8 and
/// saturation 24 percent, takes the picture's lightness in the luminosity blend at opacity 255 - amount. Runs the
/// clouds, the noise and the tint as effects of their own; only the clouds hear the callback. Its cached images are
/// dropped after each run unless the effect keeps its caches.
///
/// Empty for another depth, when a step fails, memory runs out or the callback cancels. Progress is reported as
/// (row, height), by the clouds and then by the blend.
class COld : public Effect<COld, COldParams> {
 public:
  COld();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
  DIBHandle Texture(const CDIB& source, const Progress& progress);
};

}  // namespace qor
