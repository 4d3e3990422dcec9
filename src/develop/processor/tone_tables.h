// The level-to-level tables of the Develop colour and tone render: three tone-curve tables, fill light, contrast and
// the fixed-point light curves. They are worked out once per render, apart from the per-pixel pass that reads them.
// Levels run from 0 to the largest output value M; a table built for N entries holds its levels at entries 0..N-1.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "develop/processor/develop_render_params.h"
#include "develop/settings/overlay_list.h"
#include "platform/function_ref.h"

namespace qor {

class CDevelopParams;

/// Entries of each full-size table: one per 16-bit level.
inline constexpr int kToneTableLength = 65536;
/// Rows of the local fill-light table: one per high byte of the level, and a last that repeats row 255 so that the
/// pass may blend row r with row r + 1 for every r.
inline constexpr int kLocalFillRows = 257;
/// Columns of the local fill-light and contrast tables.
inline constexpr int kLocalColumns = 256;
/// Local contrast column c stands for the contrast -100 + c x kLocalContrastStep.
inline constexpr double kLocalContrastStep = 0.78125;
/// Light-curve gains are stored in 1/4096ths.
inline constexpr int kLightCurveOne = 4096;

/// The tone tables of one renderer. Each table is built on first need and rebuilt exactly when one of the inputs it
/// was built from changes; a table that the current settings do not use is absent (an empty span).
class DevelopToneTables {
 public:
  /// The red, green and blue tone-curve tables, in this order, each kToneTableLength entries of which the first N
  /// are built:
  ///  - from the four BrightnessContrastCurves (master, red, green, blue, every gamma 1) when that group is Active,
  ///    its master curve has nodes and each colour curve at least one;
  ///  - else from the render settings' four curves when their flag is set;
  ///  - else the identity.
  /// Curves that the channel-curve builder refuses (a node count below 0 or above 256) give the identity too.
  /// False, and nothing changed, unless 1 <= M <= 65535 and 1 <= N <= kToneTableLength.
  bool BuildToneCurveTables(const CDevelopParams& p, const DevelopRenderSettings& rs, int maxValue, int count);

  /// Fill light lifts the shadows by entry = log(1 + (v / M)(x2 - 1)) / log(x2) x M, rounded half up, within 0..M.
  ///  - Local fill light (a tuning list with an active overlay and a fill-light adjustment): the local table, row r
  ///    for the level 256 r, column c for x2 = 1 + 20 (c / 256)^2; row 256 repeats row 255 and column 0, where the
  ///    formula has no value, holds its limit, the identity.
  ///  - Otherwise, with Exposure Active and a non-zero FillLight: the global table, N entries, x2 = 1 + 20 FillLight^2.
  /// The global table is absent when the settings do not ask for it. False, and nothing changed, for M or N out of
  /// the ranges of BuildToneCurveTables.
  bool BuildFillLightTables(const CDevelopParams& p, int maxValue, int count);

  /// Contrast moves each level along d(v) = (sin((v - mid) pi / M) + 1) mid - v, mid = M / 2 in integers and pi in
  /// single precision: entry = v + k d(v), truncated, within 0..M.
  ///  - Local contrast (a tuning list with an active overlay and a contrast adjustment): the local table, row r for
  ///    the level 256 r, column c for s = -100 + 0.78125 c with k = 0.02 s above 0 and 0.01 s otherwise.
  ///  - Otherwise, with Exposure Active and a non-zero Contrast: the global table, N entries, k = Contrast x 0.02 when
  ///    Contrast is 1 or more and Contrast x 0.01 otherwise.
  /// The global table is absent when the settings do not ask for it. False, and nothing changed, for M or N out of
  /// range.
  bool BuildContrastTables(const CDevelopParams& p, int maxValue, int count);

  /// When the Lighting group is Active and has an effect (Simple mode with a non-zero amount, Vexlo mode with a
  /// non-zero band among the 16 of each array, or Advanced mode), the three light-curve tables: brightening gain x
  /// 4096 and darkening gain x 4096, truncated (below 0 as 0), and (darkening gain - 1) x -65535 rounded half up;
  /// the flags say whether a brightening, resp. darkening, gain differs from 1. Otherwise the tables are absent and
  /// both flags clear.
  void BuildLightCurveTables(const CDevelopParams& p, std::span<const double, 256> brightening,
                             std::span<const double, 256> darkening);
  /// No light curves: the tables absent and both flags clear.
  void ClearLightCurves();

