#include "develop/stages/demosaic.h"

#include "develop/stages/demosaic_opencl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "effects/filters/warp/crop.h"
#include "image/image_view.h"
#include "image/plane.h"
#include "imaging/geometry.h"
#include "platform/rounding.h"
#include "platform/trace.h"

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

std::uint16_t& Word(Rgba64& pixel, int index) {
  switch (index) {
    case 0: return pixel.R;
    case 1: return pixel.G;
    case 2: return pixel.B;
    default: return pixel.A;
  }
}

// The estimate from two opposite pairs of neighbouring differences: the pair with the smaller spread when the pairs
// lie on opposite sides of the mean, else the mean of the middle two.
int FourNeighbourEstimate(int p1, int p2, int q1, int q2) {
  const int sum = p1 + p2 + q1 + q2;
  const int mean = sum >> 2;
  const bool pBelowQAbove = p1 < mean && p2 < mean && q1 > mean && q2 > mean;
  const bool pAboveQBelow = p1 > mean && p2 > mean && q1 < mean && q2 < mean;
  int d = 0;
  if (pBelowQAbove || pAboveQBelow) {
    d = std::abs(p1 - p2) < std::abs(q1 - q2) ? p1 + p2 : q1 + q2;
  } else {
    d = sum - std::max({p1, p2, q1, q2}) - std::min({p1, p2, q1, q2});
  }
  return d >> 1;
}

enum class MedianKind { Clamp3, Window5, InPlace3, InPlace5 };

/// The passes over one band of rows of one image. Rows and columns are in storage order.
class DemosaicPassRunner {
 public:
  DemosaicPassRunner(ImageView<Rgba64> image, ImageView<Differences> differences, std::uint32_t pattern)
      : m_Image(image), m_Diff(differences), m_Pattern(pattern), m_Width(image.Width()), m_Height(image.Height()) {}

  int Code(int y, int x) const { return CFAColourAt(m_Pattern, y, x); }
  Rgba64& At(int y, int x) const { return m_Image(x, y); }
  int Sample(int y, int x) const { return Word(At(y, x), Code(y, x)); }
  int WordAt(int y, int x, int word) const { return Word(At(y, x), word); }
  // The difference plane of red (code 0) or blue (code 2).
  std::int32_t& Diff(int y, int x, int code) const {
    Differences& d = m_Diff(x, y);
    return code == 0 ? d.R : d.B;
  }

  int Width() const { return m_Width; }
  int Height() const { return m_Height; }

  void BalanceRow(int y, const std::array<float, 4>& gains) const {
    for (Rgba64& pixel : m_Image.Row(y)) {
      for (int j = 0; j < 4; ++j) {
        Word(pixel, j) = static_cast<std::uint16_t>(
            std::min(RoundToEven<int>(static_cast<float>(Word(pixel, j)) * gains[static_cast<std::size_t>(j)]), 65535));
      }
    }
  }

  void UndoBalanceRow(int y, const std::array<float, 4>& inverse) const {
    for (Rgba64& pixel : m_Image.Row(y)) {
      const std::uint16_t balancedGreen = pixel.G;
      for (int j = 0; j < 3; ++j) {
        Word(pixel, j) = static_cast<std::uint16_t>(
            ClampLevel(RoundToEven<int>(static_cast<float>(Word(pixel, j)) * inverse[static_cast<std::size_t>(j)])));
      }
      pixel.A = balancedGreen;
    }
  }

  void GreenRow(int y) const {
    for (int x = 2; x <= m_Width - 3; ++x) {
      const int k = Code(y, x);
      Rgba64& pixel = At(y, x);
      if (k == 3) pixel.G = pixel.A;
      if (k != 0 && k != 2) continue;
      const int c = Word(pixel, k);
      const int n = Sample(y - 1, x), s = Sample(y + 1, x), w = Sample(y, x - 1), e = Sample(y, x + 1);
      const int cL = WordAt(y, x - 2, k), cR = WordAt(y, x + 2, k);
      const int cU = WordAt(y - 2, x, k), cD = WordAt(y + 2, x, k);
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
      Diff(y, x, k) = green - c;
    }
  }

