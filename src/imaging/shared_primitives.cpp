/*
 * Independent numeric helpers that keep no state between calls. Two write a caller's span, one
 * changes three channel values in place and one returns a number read off a spline. Out-of-range
 * indexes and positions are clamped; only a remap with too few indexes is refused.
 */
#include "imaging/shared_primitives.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/cubic_spline.h"
#include "platform/rounding.h"
#include "platform/trace.h"

namespace qor {

void IP_GaussianCurve(float mu, float offset, float amplitude, float sigma, std::span<float> out) {
  // One exact formula for every entry: a vector form would only be allowed to differ in the last bits.
  constexpr float kE = 2.7182817f;
  const float twoSigmaSquared = 2.0f * sigma * sigma;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float distance = static_cast<float>(i) - mu;
    out[i] = amplitude * std::pow(kE, -(distance * distance) / twoSigmaSquared) + offset;
  }
}

void IP_TintClippedPixel(int& c0, int& c1, int& c2, std::uint32_t full, int low, int high) {
  const int highs = (c0 >= high) + (c1 >= high) + (c2 >= high);
  const int lows = (c0 <= low) + (c1 <= low) + (c2 <= low);
  if (highs == 0 && lows == 0) return;
  // Highlights win when both ends are clipped. With full = 255 and high = 255, (255, 100, 100) has
  // a share of one third and becomes (255, 67, 67); three clipped channels give a share of 1 and
  // the pure tint.
  const float share = static_cast<float>(highs > 0 ? highs : lows) * 0.33333334f;
  const float keep = 1.0f - share;
  const float pull = static_cast<float>(full) * share;
  // Highlights lean towards the first channel, shadows towards the second.
  int& pulled = highs > 0 ? c0 : c1;
  for (int* channel : {&c0, &c1, &c2}) {
    const float kept = static_cast<float>(*channel) * keep;
    *channel = RoundToEven(channel == &pulled ? kept + pull : kept);
  }
}

int IP_ScaledParam(double t, int n) {
  // The cap bends the curve for large n: 200 puts the middle point at 50, 1000 at 100 instead of
  // 250.
  const POINT points[] = {{1, 1}, {25, std::min(Truncate(n * 0.25), 100)}, {100, n}};
  CCubicSpline spline;
  spline.SetPoints(points);
  spline.ComputeCoefficients();
  const int x = std::clamp(Truncate(t * 100), 0, 100);
  const int value = Truncate(spline.Evaluate(x));
  DebugTrace("Scaled Param = %d\n", value);
  return value;
}

bool IP_RemapTable(std::span<int> values, std::span<const int> indexes) {
  if (indexes.size() < values.size()) return false;
  const auto n = static_cast<std::int64_t>(values.size());
  if (n == 0) return true;
  // Results go to a second buffer because a later entry may still read an old value: {5, 1, 2}
  // through {2, 0, 9} gives {2, 3, 2}.
  std::vector<int> remapped(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::int64_t value = values[static_cast<std::size_t>(std::clamp<std::int64_t>(indexes[i], 0, n - 1))];
    remapped[i] = static_cast<int>(std::clamp<std::int64_t>(value, 0, n));
  }
  std::ranges::copy(remapped, values.begin());
  return true;
}

}  // namespace qor
