/*
 * Turns the develop settings into a complete plan for the colour and tone pass, runs the pass and
 * finishes its result. The switches are decided first, then the numbers that depend on them, then
 * the tables, maps and masks, which the plan borrows rather than owns. After the pass come
 * clarity, soft focus and vignette where wanted, and last the histograms are stored in the
 * processor. Light curves must be ready before the camera colour is set up, since the gain tables
 * are built with them. A failure at any step ends in an empty handle, and the public entry turns
 * exceptions into the same answer.
 */
#include "develop/processor/colour_tone_render.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "develop/processor/camera_colour.h"
#include "develop/processor/channel_curves.h"
#include "develop/processor/colour_tone_pass.h"
#include "develop/processor/develop_processor.h"
#include "develop/processor/local_adjustments.h"
#include "develop/processor/tone_tables.h"
#include "develop/settings/overlay_masks.h"
#include "develop/stages/tuning_stage.h"
#include "image/depth_conversion.h"
#include "imaging/hsl.h"
#include "imaging/shared_primitives.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// White level and last index of a level table; kLevels is the number of its entries, one more.
constexpr int kMax = 65535;
constexpr int kLevels = 65536;

// A setting that counts as set: finite and not 0. A value that is not a number switches nothing on.
bool IsSet(double value) { return std::isfinite(value) && value != 0.0; }
double FiniteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// The order brushes, gradients, radial gradients is relied on elsewhere: the mask sets of the plan
// and the gatherer functions are matched to these lists by index. The pointers lead into the
// settings and live no longer than they do.
std::array<const OverlayList*, 3> TuningLists(const CDevelopParams& p) {
  return {&p.TuningBrushes, &p.TuningGradients, &p.TuningRadialGradients};
}

// A list that fails either test gathers no masks, so its set in the plan stays empty.
bool ListHas(const OverlayList& list, OverlayAdjustment adjustment) {
  return list.HasActiveOverlay() && list.HasOverlayAdjustment(adjustment);
}

// Exact comparison with no tolerance, so that the smallest edit of a curve gets a new table.
bool SameCurve(const ChannelToneCurve& a, const ChannelToneCurve& b) {
  return a.NodeCount == b.NodeCount && a.NodesX == b.NodesX && a.NodesY == b.NodesY && a.Gamma == b.Gamma;
}

// A rectangle with its edges swapped counts as empty too, so later width and height are positive
// once this has been ruled out.
bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// A render-space to working-space or camera matrix as rows of single-precision numbers; entries beyond the matrix
// count as 0. A matrix that is not 3 rows of finite numbers gives the identity, so that colours pass as they are.
template <std::size_t Cols>
std::array<std::array<float, Cols>, 3> RowsOf(const dng_matrix& m, std::uint32_t usedCols) {
  std::array<std::array<float, Cols>, 3> rows{};
  const bool usable = m.Rows() == 3 && m.Cols() >= 1 && m.IsFinite();
  for (std::uint32_t r = 0; r < 3; ++r) {
    for (std::uint32_t c = 0; c < Cols; ++c) {
      if (usable) {
        // usedCols can drop a column that the matrix does have: with usedCols 3, the fourth column
        // of a 3 x 4 matrix becomes 0 and the fourth word adds nothing to the sum.
        rows[r][c] = c < m.Cols() && c < usedCols ? static_cast<float>(m[r][c]) : 0.0f;
      } else {
        rows[r][c] = r == c ? 1.0f : 0.0f;
      }
    }
  }
  return rows;
}

// The light curves as the pass reads them, with the response table of the brightening curve.
struct LightCurves {
  LevelGains Brightening = FlatGains();
  LevelGains Darkening = FlatGains();
  // Built from Brightening. The plan holds only a span of it, so this object must outlive the
  // pass.
  std::vector<float> Response;
};

}  // namespace

// Fields not set here keep the defaults of ColourToneCall.
ColourToneCall ColourToneCallOf(const ColourPassCall& pass, const ViewSizeRecord& size) {
  ColourToneCall call;
  // The second pass takes the camera rendering of the first, which already carries the gains.
  call.PassOn = pass.Pass != 0;
  call.HistogramsOff = pass.HistogramsOff;
  call.FirstSet = pass.FirstSet;
  call.Final = pass.Final;
  call.Size = size;
  call.WorkingImage = pass.WorkingImage;
  call.EdgeMask = pass.EdgeMask;
  return call;
}

int HistogramStep(std::int64_t pixels) {
  // The grid spacing that leaves about 100,000 samples. A picture of 24,000,000 pixels gives
  // sqrt(240) = 15.49, so every 15th column and row, or some 107,000 samples. Below about 400,000
  // pixels the step is 1 and each pixel counts; a negative count is treated as 0.
  return std::max(1, Truncate(std::sqrt(static_cast<double>(std::max<std::int64_t>(pixels, 0)) * 0.00001)));
}

