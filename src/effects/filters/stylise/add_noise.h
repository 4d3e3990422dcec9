#pragma once

#include <cstdint>

#include "effects/framework/effect.h"

namespace qor {

struct CAddNoiseParams : EffectParams<CAddNoiseParams> {
  /// Per mille of the pixels that receive noise, 1 to 1000.
  int Density = 100;
  /// The noise's amplitude in levels, 1 to 255.
  int Strength = 200;
  /// Non-zero adds a random amount of up to TintRed, TintGreen and TintBlue to the channels of colour noise.
  int Tint = 0;
  /// Non-zero spares pixels far from MatchColour: 3 x their distance to it, in levels summed over the channels, is
  /// added to the draw that decides whether a pixel receives noise.
  int ColourMatch = 0;
  /// Non-zero gives one noise value for all three channels, from red, so that noisy pixels become grey.
  int Monochrome = 1;
  std::uint8_t TintRed = 0;
  std::uint8_t TintGreen = 0;
  std::uint8_t TintBlue = 0;
  COLORREF MatchColour = 0;
  /// 1 to 999; the same seed always gives the same noise.
  int Seed = 97;
};

/// Scatters random noise over a 24-bit picture. For each pixel a draw r of 0 to 32767 is taken: the pixel keeps its
/// colour when r / 32 + distance > density; otherwise it receives draws / (32767 / (2 strength)) - strength. Each row
/// draws from a generator of its own, started from the seed and the row's number, so the picture does not depend on
/// how the rows are shared out. Bands get the whole source and write their rows of the record's destination; without
/// one the result is a new image like the source.
///
/// Empty when the source is not 24-bit, the destination is not like it, memory runs out or the callback cancels.
/// Progress is reported as (row, height).
class CAddNoise : public Effect<CAddNoise, CAddNoiseParams> {
 public:
  CAddNoise();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
