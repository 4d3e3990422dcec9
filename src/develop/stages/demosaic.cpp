#include "develop/stages/demosaic.h"

#include "develop/stages/demosaic_opencl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "effects/filters/warp/crop.h"
#include "image/image_view.h"
#include "image/plane.h"
#include "imaging/geometry.h"
#include "platform/rounding.h"
#include "platform/trace.h"
#include "platform/wide_kernels.h"

namespace qor {
namespace {

constexpr int kBorder = 3;
// Sub-images taller than this are done as two halves, side by side, with a seam strip done first.
constexpr int kSplitHeight = 160;
// The seam strip reaches this far on each side of the split, and this much of each of its ends is not pasted back.
constexpr int kSeamReach = 16;
constexpr int kSeamMargin = 8;

/// The two colour differences of a pixel, green minus red and green minus blue.
struct Differences {
  std::int32_t R = 0;
  std::int32_t B = 0;
};

using DifferencePlane = Plane<Differences>;

int ClampLevel(int value) { return std::clamp(value, 0, 65535); }

// The estimate from two opposite pairs of neighbouring differences: the pair with the smaller spread when the pairs
// lie on opposite sides of the mean, else the mean of the middle two.
inline int FourNeighbourEstimate(int p1, int p2, int q1, int q2) {
  const int sum = p1 + p2 + q1 + q2;
  const int mean = sum >> 2;
  // Both candidates are worked out and one is picked, which leaves the compiler selects rather than branches that
  // the noise of a picture would mispredict.
  const bool pBelowQAbove = (p1 < mean) & (p2 < mean) & (q1 > mean) & (q2 > mean);
  const bool pAboveQBelow = (p1 > mean) & (p2 > mean) & (q1 < mean) & (q2 < mean);
  const int pair = std::abs(p1 - p2) < std::abs(q1 - q2) ? p1 + p2 : q1 + q2;
  const int middle = sum - std::max(std::max(p1, p2), std::max(q1, q2)) - std::min(std::min(p1, p2), std::min(q1, q2));
  return ((pBelowQAbove | pAboveQBelow) ? pair : middle) >> 1;
}

// Calls site(x, code) for the columns first <= x <= last whose code `accept` takes, in rising order. The pattern
// repeats every two columns: when only one of the two column parities qualifies, as in every Bayer row, the loop
// steps over it by two with its code fixed.
template <class Accept, class Site>
void ForEachSite(const std::array<int, 2>& codes, int first, int last, const Accept& accept, const Site& site) {
  const bool even = accept(codes[0]), odd = accept(codes[1]);
  if (even && odd) {
    for (int x = first; x <= last; ++x) site(x, codes[x & 1]);
  } else if (even || odd) {
    const int parity = even ? 0 : 1;
    const int code = codes[parity];
    for (int x = first + ((first & 1) != parity ? 1 : 0); x <= last; x += 2) site(x, code);
  }
}

bool IsRedOrBlue(int code) { return code == 0 || code == 2; }
bool IsGreen(int code) { return code == 1 || code == 3; }

enum class MedianKind { Clamp3, Window5, InPlace3, InPlace5 };

// The words of a pixel by colour code, and the difference plane of red (code 0) or blue (code 2).
constexpr std::array<std::uint16_t Rgba64::*, 4> kWordOf = {&Rgba64::R, &Rgba64::G, &Rgba64::B, &Rgba64::A};
constexpr std::int32_t Differences::*DifferenceOf(int code) { return code == 0 ? &Differences::R : &Differences::B; }

// The balance and its undo rounded the plain way, for gains that are not all finite.
void BalanceSlowly(std::span<Rgba64> pixels, const std::array<float, 4>& gains) {
  for (Rgba64& pixel : pixels) {
    for (std::size_t j = 0; j < 4; ++j) {
      pixel.*kWordOf[j] = static_cast<std::uint16_t>(
          std::min(RoundToEven<int>(static_cast<float>(pixel.*kWordOf[j]) * gains[j]), 65535));
    }
  }
}

void UndoBalanceSlowly(std::span<Rgba64> pixels, const std::array<float, 4>& inverse) {
  for (Rgba64& pixel : pixels) {
    const std::uint16_t balancedGreen = pixel.G;
    for (std::size_t j = 0; j < 3; ++j) {
      pixel.*kWordOf[j] =
          static_cast<std::uint16_t>(ClampLevel(RoundToEven<int>(static_cast<float>(pixel.*kWordOf[j]) * inverse[j])));
    }
    pixel.A = balancedGreen;
  }
}

// word x gain to the nearest integer, ties to even, at most 65535, for a gain that is finite and positive. Below 2^23,
// adding 2^23 to a float and taking it away again rounds it to an integer with ties to even (the rounding mode is never
// changed): what RoundToEven gives, in a few instructions instead of its floor and fraction.
QORFX_KERNEL_BODY std::uint16_t ScaledWord(std::uint16_t word, float gain) {
  constexpr float kTwoTo23 = 8388608.0f;
  const float x = std::min(static_cast<float>(word) * gain, 65535.0f);
  return static_cast<std::uint16_t>(static_cast<int>((x + kTwoTo23) - kTwoTo23));
}

QORFX_KERNEL_BODY void BalanceBody(std::span<Rgba64> pixels, const std::array<float, 4>& gains) {
  for (Rgba64& pixel : pixels) {
    pixel = {ScaledWord(pixel.R, gains[0]), ScaledWord(pixel.G, gains[1]), ScaledWord(pixel.B, gains[2]),
             ScaledWord(pixel.A, gains[3])};
  }
}

QORFX_KERNEL_BODY void UndoBalanceBody(std::span<Rgba64> pixels, const std::array<float, 4>& inverse) {
  for (Rgba64& pixel : pixels) {
    pixel = {ScaledWord(pixel.R, inverse[0]), ScaledWord(pixel.G, inverse[1]), ScaledWord(pixel.B, inverse[2]),
             pixel.G};
  }
}

void BalancePlain(std::span<Rgba64> pixels, const std::array<float, 4>& gains) { BalanceBody(pixels, gains); }
QORFX_WIDE_KERNEL void BalanceWide(std::span<Rgba64> pixels, const std::array<float, 4>& gains) {
  BalanceBody(pixels, gains);
}
void UndoBalancePlain(std::span<Rgba64> pixels, const std::array<float, 4>& inverse) {
  UndoBalanceBody(pixels, inverse);
}
QORFX_WIDE_KERNEL void UndoBalanceWide(std::span<Rgba64> pixels, const std::array<float, 4>& inverse) {
  UndoBalanceBody(pixels, inverse);
}

bool AllFinitePositive(const std::array<float, 4>& gains) {
  return std::ranges::all_of(gains, [](float g) { return std::isfinite(g) && g > 0.0f; });
}

// Whether the cross passes may run their rows side by side: they must not read in one row what they write in another.
// True for every pattern in which no red or blue site has a diagonal neighbour of its own colour and no green site a
// green neighbour above, below or beside it (any Bayer phase).
bool CrossPassesAreRowLocal(std::uint32_t pattern) {
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 2; ++column) {
      const int k = CFAColourAt(pattern, row, column);
      const auto at = [&](int dy, int dx) { return CFAColourAt(pattern, (row + dy + 8) & 7, (column + dx + 2) & 1); };
      if (k == 0 || k == 2) {
        for (const int dy : {-1, 1}) {
          for (const int dx : {-1, 1}) {
            if (at(dy, dx) == k) return false;
          }
        }
      } else {
        const int straight[4] = {at(-1, 0), at(1, 0), at(0, -1), at(0, 1)};
        for (const int n : straight) {
          if (n == 1 || n == 3) return false;
        }
      }
    }
  }
  return true;
}

