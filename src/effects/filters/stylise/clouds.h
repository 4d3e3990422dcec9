#pragma once

#include <cstdint>

#include "effects/framework/effect.h"

namespace qor {

/// The settings of the clouds; also the key of the cached clouds image. The defaults give no octave below the
/// frequency limit, so uniform clouds; the old-photo look uses 10, 0.54, 0.014, 62 and 0.99.
struct CCloudParams : EffectParams<CCloudParams> {
  /// Octaves asked for.
  int Octaves = 4;
  /// Amplitude factor per octave: octave i has Persistence^(i + 1).
  double Persistence = 80.0;
  /// Frequency of octave 0 in lattice cells per pixel; octave i has (i + 1)^2 times it. Octaves from the first above 15
  /// are dropped.
  double BaseFrequency = 33.0;
  /// Subtracted from the noise level, 0 to 255, before the density curve.
  int LevelOffset = 20;
  /// q of the density curve 255 - 255 q^level.
  double DensityBase = 99.0;
  /// Kept for the callers that set them; the clouds do not read them.
  int Spare1 = 0;
  int Spare2 = 0;
  int Spare3 = 0;
  COLORREF Colour = 0xFFFFFF;
};

/// Paints a grey cloud texture the size of a 24-bit source from multi-octave lattice noise; the source's pixels are
/// not read. Level = trunc(255 (noise + norm / 2) / norm) - LevelOffset with norm = CloudNormalizer of the requested
/// octaves, and grey = 255 - 255 DensityBase^max(level, 0), clamped to 0..255. The texture depends only on the size
/// and the settings. Rows are worked in parallel.
///
/// Empty when the source is not 24-bit, memory runs out or the callback cancels. Progress is reported as (row, height).
class CClouds : public Effect<CClouds, CCloudParams> {
 public:
  CClouds();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