  /// Red, green and blue, each kToneTableLength entries; empty before the first build.
  std::span<const std::uint16_t> ToneCurveTables() const { return m_ToneCurves; }
  /// One channel of ToneCurveTables (0 red, 1 green, 2 blue).
  std::span<const std::uint16_t> ToneCurveTable(int channel) const;
  std::span<const std::uint16_t> GlobalFillLight() const { return m_GlobalFill; }
  /// kLocalFillRows x kLocalColumns, row by row.
  std::span<const std::uint16_t> LocalFillLight() const { return m_LocalFill; }
  std::span<const std::uint32_t> GlobalContrast() const { return m_GlobalContrast; }
  /// 256 x kLocalColumns, row by row.
  std::span<const std::uint32_t> LocalContrast() const { return m_LocalContrast; }
  /// 256 entries each.
  std::span<const std::uint32_t> BrighteningGains() const { return m_BrighteningGains; }
  std::span<const std::uint32_t> DarkeningGains() const { return m_DarkeningGains; }
  std::span<const std::int32_t> DarkeningOffsets() const { return m_DarkeningOffsets; }
  bool HasBrightening() const { return m_HasBrightening; }
  bool HasDarkening() const { return m_HasDarkening; }

 private:
  // Where the tone-curve tables came from, with every input that shapes them.
  enum class CurveSource { None, Settings, RenderSettings, Identity };
  struct ToneCurveKey {
    CurveSource Source = CurveSource::None;
    int Count = 0;
    std::array<CurveRecord, 4> Curves{};
    bool operator==(const ToneCurveKey&) const = default;
  };

  std::vector<std::uint16_t> m_ToneCurves;
  ToneCurveKey m_ToneCurveKey;
  std::vector<std::uint16_t> m_GlobalFill;
  std::vector<std::uint16_t> m_LocalFill;
  int m_LocalFillMax = 0;
  std::vector<std::uint32_t> m_GlobalContrast;
  std::vector<std::uint32_t> m_LocalContrast;
  int m_LocalContrastMax = 0;
  std::vector<std::uint32_t> m_BrighteningGains;
  std::vector<std::uint32_t> m_DarkeningGains;
  std::vector<std::int32_t> m_DarkeningOffsets;
  bool m_HasBrightening = false;
  bool m_HasDarkening = false;
};

/// Whether one of the three tuning lists (brushes, gradients, radial gradients) has an active overlay
/// (OverlayList::HasActiveOverlay) with this adjustment: the test by which the render chooses local tables.
bool HasLocalTuning(const CDevelopParams& p, OverlayAdjustment adjustment);

/// Runs fill(first, end) over [0, count) in blocks of entries, in parallel; the blocks do not overlap.
void FillTableInParallel(int count, FunctionRef<void(int first, int end)> fill);

/// a + (b - a) t / d; a when d is 0. u is not used: it keeps the shape of LerpBySum.
constexpr double LerpByRatio(double a, double b, double t, double /*u*/, double d) {
  return d == 0.0 ? a : a + (b - a) * t / d;
}
/// a + (b - a)(t + u) / d; b when d is 0.
constexpr double LerpBySum(double a, double b, double t, double u, double d) {
  return d == 0.0 ? b : a + (b - a) * (t + u) / d;
}

/// {least x, least y, greatest x, greatest y} of four points given as x0, y0, x1, y1, ...
constexpr std::array<int, 4> GetBoundsOfPoints(std::span<const int, 8> points) {
  std::array<int, 4> bounds{points[0], points[1], points[0], points[1]};
  for (int i = 2; i < 8; i += 2) {
    bounds[0] = points[i] < bounds[0] ? points[i] : bounds[0];
    bounds[1] = points[i + 1] < bounds[1] ? points[i + 1] : bounds[1];
    bounds[2] = points[i] > bounds[2] ? points[i] : bounds[2];
    bounds[3] = points[i + 1] > bounds[3] ? points[i + 1] : bounds[3];
  }
  return bounds;
}

struct CornerBounds {
  double MinX = 0.0;
  double MinY = 0.0;
  double MaxX = 0.0;
  double MaxY = 0.0;
  bool operator==(const CornerBounds&) const = default;
};
/// The same for four points given as separate x and y arrays.
constexpr CornerBounds GetBoundsOfCorners(std::span<const double, 4> x, std::span<const double, 4> y) {
  CornerBounds bounds{x[0], y[0], x[0], y[0]};
  for (int i = 1; i < 4; ++i) {
    bounds.MinX = x[i] < bounds.MinX ? x[i] : bounds.MinX;
    bounds.MinY = y[i] < bounds.MinY ? y[i] : bounds.MinY;
    bounds.MaxX = x[i] > bounds.MaxX ? x[i] : bounds.MaxX;
    bounds.MaxY = y[i] > bounds.MaxY ? y[i] : bounds.MaxY;
  }
  return bounds;
}

}  // namespace qor
