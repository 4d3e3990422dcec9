// The filters that clean one level of a pyramid, each for 8-bit and for 16-bit samples.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "image/dib.h"
#include "image/image_view.h"
#include "image/progress.h"

namespace qor {

/// The weight of a blend in 16-bit fixed point: strength x 65536, rounded; NaN counts as 0.
int BlendWeight(double strength);

/// (original x (65536 - k) + filtered x k + 32768) >> 16, clamped to the sample's range.
template <class Sample>
Sample BlendSamples(Sample original, Sample filtered, int weight) {
  const std::int64_t mixed =
      (std::int64_t{original} * (65536 - std::int64_t{weight}) + std::int64_t{filtered} * weight + 32768) >> 16;
  return static_cast<Sample>(std::clamp<std::int64_t>(mixed, 0, std::numeric_limits<Sample>::max()));
}

/// The four-direction median at (x, y): median3(c, median3(c, mV, mD), median3(c, mH, mA)) of the medians of the
/// vertical, horizontal and two diagonal lines of five samples through the centre c, with positions outside
/// repeated from the edge. It removes specks but keeps lines and edges in any of the four directions.
template <class Sample>
Sample CrossMedian(ImageView<const Sample> image, int x, int y);

/// Every target pixel becomes the source pixel blended by `strength` (0 to 1) with its four-direction median. The
/// two may be one image: the medians are always those of the source as it was. False when cancelled; the progress
/// is a percentage of the caller's range.
template <class Sample>
bool CrossMedianBlend(ImageView<const Sample> source, ImageView<Sample> target, double strength,
                      const Progress& progress = {});

/// How coring pulls a difference d of at most the threshold T towards none.
enum class CoringMode {
  /// To none.
  Hard = 0,
  /// By T, whatever its size; larger differences shrink too.
  Soft = 1,
  /// To about d² / T, which is continuous at T.
  Quadratic = 2,
};

/// Cores a difference level in place: each difference from kPyramidOffset below `threshold` (in 8-bit levels) is
/// replaced by its cored value, blended by `amount`. Nothing happens unless both are above 0, for an unknown mode or
/// an image that is not a pyramid level.
void CoreLaplacianLevel(const DIBHandle& level, double threshold, double amount, CoringMode mode);

/// An edge-keeping mean over the disc of radius R (0 to 127), each neighbour weighted by a Cauchy kernel of `width`
/// over value differences normalised to 0..1, or, with a spatial sigma above 0, by a bilateral kernel; the centre
/// counts `centreWeight` times. Blended with the source by `amount`. False when cancelled.
template <class Sample>
bool RangeKernelFilter(ImageView<const Sample> source, ImageView<Sample> target, double amount, double width,
                       double spatialSigma, int R, int centreWeight, const Progress& progress = {});

}  // namespace qor
