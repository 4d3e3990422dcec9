/*
 * Works out lookup tables that map a level to its toned level, so that a render can look results
 * up instead of evaluating logarithms and sines for each pixel. The tone-curve, fill-light and
 * contrast builders first check their ranges, then choose a source or a local or global form from
 * the settings, and fill the vectors that the class's accessors hand out as spans. The local
 * tables are kept under the largest level alone and the tone curves under a key of their inputs,
 * so a repeated call can return early. Spans taken before a build must be fetched again after it,
 * since a build may reallocate or clear the vectors.
 */
#include "develop/processor/tone_tables.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "develop/processor/channel_curves.h"
#include "develop/processor/render_terms.h"
#include "develop/settings/develop_params.h"
#include "image/row_driver.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// Entries per parallel task: enough that starting a task costs little against its work.
constexpr int kEntriesPerTask = 4096;
// Pi as the contrast curve has always had it: rounded to single precision.
constexpr double kPiSingle = 3.1415927410125732;
constexpr std::size_t kToneTablesSize = 3 * std::size_t{kToneTableLength};

// The upper bounds let every level fit in 16 bits and every filled entry fit in the fixed table
// length.
bool ValidLevels(int maxValue, int count) {
  return maxValue >= 1 && maxValue <= 65535 && count >= 1 && count <= kToneTableLength;
}

CurveRecord RecordOf(const ChannelToneCurve& curve) {
  CurveRecord record;
  record.Count = curve.NodeCount;
  record.X = curve.NodesX;
  record.Y = curve.NodesY;
  return record;
}

// log(1 + (v / M)(x2 - 1)) / log(x2) x M. Where x2 is 1 the quotient is 0 / 0; its limit there is the identity.
int FillLevel(double v, int maxValue, double x2) {
  const double logX2 = std::log(x2);
  // Worked example: M = 255, v = 51 and x2 = 6 give log(2) / log(6) x 255 = 98.6, stored as 99.
  const double lifted = logX2 == 0.0 ? v : std::log(1.0 + v / maxValue * (x2 - 1.0)) / logX2 * maxValue;
  return std::clamp(RoundHalfUp(lifted), 0, maxValue);
}

// The level v moved by k along the sine contrast curve.
int ContrastLevel(double v, int maxValue, double k) {
  const int mid = maxValue / 2;
  // The middle level stays put, as the sine is 0 there. With M = 255, level 64 has d = -25.97: k =
  // 1 gives 38 and k = -1 gives 89. A larger k can overshoot the range, hence the clamp below.
  const double d = (std::sin((v - mid) * kPiSingle / maxValue) + 1.0) * mid - v;
  return std::clamp(Truncate(d * k + v), 0, maxValue);
}

}  // namespace

void FillTableInParallel(int count, FunctionRef<void(int first, int end)> fill) {
  if (count <= 0) return;
  // Rounds up, so 4097 entries make two tasks, the second with a single entry.
  const int tasks = (count - 1) / kEntriesPerTask + 1;
  ForEachRow(tasks, [&](int task) {
    const int first = task * kEntriesPerTask;
    fill(first, std::min(count, first + kEntriesPerTask));
  });
}

// Both conditions must hold within one list; an active brush overlay does not combine with an
// adjustment found only among the gradients.
bool HasLocalTuning(const CDevelopParams& p, OverlayAdjustment adjustment) {
  const auto has = [&](const OverlayList& list) {
    return list.HasActiveOverlay() && list.HasOverlayAdjustment(adjustment);
  };
  return has(p.TuningBrushes) || has(p.TuningGradients) || has(p.TuningRadialGradients);
}

std::span<const std::uint16_t> DevelopToneTables::ToneCurveTable(int channel) const {
  if (m_ToneCurves.empty() || channel < 0 || channel > 2) return {};
  return std::span(m_ToneCurves).subspan(static_cast<std::size_t>(channel) * kToneTableLength, kToneTableLength);
}

bool DevelopToneTables::BuildToneCurveTables(const CDevelopParams& p, const DevelopRenderSettings& rs, int maxValue,
                                             int count) {
  if (!ValidLevels(maxValue, count)) return false;
  ToneCurveKey key;
  key.Count = count;
  const ToneCurveGroup& group = p.BrightnessContrastCurves;
  const bool colourCurvesHaveNodes = group[ToneChannel::R].NodeCount >= 1 && group[ToneChannel::G].NodeCount >= 1 &&
                                     group[ToneChannel::B].NodeCount >= 1;
  if (group.Active != 0 && group[ToneChannel::RGB].NodeCount > 0 && colourCurvesHaveNodes) {
    key.Source = CurveSource::Settings;
    std::ranges::transform(group.Channels, key.Curves.begin(), RecordOf);
  } else if (rs.UseCurves) {
    key.Source = CurveSource::RenderSettings;
    key.Curves = rs.Curves;
  } else {
    key.Source = CurveSource::Identity;
  }
  // maxValue is missing from the key because it is only range-checked here and shapes no entry.
  if (!m_ToneCurves.empty() && key == m_ToneCurveKey) return true;

  m_ToneCurves.assign(kToneTablesSize, 0);
  const auto curve = [&](int c) { return NodeCurve::Of(key.Curves[static_cast<std::size_t>(c)]); };
  const bool built = key.Source != CurveSource::Identity &&
                     BuildChannelCurveTables(m_ToneCurves, curve(0), curve(1), curve(2), curve(3), count, false);
  // A refused build falls back to the identity over the first count entries, and the key is stored
  // all the same, so the same curves are not tried again on the next call.
  if (!built) {
    for (int c = 0; c < 3; ++c) {
      const auto table = std::span(m_ToneCurves).subspan(static_cast<std::size_t>(c) * kToneTableLength, count);
      std::iota(table.begin(), table.end(), std::uint16_t{0});
    }
  }
  m_ToneCurveKey = key;
  return true;
}