// The table has n + 1 entries, one for each level from 0 to n. Red follows a power curve that is
// cut off at n from about 93% of the range, green an S-shaped sine, and blue a flat line: for n =
// 65535 it runs from about 6554 to 58982, so black and white both take on a tint.
std::vector<Rgba64> BuildCrossProcessTable16(int n) {
  // Levels are stored in 16 bits, so a larger n could not be held.
  if (n < 1 || n > 65535) return {};
  std::vector<Rgba64> table(static_cast<std::size_t>(n) + 1);
  const auto level = [n](double v) {
    return static_cast<std::uint16_t>(std::clamp(RoundToEven(static_cast<float>(v)), 0, n));
  };
  for (int i = 0; i <= n; ++i) {
    const double x = static_cast<double>(i) / n;
    table[static_cast<std::size_t>(i)] = {level(1.1 * n * std::pow(x, 1.3)),
                                          level(n * (std::sin((x - 0.5) * std::numbers::pi) + 1.0) * 0.5),
                                          level(n * (0.8 * x + 0.1)), 0};
  }
  return table;
}

std::vector<Bgra32> BuildCrossProcessTable8(int n) {
  // With n at most 255 every level of the 16-bit table is already at most 255, so the narrowing
  // casts below lose nothing.
  if (n < 1 || n > 255) return {};
  const std::vector<Rgba64> wide = BuildCrossProcessTable16(n);
  std::vector<Bgra32> table(wide.size());
  std::ranges::transform(wide, table.begin(), [](Rgba64 e) {
    return Bgra32{static_cast<std::uint8_t>(e.B), static_cast<std::uint8_t>(e.G), static_cast<std::uint8_t>(e.R), 0};
  });
  return table;
}

// Decides which steps run. The order matters inside: the local switches feed fill, contrast and
// colour, the three finishing effects feed Tuning, and Tuning together with Histograms feeds
// Preview. The histogramsOff argument is used rather than the flag in the call, because the render
// may have turned histograms off since.
ColourToneSwitches DecideColourTone(const CDevelopParams& p, const DevelopRenderSettings& rs,
                                    const ColourToneCall& call, bool histogramsOff) {
  ColourToneSwitches on;
  const ExposureGroup& exposure = p.Exposure;
  const bool exposureActive = exposure.Active != 0;
  const auto lists = TuningLists(p);
  on.AnyListActive = std::ranges::any_of(lists, [](const OverlayList* l) { return l->HasActiveOverlay(); });
  on.LocalExposure = HasLocalTuning(p, OverlayAdjustment::Exposure);
  on.LocalFill = HasLocalTuning(p, OverlayAdjustment::FillLight);
  on.LocalContrast = HasLocalTuning(p, OverlayAdjustment::Contrast);
  // Treatment 1 in an active exposure group overrides the chosen mode with 2. ColourToneValuesOf
  // repeats this rule for ColourMode, and the two must stay in step.
  const int colourMode = exposureActive && exposure.Treatment == 1 ? 2 : p.AdvancedHSL.Mode;
  const bool localSaturation = HasLocalTuning(p, OverlayAdjustment::Saturation);
  // The black-and-white table has no saturation axis.
  on.LocalSaturation = localSaturation && colourMode != 2;

  on.Histograms = rs.HistogramRequest && !histogramsOff && call.Final && !call.Size.Differs;
  on.ClippingDisplay = rs.ShowClipping && rs.Raw.ColourCount > 1;
  const bool singleScale = p.Lighting.UseResponseCurves != 0;
  // A render that is not final goes without lighting, unless the response curves are used.
  on.Lighting = HasLightingEffect(p) && (call.Final || singleScale);
  on.SingleScaleLighting = on.Lighting && singleScale;
  const double recovery = exposure.HighlightRecovery;
  on.HighlightRecovery = exposureActive && std::isfinite(recovery) && recovery > 0.0;
  const double fill = exposureActive ? FiniteOr(exposure.FillLight, 0.0) : 0.0;
  // Local fill switches the step on by itself, even with a global fill of 0. Otherwise the squared
  // setting decides, the same number that ColourToneValuesOf hands to the pass: 0.5 becomes 0.25.
  on.Fill = (on.LocalFill ? fill : fill * fill) > 0.0 || on.LocalFill;
  on.Contrast = (exposureActive && exposure.Contrast != 0) || (on.LocalContrast && on.AnyListActive);
  // The unreduced localSaturation is used here, so local saturation calls for the colour processor
  // in mode 2 as well, although LocalSaturation is then off.
  on.Colour = IsColourProcessorNeeded(p) || localSaturation;
  on.Vibrance = exposureActive && exposure.Vibrance != 0;
  on.Defringe = p.ChromaticAberration.nDefringeStrength > 0 && call.EdgeMask.IsValid();
  const PostCropVignetteGroup& vignette = p.PostCropVignette;
  on.PostCropVignette = vignette.Active != 0 && IsSet(vignette.Strength) && call.Final && !call.NoPostCropVignette;
  const bool listClarity = std::ranges::any_of(
      lists, [](const OverlayList* l) { return l->HasOverlayAdjustment(OverlayAdjustment::Clarity); });
  on.Clarity = call.Final && ((exposureActive && IsSet(exposure.ClarityStrength)) || listClarity);
  on.SoftFocus = p.SoftFocus.Active != 0 && IsSet(p.SoftFocus.Strength) && call.Final;
  on.Tuning = on.PostCropVignette || on.Clarity || on.SoftFocus;
  on.CrossProcess = p.Style.Active != 0 && IsSet(p.Style.CrossProcessStrength);
  on.SplitTone = IsSplitToneActive(p);
  on.ToneCurves = IsToneCurveActive(p);
  // Tuning changes the picture after the pass, so the last histogram cannot be counted there. The
  // sampled pixels are kept as a small image instead, which is tuned in the same way and then
  // counted.
  on.Preview = on.Tuning && on.Histograms;
  return on;
}

