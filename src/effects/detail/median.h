#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// The neighbourhood of a median.
enum class MedianMode : int {
  /// The 3 x 3 square.
  Square = 0,
  /// The pixel and its four direct neighbours.
  Plus = 1,
  /// The pixel and its four diagonal neighbours.
  Cross = 2,
};

struct CMedianParams : EffectParams<CMedianParams> {
  /// Any other value copies the source.
  MedianMode Mode = MedianMode::Square;
};

/// Replaces each channel of each pixel by the median of its neighbourhood; at the border only the neighbours inside
/// count, and the median of an even count is the lower middle one. 64-bit pixels keep their fourth word. Bands get the
/// whole source and write their rows of the record's destination; without a destination the result is a new image.
/// Progress is reported as (row just done, height).
class CMedian : public Effect<CMedian, CMedianParams> {
 public:
  CMedian();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
