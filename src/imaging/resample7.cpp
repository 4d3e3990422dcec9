/*
 * Resizes a 24-bit or 64-bit image in one or two passes over the target's rows. The first pass
 * reads only the source: it uses a five-tap cubic per axis when both target sides exceed two
 * thirds of the source's, and a wider, normalised window otherwise. If both axes count as growing,
 * a second pass then refines the target in place, taking each pixel's first-pass level from the
 * target and its neighbourhood from the source, so it cannot run before the first pass is
 * complete. Each pass plans its taps per axis beforehand, and the row workers share these plans
 * and the lookup tables read-only.
 */
#include "imaging/resample7.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "image/image_view.h"
#include "image/row_driver.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// One third as the nearest float, as the cubic's parameter and the Lanczos window's stretch use it.
constexpr float kThird = 0.33333334f;
constexpr float kStep = 0.00390625f;  // 1 / 256: the spacing of the table entries.

// Source coordinate of a target index when pixel centres are aligned; `scale` is source size / target size.
float CentredPosition(int index, float scale) { return static_cast<float>(index) * scale + (scale - 1.0f) / 2.0f; }

// The nearest source index, halves up; positions left of the first pixel take it.
int NearestIndex(float position, int size) {
  // The sum is formed in double because 0.49999997f + 0.5f rounds up to 1 in single precision and
  // would select the next pixel.
  const int index = position >= 0 ? Truncate(static_cast<double>(position) + 0.5) : 0;
  // Needs a size of at least 1, since clamp requires its lower bound not to exceed the upper one.
  return std::clamp(index, 0, size - 1);
}

// The quadratic B-spline.
template <class Real>
Real QuadraticSpline(Real d) {
  // Expects a distance, so d must not be negative. The pieces meet at 0.5, where both give 0.5,
  // and the weights of the three nearest samples add up to one.
  if (d < Real(0.5)) return Real(0.75) - d * d;
  if (d < Real(1.5)) return Real(0.5) * (Real(1.5) - d) * (Real(1.5) - d);
  return 0;
}

// The Mitchell-Netravali cubic with B = 1 - 2C, its coefficients formed once in single precision.
class CubicKernel {
 public:
  // The passes give c as a third of the sharpness. Sharpness 0 yields the smooth cubic B-spline
  // (2/3 at the centre, 1/6 at distance 1), and 1.5 yields c = 0.5, the Catmull-Rom cubic with 1
  // at the centre and 0 at distance 1.
  explicit CubicKernel(float c)
      : m_Near3(2 * c + 0.5f),
        m_Near2(3 * c + 1),
        m_Near0(2 * (c + 1) / 3),
        m_Far3((-4 * c - 1) / 6),
        m_Far2(3 * c + 1),
        m_Far1(-4 * c - 2),
        m_Far0(4 * (c + 1) / 3) {}

  // Takes a distance, not a signed offset: a negative d would fall into the near piece. From 2 on
  // the weight is zero, which is why five taps are enough.
  float operator()(float d) const {
    if (d < 1) return m_Near3 * d * d * d - m_Near2 * d * d + m_Near0;
    if (d < 2) return m_Far3 * d * d * d + m_Far2 * d * d + m_Far1 * d + m_Far0;
    return 0;
  }

 private:
  float m_Near3, m_Near2, m_Near0, m_Far3, m_Far2, m_Far1, m_Far0;
};

// What differs between the two depths: 24-bit work is in fixed point with weights of 1024, 64-bit work in floats.
// Levels of 64-bit images are 256 times those of 8-bit ones, and so are the thresholds of the second pass.
template <class Pixel>
struct Depth;

// Row and column weights each carry a factor of 1024, so a summed product carries 1048576. The
// 64-bit sum leaves ample room for 25 such products with levels up to 255.
template <>
struct Depth<Bgr24> {
  using Weight = std::int32_t;
  using Sum = std::int64_t;
  static constexpr int kMax = 255;
  static constexpr float kLevel = 1;
  // A product of two weights, back to levels.
  static constexpr float kProductScale = 1.0f / 1048576.0f;

  // Each weight is rounded on its own, so five of them may miss 1024 slightly. With sharpness 0
  // and a position right on a pixel they are 683 + 171 + 171 = 1025, and a flat level of 200
  // becomes 200.39, which FinishCubic cuts back to 200.
  static Weight FromCubic(float weight) { return RoundHalfUp<Weight>(weight * 1024.0f); }
  static Weight Spline(float d) { return RoundHalfUp<Weight>(QuadraticSpline(static_cast<double>(d)) * 1024.0); }
  static Weight Lanczos(const Resample7Tables& tables, int index) { return tables.LanczosFixed[index]; }
  // The factor of 1024 stays in these weights, because the wide pass divides by the sum of its
  // weights and so cancels it.
  static float Keys(const Resample7Tables& tables, int index) { return static_cast<float>(tables.KeysFixed[index]); }
  // Truncates toward zero, as the integer division does.
  static int FinishCubic(Sum sum) { return static_cast<int>(std::clamp<Sum>(sum / (Sum{1} << 20), 0, kMax)); }
  // Anything below 1 becomes 0, so 0.7 gives 0, while from 1 on halves are rounded up: 1.5 gives
  // 2.
  static int FinishSharpened(float v) { return v < 1 ? 0 : std::min(Truncate(v + 0.5f), kMax); }
  static Bgr24 Colour(Bgr24 pixel) { return pixel; }
  static void ClearFourth(Bgr24&) {}
};

