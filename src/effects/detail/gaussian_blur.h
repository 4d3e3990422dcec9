#pragma once

#include "effects/framework/effect.h"
#include "effects/framework/params/detail_params.h"

namespace qor {

/// The shape of the blur's tent kernel for one radius. Sample d steps from the centre weighs (HalfWidth - |d|) +
/// Fraction for |d| <= HalfWidth, and the weights add up to Norm.
struct TentKernel {
  int HalfWidth = 1;
  float Fraction = 0;
  /// Exact in double for the precise mode, so that a flat picture keeps its level. A whole number for the fast mode.
  double Norm = 1;

  /// Radii above kMaxBlurRadius count as kMaxBlurRadius, so that no radius makes a run take hours.
  static TentKernel Of(float radius, GaussianBlurMode mode);
};

/// In pixels.
inline constexpr float kMaxBlurRadius = 65536.0f;

/// Approximates a Gaussian by a tent filter run down every column and then along every row, at a cost that does not
/// grow with the radius. Serves 8-bit and 16-bit grey, 24-bit and 64-bit colour, the colour ones also in strips; a
/// 64-bit result has 255 in its fourth words. Near the edges the result is the mean of the samples inside the picture,
/// weighted by the part of the kernel that lies inside.
///
/// The result is a new image like the source. It is empty when the radius is negative or NaN, when the picture is
/// grey and in strips, when memory runs out or when the callback cancels. Reports percentages within the progress
/// slice, for the columns and then the rows.
class CGaussianBlur : public Effect<CGaussianBlur, CGaussianBlurParams> {
 public:
  CGaussianBlur();

  /// trunc(0.75 x radius + 0.5) + 1: the fast mode's half width, before any limit.
  static unsigned GetFastHalfWidth(float radius);
  /// 0.75 x radius, from which the precise mode's half width follows.
  static float GetScaledRadius(float radius);

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