/// The rows of a run straight from the image and from a difference plane of its size.
struct ImageRows {
  ImageView<Rgba64> Image;
  ImageView<Differences> Diff;

  std::span<Rgba64> Pixels(int y) const { return Image.Row(y); }
  std::span<Differences> Diffs(int y) const { return Diff.Row(y); }
};

/// The passes over one band of rows of one image, reaching its rows through `Rows`. Rows and columns are in storage
/// order. Each row pass decodes the filter codes of the rows that it reads once, as the pattern repeats every two
/// columns.
template <class Rows>
class DemosaicPassRunner {
 public:
  DemosaicPassRunner(const Rows& rows, std::uint32_t pattern, int width, int height)
      : m_Rows(rows), m_Pattern(pattern), m_Width(width), m_Height(height) {}

  int Code(int y, int x) const { return CFAColourAt(m_Pattern, y, x); }
  // The codes of the even and of the odd columns of row y.
  std::array<int, 2> Codes(int y) const { return {Code(y, 0), Code(y, 1)}; }
  int Width() const { return m_Width; }
  int Height() const { return m_Height; }

  // A red or blue site and its cross: the site's own sample (C), its own colour two steps along the row and the
  // column (L, R, U, D), and the samples next to it (N and S from the rows above and below, W and E of the other
  // colour on its row).
  struct SiteCross {
    int C, N, S, W, E, L, R, U, D;
  };

  // The five rows around a row, with the filter codes of that row and of the rows above and below it.
  struct FiveRows {
    std::span<Rgba64> Up2, Up, Row, Down, Down2;
    std::array<int, 2> Codes, North, South;

    // The cross of the red or blue site x, of colour code k.
    SiteCross CrossAt(int x, int k) const {
      const auto own = kWordOf[k];
      const auto side = kWordOf[Codes[(x + 1) & 1]];
      return {Row[x].*own,
              Up[x].*kWordOf[North[x & 1]],
              Down[x].*kWordOf[South[x & 1]],
              Row[x - 1].*side,
              Row[x + 1].*side,
              Row[x - 2].*own,
              Row[x + 2].*own,
              Up2[x].*own,
              Down2[x].*own};
    }
  };

  FiveRows RowsAround(int y) const {
    return {m_Rows.Pixels(y - 2), m_Rows.Pixels(y - 1), m_Rows.Pixels(y),
            m_Rows.Pixels(y + 1), m_Rows.Pixels(y + 2), Codes(y),
            Codes(y - 1),         Codes(y + 1)};
  }

  void BalanceRow(int y, const std::array<float, 4>& gains) const { BalanceDemosaicRow(m_Rows.Pixels(y), gains); }
  void UndoBalanceRow(int y, const std::array<float, 4>& inverse) const {
    UndoDemosaicBalanceRow(m_Rows.Pixels(y), inverse);
  }