// Takes the switches from DecideColourTone, because the meaning of some numbers depends on them:
// exposure, fill and contrast are in other units when a local adjustment varies them over the
// picture.
ColourToneValues ColourToneValuesOf(const CDevelopParams& p, const DevelopRenderSettings& rs,
                                    const ColourToneSwitches& on) {
  ColourToneValues v;
  const ExposureGroup& exposure = p.Exposure;
  const bool active = exposure.Active != 0;
  v.BiasGain = FiniteOr(CDevelopColorRenderer::GetExposureGain(rs.Raw.RenderProfile, p), 1.0);
  const double ev = FiniteOr(exposure.Exposure, 0.0);
  if (on.LocalExposure) {
    // With local exposure the value stays in stops and leaves out the bias gain. Otherwise it is a
    // finished factor: 1 stop with a bias gain of 1.5 gives 2 x 1.5 = 3.
    v.Exposure = active ? ev : 0.0;
  } else {
    // Beyond 2^1000 the gain would overflow; every level is white long before.
    v.Exposure = (active ? std::exp2(std::clamp(ev, -1000.0, 1000.0)) : 1.0) * v.BiasGain;
    // The limit on the stops does not bound the product: 2^1000 is about 1e301, and a very large
    // bias gain could still take it to infinity.
    v.Exposure = FiniteOr(v.Exposure, 1e300);
  }
  // Only the upper end needs a limit, since the switch is off for values that are 0, negative or
  // not finite.
  v.Highlight = on.HighlightRecovery ? std::min(exposure.HighlightRecovery, 1.0) : 0.0;
  const double fill = active ? FiniteOr(exposure.FillLight, 0.0) : 0.0;
  v.Fill = on.LocalFill ? fill : fill * fill;
  // With the group inactive, contrast, saturation and vibrance keep the defaults of
  // ColourToneValues.
  if (active) {
    v.Contrast = on.LocalContrast        ? exposure.Contrast
                 : exposure.Contrast > 0 ? Truncate(exposure.Contrast * 0.02)
                                         : Truncate(exposure.Contrast * 0.01);
    v.Saturation = exposure.Saturation;
    v.Vibrance = exposure.Vibrance;
  }
  const ChromaticAberrationGroup& ca = p.ChromaticAberration;
  // A colour setting of 50 gives 0.8, 0 gives 0.55 and 100 gives 1.05; the result is not wrapped
  // into 0..1 here.
  v.DefringeHue = (ca.nDefringeColor - 50.0) * 0.005 + 0.8;
  v.DefringeStrength = static_cast<float>(ca.nDefringeStrength * 0.1);
  if (on.Defringe) {
    const float radius = static_cast<float>(ca.nDefringeRadius * FiniteOr(rs.DetailScale, 1.0));
    // A larger radius strengthens the effect. Strength 4 starts as 0.4; radius 3 at a detail scale
    // of 2 is 6, the factor is 1.5 and the strength becomes 0.6. A scaled radius of 1 changes
    // nothing.
    v.DefringeStrength *= (radius - 1.0f) * 0.1f + 1.0f;
  }
  // A saturation of 100 gives 0.75, so full split toning stays short of replacing the colour
  // altogether.
  v.SplitShadows = static_cast<float>(p.SplitTone.ShadowsSaturation * 0.01 * 0.75);
  v.SplitHighlights = static_cast<float>(p.SplitTone.HighlightsSaturation * 0.01 * 0.75);
  v.CrossProcess = on.CrossProcess ? p.Style.CrossProcessStrength : 0.0;
  v.ColourMode = active && exposure.Treatment == 1 ? 2 : p.AdvancedHSL.Mode;
  return v;
}

