/*
 * Decides from the settings which rendering steps have work to do, compares groups of settings
 * between two parameter sets, and runs a few small steps that renders share. The predicates build
 * on one another: a step usually counts as active when its group is switched on and at least one
 * value differs from neutral, and wider questions join narrower ones. They keep no state and
 * change nothing. The step helpers signal failure through an empty image or false, which the
 * caller has to check.
 */
#include "develop/processor/render_terms.h"

#include <algorithm>

#include "image/depth_conversion.h"

namespace qor {
namespace {

bool AnyNonZero(const auto& values) {
  return std::ranges::any_of(values, [](auto v) { return v != 0; });
}

// Only the overlay adjustments are asked about here; the Active flags of the tuning lists are not
// read.
bool TuningListsAdjust(const CDevelopParams& s) {
  return s.TuningBrushes.HasOverlayAdjustment(OverlayAdjustment::Any) ||
         s.TuningGradients.HasOverlayAdjustment(OverlayAdjustment::Any) ||
         s.TuningRadialGradients.HasOverlayAdjustment(OverlayAdjustment::Any);
}

bool DetailListsActive(const CDevelopParams& s) {
  return s.DetailBrushes.Active != 0 || s.DetailGradients.Active != 0 || s.DetailRadialGradients.Active != 0;
}

bool DetailListsHave(const CDevelopParams& s, OverlayAdjustment adjustment) {
  return s.DetailBrushes.HasOverlayAdjustment(adjustment) || s.DetailGradients.HasOverlayAdjustment(adjustment) ||
         s.DetailRadialGradients.HasOverlayAdjustment(adjustment);
}

// Two conditions must both hold: something is switched on (the sharpening group or a detail list),
// and there is something to show (an amount, a list with the given adjustment, or the mask view).
// So with sharpening on at amount 0, requesting the mask still makes the step necessary.
bool DetailWanted(const CDevelopParams& s, const DevelopRenderSettings& r, OverlayAdjustment adjustment) {
  return (s.Sharpening.Active != 0 || DetailListsActive(s)) &&
         (s.Sharpening.Amount != 0 || DetailListsHave(s, adjustment) || r.ShowSharpeningMask);
}

// Orientation and mirroring count only for raw input; for other images the Raw fields are ignored.
bool RawTurned(const DevelopRenderSettings& r) { return r.IsRaw && (r.Raw.OrientationAngle != 0 || r.Raw.Mirror); }

bool RotationActive(const CDevelopParams& s) {
  return s.Rotation.Active != 0 && (s.Rotation.Rotate90 != 0 || s.Rotation.StraightenAngle != 0.0);
}

}  // namespace

bool HasLightingEffect(const CDevelopParams& s) {
  const LightingGroup& l = s.Lighting;
  if (l.Active == 0) return false;
  // Modes 0 and 1 are neutral when their values are zero, while mode 2 counts as an effect
  // whatever its values. An unknown mode has none.
  switch (l.Mode) {
    case 0: return l.Simple.Shadows != 0.0 || l.Simple.Midtones != 0.0 || l.Simple.Highlights != 0.0;
    case 1: return AnyNonZero(l.Vexlo.BrighteningEQPoints) || AnyNonZero(l.Vexlo.DarkeningEQPoints);
    case 2: return true;
    default: return false;
  }
}

// The three geometry predicates nest: this one is the narrowest, the next adds the vignette and
// the last adds chromatic aberration. A term added here therefore widens all three.
bool IsGeometryActiveExceptColourFringe(const CDevelopParams& s, const DevelopRenderSettings& r) {
  return RawTurned(r) || RotationActive(s) || IsPerspectiveActive(s) || IsLensDistortionActive(s) || IsCropActive(s);
}

bool IsGeometryOrVignetteActive(const CDevelopParams& s, const DevelopRenderSettings& r) {
  return IsGeometryActiveExceptColourFringe(s, r) || IsVignetteActive(s);
}

bool IsGeometryActive(const CDevelopParams& s, const DevelopRenderSettings& r) {
  return IsGeometryOrVignetteActive(s, r) || IsChromaticAberrationActive(s);
}

// Unlike the predicates for single effects, this one looks at the groups' Active flags and not at
// their values, so a group that is on with neutral values still counts. Raw input counts with
// every group off.
bool IsColourToneActive(const CDevelopParams& s, const DevelopRenderSettings& r) {
  const int groups[] = {s.Exposure.Active,
                        s.WhiteBalance.Active,
                        s.ColorProfile.Active,
                        s.Lighting.Active,
                        s.ToneCurves.Active,
                        s.AdvancedHSL.Active,
                        s.AdvancedBlackAndWhite.Active,
                        s.SplitTone.Active,
                        s.PostCropVignette.Active,
                        s.SoftFocus.Active,
                        s.Style.Active};
  return r.IsRaw || AnyNonZero(groups) || TuningListsAdjust(s);
}

// Differs from IsDetailAdjustmentNeeded only in the overlay adjustment looked for, so the two can
// disagree only when the amount is 0 and the mask is not shown.
bool IsSharpeningNeeded(const CDevelopParams& s, const DevelopRenderSettings& r) {
  return DetailWanted(s, r, OverlayAdjustment::Sharpening);
}

bool IsDetailAdjustmentNeeded(const CDevelopParams& s, const DevelopRenderSettings& r) {
  return DetailWanted(s, r, OverlayAdjustment::Sharpness);
}

bool IsNoiseReductionNeeded(const CDevelopParams& s, const DevelopRenderSettings& r) {
  const NoiseReductionGroup& n = s.NoiseReduction;
  // Either noise switch makes the step necessary even at zero strengths, but neither does so while
  // the group is off.
  return n.Active != 0 && (n.Luma != 0.0 || n.Color != 0.0 || r.NoiseSwitches[0] || r.NoiseSwitches[1]);
}

bool IsDetailNeeded(const CDevelopParams& s, const DevelopRenderSettings& r) {
  return IsDetailAdjustmentNeeded(s, r) || IsNoiseReductionNeeded(s, r);
}

bool IsQuarterTurnActive(const CDevelopParams& s) { return s.Rotation.Active != 0 && s.Rotation.Rotate90 != 0; }

bool IsStraightenActive(const CDevelopParams& s) { return s.Rotation.Active != 0 && s.Rotation.StraightenAngle != 0.0; }

bool IsPerspectiveActive(const CDevelopParams& s) {
  const PerspectiveGroup& p = s.Perspective;
  return p.Active != 0 && (p.Vertical != 0 || p.Horizontal != 0 || p.TrapezoidH != 0 || p.TrapezoidV != 0);
}

bool IsLensDistortionActive(const CDevelopParams& s) {
  return s.LensDistortion.bActive != 0 && s.LensDistortion.nCorrection != 0;
}

bool IsCropActive(const CDevelopParams& s) {
  const CropGroup& c = s.Crop;
  // Edges are fractions of the picture, and the full frame 0, 0, 1, 1 is no crop. The comparison
  // is exact, so a right edge of 0.999 already counts as one.
  return c.Active != 0 && !(c.Left == 0.0 && c.Top == 0.0 && c.Right == 1.0 && c.Bottom == 1.0);
}

bool IsVignetteActive(const CDevelopParams& s) { return s.Vignette.Active != 0 && s.Vignette.Strength != 0; }

// Defringing alone is enough here, and through this predicate it also makes IsGeometryActive true.
bool IsChromaticAberrationActive(const CDevelopParams& s) { return IsColourShiftActive(s) || IsDefringeActive(s); }

bool IsColourShiftActive(const CDevelopParams& s) {
  const ChromaticAberrationGroup& c = s.ChromaticAberration;
  return c.bActive != 0 && (c.nRedCyan != 0 || c.nBlueYellow != 0);
}

bool IsDefringeActive(const CDevelopParams& s) {
  return s.ChromaticAberration.bActive != 0 && s.ChromaticAberration.nDefringeStrength != 0;
}

bool IsHighlightRecoveryActive(const CDevelopParams& s) {
  // Negative recovery counts as off, unlike the effects that test for any nonzero value.
  return s.Exposure.Active != 0 && s.Exposure.HighlightRecovery > 0.0;
}

bool IsVibranceActive(const CDevelopParams& s) { return s.Exposure.Active != 0 && s.Exposure.Vibrance != 0; }

bool IsClarityActive(const CDevelopParams& s) { return s.Exposure.Active != 0 && s.Exposure.ClarityStrength != 0.0; }

bool IsColourProcessorNeeded(const CDevelopParams& s) {
  const ExposureGroup& e = s.Exposure;
  const AdvancedHSLGroup& h = s.AdvancedHSL;
  // Treatment 1 requires the processor by itself, even with saturation and vibrance at 0.
  const bool exposure = e.Active != 0 && (e.Treatment == 1 || e.Saturation != 0 || e.Vibrance != 0);
  const bool hsl =
      h.Active != 0 && (AnyNonZero(h.SaturationCurve) || AnyNonZero(h.HueCurve) || AnyNonZero(h.BrightnessCurve) ||
                        AnyNonZero(h.SaturationSliders) || AnyNonZero(h.BrightnessSliders) || AnyNonZero(h.HueSliders));
  return exposure || hsl;
}

bool IsSplitToneActive(const CDevelopParams& s) {
  return s.SplitTone.Active != 0 && (s.SplitTone.HighlightsSaturation != 0 || s.SplitTone.ShadowsSaturation != 0);
}

// A curve is the identity with no nodes, or with exactly the two nodes (0, 0) and (1, 1), and then
// only at gamma 1. The test is on the nodes and not on the shape: a third node on the diagonal
// makes it count as a real curve.
bool IsIdentityToneCurve(const ChannelToneCurve& c) {
  const bool straight = c.NodeCount == 0 || (c.NodeCount == 2 && c.NodesX[0] == 0.0 && c.NodesY[0] == 0.0 &&
                                             c.NodesX[1] == 1.0 && c.NodesY[1] == 1.0);
  return straight && c.Gamma == 1.0;
}

bool IsToneCurveActive(const CDevelopParams& s) {
  return s.ToneCurves.Active != 0 && !std::ranges::all_of(s.ToneCurves.Channels, IsIdentityToneCurve);
}

// The list of eyes is not consulted, so an active group without eyes still counts, whereas clone
// and heal also needs a stroke.
bool IsRedEyeActive(const CDevelopParams& s) { return s.RedEye.Active != 0; }

bool IsCloneHealActive(const CDevelopParams& s) { return s.CloneHeal.Active != 0 && !s.CloneHeal.Strokes.empty(); }

bool IsPostCropVignetteActive(const CDevelopParams& s) {
  return s.PostCropVignette.Active != 0 && s.PostCropVignette.Strength != 0.0;
}

bool IsSoftFocusActive(const CDevelopParams& s) { return s.SoftFocus.Active != 0 && s.SoftFocus.Strength != 0.0; }

bool IsStyleActive(const CDevelopParams& s) { return s.Style.Active != 0 && s.Style.CrossProcessStrength != 0.0; }

// Covers the tone groups only: detail, geometry, red eye, clone and heal and the local adjustment
// lists may differ while this returns true.
bool IsEqualToneGroups(const CDevelopParams& a, const CDevelopParams& b) {
  using P = CDevelopParams;
  return P::IsEqualExposure(a.Exposure, b.Exposure) && P::IsEqualColorProfile(a.ColorProfile, b.ColorProfile) &&
         P::IsEqualWhiteBalance(a.WhiteBalance, b.WhiteBalance) && P::IsEqualCurveSet(a.ToneCurves, b.ToneCurves) &&
         P::IsEqualLighting(a.Lighting, b.Lighting) && P::IsEqualAdvancedHSL(a.AdvancedHSL, b.AdvancedHSL) &&
         P::IsEqualBlackAndWhite(a.AdvancedBlackAndWhite, b.AdvancedBlackAndWhite) &&
         P::IsEqualSplitTone(a.SplitTone, b.SplitTone) &&
         P::IsEqualPostCropVignette(a.PostCropVignette, b.PostCropVignette) && P::IsEqualStyle(a.Style, b.Style) &&
         P::IsEqualSoftFocus(a.SoftFocus, b.SoftFocus);
}

bool IsEqualDetailGroups(const CDevelopParams& a, const CDevelopParams& b) {
  return CDevelopParams::IsEqualSharpening(a.Sharpening, b.Sharpening) &&
         CDevelopParams::IsEqualNoiseReduction(a.NoiseReduction, b.NoiseReduction);
}

// The vignette is compared here too, although it is no change of shape; only chromatic aberration
// is left to IsEqualGeometryGroups.
bool IsEqualGeometryGroupsExceptCA(const CDevelopParams& a, const CDevelopParams& b) {
  using P = CDevelopParams;
  return P::IsEqualRotation(a.Rotation, b.Rotation) && P::IsEqualLensDistortion(a.LensDistortion, b.LensDistortion) &&
         P::IsEqualPerspective(a.Perspective, b.Perspective) && P::IsEqualCrop(a.Crop, b.Crop) &&
         P::IsEqualVignette(a.Vignette, b.Vignette);
}

bool IsEqualGeometryGroups(const CDevelopParams& a, const CDevelopParams& b) {
  return CDevelopParams::IsEqualChromaticAberration(a.ChromaticAberration, b.ChromaticAberration) &&
         IsEqualGeometryGroupsExceptCA(a, b);
}

// Leaves out the red-cyan and blue-yellow shifts, so two settings that differ only in those are
// equal here but not in IsEqualGeometryGroups.
bool IsEqualDefringe(const CDevelopParams& a, const CDevelopParams& b) {
  const ChromaticAberrationGroup& x = a.ChromaticAberration;
  const ChromaticAberrationGroup& y = b.ChromaticAberration;
  return x.nDefringeStrength == y.nDefringeStrength && x.nDefringeRadius == y.nDefringeRadius &&
         x.nDefringeColor == y.nDefringeColor && x.bActive == y.bActive;
}

bool HasLensWarp(const DevelopRenderSettings& r) { return r.IsRaw && !r.Raw.RenderProfile.LensWarp.IsNOPAll(); }

// A missing image counts as 0 x 0. The record holds whether the sizes differ, then the view's own
// size: a view of 800 x 600 against a working image of 1600 x 1200 gives true, 800, 600.
ViewSizeRecord SizeRecordOfView(const DevelopRenderSettings& r, const DIBHandle& working) {
  const auto sizeOf = [](const DIBHandle& image) { return image ? image->GetSize() : SIZE{0, 0}; };
  const SIZE view = sizeOf(r.ViewImage);
  const SIZE work = sizeOf(working);
  return {view.cx != work.cx || view.cy != work.cy, view.cx, view.cy};
}

RgbColourCall RgbColourCallOf(const DevelopRenderSettings& r) {
  RgbColourCall call;
  call.HistogramsOff = !r.HistogramRequest;
  return call;
}

// Runs pass 0 on the working image, then pass 1 on the result of pass 0. With defringing active,
// the edge mask is made in between from that same result. An empty image from either pass or from
// the mask makes the whole pair return empty.
DIBHandle RunColourPassPair(const CDevelopParams& s, const DevelopRenderSettings& r, DIBHandle firstWorking,
                            FunctionRef<DIBHandle(const ColourPassCall&)> renderPass,
                            FunctionRef<DIBHandle(const DIBHandle&)> edgeMask) {
  ColourPassCall first{0, true, true, false, std::move(firstWorking), {}};
  DIBHandle camera = renderPass(first);
  // The first pass has consumed its working image; holding it through the second would keep one more full-size image.
  first.WorkingImage.Release();
  if (!camera) return {};
  DIBHandle mask;
  if (IsDefringeActive(s)) {
    mask = edgeMask(camera);
    // A failed mask ends the render instead of continuing without defringing, so an empty mask in
    // the second call means that defringing is off.
    if (!mask) return {};
  }
  // The camera image is handed over here, so edgeMask must have read it before. The second value
  // is fixed at true in the first pass; a histogram request therefore alters only this call.
  const ColourPassCall second{1, !r.HistogramRequest, false, true, std::move(camera), std::move(mask)};
  return renderPass(second);
}

// Succeeds without touching the image when no 8-bit output is asked for, even if the image is
// empty. With 8-bit output, an empty image or a failed reduction gives false.
bool RunEightBitStep(DIBHandle& image, const DevelopRenderSettings& r, const Progress& progress) {
  if (!r.EightBitOutput) return true;
  if (!image) return false;
  // The flags are read before the reduction and added again after it, so the result carries them
  // whatever the reduction does to them. After a failure they are not added again.
  const std::uint32_t flags = image->GetFlags();
  if (!IP_ReduceTo8BitsPerChannel(image, progress)) return false;
  image->AddFlags(flags);
  return true;
}

// Does not look at the group's Active flag, so the caller decides whether the step runs. The
// progress function and its context are copied as a pair, since the callback needs the context
// that belongs to it.
CRedEyeParams RedEyeStepParams(const CDevelopParams& s, bool inPlace) {
  CRedEyeParams params;
  params.EyePositions = s.RedEye.EyePositions;
  params.EyeSizes = s.RedEye.EyeSizes;
  params.EyeDarkeningAmounts = s.RedEye.EyeDarkeningAmounts;
  params.m_pfnProgress = s.m_pfnProgress;
  params.m_pProgressContext = s.m_pProgressContext;
  params.m_bInPlace = inPlace;
  return params;
}

}  // namespace qor
