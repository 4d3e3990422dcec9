// A Gaussian or Laplacian pyramid of a grey image, and a range kernel for weighted means over its levels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/dib.h"
#include "image/image_view.h"
#include "image/progress.h"
#include "platform/function_ref.h"

namespace qor {

/// What "no difference" is stored as in a difference level: the middle of 0..254 or 0..65534.
template <class Sample>
inline constexpr int kPyramidOffset = sizeof(Sample) == 1 ? 127 : 32767;
/// The largest value a difference level holds, so that the range around the offset is symmetric.
template <class Sample>
inline constexpr int kPyramidLevelMax = 2 * kPyramidOffset<Sample>;

/// What CombineLevels does with the expanded smaller level.
enum class PyramidCombine { Subtract = 0, Add = 1 };

/// Levels of one grey image (8-bit, or 16-bit grey): level 0 is the image itself, the finest; level k + 1 is level k
/// reduced by the kernel [1 5 8 5 1] / 20 in both directions to (w + 1) / 2 by (h + 1) / 2.
///
/// In the Laplacian state levels 0 to n - 2 hold the difference of a level and the expanded level above it, plus
/// kPyramidOffset and clamped to 0..kPyramidLevelMax; the top holds the coarsest low-pass level. Level 0 shares the
/// pixels of the image that the pyramid was built from: the Laplacian transform and the collapse rewrite that image.
///
/// One caller at a time; the pixel loops inside run in parallel. Progress is reported as a percentage of the
/// caller's range. Every failure gives false or an empty handle.
class CImagePyramid {
 public:
  CImagePyramid() = default;

  int GetLevelCount() const { return static_cast<int>(m_Levels.size()); }
  /// Releases every level.
  void Free() { m_Levels.clear(); }

  /// Builds `levels` low-pass levels over `image`. False, leaving the pyramid as it was, for fewer than 1 level or an
  /// image that is neither 8-bit nor 16-bit grey; false with the pyramid empty when a level cannot be made (a level
  /// below 2 x 2 pixels, memory, cancel).
  bool BuildGaussian(const DIBHandle& image, int levels, const Progress& progress = {});
  /// What BuildGaussian and then ToLaplacian make, in one pass a level. Fails as BuildGaussian does, and on cancel,
  /// with the pyramid empty; a level that cannot be made fails before the image is rewritten.
  bool BuildLaplacian(const DIBHandle& image, int levels, const Progress& progress = {});
  /// Turns the low-pass levels into difference levels, finest first. On failure the pyramid is emptied.
  bool ToLaplacian(const Progress& progress = {});

  /// Collapses the pyramid down to level 0 and returns it; empty on failure (which empties the pyramid), or when the
  /// pyramid is empty.
  DIBHandle Collapse(const Progress& progress = {});
  /// Adds the expanded top level into the one below, drops the top and returns the new top. Empty with fewer than two
  /// levels, or on failure, when the count stays and the level below may be partly restored.
  DIBHandle CollapseTop(const Progress& progress = {});
  /// Reduces the top level into a new top and turns the former top into a difference level. Returns the new top;
  /// empty when the pyramid is empty or a step fails.
  DIBHandle PushLevel(const Progress& progress = {});

  /// The level itself, shared; empty outside 0..n - 1.
  DIBHandle GetLevel(int index) const;
  /// Replaces a level; false outside 0..n - 1. Sizes and formats are the caller's business.
  bool SetLevel(int index, const DIBHandle& image);
  /// A copy of a level; empty outside 0..n - 1.
  DIBHandle CopyLevel(int index) const;

  /// The level reduced to half its size, rounded up. Empty for a level below 2 x 2 pixels, one that is not grey,
  /// when memory runs out or on cancel.
  static DIBHandle ReduceLevel(const DIBHandle& level, const Progress& progress = {});
  /// Expands `smaller` to the size of `larger` and subtracts it from, or adds it to, `larger`, which must be at most
  /// twice as large in each direction and of the same depth. Results are clamped to 0..kPyramidLevelMax. False for
  /// other images, or on cancel, when the rows written stay written.
  static bool CombineLevels(const DIBHandle& smaller, const DIBHandle& larger, PyramidCombine mode,
                            const Progress& progress = {});