// Rebuilds the three 65536-entry tables only when the curves differ from those they were built
// for. False is returned on the call whose build fails; the table can be used even then, which is
// why the render does not look at the answer.
bool CDevelopProcessor::EnsureToneCurveTable(const CDevelopParams& settings) {
  const std::array<ChannelToneCurve, 4>& curves = settings.ToneCurves.Channels;
  const bool current = m_ToneCurveTable.size() == kChannelCurveTablesSize && m_ToneCurveInputs &&
                       std::ranges::equal(*m_ToneCurveInputs, curves, SameCurve);
  if (current) return true;
  // The remembered curves are dropped before the table is touched and set again after it is
  // complete. If something throws in between, the half-written table matches no curves and the
  // next render builds it anew.
  m_ToneCurveInputs.reset();
  m_ToneCurveTable.assign(kChannelCurveTablesSize, 0);
  const auto curve = [&](ToneChannel c) { return NodeCurve::Of(settings.ToneCurves[c]); };
  const bool built = BuildChannelCurveTables(m_ToneCurveTable, curve(ToneChannel::RGB), curve(ToneChannel::R),
                                             curve(ToneChannel::G), curve(ToneChannel::B), kLevels, false);
  if (!built) {
    // Curves that cannot be built (node counts out of range) change nothing rather than leave a table unwritten.
    for (std::size_t c = 0; c < 3; ++c) {
      const auto table = std::span(m_ToneCurveTable).subspan(c * kLevels, kLevels);
      for (int i = 0; i < kLevels; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
    }
  }
  m_ToneCurveInputs = curves;
  return built;
}

// Hands the processor one set of parameters for the current mode. Percentages become fractions, so
// 50 turns into 0.5. Mode 0 takes curves, mode 1 hue, saturation and lightness bands, mode 2
// lightness bands and a tint; when the group of that mode is inactive, these parameters keep their
// defaults and only saturation and vibrance are passed on.
bool CDevelopProcessor::SetupColourToneProcessor(const CDevelopParams& p, const ColourToneSwitches& on,
                                                 const ColourToneValues& values) {
  AdvancedColorParams params;
  // The numbers of ColourMode must match those of AdvancedColorMode, as the cast does not check
  // them.
  params.Mode = static_cast<AdvancedColorMode>(values.ColourMode);
  params.Saturation = static_cast<float>(values.Saturation * 0.01);
  params.Vibrance = static_cast<float>(values.Vibrance * 0.01);
  const AdvancedHSLGroup& hsl = p.AdvancedHSL;
  const auto bands = [](const BandValues& in) {
    HueBands out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(in[i] * 0.01);
    return out;
  };
  if (values.ColourMode == 0 && hsl.Active != 0) {
    params.HueCurve = hsl.HueCurve;
    params.SaturationCurve = hsl.SaturationCurve;
    params.BrightnessCurve = hsl.BrightnessCurve;
  } else if (values.ColourMode == 1 && hsl.Active != 0) {
    params.HueShiftBands = bands(hsl.HueSliders);
    params.SaturationBands = bands(hsl.SaturationSliders);
    params.LightnessBands = bands(hsl.BrightnessSliders);
  } else if (values.ColourMode == 2 && p.AdvancedBlackAndWhite.Active != 0) {
    const AdvancedBlackAndWhiteGroup& bw = p.AdvancedBlackAndWhite;
    params.LightnessBands = bands(bw.BrightnessBandValues);
    params.TintAmount = static_cast<float>(bw.TintAmount * 0.01);
    params.TintHue = static_cast<float>(bw.TintHue);
  }
  return m_ColourProcessor->SetParameters(params, true, 1, on.LocalSaturation);
}

// The outer guard: whatever is thrown below, a failed allocation included, becomes an empty
// handle. The region may already have been narrowed by then.
DIBHandle CDevelopProcessor::RenderColorTone(const DIBHandle& source, RECT& region, const CDevelopParams& settings,
                                             const ColourToneCall& call) {
  try {
    return RenderColourToneChecked(source, region, settings, call);
  } catch (...) {
    return {};
  }
}

// Does the render in numbered steps. The region is both input and output: an active brush area can
// replace it, and the returned image has the size of the region as it stands afterwards.
DIBHandle CDevelopProcessor::RenderColourToneChecked(const DIBHandle& source, RECT& region,
                                                     const CDevelopParams& settings, const ColourToneCall& call) {
  // 1. Camera images only: four 16-bit words per pixel.
  if (!source || !Holds<Rgba64>(*source)) return {};
  const DevelopRenderSettings& rs = m_RenderSettings;
  const auto lists = TuningLists(settings);

  // 2. An active brush or gradient may narrow the region to what its strokes touch.
  const bool anyActive = std::ranges::any_of(lists, [](const OverlayList* l) { return l->HasActiveOverlay(); });
  bool histogramsOff = call.HistogramsOff;
  int selected = -1;
  if (anyActive) {
    // The brush area replaces the caller's region without being intersected with it, and so it has
    // to be set before the bounds test below.
    if (!IsRectEmpty(settings.TuningBrushes.AffectedArea)) region = settings.TuningBrushes.AffectedArea;
    selected = settings.TuningBrushes.SelectedIndex;
    if (rs.Suppress) histogramsOff = true;
  }

  // 3, 4. The full picture's size, and a region inside it.
  const int fullWidth = call.Size.Differs ? call.Size.Width : source->GetWidth();
  const int fullHeight = call.Size.Differs ? call.Size.Height : source->GetHeight();
  // Taken from the source's own size. That equals the full size whenever histograms are counted,
  // since they are off when the sizes differ.
  const int step = HistogramStep(std::int64_t{source->GetWidth()} * source->GetHeight());
  if (fullWidth <= 0 || fullHeight <= 0 || region.left < 0 || region.top < 0 || IsRectEmpty(region) ||
      region.right > fullWidth || region.bottom > fullHeight) {
    return {};
  }
  const int regionWidth = region.right - region.left;
  const int regionHeight = region.bottom - region.top;
  // A region-only source may be larger than the region but not smaller, or rows and columns would
  // be missing.
  if (call.Size.Differs && (source->GetWidth() < regionWidth || source->GetHeight() < regionHeight)) return {};

  // 5. The masks' size gives their scale against the picture.
  std::optional<SIZE> maskSize = settings.TuningBrushes.GetOverlayMaskSize();
  for (const OverlayList* list : {&settings.TuningGradients, &settings.TuningRadialGradients}) {
    if (!list->HasActiveOverlay()) continue;
    // The last active list that knows its mask size wins, so radial gradients take precedence over
    // gradients, and both over brushes.
    if (const std::optional<SIZE> size = list->GetOverlayMaskSize()) maskSize = size;
  }
  const bool maskKnown = maskSize && maskSize->cx > 0 && maskSize->cy > 0;
  // The scale comes from the widths alone: a picture 6000 wide with masks 1500 wide gives 4.
  // Without a known size it is 1.
  const double maskScale = maskKnown ? static_cast<double>(fullWidth) / maskSize->cx : 1.0;

  // 6. Lighting maps.
  DIBHandle minimumMap = call.MinimumMap ? call.MinimumMap : m_LocalContrast.GetMinDIB();
  DIBHandle maximumMap = call.MaximumMap ? call.MaximumMap : m_LocalContrast.GetMaxDIB();

  // 7. The result: the caller's image (an incremental render keeps what it holds where nothing is drawn) or a new one.
  DIBHandle result;
  if (settings.m_Destination) {
    result = settings.m_Destination;
    // The caller's image is written in place, so it must match the region exactly, after any
    // narrowing in step 2.
    if (!Holds<Rgba64>(*result) || result->GetWidth() != regionWidth || result->GetHeight() != regionHeight) return {};
  } else {
    result = NewDIB(regionWidth, regionHeight, PF_RGBA64);
    if (!result) return {};
    result->AddFlags(source->GetFlags());
  }

  // 8. Decisions and values.
  const ColourToneSwitches on = DecideColourTone(settings, rs, call, histogramsOff);
  const ColourToneValues values = ColourToneValuesOf(settings, rs, on);

  // 9. Lighting reads the maps at the region, relative to it when a map is no larger than the region.
  int mapOffsetX = 0;
  int mapOffsetY = 0;
  if (on.Lighting) {
    const auto fits = [&](const DIBHandle& map) {
      return map && Holds<Grey8>(*map) && regionWidth <= map->GetWidth() && regionHeight <= map->GetHeight();
    };
    // Both maps must cover at least the region's size, or lighting has nothing to read and the
    // render fails.
    if (!fits(minimumMap) || !fits(maximumMap)) return {};
    // For a region from 1000 to 1800 with a map 800 wide the offset is -1000, so column 1000 reads
    // column 0 of the map. The vertical offset is measured from the lower edge of the picture:
    // bottom 2400 in a height of 3000 gives -600. A region that lies within the map keeps offset
    // 0.
    if (region.right > minimumMap->GetWidth()) mapOffsetX = -region.left;
    if (region.bottom > maximumMap->GetHeight()) mapOffsetY = region.bottom - fullHeight;
  }

  // 10, 11. Light histograms and curves.
  if (rs.LightHistogramRequest && !m_LightHistogramsValid) ComputeLightHistogramsRaw(source, settings, call.FirstSet);
  // Whether this is set also decides below which form of SetupCameraColor runs, the one with light
  // curves or the one without.
  std::optional<LightCurves> light;
  if (HasLightingEffect(settings)) {
    // A failed set-up leaves the curves of an earlier render behind: lighting cannot be rendered without its own,
    // and nothing else may see those.
    if (!SetupLightCurves(source, settings)) {
      if (on.Lighting) return {};
      m_LightCurves.ResetBrighteningCurve();
      m_LightCurves.ResetDarkeningCurve();
    }
    light.emplace();
  } else if (on.HighlightRecovery) {
    // Highlight recovery needs the form with light curves even when there is no lighting. The
    // curves are reset first, so that those of an earlier render do not slip in.
    m_LightCurves.ResetBrighteningCurve();
    m_LightCurves.ResetDarkeningCurve();
    light.emplace();
  }
  if (light) {
    light->Brightening = m_LightCurves.GetBrighteningCurve();
    light->Darkening = m_LightCurves.GetDarkeningCurve();
    light->Response = CLocalContrastEnhancement::CreateResponseCurveLUT(light->Brightening, true);
  }

  // 12. Camera colour: without it there are no gain tables to render with.
  const bool colourReady =
      light ? m_ColourRenderer.SetupCameraColor(settings, rs, light->Brightening, light->Darkening, kMax, kLevels)
            : m_ColourRenderer.SetupCameraColor(settings, rs, kMax, kLevels);
  if (!colourReady) return {};

  // 13. The tone-curve table, kept while its curves stay the same.
  if (on.ToneCurves) EnsureToneCurveTable(settings);

  // The plan holds spans and bare pointers. What they lead to, the light curves, split-tone
  // tables, cross-process table and image handles, is declared at function level so that it lasts
  // until the pass has returned.
  ColourTonePlan plan;
  plan.On = on;
  plan.Values = values;
  plan.PassOn = call.PassOn;
  plan.FirstSet = call.FirstSet;
  plan.Final = call.Final;
  plan.SourceIsRegion = call.Size.Differs;
  plan.FullWidth = fullWidth;
  plan.FullHeight = fullHeight;
  plan.Region = region;
  plan.HistogramStep = step;
  plan.ColourCount = rs.Raw.ColourCount;
  plan.LegacyCameraCurve = settings.BrightnessContrastCurves.UseLegacyCameraCurve != 0;
  plan.FirstHistogramInCameraPass = rs.FirstHistogramInCameraPass;
  plan.UseRenderCurves = rs.UseCurves;
  plan.FastGain = settings.TuningBrushes.FastGain != 0 && settings.TuningBrushes.HasActiveOverlay();

  const CDevelopColorRenderer& renderer = m_ColourRenderer;
  const DevelopToneTables& tones = renderer.Tones();
  for (int c = 0; c < 4; ++c) {
    // The local tables have another shape (700 x 256 instead of 65536), so the choice must follow
    // the same switch that the pass reads. The fill and contrast tables below keep to this rule as
    // well.
    plan.Gain[static_cast<std::size_t>(c)] = on.LocalExposure ? renderer.LocalGainTable(c) : renderer.GainTable(c);
  }
  // A second pass starts from an image that already carries the gains and can do without these
  // tables; a first pass cannot.
  if (!call.PassOn && std::ranges::any_of(plan.Gain, [](auto table) { return table.empty(); })) return {};
  plan.Highlight = renderer.HighlightTable();
  plan.Fill = on.LocalFill ? tones.LocalFillLight() : tones.GlobalFillLight();
  plan.Contrast = on.LocalContrast ? tones.LocalContrast() : tones.GlobalContrast();
  plan.LightBrightening = tones.BrighteningGains();
  plan.LightDarkening = tones.DarkeningGains();
  plan.LightOffsets = tones.DarkeningOffsets();
  plan.CameraEncode = renderer.CameraCurveEncode();
  plan.CameraDecode = renderer.CameraCurveDecode();
  plan.WorkingEncode = renderer.WorkingSpaceEncode();
  for (int c = 0; c < 3; ++c) plan.RenderCurves[static_cast<std::size_t>(c)] = tones.ToneCurveTable(c);
  // Set only when the switch is on, because the member may still hold the table of an earlier
  // render.
  if (on.ToneCurves) plan.ToneCurves = m_ToneCurveTable;
  if (light) {
    plan.Response = light->Response;
    plan.Darkening = light->Darkening;
  }

  // 14. The highlight scale undoes the curve's compression of white; a three-colour camera has no fourth column.
  const double curveWhite = renderer.ApplyHighlightCurve(kMax, values.Highlight);
  // If the curve takes white from 65535 down to 52428, the scale is 1.25 and white comes back to
  // 65535. A curve value of 0 or less would make the division useless, so the scale is then 1.
  plan.HighlightScale = curveWhite > 0.0 ? kMax / curveWhite : 1.0;
  const std::uint32_t colours = std::max(rs.Raw.ColourCount, 1u);
  plan.CameraMatrix = RowsOf<4>(renderer.CameraMatrix(), colours == 3 ? 3 : 4);
  const dng_matrix& working = renderer.WorkingSpaceMatrix();
  // Only the shape is tested here. A 3 x 3 matrix with entries that are not finite still counts,
  // and RowsOf turns it into the identity.
  plan.HasWorkingMatrix = working.Rows() == 3 && working.Cols() == 3;
  if (plan.HasWorkingMatrix) plan.WorkingMatrix = RowsOf<3>(working, 3);

  // 15. The colour processor.
  if (on.Colour || on.Vibrance || values.Saturation != 0) {
    // A processor that could not be set up fails the whole render, rather than giving a picture
    // without its colour settings.
    if (!SetupColourToneProcessor(settings, on, values)) return {};
    plan.ColourProcessor = m_ColourProcessor.get();
  }

  // 17, 18. Cross-process and split-tone tables.
  std::vector<Rgba64> crossProcess;
  // Left empty when the switch is off, which makes the step do nothing.
  if (on.CrossProcess) crossProcess = BuildCrossProcessTable16(kMax);
  plan.CrossProcess = crossProcess;
  std::vector<double> splitWeight;
  std::vector<Rgba64> splitShadow;
  std::vector<Rgba64> splitHighlight;
  if (on.SplitTone) {
    const SplitToneGroup& split = settings.SplitTone;
    const float t = static_cast<float>(std::abs(static_cast<double>(split.Balance)) * 0.02);
    splitWeight.resize(kLevels);
    // The first parameter grows with the distance of the balance from the middle, whichever its
    // sign: 0.25 at balance 0, 0.625 at 25 and 1.0 at 50.
    CLCELightCurve::BuildGaussianCurve(0.25 + 0.75 * t, 0.0, 1.0, 0.216, true, false, splitWeight);
    if (split.Balance >= 0) {
      // For a balance of 0 or more the curve is turned by half a circle: entry i becomes 1 minus
      // the entry at the other end, so a last entry of 0.9 makes the first one 0.1. A second
      // vector is needed because, done in place, the upper half would read entries already
      // replaced.
      std::vector<double> mirrored(kLevels);
      for (int i = 0; i < kLevels; ++i)
        mirrored[static_cast<std::size_t>(i)] = 1.0 - splitWeight[static_cast<std::size_t>(kMax - i)];
      // The move swaps the buffer, so the plan takes its span of the weights only after this
      // block.
      splitWeight = std::move(mirrored);
    }
    splitShadow.resize(kLevels);
    splitHighlight.resize(kLevels);
    const float shadowHue = static_cast<float>(split.ShadowsHue / 360.0);
    const float highlightHue = static_cast<float>(split.HighlightsHue / 360.0);
    for (int i = 0; i < kLevels; ++i) {
      const float lightness = static_cast<float>(static_cast<double>(i) / kMax);
      // The pure hue at full saturation for each lightness. How strongly it is mixed in is not
      // part of the table but kept in the plan's values.
      splitShadow[static_cast<std::size_t>(i)] = HSLToRGB16({shadowHue, 1.0f, lightness});
      splitHighlight[static_cast<std::size_t>(i)] = HSLToRGB16({highlightHue, 1.0f, lightness});
    }
  }
  plan.SplitWeight = splitWeight;
  plan.SplitShadow = splitShadow;
  plan.SplitHighlight = splitHighlight;
  IP_GaussianCurve(128.0f, 0.0f, 1.0f, 8.0f, plan.DefringeWeight);

  // 19, 20. A second histogram when something after the first may change the picture; histograms see it all.
  plan.SecondHistogram = on.Histograms && !on.Preview &&
                         (on.ToneCurves || on.Contrast || rs.FirstHistogramInCameraPass || !plan.CameraDecode.empty());
  // With histograms on, the source is the whole picture, so the larger loop has pixels to read
  // everywhere.
  plan.Loop = on.Histograms ? RECT{0, 0, fullWidth, fullHeight} : region;

  // 21. The preview of the sampled pixels, which tuning turns into the second histogram. One pixel per grid point,
  // so that every one is written.
  DIBHandle preview;
  if (on.Preview) {
    // Rounded up so that the last grid point has its place: a width of 10 with step 3 samples
    // columns 0, 3, 6 and 9, and 9 / 3 + 1 = 4.
    preview = NewDIB((fullWidth - 1) / step + 1, (fullHeight - 1) / step + 1, PF_RGBA64);
    if (!preview) return {};
  }

  // 22. The shown mask and its colour.
  DIBHandle selectedMask;
  // With tuning on, the pass leaves the overlay out and the tuning stage is asked for it instead;
  // drawn earlier, it would be sharpened, blurred or darkened along with the picture.
  if (rs.ShowOverlay && !on.Tuning) {
    std::array<BYTE, 3> colour8{};
    std::array<WORD, 4> colour16{};
    selectedMask = settings.GetSelectedTuningMask(
        settings.TuningBrushes.HasActiveOverlay(), settings.TuningGradients.HasActiveOverlay(),
        settings.TuningRadialGradients.HasActiveOverlay(), colour8.data(), colour16.data());
    plan.OverlayColour = {colour16[0], colour16[1], colour16[2], colour16[3]};
  }
  plan.SelectedMask = selectedMask.Get();
  // An incremental brush render redraws only where the selected brush's mask is set.
  if (anyActive && selected >= 0 && settings.m_Destination &&
      static_cast<std::size_t>(selected) < settings.TuningBrushes.Records.size()) {
    plan.KeepMask = settings.TuningBrushes.Records[static_cast<std::size_t>(selected)].Mask.Get();
  }
  plan.MaskScale = maskScale;
  plan.MaskSize = maskKnown ? *maskSize : SIZE{};
  plan.OffsetX = call.OffsetX;
  plan.OffsetY = call.OffsetY;

  // 23. The masks of each adjustment, from the lists that have it.
  using Gatherer = void (*)(void*, const CDevelopParams*, OverlayMaskSet*);
  // One index picks the list, its mask set and its gatherer, so the three functions of each call
  // below must stand in the order of TuningLists.
  const auto gather = [&](ListMaskSets& sets, OverlayAdjustment adjustment, std::array<Gatherer, 3> gatherers) {
    for (std::size_t i = 0; i < 3; ++i) {
      if (ListHas(*lists[i], adjustment)) gatherers[i](nullptr, &settings, &sets[i]);
    }
  };
  gather(plan.ExposureMasks, OverlayAdjustment::Exposure,
         {GetTuningBrushExposures, GetTuningGradientExposures, GetTuningRadialGradientExposures});
  gather(plan.FillMasks, OverlayAdjustment::FillLight,
         {GetTuningBrushFillLights, GetTuningGradientFillLights, GetTuningRadialGradientFillLights});
  gather(plan.SaturationMasks, OverlayAdjustment::Saturation,
         {GetTuningBrushSaturations, GetTuningGradientSaturations, GetTuningRadialGradientSaturations});
  gather(plan.ContrastMasks, OverlayAdjustment::Contrast,
         {GetTuningBrushContrasts, GetTuningGradientContrasts, GetTuningRadialGradientContrasts});

  // A handle of its own keeps the edge mask alive while the plan holds the bare pointer.
  const DIBHandle edgeMask = call.EdgeMask;
  plan.MinimumMap = on.Lighting ? minimumMap.Get() : nullptr;
  plan.MaximumMap = on.Lighting ? maximumMap.Get() : nullptr;
  plan.MapOffsetX = mapOffsetX;
  plan.MapOffsetY = mapOffsetY;
  plan.EdgeMask = on.Defringe ? edgeMask.Get() : nullptr;

  // 24. The pass.
  ColourToneHistograms histograms;
  // False means cancelled. The histograms are filled all the same and are stored further down.
  bool done = RunColourTonePass(plan, *source, *result, preview.Get(), histograms, settings.GetProgress());

  // 25, 26. Clarity, soft focus and the post-crop vignette, on the result and on the preview.
  if (done && on.Tuning) {
    CDevelopTuningPartIIIParams tuning =
        FillTuningPartIIIParams(settings, on.Clarity, on.SoftFocus, on.PostCropVignette);
    tuning.m_bInPlace = true;
    tuning.ShowClipping = on.ClippingDisplay;
    tuning.ShowOverlayMask = rs.ShowOverlay && anyActive;
    tuning.ClipLow = 255;
    tuning.ClipHigh = kMax - 255;
    tuning.ColorMatrix = renderer.WorkingSpaceMatrix();
    tuning.TransferIn = static_cast<TransferType>(renderer.DecodeType());
    tuning.TransferOut = static_cast<TransferType>(renderer.WorkingSpaceType());
    // The blur radius follows the picture's full size, not the region's, so that a part rendered
    // alone looks the same as in the whole.
    tuning.BlurRadius = TuningBlurRadius(fullWidth, fullHeight);
    tuning.FullSize = {fullWidth, fullHeight};
    tuning.Placement = region;
    CDevelopTuningPartIII stage;
    DIBHandle tuned = stage.Apply(result, tuning);
    done = tuned.IsValid();
    // The flags have to be copied before the next line replaces the result. If tuning failed, that
    // line leaves an empty handle, and the render ends as a failure after the histograms.
    if (done) tuned->AddFlags(result->GetFlags());
    result = std::move(tuned);

    if (done && preview) {
      // The preview is treated as a complete small picture: its radius and placement come from its
      // own size, so the effects keep their proportion to the image.
      tuning.BlurRadius = TuningBlurRadius(preview->GetWidth(), preview->GetHeight());
      tuning.FullSize = preview->GetSize();
      tuning.Placement = preview->GetRect();
      // Clipping colours and the mask overlay are marks on the display, not picture content, and
      // would be counted in the histogram.
      tuning.ShowClipping = false;
      tuning.ShowOverlayMask = false;
      // The preview runs without progress reports, as the main image has already reported this
      // stage.
      tuning.m_pfnProgress = nullptr;
      tuning.m_pProgressContext = nullptr;
      DIBHandle tunedPreview = stage.Apply(preview, tuning);
      if (tunedPreview && IP_ReduceTo8BitsPerChannel(tunedPreview)) {
        preview = std::move(tunedPreview);
      } else {
        // Without a usable preview, the second histogram is left as it was rather than counted
        // from an image that was not tuned.
        preview.Release();
      }
    }
  }

  // 27. Histograms, stored even when the render was cancelled.
  if (on.Histograms) {
    const std::array<std::uint32_t, 1024>& first = histograms.First;
    // With no second count and no preview, nothing was expected to change the picture after the
    // first point, so both histograms get the same numbers.
    const std::array<std::uint32_t, 1024>& second = plan.SecondHistogram ? histograms.Second : histograms.First;
    const auto channel = [](const std::array<std::uint32_t, 1024>& bins, std::size_t c) {
      return std::span(bins).subspan(c * 256, 256);
    };
    // Samples grows by 3 for each pixel, one per colour, and the histogram set wants the number of
    // pixels.
    const std::int64_t pixels = histograms.Samples / 3;
    const auto store = [&](CHistogramSet& set, const std::array<std::uint32_t, 1024>& bins) {
      set.SetFromArrays(channel(bins, 0), channel(bins, 1), channel(bins, 2), channel(bins, 3), 256, pixels, 0);
    };
    // When the first histogram comes from the camera rendering, the render of the first set stores
    // it and later sets leave it alone.
    if (!rs.FirstHistogramInCameraPass || call.FirstSet) store(m_Histograms[0], first);
    if (on.Preview) {
      if (preview) m_Histograms[1].Compute(preview, CHistogramSet::kCurrentSlot);
    } else {
      store(m_Histograms[1], second);
    }
    // Clipping is read from the second histogram, which describes the finished picture. If it has
    // none to give, both fractions become 0.
    const std::optional<HistogramClipping> clipping = m_Histograms[1].GetClipping();
    m_ClippingFractions = clipping ? std::array<double, 2>{clipping->Top, clipping->Bottom} : std::array<double, 2>{};
  }

  // 29.
  if (!done || !result) return {};
  // Set on a finished image only, so the flag does not appear after a cancelled or failed render.
  if (on.Defringe) result->AddFlags(DevelopFlagFringesRemoved);
  return result;
}

}  // namespace qor
