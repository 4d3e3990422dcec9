#pragma once

#include <array>
#include <cstdint>

#include "effects/framework/effect.h"

namespace qor {

struct CHybridMedianNoiseRemovalParams : EffectParams<CHybridMedianNoiseRemovalParams> {
  /// The widest window, in pixels; the four stages use Radius / 2, / 5, / 9 and 1.
  int Radius = 10;
  /// Thresholds of grey images and the luminance plane, and of the chrominance planes: 1.0 stands for 100 levels
  /// of an 8-bit sample.
  double LumaThreshold = 0.3;
  double ChromaThreshold = 0.3;
  /// Kept for the record's layout; nothing reads it.
  std::uint64_t Reserved = 0;
};

/// The RAW processor's record of the hybrid median settings: 16 bytes whose meaning no effect defines or reads, kept
/// for the record's layout and copied with it.
struct CHybridMedianNoiseRemovalForRawProcessorParams : EffectParams<CHybridMedianNoiseRemovalForRawProcessorParams> {
  std::array<std::uint8_t, 16> Reserved{};
};

/// One try of the hybrid median: a window radius and the change below which its result is taken.
struct HybridMedianStage {
  int Radius;
  std::int64_t Threshold;
};

/// The stages for a radius and a threshold, in the order they are tried: radii Radius / 2, / 5, / 9 and 1 with
/// thresholds T / 3, T / 2, 2 T and 10 T, where T = threshold x 100 rounded, x 256 for 16-bit samples. A stage
/// whose radius is below 1 is kept with radius 0 and never runs.
std::array<HybridMedianStage, 4> MakeHybridMedianStages(int radius, double threshold, bool deepSamples);

/// The hybrid median at (x, y): median3(c, median3(c, mV, mD), median3(c, mH, mA)) of the medians of four lines of
/// five samples at offsets 0, ±(R + 1) / 2 and ±R; the centre c itself within R of the border.
template <class Sample>
Sample HybridMedian(ImageView<const Sample> plane, int x, int y, int R);

/// Removes impulse and fine grain noise: at each sample the first stage whose hybrid median differs from it by less
/// than the stage's threshold, but differs, replaces it. Colour is cleaned in JFIF Y, Cb and Cr. Accepts 24-bit and
/// 64-bit images, and 8-bit and 16-bit grey given without conversion. Bands are pieces with Radius / 2 + 1 rows of
/// overlap. Progress is a percentage of the record's range. Empty for a source or a result kept in strips (as large
/// 64-bit images may be), which have no single block of pixels, and on cancel.
class CHybridNoiseRemoval : public Effect<CHybridNoiseRemoval, CHybridMedianNoiseRemovalParams> {
 public:
  CHybridNoiseRemoval();

  int GetOverlapRows(int height, const CFilterParams& params) const override;

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
