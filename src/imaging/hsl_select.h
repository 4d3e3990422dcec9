// A choice between two floats without a branch, for the row kernels of the HSL conversions and shifts.
#pragma once

#include <bit>

#include "platform/wide_kernels.h"

namespace qor {

/// `a` where `pick` holds, else `b`, by a mask of their bits. With a plain select of a value that only one side
/// needs, the compiler moves the division, conversion or floor that made it into a branch, which vector code cannot
/// have: the loop would stay scalar. Both values are always worked out, so each must be harmless to compute.
QORFX_KERNEL_BODY float SelectByMask(bool pick, float a, float b) {
  const int mask = -static_cast<int>(pick);
  return std::bit_cast<float>((std::bit_cast<int>(a) & mask) | (std::bit_cast<int>(b) & ~mask));
}

}  // namespace qor
