/*
 * Turns integer RGB levels into hue, saturation and lightness: both public functions hand their
 * depth's top level and lightness factor to one shared routine, so the two depths differ in
 * nothing else.
 */
#include "imaging/hsl_blend.h"

#include <algorithm>
#include <cstdint>

namespace qor {
namespace {

/// `full` is 255 or 65535, `inverseOfTwiceFull` the single-precision 1 / (2 full) that the lightness is scaled by.
HslTriple ToHsl(int red, int green, int blue, std::int64_t full, float inverseOfTwiceFull) {
  const std::int64_t r = red, g = green, b = blue;
  const std::int64_t mx = std::max({r, g, b});
  const std::int64_t mn = std::min({r, g, b});
  const std::int64_t sum = mx + mn;
  HslTriple hsl;
  hsl.L = static_cast<float>(sum) * inverseOfTwiceFull;
  // Leaving here keeps the default H = -1 and S = 0, and keeps d = 0 out of the divisions below.
  if (mx == mn) return hsl;

  const auto d = static_cast<float>(mx - mn);
  hsl.S = hsl.L <= 0.5f ? d / static_cast<float>(sum) : d / static_cast<float>(2 * full - sum);
  const float d6 = 6 * d;
  const auto from = [&](std::int64_t level) { return static_cast<float>(mx - level) / d6; };
  if (mx == r) {
    // Green above the minimum means that blue is the minimum: (255, 128, 0) gives 1/6 - 127/1530,
    // about 0.084.
    hsl.H = g != mn ? 0.16666667f - from(g) : 0.8333333f + from(b);
  } else if (mx == g) {
    hsl.H = b != mn ? 0.5f - from(b) : 0.16666667f + from(r);
  } else {
    hsl.H = r != mn ? 0.8333333f - from(r) : 0.5f + from(g);
  }
  return hsl;
}

}  // namespace

HslTriple RGBToHSL8(int red, int green, int blue) { return ToHsl(red, green, blue, 255, 0.0019607844f); }

HslTriple RGBToHSL16(int red, int green, int blue) { return ToHsl(red, green, blue, 65535, 7.629511e-6f); }

}  // namespace qor