template <>
struct Depth<Rgba64> {
  using Weight = float;
  using Sum = float;
  static constexpr int kMax = 65535;
  static constexpr float kLevel = 256;
  static constexpr float kProductScale = 1;

  static Weight FromCubic(float weight) { return weight; }
  static Weight Spline(float d) { return QuadraticSpline(d); }
  static Weight Lanczos(const Resample7Tables& tables, int index) { return tables.Lanczos[index]; }
  static float Keys(const Resample7Tables& tables, int index) { return tables.Keys[index]; }
  // The bounds are compared before the conversion, so that an overshooting float is held to the
  // range of a 16-bit channel while still a float. Inside the range the fraction is dropped.
  static int FinishCubic(Sum sum) { return sum <= 0 ? 0 : sum > kMax ? kMax : Truncate(sum); }
  static int FinishSharpened(float v) { return v <= 0 ? 0 : v > kMax ? kMax : Truncate(v); }
  // The colour classification indexes a table by 8-bit level, so the deep pixel is reduced for it;
  // the filtering itself keeps full depth.
  static Bgr24 Colour(Rgba64 pixel) { return ToBgr24(pixel); }
  static void ClearFourth(Rgba64& pixel) { pixel.A = 0; }
};

template <class Pixel>
using Weight = typename Depth<Pixel>::Weight;

// Coordinates outside the image take the nearest edge pixel, so callers may pass a neighbourhood
// that hangs over the border.
template <class Pixel>
int Sample(ImageView<const Pixel> image, int x, int y, int channel) {
  return Channel(image.Clamped(x, y), channel);
}

// ---- First pass, cubic ----

// The five taps of a target index: n, n - 1, n + 1, n - 2, n + 2, each held inside the image.
template <class Pixel>
struct CubicTaps {
  std::array<int, 5> Index;
  std::array<Weight<Pixel>, 5> Weights;
};

// Computes the taps of one axis once, so that the pixel loops only look them up. The kernel is not
// stretched when reducing. From 10 to 20 pixels, index 5 lies at 5 x 0.5 - 0.25 = 2.25: n is 2 and
// the distances are 0.25, 1.25, 0.75, 2.25 and 1.75, of which 2.25 weighs nothing.
template <class Pixel>
std::vector<CubicTaps<Pixel>> PlanCubicAxis(int sourceSize, int targetSize, const CubicKernel& kernel) {
  const float scale = static_cast<float>(sourceSize) / static_cast<float>(targetSize);
  std::vector<CubicTaps<Pixel>> plan(targetSize);
  for (int x = 0; x < targetSize; ++x) {
    const float c = CentredPosition(x, scale);
    const int n = NearestIndex(c, sourceSize);
    const float d1 = std::abs(c - static_cast<float>(n - 1));
    const float d2 = std::abs(c - static_cast<float>(n + 1));
    const std::array<float, 5> distances = {std::abs(c - static_cast<float>(n)), d1, d2, d1 + 1, d2 + 1};
    const std::array<int, 5> offsets = {0, -1, 1, -2, 2};
    for (int k = 0; k < 5; ++k) {
      // Near a border several taps may fall on the same edge pixel. Each keeps its weight, so the
      // edge pixel counts as often as it is repeated and the sum of the weights is unchanged.
      plan[x].Index[k] = std::clamp(n + offsets[k], 0, sourceSize - 1);
      plan[x].Weights[k] = Depth<Pixel>::FromCubic(kernel(distances[k]));
    }
  }
  return plan;
}