bool DevelopToneTables::BuildFillLightTables(const CDevelopParams& p, int maxValue, int count) {
  if (!ValidLevels(maxValue, count)) return false;
  if (HasLocalTuning(p, OverlayAdjustment::FillLight)) {
    m_GlobalFill.clear();
    // The columns span the whole range of amounts, so the overlays' own values do not matter and
    // only M can make this table stale.
    if (!m_LocalFill.empty() && m_LocalFillMax == maxValue) return true;
    m_LocalFill.assign(std::size_t{kLocalFillRows} * kLocalColumns, 0);
    ForEachRow(kLocalFillRows - 1, [&](int r) {
      for (int c = 0; c < kLocalColumns; ++c) {
        const double b = c / 256.0;
        // Column 128 gives b = 0.5 and x2 = 6, the same curve as a global FillLight of 0.5.
        m_LocalFill[static_cast<std::size_t>(r) * kLocalColumns + c] =
            static_cast<std::uint16_t>(FillLevel(256.0 * r, maxValue, 1.0 + 20.0 * b * b));
      }
    });
    // Row 255 is the last one computed; it must be complete before it is copied into row 256.
    const auto lastRow = m_LocalFill.begin() + std::ptrdiff_t{kLocalFillRows - 2} * kLocalColumns;
    std::copy(lastRow, lastRow + kLocalColumns, lastRow + kLocalColumns);
    m_LocalFillMax = maxValue;
    return true;
  }
  const ExposureGroup& exposure = p.Exposure;
  if (exposure.Active == 0 || exposure.FillLight == 0.0) {
    m_GlobalFill.clear();
    return true;
  }
  // Sized before the tasks start, because they write by index into disjoint blocks and the vector
  // must not move meanwhile.
  m_GlobalFill.assign(kToneTableLength, 0);
  const double x2 = 1.0 + 20.0 * exposure.FillLight * exposure.FillLight;
  FillTableInParallel(count, [&](int first, int end) {
    for (int i = first; i < end; ++i) m_GlobalFill[i] = static_cast<std::uint16_t>(FillLevel(i, maxValue, x2));
  });
  return true;
}

bool DevelopToneTables::BuildContrastTables(const CDevelopParams& p, int maxValue, int count) {
  if (!ValidLevels(maxValue, count)) return false;
  if (HasLocalTuning(p, OverlayAdjustment::Contrast)) {
    m_GlobalContrast.clear();
    if (!m_LocalContrast.empty() && m_LocalContrastMax == maxValue) return true;
    m_LocalContrast.assign(std::size_t{256} * kLocalColumns, 0);
    ForEachRow(256, [&](int r) {
      for (int c = 0; c < kLocalColumns; ++c) {
        // Column 0 is -100, column 128 is 0 and leaves levels unmoved, and column 192 is 50, so k
        // = 1.
        const double s = -100.0 + kLocalContrastStep * c;
        const double k = s > 0.0 ? 0.02 * s : 0.01 * s;
        m_LocalContrast[static_cast<std::size_t>(r) * kLocalColumns + c] =
            static_cast<std::uint32_t>(ContrastLevel(256.0 * r, maxValue, k));
      }
    });
    m_LocalContrastMax = maxValue;
    return true;
  }
  const ExposureGroup& exposure = p.Exposure;
  if (exposure.Active == 0 || exposure.Contrast == 0) {
    m_GlobalContrast.clear();
    return true;
  }
  m_GlobalContrast.assign(kToneTableLength, 0);
  // Positive contrast counts double: 50 gives k = 1, while -50 gives k = -0.5.
  const double k = exposure.Contrast < 1 ? exposure.Contrast * 0.01 : exposure.Contrast * 0.02;
  FillTableInParallel(count, [&](int first, int end) {
    for (int i = first; i < end; ++i) m_GlobalContrast[i] = static_cast<std::uint32_t>(ContrastLevel(i, maxValue, k));
  });
  return true;
}

void DevelopToneTables::BuildLightCurveTables(const CDevelopParams& p, std::span<const double, 256> brightening,
                                              std::span<const double, 256> darkening) {
  // Must come first: the flags below only accumulate, and the early return relies on the tables
  // being gone already.
  ClearLightCurves();
  if (!HasLightingEffect(p)) return;
  m_BrighteningGains.resize(256);
  m_DarkeningGains.resize(256);
  m_DarkeningOffsets.resize(256);
  for (std::size_t i = 0; i < 256; ++i) {
    m_BrighteningGains[i] = Truncate<std::uint32_t>(brightening[i] * kLightCurveOne);
    m_DarkeningGains[i] = Truncate<std::uint32_t>(darkening[i] * kLightCurveOne);
    // A darkening gain of 0.5 is stored as gain 2048 and offset 32768; a gain of 1 gives 4096 and
    // 0.
    m_DarkeningOffsets[i] = RoundHalfUp<std::int32_t>((darkening[i] - 1.0) * -65535.0);
    // Tests the unrounded gain, so 1.0001 sets the flag although it is stored as 4096, like 1.
    m_HasBrightening = m_HasBrightening || brightening[i] != 1.0;
    m_HasDarkening = m_HasDarkening || darkening[i] != 1.0;
  }
}

void DevelopToneTables::ClearLightCurves() {
  m_BrighteningGains.clear();
  m_DarkeningGains.clear();
  m_DarkeningOffsets.clear();
  m_HasBrightening = false;
  m_HasDarkening = false;
}

}  // namespace qor
