// The reconstruction kernels of the filtered resampler and the lists of source pixels that each output pixel reads.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qor {

/// Selects the reconstruction kernel. The codes are stored in parameter records, so they never change.
enum class ResampleMethod : std::int32_t {
  Box = 0,
  Triangle = 1,
  Hermite = 2,
  Bell = 3,
  BSpline = 4,
  Lanczos3 = 5,
  Mitchell = 6,
  /// The edge-adaptive two-pass method, which the filtered resampler does not handle.
  EdgeAdaptive = 7,
};

/// A kernel's weight at a distance of x source pixels from the centre (x may be negative).
using ResampleKernelFunction = double (*)(double x);

/// 1 for -0.5 < x <= 0.5, else 0: the two ends are treated differently on purpose, so that a centre exactly between
/// two pixels takes the one on the left.
double BoxKernel(double x);
/// 1 - |x| below 1.
double TriangleKernel(double x);
/// (2 |x| - 3) x^2 + 1 below 1.
double HermiteKernel(double x);
/// 0.75 - x^2 below 0.5, 0.5 (|x| - 1.5)^2 below 1.5.
double BellKernel(double x);
/// 0.5 |x|^3 - x^2 + 2/3 below 1, (2 - |x|)^3 / 6 below 2.
double BSplineKernel(double x);
/// sinc(x) sinc(x / 3) below 3, with sinc(t) = sin(pi t) / (pi t) and sinc(0) = 1.
double Lanczos3Kernel(double x);
/// The cubic with B = C = 1/3 below 2.
double MitchellKernel(double x);

/// A kernel and its reach in source pixels at scale 1. Every kernel is 0 from its support on.
struct ResampleKernel {
  ResampleKernelFunction Function = nullptr;
  double Support = 0;
};

/// The kernel of methods 0 to 6; none for any other code.
std::optional<ResampleKernel> GetResampleKernel(ResampleMethod method);

/// One source pixel that an output pixel reads, and how much of it.
struct ResampleContribution {
  /// Always inside the source: 0 <= Index < source size.
  std::int32_t Index;
  /// In 16.16 fixed point, 65536 being 1. Negative in the negative lobes of Lanczos-3 and Mitchell.
  std::int32_t Weight;

  bool operator==(const ResampleContribution&) const = default;
};

/// The taps of one output pixel, in rising order of the unfolded source position. Never empty; the weights add up to
/// about 65536.
using ContributionList = std::vector<ResampleContribution>;

/// The taps of output pixel `index` along an axis of `sourceSize` pixels scaled by `scale` (output size / source
/// size). Enlarging (scale >= 1), the centre is (index + 0.5) / scale - 0.5 and the kernel reaches `support` pixels;
/// reducing, the centre is index / scale, and the kernel is widened by 1 / scale. Positions beyond the edges are
/// mirrored (-1 reads pixel 1, sourceSize reads sourceSize - 1), and any still outside take the nearest edge pixel.
/// Throws std::bad_alloc when memory runs out.
ContributionList BuildContributionList(double scale, double support, int sourceSize, ResampleKernelFunction kernel,
                                       int index);

}  // namespace qor
