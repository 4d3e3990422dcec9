/*
 * Gives the records' default members a plain kernel instead of an optional.
 */
#include "effects/framework/params/stylise_records.h"

namespace qor {

// An index outside 0 to 32 yields the default 3 x 3 kernel, all zeros.
ConvolutionKernel PresetKernel(int index) { return GetKernelPreset(index).value_or(ConvolutionKernel{}); }

}  // namespace qor
