/*
 * Decides which intermediate images, masks and histograms survive from one develop render to the
 * next. SetRenderSettings drops whatever the new mode, view rectangle or render inputs no longer
 * fit, and then installs the settings. Render calls InvalidateCaches before any stage runs; it
 * compares the edit settings with those of the previous render, which Render stores only at its
 * end. Both compare exact values, so a field that a stage starts to read must also enter the
 * matching comparison, or a stale image is shown. GetEdgeMask is the one cache here that also
 * checks a digest of its input image.
 */
#include "develop/processor/develop_processor.h"

#include <algorithm>
#include <bit>

#include "develop/processor/detail_stage.h"
#include "develop/processor/render_terms.h"
#include "effects/detail/gaussian_blur.h"
#include "effects/filters/stylise/edge_detect.h"
#include "image/format_conversion.h"

namespace qor {

namespace {

// The identity passed to the Effect base, with the pixel formats the processor lists. PF_RGBA64 is
// also the format that Render demands of a RAW picture.
FilterIdentity DevelopIdentity() {
  FilterIdentity identity;
  identity.Formats = {PF_BGR24, PF_RGBA64, PF_Grey8, PF_Grey16};
  return identity;
}

// 65,536 counters, as many as a 16-bit word has values.
constexpr std::size_t kLightHistogramSize = 256 * 256;

// A missing image counts as 0 x 0, so an image that appears or vanishes reads as a size change,
// while two missing ones compare equal.
SIZE SizeOf(const DIBHandle& image) { return image ? image->GetSize() : SIZE{0, 0}; }

// The group comparers of the settings leave out fields that a render nevertheless reads (the lighting mode and EQ
// points, the colour-table curves of AdvancedHSL, whole local-adjustment lists but for their Active flags). A cache
// must go whenever anything that built it changes, so the caches are keyed on the exact values below. Doubles
// compare exactly: a NaN never equals itself, which only drops a cache more often.

bool SameToneCurve(const ChannelToneCurve& a, const ChannelToneCurve& b) {
  // The node lists are compared whole, not just up to NodeCount, so a difference in unused nodes
  // can only cost an extra render.
  return a.NodeCount == b.NodeCount && a.NodesX == b.NodesX && a.NodesY == b.NodesY && a.BlackPoint == b.BlackPoint &&
         a.Gamma == b.Gamma && a.WhitePoint == b.WhitePoint;
}

bool SameCurveGroup(const ToneCurveGroup& a, const ToneCurveGroup& b) {
  // The ranges must also agree in length before the channels are compared pairwise.
  return a.Active == b.Active && a.Version == b.Version && a.UseLegacyCameraCurve == b.UseLegacyCameraCurve &&
         std::ranges::equal(a.Channels, b.Channels, SameToneCurve);
}

bool SameLighting(const LightingGroup& a, const LightingGroup& b) {
  const auto& sa = a.Simple;
  const auto& sb = b.Simple;
  const auto& va = a.Vexlo;
  const auto& vb = b.Vexlo;
  const auto& xa = a.Advanced;
  const auto& xb = b.Advanced;
  return a.Active == b.Active && a.Version == b.Version && a.Mode == b.Mode && a.HasCurves == b.HasCurves &&
         a.BrighteningCurve == b.BrighteningCurve && a.DarkeningCurve == b.DarkeningCurve &&
         a.UseResponseCurves == b.UseResponseCurves && sa.Shadows == sb.Shadows && sa.Midtones == sb.Midtones &&
         sa.Highlights == sb.Highlights && va.Brightening == vb.Brightening && va.Darkening == vb.Darkening &&
         va.NumEQPoints == vb.NumEQPoints && va.BrighteningEQPoints == vb.BrighteningEQPoints &&
         va.DarkeningEQPoints == vb.DarkeningEQPoints && va.IsAutoBrightenCurve == vb.IsAutoBrightenCurve &&
         va.IsAutoDarkenCurve == vb.IsAutoDarkenCurve && xa.BrighteningComp == xb.BrighteningComp &&
         xa.DarkeningComp == xb.DarkeningComp && xa.BrighteningAmp == xb.BrighteningAmp &&
         xa.DarkeningAmp == xb.DarkeningAmp && xa.IsAutoBrightenCurve == xb.IsAutoBrightenCurve &&
         xa.IsAutoDarkenCurve == xb.IsAutoDarkenCurve;
}

bool SameHslCurves(const AdvancedHSLGroup& a, const AdvancedHSLGroup& b) {
  return a.Mode == b.Mode && a.SaturationCurve == b.SaturationCurve && a.HueCurve == b.HueCurve &&
         a.BrightnessCurve == b.BrightnessCurve;
}

bool SameOverlayRecord(const OverlayRecord& a, const OverlayRecord& b) {
  return a.Mask == b.Mask && a.Enabled == b.Enabled && a.Active == b.Active && a.Strokes == b.Strokes &&
         a.Exposure == b.Exposure && a.FillLight == b.FillLight && a.Contrast == b.Contrast &&
         a.Saturation == b.Saturation && a.Clarity == b.Clarity && a.Sharpness == b.Sharpness &&
         a.ExtraAmount == b.ExtraAmount && a.Feathering == b.Feathering && a.ShowMask == b.ShowMask;
}

// Compares the list's own fields and then its records in order, so adding, removing or reordering
// records counts as a change.
bool SameOverlayList(const OverlayList& a, const OverlayList& b) {
  return a.Active == b.Active && a.Version == b.Version && a.OverlayColor == b.OverlayColor &&
         a.MaskRect == b.MaskRect && a.AffectedArea == b.AffectedArea && a.FastGain == b.FastGain &&
         a.SelectedIndex == b.SelectedIndex && a.TransformPending == b.TransformPending &&
         std::ranges::equal(a.Records, b.Records, SameOverlayRecord);
}

// What the colour and tone render reads beyond the tone groups that the comparers cover.
bool SameColourInputs(const CDevelopParams& a, const CDevelopParams& b) {
  // The detail lists are left to SameDetailLists because they invalidate less: a difference here
  // counts as a tone change and drops the detail, geometry and repair images, while a detail list
  // alone drops only the geometry ones.
  return SameLighting(a.Lighting, b.Lighting) && SameHslCurves(a.AdvancedHSL, b.AdvancedHSL) &&
         SameCurveGroup(a.ToneCurves, b.ToneCurves) &&
         SameCurveGroup(a.BrightnessContrastCurves, b.BrightnessContrastCurves) &&
         SameOverlayList(a.TuningBrushes, b.TuningBrushes) && SameOverlayList(a.TuningGradients, b.TuningGradients) &&
         SameOverlayList(a.TuningRadialGradients, b.TuningRadialGradients);
}

bool SameDetailLists(const CDevelopParams& a, const CDevelopParams& b) {
  return SameOverlayList(a.DetailBrushes, b.DetailBrushes) && SameOverlayList(a.DetailGradients, b.DetailGradients) &&
         SameOverlayList(a.DetailRadialGradients, b.DetailRadialGradients);
}

bool SameRawDescription(const RawImageInfo& a, const RawImageInfo& b) {
  return a.SampleScale == b.SampleScale && a.BlackLevel == b.BlackLevel && a.ColourCount == b.ColourCount &&
         a.MaxSampleValue == b.MaxSampleValue && a.CfaPattern == b.CfaPattern && a.SubImagesDown == b.SubImagesDown &&
         a.SubImagesAcross == b.SubImagesAcross && a.OrientationAngle == b.OrientationAngle && a.Mirror == b.Mirror &&
         a.WhiteBalance == b.WhiteBalance && CRAWRenderParams::IsEqual(a.RenderProfile, b.RenderProfile);
}

// Everything of the render settings that the kept images were rendered with, but the mode, the view rectangle and
// the images, which SetRenderSettings treats by their own rules.
bool SameRenderInputs(const DevelopRenderSettings& a, const DevelopRenderSettings& b) {
  // A difference in any of these drops all view caches and the edge mask in SetRenderSettings, so
  // a render setting that begins to affect a kept image belongs in this list.
  return a.AllowFullRender == b.AllowFullRender && a.QualityCode == b.QualityCode && a.ShowClipping == b.ShowClipping &&
         a.ShowSharpeningMask == b.ShowSharpeningMask && a.NoiseSwitches == b.NoiseSwitches &&
         a.ShowOverlay == b.ShowOverlay && a.DetailScale == b.DetailScale && a.FillColour == b.FillColour &&
         a.EightBitOutput == b.EightBitOutput && a.SubView == b.SubView && a.IsRaw == b.IsRaw &&
         SameRawDescription(a.Raw, b.Raw) && a.AsShotWhiteBalance == b.AsShotWhiteBalance && a.Demosaic == b.Demosaic &&
         a.CfaLayout == b.CfaLayout && a.FirstHistogramInCameraPass == b.FirstHistogramInCameraPass &&
         a.Suppress == b.Suppress && a.UseCurves == b.UseCurves && a.Curves == b.Curves;
}

}  // namespace

// The clone-heal manager exists from the start because InvalidateCaches uses it without a null
// check. Both histograms get their full size here, but GetLightHistograms hands them out only
// while m_LightHistogramsValid is set.
CDevelopProcessor::CDevelopProcessor()
    : Effect(DevelopIdentity()),
      m_CloneHealCache(std::make_shared<CCloneHealCacheMgr>()),
      m_DarkeningHistogram(kLightHistogramSize),
      m_BrighteningHistogram(kLightHistogramSize),
      m_ColourProcessor(std::make_unique<CAdvancedColorProcessor>()),
      m_ColourCurveSet(std::make_unique<CColorCurveSet>()),
      m_Demosaic(std::make_unique<CDemosaik>()) {
  m_LightCurves.SetUseResponseCurves(true);
}

// Defined here because the unique_ptr members need the complete types of what they own wherever
// the destructor is generated.
CDevelopProcessor::~CDevelopProcessor() = default;

// Lets go of the source here and in the local contrast stage, and keeps the caches. The next
// InvalidateCaches judges the new source by its size and demosaiced flag, not by its pixels.
void CDevelopProcessor::ReleaseSource() {
  m_Source.Release();
  m_LocalContrast.ReleaseSource();
}

// The edge mask and the local contrast maps are not included; both callers deal with the mask
// themselves.
void CDevelopProcessor::DropViewCaches() {
  m_GeometryCache.Release();
  m_GeometryLDCache.Release();
  m_DetailCacheViewRes.Release();
  m_DetailPreview.Release();
  m_RepairCache.Release();
  m_SharpeningFilter.ClearCache();
}

void CDevelopProcessor::SetRenderSettings(const DevelopRenderSettings& settings) {
  // A reference, not a copy: every comparison with the old settings has to come before the
  // assignment at the end, after which old and new are the same.
  const DevelopRenderSettings& old = m_RenderSettings;
  const auto mode = settings.Mode;
  if (mode != DevelopMode::Detail) {
    m_DetailCacheViewRes.Release();
    m_DetailPreview.Release();
    m_SharpeningFilter.ClearCache();
  }
  if (mode != DevelopMode::Geometry) {
    m_GeometryCache.Release();
    m_GeometryLDCache.Release();
  }
  if (mode != DevelopMode::Repair) m_RepairCache.Release();
  // The edge mask outlives a switch among these three modes, so going from the colour view to the
  // detail view can reuse it.
  if (mode != DevelopMode::ColourTone && mode != DevelopMode::Detail && mode != DevelopMode::Repair) {
    m_EdgeMaskCache.Release();
  }
  // Only entering or leaving the geometry view clears the maps: Detail to Repair keeps them,
  // Geometry to Detail does not.
  if ((mode == DevelopMode::Geometry) != (old.Mode == DevelopMode::Geometry)) m_LocalContrast.ClearMinMaxCache();

  // The size of the view image that the previous settings named: the geometry stage reads it as the full size that
  // its kept images were made for.
  const SIZE oldView = SizeOf(old.ViewImage);
  // The comparison runs one call behind. If calls name view images of size A, B, B and B, the
  // second call sees A, the third sees B and clears the maps for it, and the fourth clears
  // nothing.
  if (oldView != m_LastViewSize) {
    m_LocalContrast.ClearMinMaxCache();
    m_LastViewSize = oldView;
  }

  // Moving the view leaves the geometry images and the detail preview in place; only what depends
  // on the visible rectangle goes.
  if (!(settings.ViewRect == old.ViewRect)) {
    m_DetailCacheViewRes.Release();
    m_EdgeMaskCache.Release();
    m_RepairCache.Release();
    m_SharpeningFilter.ClearCache();
  }

  // Whatever else the kept images were rendered with: the curves, the display marks, the output depth, the camera.
  if (!SameRenderInputs(settings, old)) {
    DropViewCaches();
    m_EdgeMaskCache.Release();
  }

  // Going from 8-bit to deep output with a 16-bit source drops more than the comparison above
  // does: the contrast maps, light histograms, tone curve table and clone-heal cache go as well.
  if (!settings.EightBitOutput && old.EightBitOutput && settings.FirstSource &&
      settings.FirstSource->Is16BitPerChannel()) {
    FlushCaches();
  }

  m_RenderSettings = settings;
}

void CDevelopProcessor::FlushCaches() {
  DropViewCaches();
  m_EdgeMaskCache.Release();
  m_LocalContrast.ClearMinMaxCache();
  // With zero sizes, the next real source counts as changed in InvalidateCaches.
  m_LastSourceSize = {};
  m_LastViewSize = {};
  m_LastReferenceSize = {};
  m_LastSettings.Reset(m_RenderSettings.IsRaw);
  m_LightHistogramsValid = false;
  m_ToneCurveTable.clear();
  // clear() alone would keep the table's memory reserved.
  m_ToneCurveTable.shrink_to_fit();
  // A manager of our own in place of the old one: the old one may be the host's, whose strokes stay its own.
  m_CloneHealCache.Reset(std::make_shared<CCloneHealCacheMgr>());
}

// Drops each cache whose inputs differ between the last render and this one. `workingSource` is
// the image that Render chose for the mode, and it may be empty. It must run before m_LastSettings
// is overwritten, since that is what it compares with.
void CDevelopProcessor::InvalidateCaches(const CDevelopParams& p, const DIBHandle& workingSource) {
  using P = CDevelopParams;
  const CDevelopParams& last = m_LastSettings;
  const SIZE sourceSize = SizeOf(workingSource);
  // Without a lighting reference the source stands in for it. Removing a 1500 x 1000 reference
  // from a 6000 x 4000 source therefore counts as a reference change, although the source size is
  // the same.
  const SIZE referenceSize =
      m_RenderSettings.LightingReference ? SizeOf(m_RenderSettings.LightingReference) : sourceSize;

  const bool sourceSizeChanged = sourceSize != m_LastSourceSize;
  const bool referenceSizeChanged = referenceSize != m_LastReferenceSize;
  const bool toneChanged = !IsEqualToneGroups(last, p) || !SameColourInputs(last, p);
  const bool tuningChanged = toneChanged || last.TuningBrushes.Active != p.TuningBrushes.Active ||
                             last.TuningGradients.Active != p.TuningGradients.Active ||
                             last.TuningRadialGradients.Active != p.TuningRadialGradients.Active;
  // The detail lists count too: the geometry view keeps its image after the detail stage.
  const bool detailEqual = IsEqualDetailGroups(last, p) && SameDetailLists(last, p);
  const bool noiseEqual = P::IsEqualNoiseReduction(last.NoiseReduction, p.NoiseReduction);
  const bool geometryChanged = !IsEqualGeometryGroups(last, p);
  const bool geometryEqualButColourFringe = IsEqualGeometryGroupsExceptCA(last, p);
  // The colour shift and the defringe are applied to the image that the geometry view keeps, of any source.
  const bool colourFringeChanged = !P::IsEqualChromaticAberration(last.ChromaticAberration, p.ChromaticAberration);
  const bool redEyeEqual = P::IsEqualRedEye(last.RedEye, p.RedEye);
  const bool cloneChanged = !P::IsEqualCloneHeal(last.CloneHeal, p.CloneHeal);
  const bool vignetteChanged = last.Vignette.Active != p.Vignette.Active || last.Vignette.Radius != p.Vignette.Radius ||
                               last.Vignette.Strength != p.Vignette.Strength;
  // Tells a mosaic from its demosaiced picture, which may have the same size.
  const std::uint32_t demosaicBit = workingSource ? workingSource->GetFlags() & DevelopFlagDemosaiced : 0;

  if (sourceSizeChanged || last.ChromaticAberration.nDefringeRadius != p.ChromaticAberration.nDefringeRadius ||
      geometryChanged || referenceSizeChanged) {
    m_EdgeMaskCache.Release();
    // The defringe radius test by itself does not clear the clone-heal cache; only a change of
    // size or geometry does.
    if (sourceSizeChanged || geometryChanged || referenceSizeChanged) m_CloneHealCache->Clear();
  }
  m_CloneHealCache->Validate(&p);

  // The edge mask is made of the camera rendering: whatever that rendering reads drops it, the strokes painted
  // before it included.
  const ExposureGroup& le = last.Exposure;
  const ExposureGroup& pe = p.Exposure;
  // These four fields are compared directly as well, so a change in one of them drops the mask
  // whatever IsEqualExposure covers.
  if (le.Active != pe.Active || le.Exposure != pe.Exposure || le.FillLight != pe.FillLight ||
      le.HighlightRecovery != pe.HighlightRecovery || !P::IsEqualExposure(le, pe) ||
      !P::IsEqualWhiteBalance(last.WhiteBalance, p.WhiteBalance) ||
      !SameCurveGroup(last.BrightnessContrastCurves, p.BrightnessContrastCurves) ||
      !P::IsEqualColorProfile(last.ColorProfile, p.ColorProfile) || cloneChanged) {
    m_EdgeMaskCache.Release();
  }

  // Detail runs last in the full render, after geometry, clone and heal, colour and red-eye, so a
  // change to any of those makes its kept input stale.
  if (tuningChanged || geometryChanged || !redEyeEqual || cloneChanged) {
    m_DetailCacheViewRes.Release();
    m_DetailPreview.Release();
    m_SharpeningFilter.ClearCache();
  }
  // A noise reduction edit alone leaves the kept detail images and clears only the sharpening
  // filter's own cache.
  if (!noiseEqual) m_SharpeningFilter.ClearCache();
  if (sourceSizeChanged || demosaicBit != m_LastDemosaicBit || referenceSizeChanged) {
    m_DetailCacheViewRes.Release();
    m_SharpeningFilter.ClearCache();
  }
  // geometryChanged is not among these tests: a perspective edit alone leaves both geometry images
  // in place.
  if (sourceSizeChanged || tuningChanged || !detailEqual || colourFringeChanged || vignetteChanged || cloneChanged) {
    m_GeometryCache.Release();
    m_GeometryLDCache.Release();
  }
  // The second geometry image also depends on lens distortion and quarter turns, so these drop it
  // while the first one stays.
  if (!P::IsEqualLensDistortion(last.LensDistortion, p.LensDistortion) || last.Rotation.Active != p.Rotation.Active ||
      last.Rotation.Rotate90 != p.Rotation.Rotate90) {
    m_GeometryLDCache.Release();
  }
  if (sourceSizeChanged || tuningChanged || geometryChanged || cloneChanged || referenceSizeChanged) {
    m_RepairCache.Release();
  }
  // An edit that touches only the colour fringe keeps the contrast maps and the light histograms.
  if (referenceSizeChanged || !geometryEqualButColourFringe || cloneChanged) {
    m_LocalContrast.ClearMinMaxCache();
    m_LightHistogramsValid = false;
  }

  // Recorded before the render, unlike the settings. That holds even if the render fails, because
  // the stale caches are already gone.
  m_LastSourceSize = sourceSize;
  m_LastReferenceSize = referenceSize;
  m_LastDemosaicBit = demosaicBit;
}

// Builds the mask in three steps: edge detection, conversion to 8-bit grey, then a blur whose
// radius follows the defringe radius. A matching kept mask is returned whether or not `store` is
// set; `store` only decides if a new one is kept. The result is empty when the image is missing or
// a step fails.
DIBHandle CDevelopProcessor::GetEdgeMask(const DIBHandle& image, const CDevelopParams& settings, float scale,
                                         bool store) {
  if (!image) return {};
  // The radius stays fractional: 5 at scale 0.25 gives 1.75, while 2 at scale 0.1 gives 0.7 and is
  // raised to 1.
  const double radius = static_cast<double>(settings.ChromaticAberration.nDefringeRadius) * scale + 0.5;
  // 1.0 first, so that a radius that is not a number becomes 1.
  const float blurRadius = std::max(1.0f, static_cast<float>(radius));
  // The radius enters by its exact bits, so for the same image digest two different radii always
  // give different keys.
  const std::uint64_t key = DetailImageDigest(image) ^ std::bit_cast<std::uint32_t>(blurRadius);
  if (m_EdgeMaskCache && m_EdgeMaskCache->GetSize() == image->GetSize() && key == m_EdgeMaskKey) {
    return m_EdgeMaskCache;
  }

  // Only the callback and its context are passed on, not the settings' progress slice.
  const Progress progress{settings.m_pfnProgress, settings.m_pProgressContext};
  CEdgeDetectParams edgeParams;
  edgeParams.SetProgress(progress);
  CEdgeDetect edgeDetect;
  DIBHandle edges = edgeDetect.Apply(image, edgeParams);
  if (!edges) return {};
  DIBHandle grey = IP_ConvertDIB(edges, PF_Grey8);
  // Frees the edge image before the blur needs memory for its own.
  edges.Release();
  if (!grey) return {};

  CGaussianBlurParams blurParams;
  blurParams.SetProgress(progress);
  blurParams.Radius = blurRadius;
  blurParams.Mode = GaussianBlurMode::Precise;
  CGaussianBlur blur;
  DIBHandle blurred = blur.Apply(grey, blurParams);
  if (store) {
    // A failed blur stores an empty handle, which the lookup above rejects, so the next call tries
    // again.
    m_EdgeMaskCache = blurred;
    m_EdgeMaskKey = key;
  }
  return blurred;
}

// The pointers lead into the processor's own buffers and are not the caller's to free. When the
// histograms are not valid, both come back null and the result is false. Either argument may be
// null.
bool CDevelopProcessor::GetLightHistograms(const std::uint32_t** darkening, const std::uint32_t** brightening) const {
  const bool valid = m_LightHistogramsValid;
  if (darkening) *darkening = valid ? m_DarkeningHistogram.data() : nullptr;
  if (brightening) *brightening = valid ? m_BrighteningHistogram.data() : nullptr;
  return valid && !m_DarkeningHistogram.empty() && !m_BrighteningHistogram.empty();
}

bool CDevelopProcessor::GetLocalContrastMaps(DIBHandle* minimum, DIBHandle* maximum) const {
  DIBHandle min = m_LocalContrast.GetMinDIB();
  DIBHandle max = m_LocalContrast.GetMaxDIB();
  // Taken before the moves below, which may leave the local handles empty. With only one map
  // present the caller still gets that one, but the result is false.
  const bool both = min && max;
  if (minimum) *minimum = std::move(min);
  if (maximum) *maximum = std::move(max);
  return both;
}

// Resets the histogram sets and the clipping fractions, and always returns 0. The two light
// histograms have their own valid flag and are not touched.
int CDevelopProcessor::ResetHistograms() {
  for (CHistogramSet& set : m_Histograms) set.SetValid(0, 0);
  m_ClippingFractions = {};
  return 0;
}

}  // namespace qor
