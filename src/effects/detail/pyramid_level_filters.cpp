/*
 * Cleans single pyramid levels in three ways: coring difference samples towards the middle value,
 * blending in a four-direction median, and averaging over a disc with weights from value
 * differences. The last two read through StableSource, so source and target may be the same image,
 * and mix their result with the original in 16-bit fixed point. Coring needs no copy, since each
 * result depends on one sample alone. Work goes row by row through ForEachRow, and a false result
 * from the two neighbourhood filters means mismatched sizes or a cancelled run.
 */
#include "effects/detail/pyramid_level_filters.h"

#include <array>
#include <cmath>
#include <vector>

#include "effects/detail/image_pyramid.h"
#include "effects/detail/median_networks.h"
#include "image/plane.h"
#include "image/row_driver.h"
#include "platform/rounding.h"
#include "platform/wide_kernels.h"

namespace qor {
namespace {

// The radius of the widest disc; a window then spans 255 rows.
constexpr int kMaxRangeRadius = 127;
constexpr double kEuler = 2.718281828459045;

// Two views count as one image when their first rows start at the same address; emptiness is
// tested first because an empty view has no row 0.
template <class Sample>
bool SharesPixels(ImageView<const Sample> a, ImageView<Sample> b) {
  return !a.IsEmpty() && !b.IsEmpty() && a.Row(0).data() == b.Row(0).data();
}

// The source itself, or a copy of it when the target would overwrite it while it is read.
template <class Sample>
class StableSource {
 public:
  StableSource(ImageView<const Sample> source, ImageView<Sample> target) : m_View(source) {
    if (!SharesPixels(source, target)) return;
    m_Copy = Plane<Sample>(source.Width(), source.Height());
    CopyPixels(source, m_Copy.View());
    m_View = m_Copy.ConstView();
  }

  // After a copy this view points into m_Copy, so it must not be used once the StableSource is
  // gone.
  ImageView<const Sample> View() const { return m_View; }