  void GreenRow(int y) const {
    const FiveRows around = RowsAround(y);
    const std::span<Rgba64> row = around.Row;
    const std::span<Differences> diffs = m_Rows.Diffs(y);
    const int last = m_Width - 3;
    // Nothing in this pass reads the green word of a second-green site, so it may be set apart from the rest.
    ForEachSite(
        around.Codes, 2, last, [](int k) { return k == 3; }, [&](int x, int) { row[x].G = row[x].A; });
    ForEachSite(around.Codes, 2, last, IsRedOrBlue, [&](int x, int k) {
      Rgba64& pixel = row[x];
      const SiteCross site = around.CrossAt(x, k);
      const int c = site.C, n = site.N, s = site.S, w = site.W, e = site.E;
      const int cL = site.L, cR = site.R, cU = site.U, cD = site.D;
      const int lh = 2 * c - cL - cR;
      const int lv = 2 * c - cU - cD;
      const int gH = std::abs(w - e) + std::abs(lh);
      const int gV = std::abs(n - s) + std::abs(lv);
      int g = 0;
      if (gH < gV) {
        g = ((w + e) >> 1) + (lh >> 1);
      } else if (gV < gH) {
        g = ((n + s) >> 1) + (lv >> 1);
      } else {
        g = ((4 * c - cL - cR - cU - cD) >> 3) + ((w + e + n + s) >> 2);
      }
      const int green = ClampLevel(g);
      pixel.G = static_cast<std::uint16_t>(green);
      diffs[x].*DifferenceOf(k) = green - c;
    });
  }

  // Red at blue sites from the diagonal green-minus-red differences, blue at red sites likewise.
  void CrossRow(int y) const {
    const std::span<Rgba64> row = m_Rows.Pixels(y);
    const std::span<Differences> up = m_Rows.Diffs(y - 1), diffs = m_Rows.Diffs(y), down = m_Rows.Diffs(y + 1);
    ForEachSite(Codes(y), 2, m_Width - 3, IsRedOrBlue, [&](int x, int k) {
      const int other = 2 - k;
      const auto d = DifferenceOf(other);
      const int est = FourNeighbourEstimate(up[x - 1].*d, down[x + 1].*d, up[x + 1].*d, down[x - 1].*d);
      diffs[x].*d = est;
      Rgba64& pixel = row[x];
      pixel.*kWordOf[other] = static_cast<std::uint16_t>(ClampLevel(pixel.G - est));
    });
  }

  // Red and blue at green sites from the four straight neighbours.
  void AtGreenRow(int y) const {
    const std::span<Rgba64> row = m_Rows.Pixels(y);
    const std::span<Differences> up = m_Rows.Diffs(y - 1), diffs = m_Rows.Diffs(y), down = m_Rows.Diffs(y + 1);
    ForEachSite(Codes(y), 2, m_Width - 3, IsGreen, [&](int x, int) {
      Rgba64& pixel = row[x];
      const int b = FourNeighbourEstimate(up[x].B, down[x].B, diffs[x + 1].B, diffs[x - 1].B);
      diffs[x].B = b;
      pixel.B = static_cast<std::uint16_t>(ClampLevel(pixel.G - b));
      const int r = FourNeighbourEstimate(up[x].R, down[x].R, diffs[x + 1].R, diffs[x - 1].R);
      diffs[x].R = r;
      pixel.R = static_cast<std::uint16_t>(ClampLevel(pixel.G - r));
    });
  }

  // Green at red and blue sites again, as a weighted mean of four directional estimates.
  void EnhanceGreenRow(int y) const {
    const FiveRows around = RowsAround(y);
    const std::span<Rgba64> up = around.Up, row = around.Row, down = around.Down;
    const std::span<Differences> diffs = m_Rows.Diffs(y);
    ForEachSite(around.Codes, 2, m_Width - 3, IsRedOrBlue, [&](int x, int k) {
      Rgba64& pixel = row[x];
      const auto own = kWordOf[k];
      const SiteCross site = around.CrossAt(x, k);
      const int c = site.C, n = site.N, s = site.S, w = site.W, e = site.E;
      const int cL = site.L, cR = site.R, cU = site.U, cD = site.D;
      const double eN = ((c - cU) >> 1) + n, eS = ((c - cD) >> 1) + s;
      const double eW = ((c - cL) >> 1) + w, eE = ((c - cR) >> 1) + e;
      const int aN = up[x].*own, aS = down[x].*own, aW = row[x - 1].*own, aE = row[x + 1].*own;
      const int vertical = std::abs(n - s), horizontal = std::abs(w - e);
      const double wN = 1.0 / (1 + std::abs(cU - c) + std::abs(aN - c) + vertical);
      const double wS = 1.0 / (1 + std::abs(cD - c) + std::abs(aS - c) + vertical);
      const double wW = 1.0 / (1 + std::abs(cL - c) + std::abs(aW - c) + horizontal);
      const double wE = 1.0 / (1 + std::abs(cR - c) + std::abs(aE - c) + horizontal);
      const int g = Truncate<int>((wN * eN + wS * eS + wW * eW + wE * eE) / (wN + wS + wW + wE));
      const int green = ClampLevel(g);
      pixel.G = static_cast<std::uint16_t>(green);
      diffs[x].*DifferenceOf(k) = green - c;
    });
  }

  // Red, blue and green from the current green and two (filtered) differences.
  static void Rebuild(Rgba64& pixel, int mR, int mB) {
    const int g = pixel.G;
    const int r = ClampLevel(g - mR);
    const int b = ClampLevel(g - mB);
    pixel.R = static_cast<std::uint16_t>(r);
    pixel.B = static_cast<std::uint16_t>(b);
    pixel.G = static_cast<std::uint16_t>(ClampLevel((r + b + mR + mB) >> 1));
  }

