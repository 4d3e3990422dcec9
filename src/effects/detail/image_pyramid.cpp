#include "effects/detail/image_pyramid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "image/dib_factory.h"
#include "image/row_driver.h"
#include "platform/rounding.h"
#include "platform/wide_kernels.h"

namespace qor {
namespace {

// The generating kernel [1 5 8 5 1] / 20; a 5 x 5 window weighs 400 in all.
constexpr int kReduceWeight = 400;

// Lane widths. A reduced column sums at most 20 x 65535 = 1 310 700 and a reduced pixel 400 x 65535 + 200 =
// 26 214 200, below 2^31; an expanded column lies within 10 x (-32767..32768) and an expanded pixel within
// +-100 x 32768 + 50 = 3 276 850. Every sum of either depth fits a 32-bit lane, so the kernels below run eight lanes
// to a wide instruction.
using ReduceSum = std::uint32_t;
using ExpandSum = std::int32_t;

// One reduced row. `rows` are the five rows 2y - 2 .. 2y + 2 of the larger level, clamped to it; `padded` has room
// for width + 4 column sums: column c goes to c + 2, and the two slots at either end repeat the edge columns, so that
// the taps 2x - 2 .. 2x + 2 of every output pixel x lie inside it without a clamp.
template <class Sample>
QORFX_KERNEL_BODY void ReduceRowBody(const std::array<const Sample*, 5>& rows, int width, ReduceSum* padded,
                                     Sample* target, int targetWidth) {
  const Sample* r0 = rows[0];
  const Sample* r1 = rows[1];
  const Sample* r2 = rows[2];
  const Sample* r3 = rows[3];
  const Sample* r4 = rows[4];
  ReduceSum* columns = padded + 2;
  for (int x = 0; x < width; ++x) {
    columns[x] =
        ReduceSum{r0[x]} + 5 * ReduceSum{r1[x]} + 8 * ReduceSum{r2[x]} + 5 * ReduceSum{r3[x]} + ReduceSum{r4[x]};
  }
  padded[0] = padded[1] = columns[0];
  padded[width + 2] = padded[width + 3] = columns[width - 1];
  for (int x = 0; x < targetWidth; ++x) {
    const ReduceSum* at = padded + 2 * x;
    const ReduceSum sum = at[0] + 5 * at[1] + 8 * at[2] + 5 * at[3] + at[4];
    target[x] = static_cast<Sample>((sum + kReduceWeight / 2) / kReduceWeight);
  }
}
template <class Sample>
void ReduceRowPlain(const std::array<const Sample*, 5>& rows, int width, ReduceSum* padded, Sample* target,
                    int targetWidth) {
  ReduceRowBody(rows, width, padded, target, targetWidth);
}
template <class Sample>
QORFX_WIDE_KERNEL void ReduceRowWide(const std::array<const Sample*, 5>& rows, int width, ReduceSum* padded,
                                     Sample* target, int targetWidth) {
  ReduceRowBody(rows, width, padded, target, targetWidth);
}

template <class Sample>
void ReduceRow(ImageView<const Sample> in, ImageView<Sample> out, int y, std::vector<ReduceSum>& padded) {
  padded.resize(static_cast<std::size_t>(in.Width()) + 4);
  const std::array<const Sample*, 5> rows = {in.ClampedRow(2 * y - 2).data(), in.ClampedRow(2 * y - 1).data(),
                                             in.ClampedRow(2 * y).data(), in.ClampedRow(2 * y + 1).data(),
                                             in.ClampedRow(2 * y + 2).data()};
  PickKernel(ReduceRowPlain<Sample>, ReduceRowWide<Sample>)(rows, in.Width(), padded.data(), out.Row(y).data(),
                                                            out.Width());
}

template <class Sample>
bool Reduce(ImageView<const Sample> in, ImageView<Sample> out, const Progress& progress) {
  const auto makeColumns = [] { return std::vector<ReduceSum>(); };
  return ForEachRow(out.Height(), ByPercent(progress), makeColumns,
                    [&](int y, std::vector<ReduceSum>& padded) { ReduceRow(in, out, y, padded); });
}

// The smaller level's rows that one row of the larger level expands from: an even row takes c - 1, c, c + 1 with
// 1, 8, 1 and an odd one c, c + 1 with 5, 5 (the third weight 0), so that each axis weighs 10. Columns expand alike.
struct ExpandRows {
  int Index[3];
  int Weight[3];
};

ExpandRows ExpandRowsAt(int at, int size) {
  const int c = at / 2;
  const auto inside = [&](int i) { return std::clamp(i, 0, size - 1); };
  if (at % 2 == 0) return {{inside(c - 1), inside(c), inside(c + 1)}, {1, 8, 1}};
  return {{inside(c), inside(c + 1), inside(c + 1)}, {5, 5, 0}};
}

// The expanded difference of a sum whose weights come to 100: (sum + 50) / 100 with the division truncating towards
// zero, so a negative sum rounds towards zero too (-12650 gives -126, 12650 gives 127).
QORFX_KERNEL_BODY ExpandSum Expanded(ExpandSum sum) { return (sum + 50) / 100; }

// Adds (or subtracts) one expanded row into a row of the larger level. `padded` has room for width + 2 column
// sums: column c goes to c + 1 and the end slots repeat the edge columns, so that larger pixel 2k takes the slots
// k, k + 1, k + 2 (columns c - 1, c, c + 1) and pixel 2k + 1 the slots k + 1, k + 2 (columns c, c + 1).
template <class Sample>
QORFX_KERNEL_BODY void CombineRowBody(const std::array<const Sample*, 3>& rows, const ExpandRows& taps, int width,
                                      ExpandSum* padded, Sample* target, int targetWidth, ExpandSum sign) {
  constexpr ExpandSum kOffset = kPyramidOffset<Sample>;
  constexpr ExpandSum kMax = kPyramidLevelMax<Sample>;
  const Sample* r0 = rows[0];
  const Sample* r1 = rows[1];
  const Sample* r2 = rows[2];
  const ExpandSum w0 = taps.Weight[0];
  const ExpandSum w1 = taps.Weight[1];
  const ExpandSum w2 = taps.Weight[2];
  ExpandSum* columns = padded + 1;
  for (int x = 0; x < width; ++x) {
    columns[x] =
        w0 * (ExpandSum{r0[x]} - kOffset) + w1 * (ExpandSum{r1[x]} - kOffset) + w2 * (ExpandSum{r2[x]} - kOffset);
  }
  padded[0] = columns[0];
  padded[width + 1] = columns[width - 1];
  const auto store = [&](Sample& pixel, ExpandSum sum) {
    const ExpandSum value = ExpandSum{pixel} + sign * Expanded(sum);
    pixel = static_cast<Sample>(value < 0 ? 0 : value > kMax ? kMax : value);
  };
  const int pairs = targetWidth / 2;
  for (int k = 0; k < pairs; ++k) {
    const ExpandSum* at = padded + k;
    store(target[2 * k], at[0] + 8 * at[1] + at[2]);
    store(target[2 * k + 1], 5 * at[1] + 5 * at[2]);
  }
  if (targetWidth % 2 != 0) {
    const ExpandSum* at = padded + pairs;
    store(target[2 * pairs], at[0] + 8 * at[1] + at[2]);
  }
}
template <class Sample>
void CombineRowPlain(const std::array<const Sample*, 3>& rows, const ExpandRows& taps, int width, ExpandSum* padded,
                     Sample* target, int targetWidth, ExpandSum sign) {
  CombineRowBody(rows, taps, width, padded, target, targetWidth, sign);
}
template <class Sample>
QORFX_WIDE_KERNEL void CombineRowWide(const std::array<const Sample*, 3>& rows, const ExpandRows& taps, int width,
                                      ExpandSum* padded, Sample* target, int targetWidth, ExpandSum sign) {
  CombineRowBody(rows, taps, width, padded, target, targetWidth, sign);
}

template <class Sample>
void CombineRow(ImageView<const Sample> smaller, ImageView<Sample> larger, int y, ExpandSum sign,
                std::vector<ExpandSum>& padded) {
  padded.resize(static_cast<std::size_t>(smaller.Width()) + 2);
  const ExpandRows taps = ExpandRowsAt(y, smaller.Height());
  const std::array<const Sample*, 3> rows = {smaller.Row(taps.Index[0]).data(), smaller.Row(taps.Index[1]).data(),
                                             smaller.Row(taps.Index[2]).data()};
  PickKernel(CombineRowPlain<Sample>, CombineRowWide<Sample>)(rows, taps, smaller.Width(), padded.data(),
                                                              larger.Row(y).data(), larger.Width(), sign);
}

template <class Sample>
bool Combine(ImageView<const Sample> smaller, ImageView<Sample> larger, PyramidCombine mode, const Progress& progress) {
  const ExpandSum sign = mode == PyramidCombine::Add ? 1 : -1;
  const auto makeColumns = [] { return std::vector<ExpandSum>(); };
  return ForEachRow(larger.Height(), ByPercent(progress), makeColumns,
                    [&](int y, std::vector<ExpandSum>& padded) { CombineRow(smaller, larger, y, sign, padded); });
}

struct LevelScratch {
  std::vector<ReduceSum> Reduce;
  std::vector<ExpandSum> Expand;
};

// One step of the Laplacian build in a single parallel loop: reduces `levels[k]` into `levels[k + 1]` and subtracts
// the expanded `levels[k]` from `levels[k - 1]`, where those exist. Both halves only read level k and each writes a
// level of its own, so their rows can run side by side; level k is whole, as the step before made it.
template <class Sample>
bool ReduceAndSubtract(std::span<const DIBHandle> levels, int k, const Progress& progress) {
  const ImageView<const Sample> from = ReadView<Sample>(*levels[k]);
  const bool reduce = k + 1 < std::ssize(levels);
  const bool subtract = k > 0;
  const ImageView<Sample> coarser = reduce ? WriteView<Sample>(*levels[k + 1]) : ImageView<Sample>();
  const ImageView<Sample> finer = subtract ? WriteView<Sample>(*levels[k - 1]) : ImageView<Sample>();
  const int reduced = coarser.Height();
  return ForEachRow(
      reduced + finer.Height(), ByPercent(progress), [] { return LevelScratch(); },
      [&](int y, LevelScratch& scratch) {
        if (y < reduced) {
          ReduceRow(from, coarser, y, scratch.Reduce);
        } else {
          CombineRow(from, finer, y - reduced, -1, scratch.Expand);
        }
      });
}

}  // namespace

bool IsPyramidLevel(const CDIB& image) {
  return image.GetBitCount() == 8 || (image.GetBitCount() == 16 && image.IsGrey());
}

DIBHandle CImagePyramid::ReduceLevel(const DIBHandle& level, const Progress& progress) {
  if (!level || !IsPyramidLevel(*level) || level->GetWidth() < 2 || level->GetHeight() < 2) return {};
  const int width = (level->GetWidth() + 1) / 2;
  const int height = (level->GetHeight() + 1) / 2;
  return Filled(NewDIBLike(*level, width, height), [&](CDIB& reduced) {
    return TransformPixels<Grey8, Grey16>(*level, reduced,
                                          [&](auto in, auto out) { return Reduce(in, out, progress); });
  });
}

bool CImagePyramid::CombineLevels(const DIBHandle& smaller, const DIBHandle& larger, PyramidCombine mode,
                                  const Progress& progress) {
  if (!smaller || !larger || !IsPyramidLevel(*smaller) || smaller->IsGrey() != larger->IsGrey()) return false;
  if (smaller->GetBitCount() != larger->GetBitCount()) return false;
  const std::int64_t width = larger->GetWidth();
  const std::int64_t height = larger->GetHeight();
  if (width > 2 * std::int64_t{smaller->GetWidth()} || height > 2 * std::int64_t{smaller->GetHeight()}) return false;
  return TransformPixels<Grey8, Grey16>(*smaller, *larger,
                                        [&](auto in, auto out) { return Combine(in, out, mode, progress); });
}

bool CImagePyramid::BuildGaussian(const DIBHandle& image, int levels, const Progress& progress) {
  if (levels < 1 || !image || !IsPyramidLevel(*image)) return false;
  Free();
  m_Levels.reserve(static_cast<std::size_t>(std::min(levels, 32)));
  m_Levels.push_back(image);
  const double step = levels > 1 ? (progress.End - progress.Start) / (levels - 1) : 0.0;
  for (int k = 1; k < levels; ++k) {
    DIBHandle reduced =
        ReduceLevel(m_Levels.back(), progress.Between(progress.Start + (k - 1) * step, progress.Start + k * step));
    if (!reduced) {
      Free();
      return false;
    }
    m_Levels.push_back(std::move(reduced));
  }
  return true;
}

bool CImagePyramid::BuildLaplacian(const DIBHandle& image, int levels, const Progress& progress) {
  if (levels < 1 || !image || !IsPyramidLevel(*image)) return false;
  Free();
  // Every level is made before the image is touched, so that a pyramid too deep for it fails with the image as it
  // was. The steps then take the reduction of one level and the difference of the one below it together: one
  // parallel loop a level, in place of one for each.
  std::vector<DIBHandle> built;
  built.reserve(static_cast<std::size_t>(std::min(levels, 32)));
  built.push_back(image);
  for (int k = 1; k < levels; ++k) {
    const CDIB& above = *built.back();
    if (above.GetWidth() < 2 || above.GetHeight() < 2) return false;
    built.push_back(NewDIBLike(above, (above.GetWidth() + 1) / 2, (above.GetHeight() + 1) / 2));
    if (!built.back()) return false;
  }
  const double step = (progress.End - progress.Start) / levels;
  const bool shallow = image->GetBitCount() == 8;
  for (int k = 0; k < levels && levels > 1; ++k) {
    const Progress part = progress.Between(progress.Start + k * step, progress.Start + (k + 1) * step);
    const bool done = shallow ? ReduceAndSubtract<Grey8>(built, k, part) : ReduceAndSubtract<Grey16>(built, k, part);
    if (!done) return false;
  }
  m_Levels = std::move(built);
  return true;
}

bool CImagePyramid::ToLaplacian(const Progress& progress) {
  const int count = GetLevelCount();
  if (count < 2) return true;
  const double step = (progress.End - progress.Start) / (count - 1);
  for (int k = 0; k + 1 < count; ++k) {
    const Progress part = progress.Between(progress.Start + k * step, progress.Start + (k + 1) * step);
    if (!CombineLevels(m_Levels[k + 1], m_Levels[k], PyramidCombine::Subtract, part)) {
      Free();
      return false;
    }
  }
  return true;
}

DIBHandle CImagePyramid::CollapseTop(const Progress& progress) {
  const int count = GetLevelCount();
  if (count < 2 || !CombineLevels(m_Levels[count - 1], m_Levels[count - 2], PyramidCombine::Add, progress)) return {};
  m_Levels.pop_back();
  return m_Levels.back();
}

DIBHandle CImagePyramid::Collapse(const Progress& progress) {
  const int count = GetLevelCount();
  if (count == 0) return {};
  const double step = count > 1 ? (progress.End - progress.Start) / (count - 1) : 0.0;
  for (int k = 0; k + 1 < count; ++k) {
    if (!CollapseTop(progress.Between(progress.Start + k * step, progress.Start + (k + 1) * step))) {
      Free();
      return {};
    }
  }
  return m_Levels.front();
}

DIBHandle CImagePyramid::PushLevel(const Progress& progress) {
  if (m_Levels.empty()) return {};
  const double mid = progress.Start + (progress.End - progress.Start) / 2;
  DIBHandle reduced = ReduceLevel(m_Levels.back(), progress.Between(progress.Start, mid));
  if (!reduced) return {};
  m_Levels.push_back(reduced);
  if (!CombineLevels(reduced, m_Levels[m_Levels.size() - 2], PyramidCombine::Subtract,
                     progress.Between(mid, progress.End))) {
    m_Levels.pop_back();
    return {};
  }
  return reduced;
}

DIBHandle CImagePyramid::GetLevel(int index) const {
  return index >= 0 && index < GetLevelCount() ? m_Levels[index] : DIBHandle();
}

bool CImagePyramid::SetLevel(int index, const DIBHandle& image) {
  if (index < 0 || index >= GetLevelCount()) return false;
  m_Levels[index] = image;
  return true;
}

DIBHandle CImagePyramid::CopyLevel(int index) const { return CopyDIB(GetLevel(index)); }

int ClampInPlace(int& value, int low, int high) {
  const int before = value;
  value = std::clamp(value, low, std::max(low, high));
  return before;
}

CFilterKernel::CFilterKernel(int r)
    : m_ValueRadius(std::max(r, 0)), m_Weights(2 * static_cast<std::size_t>(m_ValueRadius) + 1, 0) {}

void CFilterKernel::FillRange(int shift, FunctionRef<double(int d, double t)> weight) {
  const double one = std::ldexp(1.0, std::clamp(shift, 0, 30));
  const int r = m_ValueRadius;
  for (int d = -r; d <= r; ++d) {
    const double t = r > 0 ? static_cast<double>(d) / r : 0.0;
    m_Weights[static_cast<std::size_t>(std::int64_t{r} + d)] = Truncate<int>(weight(d, t) * one);
  }
  m_Mode = FilterKernelMode::Range;
  m_SpatialRadius = 0;
  m_Tables.clear();
}

void CFilterKernel::MakeBox(int, int halfWidth) {
  FillRange(0, [&](int d, double) { return std::abs(d) <= halfWidth ? 1.0 : 0.0; });
}

void CFilterKernel::MakePowerLaw(int shift, double scale, double exponent) {
  FillRange(shift, [&](int d, double) { return d == 0 ? 1.0 : std::pow(std::abs(d) / scale + 1, -exponent); });
}

void CFilterKernel::MakeGaussian(int shift, double base, double sigma) {
  FillRange(shift, [&](int, double t) { return std::pow(base, -t * t / (sigma * sigma)); });
}

void CFilterKernel::MakeCauchy(int shift, double width) {
  FillRange(shift, [&](int, double t) { return (width / 2) / ((t * t + width * width / 4) * std::numbers::pi); });
}

void CFilterKernel::MakeBilateral(int shift, double base, double rangeSigma, double spatialSigma, int s) {
  const double one = std::ldexp(1.0, std::clamp(shift, 0, 30));
  const double sigmaR = std::max(rangeSigma, 1e-6);
  const double sigmaS = std::max(spatialSigma, 1e-6);
  const int r = m_ValueRadius;
  s = std::max(s, 1);
  std::vector<std::vector<int>> tables(static_cast<std::size_t>(s + 1) * (s + 1));
  for (int dy = 0; dy <= s; ++dy) {
    for (int dx = 0; dx <= s; ++dx) {
      std::vector<int>& table = tables[static_cast<std::size_t>(std::int64_t{dy} * (s + 1) + dx)];
      table.resize(2 * static_cast<std::size_t>(r) + 1);
      const double spatial =
          (static_cast<double>(dx * dx + dy * dy) / (static_cast<double>(s) * s)) / (2 * sigmaS * sigmaS);
      for (int d = -r; d <= r; ++d) {
        const double t = r > 0 ? static_cast<double>(d) / r : 0.0;
        table[static_cast<std::size_t>(std::int64_t{r} + d)] =
            Truncate<int>(std::pow(base, -spatial - t * t / sigmaR / sigmaR) * one);
      }
    }
  }
  m_Tables = std::move(tables);
  m_Mode = FilterKernelMode::RangeAndSpace;
  m_SpatialRadius = s;
}

template <class Sample>
Sample CFilterKernel::Apply(ImageView<const Sample> rows, int x, int y, int R, std::span<const int> mask) const {
  const Sample centre = rows(x, y);
  if (R < 0 || R > 65535) return centre;
  const std::int64_t side = 2 * std::int64_t{R} + 1;
  if (std::ssize(mask) < side * side) return centre;
  // Even 8-bit sums need 64 bits: a narrow kernel has weights far above 2^12.
  std::uint64_t sum = 0;
  std::uint64_t weights = 0;
  const int lastRow = std::min(R, rows.Height() - 1 - y);
  const int firstColumn = std::max(-R, -x);
  const int lastColumn = std::min(R, rows.Width() - 1 - x);
  const bool spatial = m_Mode == FilterKernelMode::RangeAndSpace;
  for (int dy = std::max(-R, -y); dy <= lastRow; ++dy) {
    const auto row = rows.Row(y + dy);
    const int* selected = mask.data() + (dy + R) * side + R;
    for (int dx = firstColumn; dx <= lastColumn; ++dx) {
      if (selected[dx] == 0) continue;
      const Sample value = row[x + dx];
      const int difference = int{centre} - int{value};
      const int weight = spatial ? Weight(difference, dy, dx) : Weight(difference);
      if (weight <= 0) continue;
      sum += static_cast<std::uint64_t>(weight) * value;
      weights += static_cast<std::uint64_t>(weight);
    }
  }
  return weights == 0 ? centre : static_cast<Sample>((sum + weights / 2) / weights);
}

template std::uint8_t CFilterKernel::Apply(ImageView<const std::uint8_t>, int, int, int, std::span<const int>) const;
template std::uint16_t CFilterKernel::Apply(ImageView<const std::uint16_t>, int, int, int, std::span<const int>) const;

}  // namespace qor