// Each target pixel is summed straight from its 25 source samples without an intermediate image,
// so no row depends on another. The sum is not divided by the total weight; the cubic's weights
// add up to one apart from rounding.
template <class Pixel>
bool CubicPass(ImageView<const Pixel> source, ImageView<Pixel> target, float sharpness, const Progress& progress) {
  using D = Depth<Pixel>;
  const CubicKernel kernel(sharpness * kThird);
  const auto columns = PlanCubicAxis<Pixel>(source.Width(), target.Width(), kernel);
  const auto rows = PlanCubicAxis<Pixel>(source.Height(), target.Height(), kernel);
  // This pass has the first fifth of the scale and the sharpening pass the rest. With 100 rows, a
  // count of 100 is reported here as 99 of 500, and a count of 1 in the sharpening pass as 104 of
  // 500.
  const int total = 5 * target.Height();
  const RowReporter report = [&](RowsDone done) { return progress.Report(done.Count - 1, total); };
  return ForEachRow(target.Height(), report, [&](int y) {
    const CubicTaps<Pixel>& rowTaps = rows[y];
    for (int x = 0; x < target.Width(); ++x) {
      const CubicTaps<Pixel>& columnTaps = columns[x];
      Pixel& out = target(x, y);
      for (int channel = 0; channel < 3; ++channel) {
        typename D::Sum sum = 0;
        for (int k = 0; k < 5; ++k) {
          const auto sourceRow = source.Row(rowTaps.Index[k]);
          typename D::Sum rowSum = 0;
          for (int m = 0; m < 5; ++m) {
            rowSum += static_cast<typename D::Sum>(columnTaps.Weights[m]) *
                      static_cast<typename D::Sum>(Channel(sourceRow[columnTaps.Index[m]], channel));
          }
          sum += static_cast<typename D::Sum>(rowTaps.Weights[k]) * rowSum;
        }
        Channel(out, channel) = static_cast<SampleOf<Pixel>>(D::FinishCubic(sum));
      }
      D::ClearFourth(out);
    }
  });
}

// ---- First pass, stretched Keys cubic ----

struct WideTaps {
  int First = 0;  // The first source index of the window; the window may be empty.
  int Nearest = 0;
  // One weight for each consecutive source index from First on, so the length of the vector is
  // also the length of the window.
  std::vector<float> Weights;
};

// Stretches the kernel's support of 2 to `radius` source pixels. From 100 to 25 the reach is
// min(49, 8, 16) = 8, and index 5 lies at 5 x 4 = 20, without the half-pixel shift of the cubic
// plan. Its window is 13 to 28, and pixel 13, 7 away, takes table entry 7 x 64 = 448.
template <class Pixel>
std::vector<WideTaps> PlanWideAxis(int sourceSize, int targetSize, const Resample7Tables& tables) {
  const float scale = static_cast<float>(sourceSize) / static_cast<float>(targetSize);
  // The cap of 16 limits a window to 32 taps, so beyond an eightfold reduction it no longer grows.
  // The first term stays positive because the entry point demands sides of at least 8, which makes
  // it 3 or more.
  const double reach = std::min({sourceSize * 0.5 - 1, sourceSize * 2.0 / targetSize, 16.0});
  const auto radius = static_cast<float>(reach);
  const auto indexScale = static_cast<float>(512.0 / radius);
  std::vector<WideTaps> plan(targetSize);
  for (int x = 0; x < targetSize; ++x) {
    const float c = static_cast<float>(x) * scale;
    const int first = std::max(Truncate(c - radius) + 1, 0);
    const int last = std::min(Truncate(c + radius), sourceSize - 1);
    plan[x].First = first;
    plan[x].Nearest = NearestIndex(c, sourceSize);
    for (int j = first; j <= last; ++j) {
      const int index = Truncate(std::abs(c - static_cast<float>(j)) * indexScale);
      // A pixel exactly `radius` away gets index 512, one past the kernel's support, and so counts
      // as zero instead of being looked up.
      plan[x].Weights.push_back(index < 512 ? Depth<Pixel>::Keys(tables, index) : 0.0f);
    }
  }
  return plan;
}

