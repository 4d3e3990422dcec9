#include "imaging/resample_kernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/rounding.h"

namespace qor {
namespace {

double Sinc(double t) {
  if (t == 0) return 1;
  const double angle = std::numbers::pi * t;
  return std::sin(angle) / angle;
}

// Every weight of a list is 16.16 fixed point.
constexpr double kFixedOne = 65536.0;

// Brings a tap's position into the source: one mirror at each end, then the nearest edge pixel for positions that a
// wide kernel over a tiny source still leaves outside.
std::int32_t FoldIntoSource(std::int64_t position, std::int64_t size) {
  if (position < 0) position = -position;
  if (position >= size) position = 2 * size - 1 - position;
  if (position < 0) position = -position;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, size - 1));
}

}  // namespace

double BoxKernel(double x) { return x > -0.5 && x <= 0.5 ? 1.0 : 0.0; }

double TriangleKernel(double x) {
  const double distance = std::abs(x);
  return distance < 1.0 ? 1.0 - distance : 0.0;
}

double HermiteKernel(double x) {
  const double distance = std::abs(x);
  return distance < 1.0 ? (2.0 * distance - 3.0) * (x * x) + 1.0 : 0.0;
}

double BellKernel(double x) {
  const double distance = std::abs(x);
  if (distance < 0.5) return 0.75 - x * x;
  if (distance < 1.5) return 0.5 * ((distance - 1.5) * (distance - 1.5));
  return 0.0;
}

double BSplineKernel(double x) {
  const double distance = std::abs(x);
  if (distance < 1.0) return 0.5 * (distance * distance * distance) - x * x + 2.0 / 3.0;
  if (distance < 2.0) {
    const double rest = 2.0 - distance;
    return rest * rest * rest / 6.0;
  }
  return 0.0;
}

double Lanczos3Kernel(double x) {
  // x / 3 is taken as x times the double nearest to 1/3, which is not always the same number.
  constexpr double kThird = 1.0 / 3.0;
  return std::abs(x) < 3.0 ? Sinc(x) * Sinc(x * kThird) : 0.0;
}

double MitchellKernel(double x) {
  const double distance = std::abs(x);
  const double cube = distance * distance * distance;
  if (distance < 1.0) return (7.0 * cube - 12.0 * (x * x) + 16.0 / 3.0) / 6.0;
  if (distance < 2.0) return (-7.0 / 3.0 * cube + 12.0 * (x * x) - 20.0 * distance + 32.0 / 3.0) / 6.0;
  return 0.0;
}

std::optional<ResampleKernel> GetResampleKernel(ResampleMethod method) {
  static constexpr ResampleKernel kKernels[] = {
      {BoxKernel, 0.5},     {TriangleKernel, 1.0}, {HermiteKernel, 1.0},  {BellKernel, 1.5},
      {BSplineKernel, 2.0}, {Lanczos3Kernel, 3.0}, {MitchellKernel, 2.0},
  };
  const auto code = static_cast<std::int32_t>(method);
  if (code < 0 || code >= std::ssize(kKernels)) return std::nullopt;
  return kKernels[code];
}

ContributionList BuildContributionList(double scale, double support, int sourceSize, ResampleKernelFunction kernel,
                                       int index) {
  const bool enlarging = scale >= 1.0;
  const double reach = enlarging ? support : support / scale;
  const double centre = enlarging ? index / scale + (1.0 / scale - 1.0) * 0.5 : index / scale;

  ContributionList taps;
  taps.reserve(Truncate<std::size_t>(2.0 * reach + 1.5));
  double sum = 0.0;
  const auto first = Ceil<std::int64_t>(centre - reach);
  const auto last = Floor<std::int64_t>(centre + reach);
  for (std::int64_t position = first; position <= last; ++position) {
    const double distance = centre - static_cast<double>(position);
    const double weight = enlarging ? kernel(distance) : kernel(distance * scale) * scale;
    sum += weight;
    // Half up, then towards zero: negative weights lean towards 0.
    taps.push_back({FoldIntoSource(position, sourceSize), RoundHalfUp<std::int32_t>(weight * kFixedOne)});
  }
  if (taps.empty()) {
    // The reach is at least half a pixel, so only rounding of a huge centre can get here: take the nearest pixel.
    taps.push_back({FoldIntoSource(RoundHalfUp<std::int64_t>(centre), sourceSize), 65536});
    return taps;
  }
  // The fixed-point weights are scaled by the sum of the exact ones, so that they add up to about 1.
  const double normaliser = 1.0 / sum;
  for (ResampleContribution& tap : taps) tap.Weight = Truncate<std::int32_t>(tap.Weight * normaliser);
  return taps;
}

}  // namespace qor
