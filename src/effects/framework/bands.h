// How Apply spreads one run of an effect over threads.
#pragma once

#include "effects/framework/image_filter.h"

namespace qor {

/// The number of horizontal bands to run the effect in; 1 when banding is not allowed or would not pay.
int CountBands(const CImageFilter& filter, const CDIB& source, const CFilterParams& params);

/// Runs the top band on `filter` and the calling thread, which reports the progress, and the others on workers.
/// When one band fails or is cancelled the others stop, and the result is empty.
DIBHandle RunInBands(CImageFilter& filter, const DIBHandle& source, const CFilterParams& params, int bands);

}  // namespace qor