  // v limited to the range of the medians of its vertical, horizontal and two diagonal triples; each median of three
  // and the range are a small network of minima and maxima, without branches.
  static int ClampedMedian3(int v, int n, int s, int w, int e, int nw, int se, int ne, int sw) {
    const auto median3 = [](int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); };
    const int m0 = median3(n, v, s), m1 = median3(w, v, e), m2 = median3(nw, v, se), m3 = median3(ne, v, sw);
    const int low = std::min(std::min(m0, m1), std::min(m2, m3));
    const int high = std::max(std::max(m0, m1), std::max(m2, m3));
    return std::clamp(v, low, high);
  }

  int WindowMedian(int y, int x, int code, int size) const {
    std::array<int, 25> values{};
    const int half = size / 2;
    const auto d = DifferenceOf(code);
    int count = 0;
    for (int dy = -half; dy <= half; ++dy) {
      const std::span<const Differences> row = m_Rows.Diffs(y + dy);
      for (int dx = -half; dx <= half; ++dx) values[static_cast<std::size_t>(count++)] = row[x + dx].*d;
    }
    auto middle = values.begin() + count / 2;
    std::nth_element(values.begin(), middle, values.begin() + count);
    return *middle;
  }

  // The first and last rows (offsets from the band's ends) and columns of a median kind.
  struct Reach {
    int RowsFromFirst, RowsFromEnd, FirstColumn, ColumnsFromEnd;
  };
  static Reach ReachOf(MedianKind kind) {
    switch (kind) {
      case MedianKind::Clamp3: return {5, 6, 5, 6};
      case MedianKind::Window5: return {7, 8, 3, 8};
      case MedianKind::InPlace3: return {5, 6, 5, 6};
      case MedianKind::InPlace5: return {7, 8, 7, 8};
    }
    return {};
  }

  void MedianRow(int y, MedianKind kind) const {
    const Reach reach = ReachOf(kind);
    const std::span<Rgba64> row = m_Rows.Pixels(y);
    if (kind == MedianKind::Clamp3) {
      const std::span<const Differences> up = m_Rows.Diffs(y - 1), diffs = m_Rows.Diffs(y), down = m_Rows.Diffs(y + 1);
      for (int x = reach.FirstColumn; x <= m_Width - reach.ColumnsFromEnd; ++x) {
        const int mR = ClampedMedian3(diffs[x].R, up[x].R, down[x].R, diffs[x - 1].R, diffs[x + 1].R, up[x - 1].R,
                                      down[x + 1].R, up[x + 1].R, down[x - 1].R);
        const int mB = ClampedMedian3(diffs[x].B, up[x].B, down[x].B, diffs[x - 1].B, diffs[x + 1].B, up[x - 1].B,
                                      down[x + 1].B, up[x + 1].B, down[x - 1].B);
        Rebuild(row[x], mR, mB);
      }
      return;
    }
    const std::span<Differences> diffs = m_Rows.Diffs(y);
    for (int x = reach.FirstColumn; x <= m_Width - reach.ColumnsFromEnd; ++x) {
      if (kind == MedianKind::Window5) {
        Rebuild(row[x], WindowMedian(y, x, 0, 5), WindowMedian(y, x, 2, 5));
      } else {
        const int size = kind == MedianKind::InPlace3 ? 3 : 5;
        // Written back at once: later windows in storage order see the filtered values.
        diffs[x].R = WindowMedian(y, x, 0, size);
        diffs[x].B = WindowMedian(y, x, 2, size);
      }
    }
  }

  void ApplyMediansRow(int y) const {
    const std::span<Rgba64> row = m_Rows.Pixels(y);
    const std::span<const Differences> diffs = m_Rows.Diffs(y);
    for (int x = 4; x <= m_Width - 5; ++x) Rebuild(row[x], diffs[x].R, diffs[x].B);
  }

  // Outside colours of the pixels near the edges, by averaging the samples of the 3 x 3 neighbourhood.
  void BorderRow(int y, int end) const {
    const bool wholeRow = y < kBorder || y >= end - kBorder;
    const int firstRow = std::max(y - 1, 0), lastRow = std::min(y + 1, m_Height - 1);
    const std::span<Rgba64> row = m_Rows.Pixels(y);
    for (int x = 0; x < m_Width; ++x) {
      if (!wholeRow && x >= kBorder && x < m_Width - kBorder) {
        x = m_Width - kBorder - 1;
        continue;
      }
      std::int64_t sums[3] = {};
      int counts[3] = {};
      for (int yy = firstRow; yy <= lastRow; ++yy) {
        const std::span<const Rgba64> around = m_Rows.Pixels(yy);
        for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, m_Width - 1); ++xx) {
          const int code = Code(yy, xx);
          const int colour = ColourOf(code);
          sums[colour] += around[xx].*kWordOf[code];
          ++counts[colour];
        }
      }
      Rgba64& pixel = row[x];
      const int code = Code(y, x);
      const int own = ColourOf(code);
      // A second-green site out of the green pass's reach still holds its sample only in the fourth word.
      if (code == 3) pixel.G = pixel.A;
      for (int colour = 0; colour < 3; ++colour) {
        if (colour == own || counts[colour] == 0) continue;
        pixel.*kWordOf[colour] = static_cast<std::uint16_t>(sums[colour] / counts[colour]);
      }
    }
  }

 private:
  static int ColourOf(int code) { return code == 3 ? 1 : code; }

  Rows m_Rows;
  std::uint32_t m_Pattern;
  int m_Width;
  int m_Height;
};