// Dividing by the summed weights makes up for windows cut off at the borders and for the different
// weight scales of the two depths. Both depths are summed in floats here.
template <class Pixel>
bool WidePass(ImageView<const Pixel> source, ImageView<Pixel> target, const Progress& progress) {
  using D = Depth<Pixel>;
  const Resample7Tables& tables = GetResample7Tables();
  const auto columns = PlanWideAxis<Pixel>(source.Width(), target.Width(), tables);
  const auto rows = PlanWideAxis<Pixel>(source.Height(), target.Height(), tables);
  // The whole scale belongs to this pass: it runs only when some target side is at most two thirds
  // of the source's, and then the two axes cannot both count as growing.
  const int total = target.Height();
  const RowReporter report = [&](RowsDone done) { return progress.Report(done.Count - 1, total); };
  return ForEachRow(target.Height(), report, [&](int y) {
    const WideTaps& rowTaps = rows[y];
    for (int x = 0; x < target.Width(); ++x) {
      const WideTaps& columnTaps = columns[x];
      std::array<float, 3> sums{};
      float weight = 0;
      for (int k = 0; k < std::ssize(rowTaps.Weights); ++k) {
        const auto sourceRow = source.Row(rowTaps.First + k);
        std::array<float, 3> rowSums{};
        float rowWeight = 0;
        for (int m = 0; m < std::ssize(columnTaps.Weights); ++m) {
          const Pixel& pixel = sourceRow[columnTaps.First + m];
          const float wx = columnTaps.Weights[m];
          for (int channel = 0; channel < 3; ++channel) {
            rowSums[channel] += wx * static_cast<float>(Channel(pixel, channel));
          }
          rowWeight += wx;
        }
        const float wy = rowTaps.Weights[k];
        for (int channel = 0; channel < 3; ++channel) sums[channel] += wy * rowSums[channel];
        weight += wy * rowWeight;
      }
      Pixel& out = target(x, y);
      // From 10 to 40 pixels the radius is 0.5. Index 2 lies at 0.5, its window holds only pixel 1
      // at distance 0.5, and that weighs zero. Without this branch the reciprocal would divide by
      // zero.
      if (weight == 0) {
        // A window that carries no weight (an axis enlarged four times or more beside a reduced one).
        out = source(columnTaps.Nearest, rowTaps.Nearest);
      } else {
        const float reciprocal = 1.0f / weight;
        for (int channel = 0; channel < 3; ++channel) {
          // The kernel has negative lobes, so the quotient can leave the level range at strong
          // edges and has to be held within it before narrowing.
          Channel(out, channel) =
              static_cast<SampleOf<Pixel>>(std::clamp(Truncate(sums[channel] * reciprocal + 0.5f), 0, D::kMax));
        }
      }
      D::ClearFourth(out);
    }
  });
}

// ---- Second pass ----

// What the second pass needs of one target index along an axis.
template <class Pixel>
struct SharpenTaps {
  // Centre of both the 5 x 5 block and the Lanczos taps, so all the samples for a pixel are
  // addressed relative to it.
  int Nearest = 0;
  float Fraction = 0;  // Signed: position - nearest index.
  // Quadratic B-spline weights of the nearest index - 1, the nearest and + 1.
  std::array<Weight<Pixel>, 3> Spline;
  // Lanczos taps: nearest, - 1, + 1, - 2, + 2 and the sixth, three away on the side of the nearer neighbour.
  std::array<int, 6> LanczosIndex;
  std::array<Weight<Pixel>, 6> Lanczos;
};

// Uses the table entry at or below d: 1.3 gives 332.8 and reads entry 332. Distances from 738 /
// 256, about 2.883, count as zero, which also bounds the lookup.
template <class Pixel>
Weight<Pixel> LanczosWeight(const Resample7Tables& tables, float d) {
  const int index = Truncate(d * 256.0f);
  return index >= 0 && index < 738 ? Depth<Pixel>::Lanczos(tables, index) : Weight<Pixel>{0};
}

template <class Pixel>
std::vector<SharpenTaps<Pixel>> PlanSharpenAxis(int sourceSize, int targetSize, const Resample7Tables& tables) {
  using D = Depth<Pixel>;
  const float scale = static_cast<float>(sourceSize) / static_cast<float>(targetSize);
  std::vector<SharpenTaps<Pixel>> plan(targetSize);
  for (int x = 0; x < targetSize; ++x) {
    SharpenTaps<Pixel>& taps = plan[x];
    const float c = CentredPosition(x, scale);
    const int j = NearestIndex(c, sourceSize);
    taps.Nearest = j;
    taps.Fraction = c - static_cast<float>(j);
    const float d0 = std::abs(c - static_cast<float>(j));
    const float d1 = std::abs(c - static_cast<float>(j - 1));
    const float d2 = std::abs(c - static_cast<float>(j + 1));
    // These run in rising index order, unlike the Lanczos taps, because the gradient loops use
    // them directly for rows and columns 1 to 3 of the block.
    taps.Spline = {D::Spline(d1), D::Spline(d0), D::Spline(d2)};
    // Of the two pixels three away, only the one on the nearer neighbour's side can lie within the
    // kernel's support. At position 2.25 with nearest pixel 2, pixel 5 is 2.75 away, while pixel
    // -1 is 3.25 away and would weigh nothing.
    const bool sixthAfter = d1 >= d2;
    const std::array<int, 6> offsets = {0, -1, 1, -2, 2, sixthAfter ? 3 : -3};
    const std::array<float, 6> distances = {d0, d1, d2, d1 + 1, d2 + 1, sixthAfter ? d2 + 2 : d1 + 2};
    for (int k = 0; k < 6; ++k) {
      taps.LanczosIndex[k] = std::clamp(j + offsets[k], 0, sourceSize - 1);
      taps.Lanczos[k] = LanczosWeight<Pixel>(tables, distances[k]);
    }
  }
  return plan;
}

