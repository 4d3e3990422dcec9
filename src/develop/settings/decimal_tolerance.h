// Absolute tolerances for values that the settings text carries in decimal.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace qor {

/// Whether a and b differ by less than `tolerance`. The values come from decimal text, so a difference of the whole
/// tolerance there (10.001 against 10.0 for 0.001) is not less than it, even where the binary difference lands a
/// rounding error below. Identical values are always within; NaN is within nothing.
inline bool IsWithinDecimalTolerance(double a, double b, double tolerance) {
  const double roundingError = 4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(a), std::fabs(b));
  return a == b || std::fabs(a - b) < tolerance - roundingError;
}

}  // namespace qor
