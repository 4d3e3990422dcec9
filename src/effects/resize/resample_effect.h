// The effect that resizes an image with one of the eight resampling methods.
#pragma once

#include "effects/framework/effect.h"
#include "imaging/resample_kernels.h"

namespace qor {

struct CResampleParams : EffectParams<CResampleParams> {
  /// The size of the result, in pixels. With a side below 3, here or in the source, the result is a thumbnail.
  SIZE m_NewSize = {0, 0};
  ResampleMethod m_Method = ResampleMethod::Lanczos3;
  /// Of the edge-adaptive method alone: 0 to 1.5, and the switch that sharpens skin hues less.
  float m_fSharpness = 0.5f;
  bool m_bColourAdaptive = true;
  /// Lets 64-bit images be summed in floats on processors that have the vector unit.
  bool m_bFloatPath = true;
};

/// Resizes to the record's size. Accepts 8-bit grey, 24-bit and 64-bit images (and, without conversion, anything the
/// resampler reads); the result has the source's depth and colour table, except that an 8-bit result of the filtered
/// methods gets the grey ramp. Methods 0 to 6 run the filtered resampler, which, when the record has a destination,
/// writes only its rows m_nFirstRow to m_nEndRow as one of two bands meeting at the middle; method 7 runs the
/// edge-adaptive resampler, whose result is always one block. When a side of the source or of the new size is below
/// 3 the result is a 24-bit thumbnail instead. Empty, before anything is allocated, when the result would pass
/// 2^31 - 1 bytes at the source's depth (at least 24 bits for a thumbnail, which is resampled at that depth on its
/// way); also when memory runs out, the resampler refuses (see IP_Resample and IP_Resample7) or the callback cancels.
class CResample : public Effect<CResample, CResampleParams> {
 public:
  CResample();

  SIZE GetOutputSize(const DIBHandle& source, const CFilterParams& params) const override;
  /// 1 when limited to exactly one thread, else 2.
  int GetThreadCount() const override;

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

/// The filtered resampler on images, with the method, float switch, band and progress slice of the record: false for
/// a method above 6, a source compression other than none, 16-bit grey or 16 bits per channel, a pair of depths
/// that IP_Resample does not take, or when memory runs out or the callback cancels. An 8-bit target gets the grey
/// ramp as its colour table (all 256 entries: its colour count becomes 256).
[[nodiscard]] bool IP_ResampleEx(const CDIB& source, CDIB& target, const CResampleParams& params);

}  // namespace qor