 private:
  Plane<Sample> m_Copy;
  ImageView<const Sample> m_View;
};

// Samples hold a difference plus kOffset, so d is the signed difference and the cored value goes
// back around the same offset.
template <class Sample>
void CoreLevel(ImageView<Sample> level, double threshold, double amount, CoringMode mode) {
  constexpr int kOffset = kPyramidOffset<Sample>;
  // The threshold is given in 8-bit levels: 3 stays 3 for 8-bit samples and becomes 3 << 8 = 768
  // for 16-bit ones.
  const std::int64_t T = std::int64_t{RoundHalfUp(threshold)} << (8 * (sizeof(Sample) - 1));
  const auto core = [&](Sample p) -> Sample {
    const std::int64_t d = std::int64_t{p} - kOffset;
    const std::int64_t size = d < 0 ? -d : d;
    switch (mode) {
      case CoringMode::Hard:
        if (size >= T) return p;
        return Truncate<Sample>((1 - amount) * p + amount * kOffset);
      case CoringMode::Soft: {
        // With T = 4 a difference of -10 shrinks to -6, and one of 3 stops at 0 instead of
        // changing sign.
        const std::int64_t shrunk = std::max<std::int64_t>(size - T, 0);
        const double cored = static_cast<double>(kOffset + (d < 0 ? -shrunk : shrunk));
        return Truncate<Sample>(amount * cored + (1 - amount) * p);
      }
      case CoringMode::Quadratic: {
        // This return also keeps T = 0, from a threshold that rounds to 0, away from the division
        // below.
        if (size >= T) return p;
        // Adding T / 2 rounds the quotient: with T = 8, d = 4 gives (16 + 4) / 8 = 2, and d = -4
        // gives the same q, subtracted from the offset.
        const std::int64_t q = (d * d + T / 2) / T;
        const double cored = static_cast<double>(d >= 0 ? kOffset + q : kOffset - q);
        return Truncate<Sample>((1 - amount) * p + amount * cored);
      }
    }
    return p;
  };
  ForEachRow(level.Height(), [&](int y) { std::ranges::transform(level.Row(y), level.Row(y).begin(), core); });
}

}  // namespace

int BlendWeight(double strength) { return RoundHalfUp(strength * 65536.0); }

template <class Sample>
Sample CrossMedian(ImageView<const Sample> image, int x, int y) {
  const auto at = [&](int dx, int dy) { return image.Clamped(x + dx, y + dy); };
  const Sample c = image(x, y);
  Sample vertical[5] = {at(0, -2), at(0, -1), c, at(0, 1), at(0, 2)};
  Sample horizontal[5] = {at(-2, 0), at(-1, 0), c, at(1, 0), at(2, 0)};
  Sample diagonal[5] = {at(-2, -2), at(-1, -1), c, at(1, 1), at(2, 2)};
  Sample antidiagonal[5] = {at(2, -2), at(1, -1), c, at(-1, 1), at(-2, 2)};
  // The centre votes in every median, so a line survives if one direction supports it. A lone 200
  // on a field of 10 gives 10 in all four lines and becomes 10; on a vertical line of 200 only the
  // vertical median is 200, yet both the first inner and the outer median then return 200.
  return Median3(c, Median3(c, MedianOf5(vertical), MedianOf5(diagonal)),
                 Median3(c, MedianOf5(horizontal), MedianOf5(antidiagonal)));
}

namespace {

// One exchange of a network: the smaller value to the first place.
template <class Sample>
QORFX_KERNEL_BODY void Exchange(Sample& first, Sample& second) {
  // Held in a local because the next line overwrites second, which the minimum still needs.
  const Sample smaller = std::min(first, second);
  second = std::max(first, second);
  first = smaller;
}

// The median of five by the exchanges of MedianOf5, on values with min and max, so that a row of them widens.
template <class Sample>
QORFX_KERNEL_BODY Sample MedianOfFive(Sample a, Sample b, Sample c, Sample d, Sample e) {
  // After the first four exchanges a is the smallest and e the largest of a, b, d and e, so
  // neither is needed for the median; the last three sort b, c and d. For 5, 1, 4, 2, 3 they start
  // as 3, 4, 2 and end as 2, 3, 4, leaving 3 in c.
  Exchange(a, b);
  Exchange(d, e);
  Exchange(a, d);
  Exchange(b, e);
  Exchange(b, c);
  Exchange(c, d);
  Exchange(b, c);
  return c;
}

// CrossMedian of the pixels of a row that have two neighbours on either side, from the five rows y - 2 to y + 2
// (already clamped to the image). Each line of five is listed in the order CrossMedian lists it.
template <class Sample>
QORFX_KERNEL_BODY void CrossMedianRowBody(const std::array<const Sample*, 5>& rows, int width, Sample* medians) {
  const Sample* up2 = rows[0];
  const Sample* up1 = rows[1];
  const Sample* row = rows[2];
  const Sample* down1 = rows[3];
  const Sample* down2 = rows[4];
  // The two entries at either end of medians stay unwritten, and for a width of 4 or less the loop
  // does nothing; CrossMedianBlend fills those places.
  for (int x = 2; x < width - 2; ++x) {
    const Sample c = row[x];
    const Sample vertical = MedianOfFive(up2[x], up1[x], c, down1[x], down2[x]);
    const Sample horizontal = MedianOfFive(row[x - 2], row[x - 1], c, row[x + 1], row[x + 2]);
    const Sample diagonal = MedianOfFive(up2[x - 2], up1[x - 1], c, down1[x + 1], down2[x + 2]);
    const Sample antidiagonal = MedianOfFive(up2[x + 2], up1[x + 1], c, down1[x - 1], down2[x - 2]);
    medians[x] = Median3(c, Median3(c, vertical, diagonal), Median3(c, horizontal, antidiagonal));
  }
}
template <class Sample>
void CrossMedianRowPlain(const std::array<const Sample*, 5>& rows, int width, Sample* medians) {
  CrossMedianRowBody(rows, width, medians);
}
// Shares its body with the plain version, so the medians do not depend on which of the two
// PickKernel takes.
template <class Sample>
QORFX_WIDE_KERNEL void CrossMedianRowWide(const std::array<const Sample*, 5>& rows, int width, Sample* medians) {
  CrossMedianRowBody(rows, width, medians);
}

}  // namespace

template <class Sample>
bool CrossMedianBlend(ImageView<const Sample> source, ImageView<Sample> target, double strength,
                      const Progress& progress) {
  if (source.Size() != target.Size()) return false;
  const StableSource<Sample> stable(source, target);
  const ImageView<const Sample> in = stable.View();
  const int width = in.Width();
  const int weight = BlendWeight(strength);
  // The scratch row holds the medians of one row until they are blended into the target.
  const auto makeRow = [&] { return std::vector<Sample>(static_cast<std::size_t>(width)); };
  return ForEachRow(in.Height(), ByPercent(progress), makeRow, [&](int y, std::vector<Sample>& medians) {
    const std::array<const Sample*, 5> rows = {in.ClampedRow(y - 2).data(), in.ClampedRow(y - 1).data(),
                                               in.Row(y).data(), in.ClampedRow(y + 1).data(),
                                               in.ClampedRow(y + 2).data()};
    PickKernel(CrossMedianRowPlain<Sample>, CrossMedianRowWide<Sample>)(rows, width, medians.data());
    // The two pixels at either end have neighbours repeated from the edge.
    for (int x = 0; x < std::min(2, width); ++x) medians[x] = CrossMedian(in, x, y);
    // Starting at 2 or later keeps narrow rows from being done twice: a width of 3 leaves only x =
    // 2 here, a width of 1 leaves nothing.
    for (int x = std::max(2, width - 2); x < width; ++x) medians[x] = CrossMedian(in, x, y);
    const auto row = in.Row(y);
    const auto out = target.Row(y);
    for (int x = 0; x < width; ++x) out[x] = BlendSamples(row[x], medians[x], weight);
  });
}

void CoreLaplacianLevel(const DIBHandle& level, double threshold, double amount, CoringMode mode) {
  // The negated comparisons also turn away NaN, which would pass a test for <= 0.
  if (!level || !(threshold > 0) || !(amount > 0) || !IsPyramidLevel(*level)) return;
  if (mode != CoringMode::Hard && mode != CoringMode::Soft && mode != CoringMode::Quadratic) return;
  EditPixels<Grey8, Grey16>(*level, [&](auto view) {
    CoreLevel(view, threshold, amount, mode);
    return true;
  });
}

template <class Sample>
bool RangeKernelFilter(ImageView<const Sample> source, ImageView<Sample> target, double amount, double width,
                       double spatialSigma, int R, int centreWeight, const Progress& progress) {
  if (source.Size() != target.Size()) return false;
  // Clamped before the mask is sized, so its side is between 1 and 255.
  R = std::clamp(R, 0, kMaxRangeRadius);
  CFilterKernel kernel(std::numeric_limits<Sample>::max());
  // The kernel's differences are normalised by its value radius, so a width means the same at either depth.
  if (spatialSigma > 0) {
    kernel.MakeBilateral(12, kEuler, width / 2, spatialSigma * 2, R);
  } else {
    kernel.MakeCauchy(12, width);
  }
  const int side = 2 * R + 1;
  std::vector<int> mask(static_cast<std::size_t>(side) * side);
  for (int dy = -R; dy <= R; ++dy) {
    // For R = 1 the corners have 1 + 1 = 2 > 1 and drop out, leaving a cross of five.
    for (int dx = -R; dx <= R; ++dx) mask[(dy + R) * side + dx + R] = dx * dx + dy * dy <= R * R ? 1 : 0;
  }
  // Must follow the loop, which has set the centre to 1; with R = 0 this is the only entry.
  mask[static_cast<std::size_t>(R) * side + R] = centreWeight;

  const StableSource<Sample> stable(source, target);
  const ImageView<const Sample> in = stable.View();
  const int weight = BlendWeight(amount);
  return ForEachRow(in.Height(), ByPercent(progress), [&](int y) {
    const auto row = in.Row(y);
    const auto out = target.Row(y);
    for (int x = 0; x < in.Width(); ++x) {
      const Sample mean = kernel.Apply(in, x, y, R, mask);
      // At full weight the blend would return the mean unchanged, so it is skipped.
      out[x] = weight == 65536 ? mean : BlendSamples(row[x], mean, weight);
    }
  });
}

// The template bodies are in this file, so other sources can link only against the sample types
// instantiated here.
template std::uint8_t CrossMedian(ImageView<const std::uint8_t>, int, int);
template std::uint16_t CrossMedian(ImageView<const std::uint16_t>, int, int);
template bool CrossMedianBlend(ImageView<const std::uint8_t>, ImageView<std::uint8_t>, double, const Progress&);
template bool CrossMedianBlend(ImageView<const std::uint16_t>, ImageView<std::uint16_t>, double, const Progress&);
template bool RangeKernelFilter(ImageView<const std::uint8_t>, ImageView<std::uint8_t>, double, double, double, int,
                                int, const Progress&);
template bool RangeKernelFilter(ImageView<const std::uint16_t>, ImageView<std::uint16_t>, double, double, double, int,
                                int, const Progress&);

}  // namespace qor
