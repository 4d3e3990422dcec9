// Resampling whole images to a new size, as new images.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "image/progress.h"
#include "imaging/resample_kernels.h"

namespace qor {

/// `source` at `target` size by the resampling effect with its defaults but the method, without progress. Empty
/// when the effect fails.
DIBHandle IP_ResampleDIB(const DIBHandle& source, SIZE target, ResampleMethod method);

/// How a sized resample ended. The codes are returned to callers outside, so they never change.
enum class ResampleStatus : std::int32_t {
  Done = 0,
  /// The result would pass 2^31 - 1 bytes, or memory for it ran out.
  TooLarge = 1,
  /// The resampler refused the source or the method, or the callback cancelled.
  Failed = 2,
};

/// `out` becomes `source` at `target` size by the filtered resampler, or by the edge-adaptive one (sharpness 0.5,
/// colour-adaptive) for method 7, which takes 24-bit sources only. The result is 8-bit grey for a source with a grey
/// palette, 16-bit grey for a 16-bit grey source, 64-bit for a 64-bit one and 24-bit for all others. `out` is empty
/// unless the result is Done.
ResampleStatus IP_ResampleToSizeDIB(const DIBHandle& source, DIBHandle& out, SIZE target, ResampleMethod method,
                                    const Progress& progress = {});

/// `out` becomes the 24-bit `source` at `target` size by the edge-adaptive resampler (see IP_Resample7). `out` is
/// empty unless the result is Done.
ResampleStatus IP_Resample7ToSizeDIB(const DIBHandle& source, DIBHandle& out, SIZE target, double sharpness,
                                     bool colourAdaptive, const Progress& progress = {});

}  // namespace qor