/// What one band of a run needs.
struct DemosaicContext {
  ImageView<Rgba64> Image;
  ImageView<Differences> Diff;
  std::uint32_t Pattern = 0;
  const CDemosaikParams* Params = nullptr;
  RowRange Band{0};
  Progress Report;
  DemosaicGains Gains;
};

struct PassSettings {
  int MedianSize = 3;
  bool Fast = false;
};

bool SettingsOf(const CDemosaikParams& params, PassSettings& settings) {
  if (params.CFAPattern == 0 || params.Layout != 0 || params.Colours != 3) return false;
  switch (params.Quality) {
    case 0: settings = {3, true}; return true;
    case 1: settings = {3, false}; return true;
    case 2: settings = {5, false}; return true;
    default: return false;
  }
}

bool BandFits(int first, int end, int height) { return first >= 0 && first < end && end <= height; }

// The whole-image path runs every pass over its rows side by side and reports with halves away from zero; the
// sub-image path runs only the balance passes that way, and the others in storage order, reporting truncated.
bool DemosaicPasses(const DemosaicContext& context, const PassSettings& settings, bool wholeImage) {
  const DemosaicPassRunner<ImageRows> runner(ImageRows{context.Image, context.Diff}, context.Pattern,
                                             context.Image.Width(), context.Image.Height());
  const RowRange band = context.Band;
  const int f = band.First, e = band.End;
  const int height = runner.Height();
  const double total = (settings.Fast ? 6.0 : 11.0) * height;
  const Progress& progress = context.Report;
  const bool crossSideBySide = CrossPassesAreRowLocal(context.Pattern);

  const auto sideBySide = [&](RowRange rows, int passStart, FunctionRef<void(int)> body) {
    const RowReporter report([&](RowsDone done) {
      return progress.Report(RoundHalfAway<int>(progress.At((passStart + done.Count) / total) * 100), 100);
    });
    return ForEachRow(rows, report, body);
  };
  const auto inOrder = [&](RowRange rows, int passStart, FunctionRef<void(int)> body) {
    const RowReporter report([&](RowsDone done) { return progress.ReportFraction((passStart + done.Row) / total); });
    return ForEachRowInOrder(rows, report, body);
  };
  const auto pass = [&](RowRange rows, int passStart, bool rowLocal, FunctionRef<void(int)> body) {
    return wholeImage && rowLocal ? sideBySide(rows, passStart, body) : inOrder(rows, passStart, body);
  };

  const RowRange inner(f + 2, e - 2);
  const auto green = [&](int y) { runner.GreenRow(y); };
  const auto cross = [&](int y) { runner.CrossRow(y); };
  const auto atGreen = [&](int y) { runner.AtGreenRow(y); };
  const auto enhance = [&](int y) { runner.EnhanceGreenRow(y); };
  const int h = height;

  const bool balance = context.Params->ColourBalance;
  if (balance && !sideBySide(band, 0, [&](int y) { runner.BalanceRow(y, context.Gains.Gains); })) return false;
  if (!pass(inner, h, true, green)) return false;
  if (!pass(inner, 2 * h, crossSideBySide, cross)) return false;
  if (!pass(inner, 3 * h, crossSideBySide, atGreen)) return false;
  int borderStart = 4 * h, undoStart = 5 * h;
  if (!settings.Fast) {
    if (!pass(inner, 4 * h, true, enhance)) return false;
    if (!pass(inner, 5 * h, crossSideBySide, cross)) return false;
    if (!pass(inner, 6 * h, crossSideBySide, atGreen)) return false;
    MedianKind kind = MedianKind::Clamp3;
    if (wholeImage) {
      kind = settings.MedianSize == 5 ? MedianKind::Window5 : MedianKind::Clamp3;
    } else {
      kind = settings.MedianSize == 5 ? MedianKind::InPlace5 : MedianKind::InPlace3;
    }
    const auto reach = DemosaicPassRunner<ImageRows>::ReachOf(kind);
    const RowRange medianRows(f + reach.RowsFromFirst, e - reach.RowsFromEnd + 1);
    // The whole-image medians only read the planes; the in-place ones read what they wrote.
    if (!pass(medianRows, 7 * h, wholeImage, [&](int y) { runner.MedianRow(y, kind); })) return false;
    if (wholeImage) {
      borderStart = 8 * h, undoStart = 9 * h;
    } else {
      if (!inOrder(RowRange(f + 4, e - 4), 8 * h, [&](int y) { runner.ApplyMediansRow(y); })) return false;
      borderStart = 9 * h, undoStart = 10 * h;
    }
  }
  if (!pass(band, borderStart, true, [&](int y) { runner.BorderRow(y, e); })) return false;
  return !balance || sideBySide(band, undoStart, [&](int y) { runner.UndoBalanceRow(y, context.Gains.Inverse); });
}

// Checks the settings and runs the passes over the record's band of `image`, with `differences` zero-filled.
bool DemosaicBand(ImageView<Rgba64> image, ImageView<Differences> differences, const CDemosaikParams& params,
                  const Progress& progress, bool wholeImage) {
  PassSettings settings;
  if (!SettingsOf(params, settings) || !BandFits(params.m_nFirstRow, params.m_nEndRow, image.Height())) return false;
  const DemosaicContext context{.Image = image,
                                .Diff = differences,
                                .Pattern = params.CFAPattern,
                                .Params = &params,
                                .Band = RowRange(params.m_nFirstRow, params.m_nEndRow),
                                .Report = progress,
                                .Gains = ComputeDemosaicGains(params.WhiteBalance)};
  return DemosaicPasses(context, settings, wholeImage);
}