 private:
  std::vector<DIBHandle> m_Levels;
};

/// Stores `value` clamped to low..high and returns the value it had before.
int ClampInPlace(int& value, int low, int high);

/// Whether one of the two pixel types of pyramid levels, 8-bit or 16-bit grey, is what the image holds.
bool IsPyramidLevel(const CDIB& image);

/// How CFilterKernel weighs a neighbour.
enum class FilterKernelMode {
  /// By the difference of its value to the centre's.
  Range = 0,
  /// By the difference and by the offset in the image: one table for each (|dy|, |dx|).
  RangeAndSpace = 1,
};

/// Fixed-point weights by value difference: weight(d) for d = -r..r, where 1.0 is 2^shift. Every builder writes all
/// weights and sets the mode; weights are truncated towards zero.
class CFilterKernel {
 public:
  /// Range mode, value radius r (negative counts as 0), all weights 0.
  explicit CFilterKernel(int r);

  FilterKernelMode GetMode() const { return m_Mode; }
  int GetValueRadius() const { return m_ValueRadius; }
  int GetSpatialRadius() const { return m_SpatialRadius; }
  /// weight(d); 0 beyond the value radius.
  int Weight(int d) const {
    return d >= -m_ValueRadius && d <= m_ValueRadius
               ? m_Weights[static_cast<std::size_t>(std::int64_t{m_ValueRadius} + d)]
               : 0;
  }
  /// The table of offset (|dy|, |dx|) at difference d; 0 beyond either radius, or in range mode.
  int Weight(int d, int dy, int dx) const {
    if (dy < 0) dy = -dy;
    if (dx < 0) dx = -dx;
    if (m_Tables.empty() || dy > m_SpatialRadius || dx > m_SpatialRadius) return 0;
    if (d < -m_ValueRadius || d > m_ValueRadius) return 0;
    return m_Tables[static_cast<std::size_t>(std::int64_t{dy} * (m_SpatialRadius + 1) + dx)]
                   [static_cast<std::size_t>(std::int64_t{m_ValueRadius} + d)];
  }

  /// 1 (not scaled) where |d| <= halfWidth, else 0.
  void MakeBox(int shift, int halfWidth);
  /// 2^shift at d = 0, else (|d| / scale + 1)^-exponent x 2^shift.
  void MakePowerLaw(int shift, double scale, double exponent);
  /// base^(-t² / sigma²) x 2^shift with t = d / r.
  void MakeGaussian(int shift, double base, double sigma);
  /// The Cauchy density of that width: (width / 2) / ((t² + width² / 4) π) x 2^shift with t = d / r.
  void MakeCauchy(int shift, double width);
  /// Tables for offsets up to s (at least 1) in each direction: base^(-((dx² + dy²) / s²) / (2 σs²) - t² / σr²) x
  /// 2^shift, with both sigmas at least 1e-6. Needs (s + 1)² x (2r + 1) weights of memory: throws std::bad_alloc
  /// when they do not fit.
  void MakeBilateral(int shift, double base, double rangeSigma, double spatialSigma, int s);

  /// The weighted mean at (x, y) over the neighbours dx, dy = -R..R that lie inside `rows` and whose entry of `mask`
  /// ((2R + 1)² entries, row by row from (-R, -R)) is not 0, each weighted by its difference to the centre; the mask
  /// only selects. Rounded to nearest; the centre's value when all weights are 0 or the mask is too short.
  template <class Sample>
  Sample Apply(ImageView<const Sample> rows, int x, int y, int R, std::span<const int> mask) const;

 private:
  /// Range mode, with weight(d, t = d / r) x 2^shift for every d.
  void FillRange(int shift, FunctionRef<double(int d, double t)> weight);

  FilterKernelMode m_Mode = FilterKernelMode::Range;
  int m_ValueRadius;
  int m_SpatialRadius = 0;
  std::vector<int> m_Weights;
  /// Of RangeAndSpace, (s + 1)² tables of 2r + 1 weights, by |dy| then |dx|.
  std::vector<std::vector<int>> m_Tables;
};

extern template std::uint8_t CFilterKernel::Apply(ImageView<const std::uint8_t>, int, int, int,
                                                  std::span<const int>) const;
extern template std::uint16_t CFilterKernel::Apply(ImageView<const std::uint16_t>, int, int, int,
                                                   std::span<const int>) const;

}  // namespace qor
