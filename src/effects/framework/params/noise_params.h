// The settings of the pyramid noise remover, which the Develop settings embed.
#pragma once

#include <array>

#include "effects/framework/filter_params.h"

namespace qor {

/// How one level of a pyramid is cleaned. Levels count from 0, the full size; each next one is half as large.
struct PyramidNoiseLevel {
  /// Blend weight, 0 to 1, of the coring and of the range-kernel mean.
  double Amount = 0.0;
  /// Coring threshold in 8-bit levels: smaller differences of the level are pulled towards none.
  double Threshold = 0.0;
  /// Blend weight, 0 to 1, of the four-direction median.
  double MedianStrength = 0.0;
  /// Kept with the settings; no filter reads it.
  double Spare = 0.0;
  /// Width of the range kernel over value differences normalised to 0..1; 0 turns the range filter off.
  double RangeWidth = 0.0;
  /// Radius in pixels of the disc of the range-kernel mean.
  int Radius = 0;
  /// How many times the level filters run on the level.
  int Iterations = 0;

  bool operator==(const PyramidNoiseLevel&) const = default;
};

/// Settings of levels 0 to 3.
using PyramidNoiseLevels = std::array<PyramidNoiseLevel, 4>;

/// The luminance (or grey) levels: coring with falling thresholds and a full median at the finest level.
inline constexpr PyramidNoiseLevels kDefaultLumaLevels = {{
    {.Amount = 0.8, .Threshold = 200.0, .MedianStrength = 1.0, .Radius = 3, .Iterations = 3},
    {.Amount = 0.8, .Threshold = 50.0, .Radius = 3, .Iterations = 3},
    {.Amount = 0.8, .Threshold = 12.0, .Radius = 3, .Iterations = 3},
    {.Amount = 0.8, .Threshold = 6.0, .Radius = 3, .Iterations = 3},
}};

/// The chrominance levels: the finest is left alone, the coarser ones get a range filter of falling width.
inline constexpr PyramidNoiseLevels kDefaultChromaLevels = {{
    {},
    {.Amount = 1.0, .RangeWidth = 0.8, .Radius = 2, .Iterations = 5},
    {.Amount = 1.0, .RangeWidth = 0.4, .Radius = 2, .Iterations = 5},
    {.Amount = 1.0, .RangeWidth = 0.2, .Radius = 2, .Iterations = 5},
}};

/// The record of CPyramidNoiseRemoval (pyramid_noise_removal.h). The effect honours m_bInPlace.
struct CPyramidNoiseRemovalParams : EffectParams<CPyramidNoiseRemovalParams> {
  /// Size of the image relative to the full image: below 0.75 the settings move one level finer, below 0.375 two;
  /// below 0.125 nothing is done. It also multiplies the thresholds, widths and median strengths.
  double Scale = 1.0;
  /// Multiplies the luminance levels' Threshold and RangeWidth.
  double LumaFactor = 0.0;
  /// Multiplies the chrominance levels' Threshold, RangeWidth and Iterations.
  double ChromaFactor = 0.0;
  /// Multiplies the luminance levels' Amount and MedianStrength.
  double LumaAmountFactor = 0.5;
  PyramidNoiseLevels LumaLevels = kDefaultLumaLevels;
  PyramidNoiseLevels ChromaLevels = kDefaultChromaLevels;
};

}  // namespace qor
