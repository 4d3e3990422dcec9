#include "develop/processor/light_curve_setup.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "develop/processor/develop_processor.h"
#include "develop/stages/colour_temperature_balance.h"
#include "dng/colour_temperature.h"
#include "image/image_view.h"
#include "image/row_driver.h"
#include "imaging/tone_adjust.h"
#include "platform/rounding.h"

namespace qor {
namespace {

constexpr int kTopLevel = 65535;
// Equaliser points of each array, and the largest gains that a band of value 1 reaches.
constexpr int kMaxEQPoints = 16;
constexpr double kEQBandSigma = 150.0;
constexpr double kEQMaxBrightening = 3.5;
constexpr double kEQMaxDarkening = 1.5;
// Shares of the pixels that the Advanced curves may push beyond white (brightening) or below black (darkening).
constexpr double kAdvancedBrighteningClip = 0.001;
constexpr double kAdvancedDarkeningClip = 0.01;
// A pixel counts three times in the brightening histogram (once per channel), so an RGB picture counts it three times
// in the darkening one as well; the RAW count has always counted it once there.
constexpr std::uint32_t kRgbDarkeningWeight = 3;
constexpr std::uint32_t kRawDarkeningWeight = 1;

struct Levels {
  int R;
  int G;
  int B;
};

double EffectiveExposure(const CDevelopParams& p) { return p.Exposure.Active != 0 ? p.Exposure.Exposure : 0.0; }
double EffectiveHighlightRecovery(const CDevelopParams& p) {
  return p.Exposure.Active != 0 ? p.Exposure.HighlightRecovery : 0.0;
}
// Exact, unlike the settings' own comparers: a cache must not outlive any change that it can see.
bool SameNumber(double a, double b) { return a == b || (a != a && b != b); }

bool MapFits(const CDIB& map, const CDIB& image) { return Holds<Grey8>(map) && map.GetSize() == image.GetSize(); }

// Counts every pixel of `image` into per-block tables, which are added into the two histograms once the block is
// done: no pixel waits for another thread.
template <class Pixel, class ToLevels>
bool CountPixels(const CDIB& image, const CDIB& minMap, const CDIB& maxMap, std::uint32_t darkeningWeight,
                 const ToLevels& toLevels, std::span<std::uint32_t> darkening, std::span<std::uint32_t> brightening,
                 const Progress& progress) {
  const auto pixels = ReadView<Pixel>(image);
  const auto mins = ReadView<Grey8>(minMap);
  const auto maxes = ReadView<Grey8>(maxMap);
  std::ranges::fill(darkening, 0u);
  std::ranges::fill(brightening, 0u);
  return ForEachBlock(pixels.Height(), ByPercent(progress), [&](RowRange block, RowFinished finished) {
    std::vector<std::uint32_t> ownDarkening(kLightHistogramEntries);
    std::vector<std::uint32_t> ownBrightening(kLightHistogramEntries);
    for (int y = block.First; y < block.End; ++y) {
      const auto row = pixels.Row(y);
      const auto minRow = mins.Row(y);
      const auto maxRow = maxes.Row(y);
      for (int x = 0; x < pixels.Width(); ++x) {
        const Levels l = toLevels(row[x]);
        ownDarkening[std::size_t{minRow[x]} * 256 + static_cast<std::size_t>(std::max({l.R, l.G, l.B}))] +=
            darkeningWeight;
        const std::size_t brighteningRow = std::size_t{maxRow[x]} * 256;
        ++ownBrightening[brighteningRow + static_cast<std::size_t>(l.R)];
        ++ownBrightening[brighteningRow + static_cast<std::size_t>(l.G)];
        ++ownBrightening[brighteningRow + static_cast<std::size_t>(l.B)];
      }
      if (!finished(y)) return;
    }
    for (std::size_t i = 0; i < kLightHistogramEntries; ++i) {
      if (ownDarkening[i] != 0) std::atomic_ref(darkening[i]).fetch_add(ownDarkening[i], std::memory_order_relaxed);
      if (ownBrightening[i] != 0) {
        std::atomic_ref(brightening[i]).fetch_add(ownBrightening[i], std::memory_order_relaxed);
      }
    }
  });
}

bool HistogramSpansFit(std::span<std::uint32_t> darkening, std::span<std::uint32_t> brightening) {
  return darkening.size() == kLightHistogramEntries && brightening.size() == kLightHistogramEntries;
}

bool LevelTablesFit(const LightLevelTables& tables, int maxLevel) {
  return tables.MaxLevel == maxLevel && std::ranges::all_of(tables.Channels, [&](const auto& table) {
           return table.size() == static_cast<std::size_t>(maxLevel) + 1;
         });
}

// A table in use must cover every 16-bit level; an empty one is not used.
template <class Table>
bool EmptyOrFull(const Table& table) {
  return table.empty() || table.size() == kLightLevelEntries;
}

}  // namespace

LightLevelTables BuildLightLevelTables(const CDevelopParams& settings, const CDIB& image) {
  LightLevelTables tables;
  const int bits = image.GetBitCount();
  tables.MaxLevel = bits == 64 || bits == 16 ? kTopLevel : 255;
  const int max = tables.MaxLevel;
  const WhiteBalanceMultipliers balance = ComputeWhiteBalance(settings);
  const std::array<double, 3> multipliers{balance.Red, balance.Green, balance.Blue};
  const double factor = settings.Exposure.Active != 0 ? std::exp2(settings.Exposure.Exposure) : 1.0;
  const auto palette = image.GetColorTable();
  for (auto& table : tables.Channels) table.resize(static_cast<std::size_t>(max) + 1);
  for (int i = 0; i <= max; ++i) {
    int level = i;
    if (bits == 8 && !palette.empty()) level = palette[std::min<std::size_t>(i, palette.size() - 1)].rgbGreen;
    double x = static_cast<double>(level) / max;
    if (factor != 1.0) x = ToneCurve500(x, factor);
    for (std::size_t c = 0; c < 3; ++c) {
      tables.Channels[c][static_cast<std::size_t>(i)] =
          static_cast<std::uint16_t>(std::clamp(RoundHalfUp(max * x * multipliers[c]), 0, max));
    }
  }
  return tables;
}

bool SameLightHistogramInputs(const CDevelopParams& counted, const CDevelopParams& current, bool raw) {
  const LightingGroup& a = counted.Lighting;
  const LightingGroup& b = current.Lighting;
  const bool same = SameNumber(EffectiveExposure(counted), EffectiveExposure(current)) &&
                    CDevelopParams::IsEqualWhiteBalance(counted.WhiteBalance, current.WhiteBalance) &&
                    a.Mode == b.Mode && a.Vexlo.NumEQPoints == b.Vexlo.NumEQPoints &&
                    std::ranges::equal(a.Vexlo.BrighteningEQPoints, b.Vexlo.BrighteningEQPoints, SameNumber) &&
                    std::ranges::equal(a.Vexlo.DarkeningEQPoints, b.Vexlo.DarkeningEQPoints, SameNumber);
  if (!same || !raw) return same;
  return SameNumber(EffectiveHighlightRecovery(counted), EffectiveHighlightRecovery(current)) &&
         counted.BrightnessContrastCurves.UseLegacyCameraCurve ==
             current.BrightnessContrastCurves.UseLegacyCameraCurve &&
         CDevelopParams::IsEqualCurveSet(counted.BrightnessContrastCurves, current.BrightnessContrastCurves);
}

bool CountLightHistograms(const CDIB& image, const CDIB& minMap, const CDIB& maxMap, const LightLevelTables& tables,
                          std::span<std::uint32_t> darkening, std::span<std::uint32_t> brightening,
                          const Progress& progress) {
  if (!MapFits(minMap, image) || !MapFits(maxMap, image) || !HistogramSpansFit(darkening, brightening)) return false;
  // Named references rather than a structured binding, which clang 14 cannot capture in a lambda.
  const auto& red = tables.Channels[0];
  const auto& green = tables.Channels[1];
  const auto& blue = tables.Channels[2];
  // A level beyond the tables' maximum cannot come from BuildLightLevelTables, but must not leave the histograms.
  const auto at = [&](const std::vector<std::uint16_t>& table, int level, int shift) {
    return std::min<int>(table[static_cast<std::size_t>(level)], tables.MaxLevel) >> shift;
  };
  const auto count = [&]<class Pixel>(int maxLevel, const auto& toLevels) {
    return LevelTablesFit(tables, maxLevel) &&
           CountPixels<Pixel>(image, minMap, maxMap, kRgbDarkeningWeight, toLevels, darkening, brightening, progress);
  };
  if (Holds<Bgr24>(image)) {
    return count.operator()<Bgr24>(255, [&](Bgr24 p) {
      return Levels{at(red, p.R, 0), at(green, p.G, 0), at(blue, p.B, 0)};
    });
  }
  if (Holds<Rgba64>(image)) {
    return count.operator()<Rgba64>(kTopLevel, [&](Rgba64 p) {
      return Levels{at(red, p.R, 8), at(green, p.G, 8), at(blue, p.B, 8)};
    });
  }
  // Grey pictures go through the blue table alone, for all three channels.
  if (Holds<Grey8>(image)) {
    return count.operator()<Grey8>(255, [&](Grey8 p) {
      const int level = at(blue, p, 0);
      return Levels{level, level, level};
    });
  }
  if (Holds<Grey16>(image)) {
    return count.operator()<Grey16>(kTopLevel, [&](Grey16 p) {
      const int level = at(blue, p, 8);
      return Levels{level, level, level};
    });
  }
  return false;
}

bool CountRawLightHistograms(const CDIB& image, const CDIB& minMap, const CDIB& maxMap, const RawLightChain& chain,
                             std::span<std::uint32_t> darkening, std::span<std::uint32_t> brightening,
                             const Progress& progress) {
  if (!Holds<Rgba64>(image) || !MapFits(minMap, image) || !MapFits(maxMap, image) ||
      !HistogramSpansFit(darkening, brightening) || chain.Colours < 1 || chain.Colours > 4) {
    return false;
  }
  const auto count = [&](const auto& toLevels) {
    return CountPixels<Rgba64>(image, minMap, maxMap, kRawDarkeningWeight, toLevels, darkening, brightening, progress);
  };
  if (chain.Colours == 1) {
    return count([](Rgba64 p) { return Levels{p.R >> 8, p.R >> 8, p.R >> 8}; });
  }
  if (!chain.ApplyCameraColour) {
    return count([](Rgba64 p) { return Levels{p.R >> 8, p.G >> 8, p.B >> 8}; });
  }
  const auto colours = static_cast<std::size_t>(chain.Colours);
  for (std::size_t c = 0; c < colours; ++c) {
    if (chain.Gains[c].size() != kLightLevelEntries) return false;
  }
  if (!EmptyOrFull(chain.Tone) || !std::ranges::all_of(chain.Output, EmptyOrFull<std::span<const std::uint16_t>>)) {
    return false;
  }
  const int clip = std::max(chain.ClipLevel, 0);
  const auto toLevel = [&](std::size_t r, const std::array<double, 4>& camera) {
    const std::array<double, 4>& row = chain.Matrix[r];
    double sum = 0.0;
    for (std::size_t c = 0; c < colours; ++c) sum += row[c] * camera[c];
    auto level = static_cast<std::size_t>(std::clamp(RoundToEven(sum), 0, kTopLevel));
    if (!chain.Tone.empty()) level = std::min<std::uint32_t>(chain.Tone[level], kTopLevel);
    if (!chain.Output[r].empty()) level = chain.Output[r][level];
    return static_cast<int>(level >> 8);
  };
  return count([&](Rgba64 p) {
    const std::array<std::uint16_t, 4> words{p.R, p.G, p.B, p.A};
    std::array<double, 4> camera{};
    for (std::size_t c = 0; c < colours; ++c) camera[c] = std::min<int>(chain.Gains[c][words[c]], clip);
    return Levels{toLevel(0, camera), toLevel(1, camera), toLevel(2, camera)};
  });
}

// ---- The processor's side ----

bool CDevelopProcessor::SetupLightCurves(const DIBHandle& image, const CDevelopParams& settings) {
  const LightingGroup& lighting = settings.Lighting;
  if (lighting.HasCurves != 0) {
    m_LightCurves.SetBrighteningCurve(lighting.BrighteningCurve);
    m_LightCurves.SetDarkeningCurve(lighting.DarkeningCurve);
    return true;
  }
  switch (lighting.Mode) {
    case 0:
      m_LightCurves.ComputeSimpleCurves(lighting.Simple.Shadows, lighting.Simple.Midtones, lighting.Simple.Highlights);
      return true;
    case 1: {
      // A count beyond the arrays would read past them; none at all gives flat curves (and no division by 0).
      const int bands = std::clamp(lighting.Vexlo.NumEQPoints, 0, kMaxEQPoints);
      std::array<double, kMaxEQPoints> brightening = lighting.Vexlo.BrighteningEQPoints;
      std::array<double, kMaxEQPoints> darkening = lighting.Vexlo.DarkeningEQPoints;
      m_LightCurves.ResetBrighteningCurve();
      m_LightCurves.ResetDarkeningCurve();
      return m_LightCurves.ComputeEQPointCurves(std::span(brightening).first(static_cast<std::size_t>(bands)),
                                                std::span(darkening).first(static_cast<std::size_t>(bands)), 0,
                                                bands > 0 ? kEQBandSigma / bands : 0.0, kEQMaxBrightening,
                                                kEQMaxDarkening);
    }
    case 2: {
      if (!PrepareLightHistograms(image, settings)) return false;
      const LightingGroup::AdvancedValues& advanced = lighting.Advanced;
      // Both are fitted before either is set, so that a failure leaves the curves as they were.
      LevelGains brightening{};
      LevelGains darkening{};
      const LightCurveTuning& tuning = m_LightCurves.GetTuning();
      if (!m_LightCurves.BuildMOGBrighteningCurve(advanced.BrighteningComp, tuning.MOGBrightenSigma,
                                                  kAdvancedBrighteningClip, advanced.BrighteningAmp, true,
                                                  brightening) ||
          !m_LightCurves.BuildMOGDarkeningCurve(advanced.DarkeningComp, tuning.MOGDarkenSigma, kAdvancedDarkeningClip,
                                                advanced.DarkeningAmp, true, darkening)) {
        return false;
      }
      m_LightCurves.SetBrighteningCurve(brightening);
      m_LightCurves.SetDarkeningCurve(darkening);
      return true;
    }
    default: return false;
  }
}

bool CDevelopProcessor::PrepareLightHistograms(const DIBHandle& image, const CDevelopParams& settings) {
  if (!image) return false;
  const bool raw = m_RenderSettings.IsRaw;
  if (m_LightHistogramsValid && SameLightHistogramKey(MakeLightHistogramKey(*image)) &&
      SameLightHistogramInputs(m_LightHistogramSettings, settings, raw)) {
    return true;
  }
  return raw ? ComputeLightHistogramsRaw(image, settings, true) : ComputeLightHistograms(image, settings);
}

bool CDevelopProcessor::ComputeLightHistograms(const DIBHandle& image, const CDevelopParams& settings) {
  m_LightHistogramsValid = false;
  const DIBHandle minMap = m_LocalContrast.GetMinDIB();
  const DIBHandle maxMap = m_LocalContrast.GetMaxDIB();
  if (!image || !minMap || !maxMap) return false;
  if (!MapFits(*minMap, *image) || !MapFits(*maxMap, *image)) return false;
  if (!CountLightHistograms(*image, *minMap, *maxMap, BuildLightLevelTables(settings, *image), m_DarkeningHistogram,
                            m_BrighteningHistogram, settings.GetProgress())) {
    return false;
  }
  StoreLightHistograms(*image, settings);
  return true;
}

bool CDevelopProcessor::ComputeLightHistogramsRaw(const DIBHandle& image, const CDevelopParams& settings,
                                                  bool applyCameraColour) {
  m_LightHistogramsValid = false;
  const DIBHandle minMap = m_LocalContrast.GetMinDIB();
  const DIBHandle maxMap = m_LocalContrast.GetMaxDIB();
  if (!image || !minMap || !maxMap || !Holds<Rgba64>(*image)) return false;
  if (!MapFits(*minMap, *image) || !MapFits(*maxMap, *image)) return false;

  const RawImageInfo& raw = m_RenderSettings.Raw;
  RawLightChain chain;
  chain.Colours = static_cast<int>(std::clamp(raw.ColourCount, 1u, 5u));
  chain.ApplyCameraColour = applyCameraColour && chain.Colours > 1;
  if (chain.ApplyCameraColour) {
    // The gain tables are built whatever else the renderer builds, local exposure or not.
    if (!m_ColourRenderer.ComputeCameraMatrix(settings, m_RenderSettings, kTopLevel, kToneTableLength)) return false;
    m_ColourRenderer.BuildToneCurveTables(settings, m_RenderSettings, kTopLevel, kToneTableLength);
    for (int c = 0; c < 4; ++c) chain.Gains[static_cast<std::size_t>(c)] = m_ColourRenderer.GainTable(c);
    // The gain tables put the camera's white at the top level; after exposure it lies at the top level times the
    // exposure and the profile's bias, where the render clips the camera colours as well.
    const double exposure = settings.Exposure.Active != 0 ? std::exp2(settings.Exposure.Exposure) : 1.0;
    chain.ClipLevel =
        Truncate(kTopLevel * exposure * CDevelopColorRenderer::GetExposureGain(raw.RenderProfile, settings));
    const dng_matrix& camera = m_ColourRenderer.CameraMatrix();
    const auto columns = static_cast<std::uint32_t>(chain.Colours);
    if (camera.Rows() != 3 || camera.Cols() != columns) return false;
    for (std::uint32_t r = 0; r < 3; ++r) {
      for (std::uint32_t c = 0; c < columns; ++c) chain.Matrix[r][c] = camera[r][c];
    }
    if (settings.BrightnessContrastCurves.UseLegacyCameraCurve == 0) {
      if (m_LightCameraCurve.empty()) {
        std::vector<std::uint32_t> curve(kLightLevelEntries);
        CColorTemperature::BuildTransferTable(static_cast<int>(TransferType::PowerOneOver1_8), curve);
        m_LightCameraCurve = std::move(curve);
      }
      chain.Tone = m_LightCameraCurve;
    }
    // The render applies the renderer's tone curves to camera colours only when the render settings bring curves.
    if (m_RenderSettings.UseCurves) {
      for (int c = 0; c < 3; ++c)
        chain.Output[static_cast<std::size_t>(c)] = m_ColourRenderer.Tones().ToneCurveTable(c);
    }
  }
  if (!CountRawLightHistograms(*image, *minMap, *maxMap, chain, m_DarkeningHistogram, m_BrighteningHistogram,
                               settings.GetProgress())) {
    return false;
  }
  StoreLightHistograms(*image, settings);
  return true;
}

std::span<const std::uint32_t> CDevelopProcessor::GetLightHistogram(CurveSide side) const {
  if (!m_LightHistogramsValid) return {};
  return side == CurveSide::Brightening ? m_BrighteningHistogram : m_DarkeningHistogram;
}

CDevelopProcessor::LightHistogramKey CDevelopProcessor::MakeLightHistogramKey(const CDIB& image) const {
  LightHistogramKey key;
  key.Raw = m_RenderSettings.IsRaw;
  key.BitCount = image.GetBitCount();
  key.Size = image.GetSize();
  key.MapGeneration = CurrentMapGeneration();
  if (key.Raw) {
    const RawImageInfo& raw = m_RenderSettings.Raw;
    key.Colours = raw.ColourCount;
    key.MaxSampleValue = raw.MaxSampleValue;
    key.BlackLevel = raw.BlackLevel;
    key.SampleScale = raw.SampleScale;
    key.Profile = raw.RenderProfile;
    key.AsShot = m_RenderSettings.AsShotWhiteBalance;
    key.UseCurves = m_RenderSettings.UseCurves;
    key.Curves = m_RenderSettings.Curves;
  }
  return key;
}

bool CDevelopProcessor::SameLightHistogramKey(const LightHistogramKey& key) const {
  // Generation 0 is a map that the lighting stage did not build: nothing can say whether it is still the same. The
  // size does not count: the present maps are of the picture the histograms were counted from, and a smaller image
  // under them (a region rendered at full resolution, with maps of its own) is a part of that picture, whose
  // curves are those of the whole. A count of it could not be had anyway, since the maps do not fit it.
  LightHistogramKey sized = key;
  sized.Size = m_LightHistogramKey.Size;
  return key.MapGeneration != 0 && key.MapGeneration == m_LightHistogramKey.MapGeneration &&
         SameLightSource(sized, m_LightHistogramKey);
}

bool CDevelopProcessor::SameLightSource(const LightHistogramKey& key, const LightHistogramKey& old) {
  const bool same = key.Raw == old.Raw && key.BitCount == old.BitCount && key.Size == old.Size;
  if (!same || !key.Raw) return same;
  return key.Colours == old.Colours && key.MaxSampleValue == old.MaxSampleValue && key.BlackLevel == old.BlackLevel &&
         key.SampleScale == old.SampleScale && CRAWRenderParams::IsEqual(key.Profile, old.Profile) &&
         std::ranges::equal(key.AsShot, old.AsShot, SameNumber) && key.UseCurves == old.UseCurves &&
         (!key.UseCurves || key.Curves == old.Curves);
}

std::uint64_t CDevelopProcessor::CurrentMapGeneration() const {
  const DIBHandle minMap = m_LocalContrast.GetMinDIB();
  const DIBHandle maxMap = m_LocalContrast.GetMaxDIB();
  if (!minMap || !maxMap || minMap.Get() != m_LightingMaps.MinMap || maxMap.Get() != m_LightingMaps.MaxMap) return 0;
  return m_LightingMaps.Generation;
}

void CDevelopProcessor::StoreLightHistograms(const CDIB& image, const CDevelopParams& settings) {
  m_LightCurves.SetMinMaxHistograms(m_BrighteningHistogram, m_DarkeningHistogram);
  m_LightHistogramSettings = settings;
  m_LightHistogramKey = MakeLightHistogramKey(image);
  m_LightHistogramsValid = true;
}

}  // namespace qor