// The whole-image path in fused chunks of rows. A chunk runs every pass through a ring of rows that stays in cache:
// at step s it loads row s + 2 and runs each pass on the row that lies its lag behind. A pass reads rows of the pass
// before it within its reach, so its lag is at least that pass's lag plus its own reach; and no pass may change a row
// that an earlier pass has still to read, so its lag is also at least every earlier pass's lag plus that pass's reach.
// The medians reach one row (3 x 3) or two (5 x 5), which moves the last passes back by one row more.
//
// Around its own rows a chunk also runs the passes on the rows that its own rows depend on (the halo of each pass),
// and it reads the band rows of its neighbours from copies taken before any chunk writes: the image is worked in place.
// Every pass thus sees the very words that it sees when the passes run one after another over the whole band, so the
// bytes do not depend on where the chunks are cut.
namespace fused {

constexpr int kRingRows = 16;
// The band rows above and below a chunk that it reads: the green pass's halo at the larger median and its reach.
constexpr int kInputHalo = 11;
constexpr int kLoadAhead = 2;
// The undo pass's lag at the larger median; a step touches the rows from the one it undoes to the one it loads.
constexpr int kLongestLag = 8 + 2 * 2 + 1;
static_assert(kRingRows >= kLongestLag + kLoadAhead + 1);

struct Ring {
  Plane<Rgba64> Pixels;
  Plane<Differences> Diffs;
};

/// The rows of a ring: row y lives in slot y modulo the ring's height.
struct RingRows {
  Ring* Rows = nullptr;

  std::span<Rgba64> Pixels(int y) const { return Rows->Pixels.Row(y & (kRingRows - 1)); }
  std::span<Differences> Diffs(int y) const { return Rows->Diffs.Row(y & (kRingRows - 1)); }
};

/// A pass of the chain: how many rows it runs behind the loaded row, how many rows beyond the chunk it works, and
/// the rows of the band that it works at all.
struct Stage {
  int Lag = 0;
  int Halo = 0;
  RowRange Rows{0};
};

}  // namespace fused