  // Red at blue sites from the diagonal green-minus-red differences, blue at red sites likewise.
  void CrossRow(int y) const {
    for (int x = 2; x <= m_Width - 3; ++x) {
      const int k = Code(y, x);
      if (k != 0 && k != 2) continue;
      const int other = 2 - k;
      const int est = FourNeighbourEstimate(Diff(y - 1, x - 1, other), Diff(y + 1, x + 1, other),
                                            Diff(y - 1, x + 1, other), Diff(y + 1, x - 1, other));
      Diff(y, x, other) = est;
      Rgba64& pixel = At(y, x);
      Word(pixel, other) = static_cast<std::uint16_t>(ClampLevel(pixel.G - est));
    }
  }

  // Red and blue at green sites from the four straight neighbours.
  void AtGreenRow(int y) const {
    for (int x = 2; x <= m_Width - 3; ++x) {
      const int k = Code(y, x);
      if (k != 1 && k != 3) continue;
      Rgba64& pixel = At(y, x);
      for (const int code : {2, 0}) {
        const int est = FourNeighbourEstimate(Diff(y - 1, x, code), Diff(y + 1, x, code), Diff(y, x + 1, code),
                                              Diff(y, x - 1, code));
        Diff(y, x, code) = est;
        Word(pixel, code) = static_cast<std::uint16_t>(ClampLevel(pixel.G - est));
      }
    }
  }

  // Green at red and blue sites again, as a weighted mean of four directional estimates.
  void EnhanceGreenRow(int y) const {
    for (int x = 2; x <= m_Width - 3; ++x) {
      const int k = Code(y, x);
      if (k != 0 && k != 2) continue;
      Rgba64& pixel = At(y, x);
      const int c = Word(pixel, k);
      const int n = Sample(y - 1, x), s = Sample(y + 1, x), w = Sample(y, x - 1), e = Sample(y, x + 1);
      const int cL = WordAt(y, x - 2, k), cR = WordAt(y, x + 2, k);
      const int cU = WordAt(y - 2, x, k), cD = WordAt(y + 2, x, k);
      const double eN = ((c - cU) >> 1) + n, eS = ((c - cD) >> 1) + s;
      const double eW = ((c - cL) >> 1) + w, eE = ((c - cR) >> 1) + e;
      const int aN = WordAt(y - 1, x, k), aS = WordAt(y + 1, x, k), aW = WordAt(y, x - 1, k), aE = WordAt(y, x + 1, k);
      const int vertical = std::abs(n - s), horizontal = std::abs(w - e);
      const double wN = 1.0 / (1 + std::abs(cU - c) + std::abs(aN - c) + vertical);
      const double wS = 1.0 / (1 + std::abs(cD - c) + std::abs(aS - c) + vertical);
      const double wW = 1.0 / (1 + std::abs(cL - c) + std::abs(aW - c) + horizontal);
      const double wE = 1.0 / (1 + std::abs(cR - c) + std::abs(aE - c) + horizontal);
      const int g = Truncate<int>((wN * eN + wS * eS + wW * eW + wE * eE) / (wN + wS + wW + wE));
      const int green = ClampLevel(g);
      pixel.G = static_cast<std::uint16_t>(green);
      Diff(y, x, k) = green - c;
    }
  }

  // Red, blue and green from the current green and two (filtered) differences.
  void Rebuild(int y, int x, int mR, int mB) const {
    Rgba64& pixel = At(y, x);
    const int g = pixel.G;
    const int r = ClampLevel(g - mR);
    const int b = ClampLevel(g - mB);
    pixel.R = static_cast<std::uint16_t>(r);
    pixel.B = static_cast<std::uint16_t>(b);
    pixel.G = static_cast<std::uint16_t>(ClampLevel((r + b + mR + mB) >> 1));
  }