// The colour class of the first pass's colour: 3 for most colours, 1.5 or 1 within the window of skin hues in the
// logarithmic chromaticity, which there raises the contrast that the pass needs before it sharpens.
float ColourFactor(Bgr24 colour, const Resample7Tables& tables) {
  // For red 200, green 150, blue 120 the logarithmic levels are 244, 230 and 220. That makes
  // across 14 and along 220 - 237 = -17, with a magnitude of about 22 and a hue of about 140
  // degrees, so the factor is 1.
  const int red = tables.LevelLog[colour.R];
  const int green = tables.LevelLog[colour.G];
  const int blue = tables.LevelLog[colour.B];
  if (red - green > 130) return 3.0f;
  const auto across = static_cast<float>(red - green);
  const float along = static_cast<float>(blue) - static_cast<float>(red + green) / 2.0f;
  const float magnitude = IterativeHypot(across, along);
  if (magnitude < 5 || magnitude > 130) return 3.0f;
  const float hue = static_cast<float>(std::atan2(across, along) * 57.29577951);
  if (hue < 110 || hue > 170) return 3.0f;
  // The two overlapping boxes form the core of the window, and the rest of it gets 1.5. The caller
  // divides 24 by the factor, so the thresholds in 8-bit levels are 24 in the core, 16 around it
  // and 8 elsewhere.
  if ((magnitude >= 10 && magnitude <= 60 && hue >= 120 && hue <= 150) ||
      (magnitude >= 20 && magnitude <= 120 && hue >= 140 && hue <= 160)) {
    return 1.0f;
  }
  return 1.5f;
}

template <class Pixel>
class Sharpener {
 public:
  using D = Depth<Pixel>;
  using Sum = typename D::Sum;
  using Block = std::array<std::array<int, 5>, 5>;  // [row - i + 2][column - j + 2]

  Sharpener(ImageView<const Pixel> source, const Resample7Settings& settings)
      : m_Source(source), m_Sharpness(static_cast<float>(settings.Sharpness)) {
    // Only a sharpness below 0.5 has an effect here. In 8-bit levels, sharpness 0 gives a spread
    // base of 128 and an edge threshold of 24; from 0.5 on they stay at 64 and 48. The base thus
    // exceeds the largest contrast threshold, 24, which keeps the blend's divisor in Refine
    // positive.
    const float soft = std::max(0.5f - m_Sharpness, 0.0f);
    m_SpreadBase = 64 * D::kLevel + soft * 2 * 64 * D::kLevel;
    // The lowering of the edge threshold is in 8-bit levels at both depths.
    m_Edge = std::max(48 * D::kLevel - soft * 48, 24 * D::kLevel);
  }