bool DemosaicFused(ImageView<Rgba64> image, const CDemosaikParams& params, const PassSettings& settings,
                   const Progress& progress) {
  using namespace fused;
  using Runner = DemosaicPassRunner<RingRows>;
  const int width = image.Width(), height = image.Height();
  const int f = params.m_nFirstRow, e = params.m_nEndRow;
  const DemosaicGains gains = ComputeDemosaicGains(params.WhiteBalance);
  const bool balance = params.ColourBalance;
  const MedianKind kind = settings.MedianSize == 5 ? MedianKind::Window5 : MedianKind::Clamp3;
  const int m = kind == MedianKind::Window5 ? 2 : 1;

  const RowRange band(f, e), inner(f + 2, e - 2);
  const Runner::Reach reach = Runner::ReachOf(kind);
  const RowRange medianRows(f + reach.RowsFromFirst, e - reach.RowsFromEnd + 1);
  // Reaches: two rows for the green passes, one for the estimates, m for the medians, one for the border, which reads
  // the balanced samples around its rows and must see them before the undo. The halos count back from the medians,
  // which themselves work one row around the chunk at 5 x 5: there they reach the columns that the border reads.
  const int hm = m - 1;
  const Stage green{0, hm + m + 6, inner}, cross{2, hm + m + 5, inner}, atGreen{3, hm + m + 4, inner};
  const Stage enhance{5, hm + m + 2, inner}, cross2{7, hm + m + 1, inner}, atGreen2{8, hm + m, inner};
  const Stage median{8 + m, hm, medianRows};
  const Stage border{8 + 2 * m, 0, band}, undo{9 + 2 * m, 0, band};

  // Chunks small enough for every thread to get several, large enough that their halos cost little. The loop runs its
  // first chunk alone before it shares out the rest in equal runs, one a thread: so the first is short, and the rest
  // come in a multiple of the thread count. Where the chunks are cut changes no byte.
  const int chunkRows = std::clamp((e - f + 31) / 32, 8, 48);
  const int firstRows = std::min(8, e - f);
  const int rest = e - f - firstRows;
  const int threads = std::max(GetOmpMaxThreads(), 1);
  const int runs = rest == 0 ? 0 : std::max(1, (rest + chunkRows * threads / 2) / (chunkRows * threads));
  const int restChunks = std::min(rest, runs * threads);
  const int chunks = 1 + restChunks;
  const auto chunkOf = [&](int c) {
    if (c == 0) return RowRange(f, f + firstRows);
    const auto edge = [&](int i) { return f + firstRows + static_cast<int>(std::int64_t{rest} * i / restChunks); };
    return RowRange(edge(c - 1), edge(c));
  };

  // The band rows next to each chunk as they are before any chunk writes: kInputHalo above, then kInputHalo below.
  Plane<Rgba64> halos(width, 2 * kInputHalo * chunks);
  const auto haloRow = [&](int c, int y, RowRange own) {
    return halos.Row(2 * kInputHalo * c + (y < own.First ? y - (own.First - kInputHalo) : kInputHalo + y - own.End));
  };
  ForEachRow(chunks, [&](int c) {
    const RowRange own = chunkOf(c);
    for (int i = 1; i <= kInputHalo; ++i) {
      const int above = own.First - i, below = own.End + i - 1;
      if (above >= f) std::ranges::copy(image.Row(above), haloRow(c, above, own).begin());
      if (below < e) std::ranges::copy(image.Row(below), haloRow(c, below, own).begin());
    }
  });

  // The reports end where the pass-by-pass path ends: after the undo pass, or the border pass without a balance.
  const double total = (settings.Fast ? 6.0 : 11.0) * height;
  const double lastPassStart = (settings.Fast ? 4.0 : 8.0) * height + (balance ? height : 0);
  const double endFraction = (lastPassStart + band.Count()) / total;
  const RowReporter report([&](RowsDone done) {
    return progress.Report(RoundHalfAway<int>(progress.At(endFraction * done.Count / done.Total) * 100), 100);
  });
  const auto makeRing = [&] {
    Plane<Rgba64> pixels(width, kRingRows);
    Plane<Differences> differences(width, kRingRows);
    return Ring{std::move(pixels), std::move(differences)};
  };

  // The balance and its undo of every 16-bit value in each word, made by the row functions themselves: exact by
  // construction, and a lookup per word in place of a multiplication and a rounding.
  std::vector<Rgba64> balanceOf, undoOf;
  if (balance) {
    balanceOf.resize(65536);
    for (std::size_t v = 0; v < balanceOf.size(); ++v) {
      const auto word = static_cast<std::uint16_t>(v);
      balanceOf[v] = {word, word, word, word};
    }
    undoOf = balanceOf;
    BalanceDemosaicRow(balanceOf, gains.Gains);
    UndoDemosaicBalanceRow(undoOf, gains.Inverse);
  }

  return ForEachRow(RowRange(chunks), report, makeRing, [&](int c, Ring& ring) {
    const RowRange own = chunkOf(c);
    const RingRows rows{&ring};
    const Runner runner(rows, params.CFAPattern, width, height);
    const auto load = [&](int y) {
      const bool neighbours = y >= f && y < e && (y < own.First || y >= own.End);
      const std::span<const Rgba64> from = neighbours ? haloRow(c, y, own) : image.Row(y);
      const std::span<Rgba64> to = rows.Pixels(y);
      std::ranges::copy(from, to.begin());
      std::ranges::fill(rows.Diffs(y), Differences{});
      if (balance && band.First <= y && y < band.End) {
        for (Rgba64& p : to) p = {balanceOf[p.R].R, balanceOf[p.G].G, balanceOf[p.B].B, balanceOf[p.A].A};
      }
    };
    // The row that `stage` works at step s, or -1 when it works none.
    const auto rowOf = [&](const Stage& stage, int s) {
      const int y = s - stage.Lag;
      const bool works =
          y >= std::max(stage.Rows.First, own.First - stage.Halo) && y < std::min(stage.Rows.End, own.End + stage.Halo);
      return works ? y : -1;
    };
    int next = std::max(own.First - kInputHalo, 0);
    const int endLoad = std::min(own.End + kInputHalo, height);
    for (int s = own.First - green.Halo; s < own.End + undo.Lag; ++s) {
      for (; next < endLoad && next <= s + kLoadAhead; ++next) load(next);
      if (const int y = rowOf(green, s); y >= 0) runner.GreenRow(y);
      if (const int y = rowOf(cross, s); y >= 0) runner.CrossRow(y);
      if (const int y = rowOf(atGreen, s); y >= 0) runner.AtGreenRow(y);
      if (!settings.Fast) {
        if (const int y = rowOf(enhance, s); y >= 0) runner.EnhanceGreenRow(y);
        if (const int y = rowOf(cross2, s); y >= 0) runner.CrossRow(y);
        if (const int y = rowOf(atGreen2, s); y >= 0) runner.AtGreenRow(y);
        if (const int y = rowOf(median, s); y >= 0) runner.MedianRow(y, kind);
      }
      if (const int y = rowOf(border, s); y >= 0) runner.BorderRow(y, e);
      if (const int y = rowOf(undo, s); y >= 0) {
        if (balance) {
          for (Rgba64& p : rows.Pixels(y)) p = {undoOf[p.R].R, undoOf[p.G].G, undoOf[p.B].B, p.G};
        }
        std::ranges::copy(rows.Pixels(y), image.Row(y).begin());
      }
    }
  });
}

CDemosaikParams WithBand(const CDemosaikParams& params, int first, int end) {
  CDemosaikParams band = params;
  band.m_nFirstRow = first;
  band.m_nEndRow = end;
  return band;
}

// Two halves side by side: the lower rows 0 .. mid - 2 on a second task, the upper rows mid .. H - 1 on the calling
// one. The rows about the split that neither half can reach come from a seam strip that is demosaiced first.
bool DemosaicSplit(const DIBHandle& image, const CDemosaikParams& params) {
  const int height = image->GetHeight();
  const int width = image->GetWidth();
  const int mid = height / 2 & ~1;
  // Keeps the strip's first storage row even, so that it starts in the image's CFA phase.
  const int parity = (height - mid - kSeamReach) % 2;
  const RECT seam{0, mid - kSeamReach - 1, width, mid + kSeamReach + parity};
  DIBHandle strip = IP_MakeContiguousDIB(CropDIB(image, seam));
  if (!strip) return false;
  {
    DifferencePlane stripDifferences(width, strip->GetHeight(), Differences{});
    if (!DemosaicBand(WriteView<Rgba64>(*strip), stripDifferences.View(), WithBand(params, 0, strip->GetHeight()),
                      params.GetProgress(), false)) {
      return false;
    }
  }

  DifferencePlane differences(width, height, Differences{});
  const ImageView<Rgba64> view = WriteView<Rgba64>(*image);
  // The second task stops at its next check once the calling one has failed.
  std::atomic<bool> goOn = true;
  const Progress silent{[](void* flag, int, int) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; },
                        &goOn};
  bool done[2] = {false, false};
  RunInParallel(2, [&](int task) {
    if (task == 0) {
      done[0] = DemosaicBand(view, differences.View(), WithBand(params, mid, height), params.GetProgress(), false);
      if (!done[0]) goOn = false;
    } else {
      done[1] = DemosaicBand(view, differences.View(), WithBand(params, 0, mid - 1), silent, false);
    }
  });
  if (!done[0] || !done[1]) return false;
  const int pasteEnd = height + kSeamMargin + 1 - mid;
  const int pasteFirst = height + kSeamMargin - (mid + kSeamReach + parity);
  return IP_CopyRows(strip, image, pasteFirst, pasteEnd, kSeamMargin);
}

