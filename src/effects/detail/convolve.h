#pragma once

#include <array>
#include <span>

#include "effects/framework/effect.h"
#include "effects/framework/params/convolution_kernel.h"

namespace qor {

/// Of the base record the convolution reads only the progress fields.
struct CConvolveParams : EffectParams<CConvolveParams> {
  /// Row-major, at least Size x Size of them; empty means OwnCoefficients. Not owned: copies of the record point at
  /// the same numbers, which the caller keeps alive while any copy is in use.
  std::span<const int> Kernel;
  /// Odd and 1 or more.
  int Size = 3;
  /// Above 1, each sum is divided by it; at 1 or below, a coefficient sum above 1 divides instead.
  int Divisor = 1;
  /// Added after the division.
  int Bias = 0;
  /// Copies the border band, where the kernel does not fit, from the source.
  bool RestoreBorder = false;
  /// The 3 x 3 Laplacian, used while Kernel is empty.
  std::array<int, 9> OwnCoefficients = {0, -1, 0, -1, 4, -1, 0, -1, 0};

  std::span<const int> Coefficients() const { return Kernel.empty() ? std::span<const int>(OwnCoefficients) : Kernel; }
  /// Points the record at the kernel's coefficients, which must outlive it, and takes its size, divisor and bias.
  void SetKernel(const ConvolutionKernel& kernel);
};

/// Convolves each channel of a 24-bit picture with a square kernel of integers. Coefficient row 0 meets the lowest
/// stored row of the window, the bottom one of the picture. Each sum is divided as the record says (in integers,
/// towards zero), the bias is added and the level clamped to 0..255. Where the kernel does not fit, within Size / 2
/// of a side, every tap reads the pixel itself, unless the record asks for the source's border instead.
///
/// The result is a new image like the source. It is empty when the size is even or below 1, the kernel has fewer
/// than Size x Size coefficients, the picture is narrower or lower than the kernel or not 24-bit, memory runs out or
/// the callback cancels. Progress is reported as (row just done, height).
class CConvolve : public Effect<CConvolve, CConvolveParams> {
 public:
  CConvolve();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