  // The refined level of one channel of the target pixel, from its first-pass level v.
  int Refine(const SharpenTaps<Pixel>& row, const SharpenTaps<Pixel>& column, int channel, float threshold,
             int firstPass) const {
    // The outer ring is needed by the differences, which reach one pixel beyond the inner 3 x 3,
    // and by the interpolation along edges. The extremes below come from the inner part alone.
    Block block;
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 5; ++c) {
        block[r][c] = Sample(m_Source, column.Nearest + c - 2, row.Nearest + r - 2, channel);
      }
    }
    int highest = block[1][1];
    int lowest = block[1][1];
    for (int r = 1; r <= 3; ++r) {
      for (int c = 1; c <= 3; ++c) {
        highest = std::max(highest, block[r][c]);
        lowest = std::min(lowest, block[r][c]);
      }
    }
    float v = static_cast<float>(firstPass);
    // Low local contrast keeps the first-pass level and skips the costly work below. Past this
    // point the highest and lowest levels differ, so at least two samples count as extremes.
    if (static_cast<float>(highest - lowest) <= threshold) return D::FinishSharpened(v);

    int extremes = 0;
    for (const auto& blockRow : block) {
      extremes += static_cast<int>(std::ranges::count_if(blockRow, [&](int s) { return s == highest || s == lowest; }));
    }
    // Blocks made up of few distinct levels widen the blending range. Two extremes add nothing to
    // the base, whereas a clean two-level edge with all 25 adds 27.6 squared, about 762, so the
    // same gradient brings in less of the Lanczos estimate.
    const float countTerm = (static_cast<float>(extremes) - 2) * 1.2f;
    const float spread = countTerm * countTerm + m_SpreadBase;

    // Gradients weighted by the spline over the 3 x 3 neighbourhood; each sum of products of two weights.
    Sum gxSum = 0, gySum = 0, gxSigned = 0, gySigned = 0;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        // For columns 0, 0, 0, 100, 100 and a position right on the centre pixel, the weights are
        // 1/8, 3/4, 1/8 and the differences 0, 100, 100, so gx is 87.5. The absolute sums measure
        // activity; in the signed ones opposing slopes cancel, so they stay large only where the
        // slope has one direction.
        const Sum w = static_cast<Sum>(row.Spline[r]) * static_cast<Sum>(column.Spline[c]);
        const int across = block[r + 1][c + 2] - block[r + 1][c];
        const int up = block[r + 2][c + 1] - block[r][c + 1];
        gxSum += w * static_cast<Sum>(std::abs(across));
        gySum += w * static_cast<Sum>(std::abs(up));
        gxSigned += w * static_cast<Sum>(across);
        gySigned += w * static_cast<Sum>(up);
      }
    }
    const float gx = static_cast<float>(gxSum) * D::kProductScale;
    const float gy = static_cast<float>(gySum) * D::kProductScale;
    const float g = IterativeHypot(gx, gy);
    if (g <= threshold) return D::FinishSharpened(v);

    const float lanczos = LanczosEstimate(row, column, channel);
    // The blend runs continuously from the first-pass level at the threshold to the pure Lanczos
    // estimate at the spread, so neighbouring pixels do not jump between the two.
    if (g < spread) {
      const float t = (g - threshold) / (spread - threshold);
      v = (1 - t) * v + t * lanczos;
    } else {
      v = lanczos;
    }

    float limitX = gx;
    float limitY = gy;
    if (g > m_Edge) {
      const float gxs = static_cast<float>(gxSigned) * D::kProductScale;
      // With the sign turned, (gxs, gys) read as (row, column) is perpendicular to the gradient
      // and so points along the edge. TowardsEdge relies on this when it builds its direction from
      // the two values.
      const float gys = -static_cast<float>(gySigned) * D::kProductScale;
      limitX = gxs;
      limitY = gys;
      const float g2 = IterativeHypot(gxs, gys);
      if (g2 > m_Edge) v = TowardsEdge(block, row, column, gxs, gys, g, g2, v);
    }

    if (v > static_cast<float>(highest)) {
      // Pulls overshoot back towards the highest neighbour, more strongly where the slope is
      // consistent. With gx 99, gy 0 and a signed sum of 99, f is 0.99 and 210 over a highest of
      // 200 becomes 200.1; with a signed sum of 25 it stays at 207.5. The added 1 prevents
      // division by zero on an axis without slope.
      const float f = std::min(IterativeHypot(limitX / (gx + 1), limitY / (gy + 1)), 1.0f);
      v = (1 - f) * v + f * static_cast<float>(highest);
    }
    return D::FinishSharpened(v);
  }

 private:
  // Not normalised: the weights of the table come close enough to adding up to one.
  float LanczosEstimate(const SharpenTaps<Pixel>& row, const SharpenTaps<Pixel>& column, int channel) const {
    // The estimate may leave the level range, because Lanczos weights can be negative; the caller
    // blends it first and limits it afterwards.
    Sum total = 0;
    for (int k = 0; k < 6; ++k) {
      const auto sourceRow = m_Source.Row(row.LanczosIndex[k]);
      Sum rowSum = 0;
      for (int m = 0; m < 6; ++m) {
        rowSum +=
            static_cast<Sum>(column.Lanczos[m]) * static_cast<Sum>(Channel(sourceRow[column.LanczosIndex[m]], channel));
      }
      total += static_cast<Sum>(row.Lanczos[k]) * rowSum;
    }
    return static_cast<float>(total) * D::kProductScale;
  }

  // The spline interpolation of the block at (row a, column b), block coordinates.
  static float Interpolate(const Block& block, float a, float b) {
    const int ia = RoundHalfAway(static_cast<double>(a));
    const int ib = RoundHalfAway(static_cast<double>(b));
    float value = 0;
    for (int r = ia - 1; r <= ia + 1; ++r) {
      const float wr = QuadraticSpline(std::abs(a - static_cast<float>(r)));
      for (int c = ib - 1; c <= ib + 1; ++c) {
        const float wc = QuadraticSpline(std::abs(b - static_cast<float>(c)));
        // Sample points reach up to half a pixel plus a diagonal step from the centre, as low as
        // 0.09. The rounded index is then 0 and its neighbour -1, so the block's border is
        // repeated.
        value += wr * wc * static_cast<float>(block[std::clamp(r, 0, 4)][std::clamp(c, 0, 4)]);
      }
    }
    return value;
  }

  // Moves v towards an estimate along the edge through the pixel: three samples along the gradient, each smoothed
  // across it, with the centre weighted more where the profile bends.
  float TowardsEdge(const Block& block, const SharpenTaps<Pixel>& row, const SharpenTaps<Pixel>& column, float gxs,
                    float gys, float g, float g2, float v) const {
    float du, dv;
    // Both components cannot be near zero here, since the caller has checked that their length
    // exceeds the edge threshold. That also keeps h below from being zero.
    if (std::abs(gys) < 1e-6) {
      du = gxs > 0 ? 1.0f : -1.0f;
      dv = 0;
    } else if (std::abs(gxs) < 1e-6) {
      du = 0;
      dv = 1;
    } else {
      const float h = IterativeHypot(std::abs(gxs), std::abs(gys));
      du = std::abs(gxs) / h;
      dv = std::abs(gys) / h;
      // Only the line matters, not which way it points, because the samples are taken
      // symmetrically on both sides. The signs therefore only have to tell whether row and column
      // change in the same or in opposite directions.
      if ((gxs < 0) != (gys < 0)) du = -du;
    }
    const auto at = [&](int k, int m) {
      // k steps along the edge and m across it. The two directions are perpendicular and of unit
      // length, and the offset of 2 is the block's centre.
      const float a = 2 + row.Fraction + static_cast<float>(k) * du + static_cast<float>(m) * dv;
      const float b = 2 + column.Fraction + static_cast<float>(k) * dv - static_cast<float>(m) * du;
      return Interpolate(block, a, b);
    };
    const float centre = at(0, 0);
    const float before = at(-1, 0);
    const float after = at(1, 0);
    const float curvature = std::min(std::abs(2 * centre - before - after) / (384 * D::kLevel), 1.0f);
    const float w1 = std::min(g2 / (144 * D::kLevel) + curvature, 1.0f);
    const float cc = curvature + 1.0f / 3.0f;
    // cc + 2e is 1, so smoothing keeps flat levels. Without curvature it is the plain mean of
    // three samples; for a curvature above 2/3, e turns negative and the centre is emphasised
    // instead.
    const float e = (1 - cc) / 2;
    const float alpha = m_Sharpness / 3 + 1 + w1 + curvature;
    const float middle = e * (before + after) + cc * centre;
    const float sides = e * (at(-1, -1) + at(1, -1) + at(-1, 1) + at(1, 1)) + cc * (at(0, -1) + at(0, 1));
    // `sides` holds two smoothed samples, hence the halving, and the weights again add up to one.
    // With sharpness 1.5, w1 of 1 and no curvature, alpha is 2.5 and each side counts -0.75, which
    // steepens the edge.
    const float edge = sides * (1 - alpha) / 2 + alpha * middle;
    // The ratio shows how far the slopes agree in direction. Its fourth power fades the edge
    // estimate out quickly in texture: a ratio of one half leaves a sixteenth of w1.
    const float ratio = g2 / g;
    const float w = w1 * ratio * ratio * ratio * ratio;
    return w >= 1 ? edge : (1 - w) * v + w * edge;
  }

  ImageView<const Pixel> m_Source;
  float m_Sharpness;
  float m_SpreadBase;
  float m_Edge;
};