  // v limited to the range of the medians of its vertical, horizontal and two diagonal triples.
  int ClampedMedian3(int y, int x, int code) const {
    const auto median3 = [](int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); };
    const int v = Diff(y, x, code);
    const int m[4] = {median3(Diff(y - 1, x, code), v, Diff(y + 1, x, code)),
                      median3(Diff(y, x - 1, code), v, Diff(y, x + 1, code)),
                      median3(Diff(y - 1, x - 1, code), v, Diff(y + 1, x + 1, code)),
                      median3(Diff(y - 1, x + 1, code), v, Diff(y + 1, x - 1, code))};
    return std::clamp(v, *std::min_element(m, m + 4), *std::max_element(m, m + 4));
  }

  int WindowMedian(int y, int x, int code, int size) const {
    std::array<int, 25> values{};
    const int half = size / 2;
    int count = 0;
    for (int dy = -half; dy <= half; ++dy) {
      for (int dx = -half; dx <= half; ++dx) values[static_cast<std::size_t>(count++)] = Diff(y + dy, x + dx, code);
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
    for (int x = reach.FirstColumn; x <= m_Width - reach.ColumnsFromEnd; ++x) {
      switch (kind) {
        case MedianKind::Clamp3: Rebuild(y, x, ClampedMedian3(y, x, 0), ClampedMedian3(y, x, 2)); break;
        case MedianKind::Window5: Rebuild(y, x, WindowMedian(y, x, 0, 5), WindowMedian(y, x, 2, 5)); break;
        case MedianKind::InPlace3:
        case MedianKind::InPlace5: {
          const int size = kind == MedianKind::InPlace3 ? 3 : 5;
          // Written back at once: later windows in storage order see the filtered values.
          Diff(y, x, 0) = WindowMedian(y, x, 0, size);
          Diff(y, x, 2) = WindowMedian(y, x, 2, size);
          break;
        }
      }
    }
  }

  void ApplyMediansRow(int y) const {
    for (int x = 4; x <= m_Width - 5; ++x) Rebuild(y, x, Diff(y, x, 0), Diff(y, x, 2));
  }

  // Outside colours of the pixels near the edges, by averaging the samples of the 3 x 3 neighbourhood.
  void BorderRow(int y, int end) const {
    const bool wholeRow = y < kBorder || y >= end - kBorder;
    for (int x = 0; x < m_Width; ++x) {
      if (!wholeRow && x >= kBorder && x < m_Width - kBorder) continue;
      std::int64_t sums[3] = {};
      int counts[3] = {};
      for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, m_Height - 1); ++yy) {
        for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, m_Width - 1); ++xx) {
          const int colour = ColourOf(Code(yy, xx));
          sums[colour] += Sample(yy, xx);
          ++counts[colour];
        }
      }
      Rgba64& pixel = At(y, x);
      const int code = Code(y, x);
      const int own = ColourOf(code);
      // A second-green site out of the green pass's reach still holds its sample only in the fourth word.
      if (code == 3) pixel.G = pixel.A;
      for (int colour = 0; colour < 3; ++colour) {
        if (colour == own || counts[colour] == 0) continue;
        Word(pixel, colour) = static_cast<std::uint16_t>(sums[colour] / counts[colour]);
      }
    }
  }

  // Whether the pass over `rows` may run its rows side by side: it must not read in one row what it writes in another.
  // True for every pattern in which no red or blue site has a diagonal neighbour of its own colour and no green site a
  // green neighbour above, below or beside it (any Bayer phase).
  bool CrossPassesAreRowLocal() const {
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 2; ++column) {
        const int k = Code(row, column);
        const auto at = [&](int dy, int dx) { return Code((row + dy + 8) & 7, (column + dx + 2) & 1); };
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

 private:
  static int ColourOf(int code) { return code == 3 ? 1 : code; }

  ImageView<Rgba64> m_Image;
  ImageView<Differences> m_Diff;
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
  const DemosaicPassRunner runner(context.Image, context.Diff, context.Pattern);
  const RowRange band = context.Band;
  const int f = band.First, e = band.End;
  const int height = runner.Height();
  const double total = (settings.Fast ? 6.0 : 11.0) * height;
  const Progress& progress = context.Report;
  const bool crossSideBySide = runner.CrossPassesAreRowLocal();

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
    const DemosaicPassRunner::Reach reach = DemosaicPassRunner::ReachOf(kind);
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
    DifferencePlane differences(source->GetWidth(), source->GetHeight(), Differences{});
    succeeded = DemosaicBand(WriteView<Rgba64>(*source), differences.View(), params, params.GetProgress(), true);
  }
  // The picture is the caller's once the run ends: holding it would keep a full-size image alive between runs.
  DIBHandle result = std::move(m_Working);
  if (!succeeded) return {};
  return result;
}

}  // namespace qor