// The sub-image path. `image` is contiguous.
bool DemosaicCpu(const DIBHandle& image, const CDemosaikParams& params) {
  const int down = std::max(params.SubImagesDown, 1);
  DIBHandle work = image;
  if (down > 1) {
    work = IP_MakeContiguousDIB(NewDIBLike(*image, image->GetWidth(), image->GetHeight() / down));
    if (!work) return false;
    const ImageView<const Rgba64> from = ReadView<Rgba64>(*image);
    const ImageView<Rgba64> to = WriteView<Rgba64>(*work);
    for (int i = 0; i < to.Height(); ++i) std::ranges::copy(from.Row(i * down), to.Row(i).begin());
  }
  const int height = work->GetHeight();
  if (!BandFits(params.m_nFirstRow, params.m_nEndRow, height)) return false;
  PassSettings settings;
  if (!SettingsOf(params, settings)) return false;

  // Split whatever the number of processors, so that the bytes never depend on it.
  if (height > kSplitHeight) {
    if (!DemosaicSplit(work, params)) return false;
  } else {
    DifferencePlane differences(work->GetWidth(), height, Differences{});
    if (!DemosaicBand(WriteView<Rgba64>(*work), differences.View(), params, params.GetProgress(), false)) return false;
  }

  if (down > 1) {
    const ImageView<const Rgba64> from = ReadView<Rgba64>(*work);
    const ImageView<Rgba64> to = WriteView<Rgba64>(*image);
    // Rows beyond the last whole group repeat the last demosaiced row.
    for (int y = 0; y < to.Height(); ++y) {
      std::ranges::copy(from.Row(std::min(y / down, height - 1)), to.Row(y).begin());
    }
  }
  return true;
}

}  // namespace

void BalanceDemosaicRow(std::span<Rgba64> pixels, const std::array<float, 4>& gains) {
  if (!AllFinitePositive(gains)) return BalanceSlowly(pixels, gains);
  PickKernel(BalancePlain, BalanceWide)(pixels, gains);
}

void UndoDemosaicBalanceRow(std::span<Rgba64> pixels, const std::array<float, 4>& inverse) {
  if (!AllFinitePositive(inverse)) return UndoBalanceSlowly(pixels, inverse);
  PickKernel(UndoBalancePlain, UndoBalanceWide)(pixels, inverse);
}

DemosaicGains ComputeDemosaicGains(const std::array<double, 4>& whiteBalance) {
  std::array<float, 4> f{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto value = static_cast<float>(whiteBalance[i]);
    f[i] = std::isfinite(value) && value > 0.0f ? value : 1.0f;
  }
  const float largest = std::max({f[0], f[1], f[2]});
  DemosaicGains gains;
  for (std::size_t i = 0; i < 4; ++i) {
    gains.Gains[i] = (1.0f / largest) * f[i];
    gains.Inverse[i] = 1.0f / gains.Gains[i];
  }
  return gains;
}

bool IsDemosaicRunValid(const CDIB& image, const CDemosaikParams& params) {
  PassSettings settings;
  return image.GetPixelFormat() == PF_RGBA64 && SettingsOf(params, settings) &&
         BandFits(params.m_nFirstRow, params.m_nEndRow, image.GetHeight());
}

CDemosaik::CDemosaik() : Effect({.FilterID = 25, .NameStringID = 8148, .Formats = {PF_RGBA64}}) {}

DIBHandle CDemosaik::Render(const DIBHandle& source, const Params& params) {
  const DeltaTimer timer("CDemosaik::Run");
  m_Working = source;
  if (source->GetPixelFormat() != PF_RGBA64) {
    m_Working.Release();
    return {};
  }
  bool succeeded = false;
  if (params.SubImagesDown > 1 || params.SubImagesAcross > 1) {
    // The sub-image path reads rows through one block.
    m_Working = IP_MakeContiguousDIB(source);
    succeeded = m_Working && DemosaicCpu(m_Working, params);
  } else if (params.CFAPattern != 0) {
    PassSettings settings;
    if (CrossPassesAreRowLocal(params.CFAPattern) && SettingsOf(params, settings) &&
        BandFits(params.m_nFirstRow, params.m_nEndRow, source->GetHeight())) {
      succeeded = DemosaicFused(WriteView<Rgba64>(*source), params, settings, params.GetProgress());
    } else {
      DifferencePlane differences(source->GetWidth(), source->GetHeight(), Differences{});
      succeeded = DemosaicBand(WriteView<Rgba64>(*source), differences.View(), params, params.GetProgress(), true);
    }
  }
  // The picture is the caller's once the run ends: holding it would keep a full-size image alive between runs.
  DIBHandle result = std::move(m_Working);
  if (!succeeded) return {};
  return result;
}

}  // namespace qor