// Works in place: a target pixel is read only for its own refinement, and the surroundings come
// from the source, so the order of the rows does not affect the result.
template <class Pixel>
bool SharpenPass(ImageView<const Pixel> source, ImageView<Pixel> target, const Resample7Settings& settings,
                 const Progress& progress) {
  using D = Depth<Pixel>;
  const Resample7Tables& tables = GetResample7Tables();
  const auto columns = PlanSharpenAxis<Pixel>(source.Width(), target.Width(), tables);
  const auto rows = PlanSharpenAxis<Pixel>(source.Height(), target.Height(), tables);
  const Sharpener<Pixel> sharpener(source, settings);
  const int height = target.Height();
  // The rows are worked from the last one down; the report rises from the height to five times it.
  const RowReporter report = [&](RowsDone done) { return progress.Report(height + 4 * done.Count, 5 * height); };
  return ForEachRow(height, report, [&](int step) {
    const int y = height - 1 - step;
    for (int x = 0; x < target.Width(); ++x) {
      Pixel& out = target(x, y);
      // The class must be taken before the channel loop overwrites the pixel, so that one
      // threshold, drawn from the first pass's colour, serves all three channels.
      const float factor = settings.ColourAdaptive ? ColourFactor(D::Colour(out), tables) : 3.0f;
      const float threshold = 24 * D::kLevel / factor;
      const Pixel firstPass = out;
      for (int channel = 0; channel < 3; ++channel) {
        Channel(out, channel) = static_cast<SampleOf<Pixel>>(
            sharpener.Refine(rows[y], columns[x], channel, threshold, Channel(firstPass, channel)));
      }
      D::ClearFourth(out);
    }
  });
}

template <class Pixel>
bool Resample7(const CDIB& source, CDIB& target, const Resample7Settings& settings, const Progress& progress) {
  const ImageView<const Pixel> in = ReadView<Pixel>(source);
  const ImageView<Pixel> out = WriteView<Pixel>(target);
  const int sourceWidth = in.Width(), sourceHeight = in.Height();
  const int targetWidth = out.Width(), targetHeight = out.Height();

  // An axis of unchanged size follows the other one. From 100 x 100 to 100 x 200 both count as
  // growing and the picture is sharpened; from 100 x 100 to 200 x 90 the axes disagree and the
  // first pass's result stands.
  bool growX, growY;
  if (sourceWidth == targetWidth) {
    growX = growY = targetHeight >= sourceHeight;
  } else if (sourceHeight == targetHeight) {
    growX = growY = targetWidth >= sourceWidth;
  } else {
    growX = targetWidth > sourceWidth;
    growY = targetHeight > sourceHeight;
  }

  // The limit itself belongs to the wide pass: from 90 pixels, a target of 61 allows the cubic and
  // one of 60 does not. One axis at or below it is enough to send both through the wide pass.
  const bool cubic = targetWidth > sourceWidth * 2.0 / 3.0 && targetHeight > sourceHeight * 2.0 / 3.0;
  const bool done =
      cubic ? CubicPass(in, out, static_cast<float>(settings.Sharpness), progress) : WidePass(in, out, progress);
  if (!done) return false;
  return !(growX && growY) || SharpenPass(in, out, settings, progress);
}

}  // namespace

const Resample7Tables& GetResample7Tables() {
  // Built on first use; the language makes every other thread wait until it is complete.
  static const Resample7Tables tables = [] {
    Resample7Tables t{};
    t.LanczosFixed[0] = 1024;
    t.Lanczos[0] = 1.0f;
    for (int n = 1; n < std::ssize(t.Lanczos); ++n) {
      const float v = LanczosKernel(static_cast<float>(n) * kStep);
      t.Lanczos[n] = v;
      // Truncation after adding a half rounds positive weights to the nearest, but negative ones
      // towards zero. In the Keys table below, entry 384 (x = 1.5) is -0.0625, or -64 in fixed
      // point, and is stored as -63.
      t.LanczosFixed[n] = Truncate(v * 1024.0f + 0.5f);
    }
    for (int n = 0; n < std::ssize(t.Keys); ++n) {
      const float x = static_cast<float>(n) * kStep;
      const float v = x < 1 ? 1.5f * x * x * x - 2.5f * x * x + 1 : -0.5f * x * x * x + 2.5f * x * x - 4 * x + 2;
      t.Keys[n] = v;
      t.KeysFixed[n] = Truncate(v * 1024.0f + 0.5f);
    }
    // Adding one avoids the logarithm of zero. The factor maps level 0 to 0 and 255 to 255, and
    // equal steps stand for equal ratios of n + 1.
    for (int n = 0; n < std::ssize(t.LevelLog); ++n) t.LevelLog[n] = Truncate(std::log10(n + 1.0) * 106);
    return t;
  }();
  return tables;
}

// The sine of pi x times the sine of a third of that, over the product of both angles; at 1.5 this
// is about -0.135. The quotient is undefined at zero, so the limit of 1 is returned there.
float LanczosKernel(float x) {
  const float magnitude = std::abs(x);
  if (static_cast<double>(magnitude) < 1e-6) return 1.0f;
  if (magnitude >= 3) return 0.0f;
  const auto a = static_cast<float>(std::numbers::pi * static_cast<double>(magnitude));
  const float b = a * kThird;
  return std::sin(a) * std::sin(b) / (b * a);
}

// Each round moves length from q into p while the hypotenuse stays the same, so p rises towards it
// and ends slightly low: 3 and 4 give 4.986 after one round. The early return keeps a zero p out
// of the division.
float IterativeHypot(float a, float b) {
  float p = std::max(std::abs(a), std::abs(b));
  float q = std::min(std::abs(a), std::abs(b));
  if (static_cast<double>(p) < 0.01) return q;
  float r = (q / p) * (q / p);
  // Converges cubically; the test is against the tolerance, in double, as the loop's own rule.
  while (static_cast<double>(r) >= 0.01) {
    const float s = r / (r + 4);
    q *= s;
    p *= 2 * s + 1;
    r = (q / p) * (q / p);
  }
  return p;
}

bool IP_Resample7(const CDIB& source, CDIB& target, const Resample7Settings& settings, const Progress& progress) try {
  const int depth = source.GetBitCount();
  if ((depth != 24 && depth != 64) || target.GetBitCount() != depth || &source == &target) return false;
  if (source.GetSize() == target.GetSize()) return false;
  if (std::min({source.GetWidth(), source.GetHeight(), target.GetWidth(), target.GetHeight()}) < 8) return false;
  // Written as a negated range test so that a NaN sharpness is refused too, which a pair of
  // out-of-range comparisons would let through.
  if (!(settings.Sharpness >= 0 && settings.Sharpness <= 1.5)) return false;
  return depth == 24 ? Resample7<Bgr24>(source, target, settings, progress)
                     : Resample7<Rgba64>(source, target, settings, progress);
} catch (...) {
  // Only memory for the tap plans can run out here; no exception reaches the caller.
  return false;
}

}  // namespace qor
