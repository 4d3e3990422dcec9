/*
 * Takes a picture through vignette, mirror, quarter turn, lens and colour fringe, perspective or
 * straightening, clone/heal and crop, in that order. RenderGeometry settles its choices first: the
 * plan gives sizes and corners, DecideGeometry picks the step that carries the rotation and the
 * crop, and helpers fill the lens record. It then passes one handle from step to step and returns
 * an empty one when a step that feeds the result fails. In Geometry mode the image after the lens
 * step stays on the processor between calls, so that changing later steps alone need not repeat
 * the earlier ones.
 */
#include "develop/processor/geometry_stage.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "develop/processor/render_terms.h"
#include "effects/filters/warp/crop.h"
#include "effects/filters/warp/free_angle_rotate.h"
#include "effects/filters/warp/perspective_correction.h"
#include "image/image_view.h"
#include "image/picture_fingerprint.h"
#include "image/row_driver.h"
#include "imaging/flip.h"
#include "imaging/rotate.h"
#include "platform/rect.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// Relative costs, not percentages. The weights of the steps that will run are summed, so a mirror
// and a lens correction alone total 5.2 and the mirror takes the first 0.2 / 5.2, about 4%, of the
// range.
constexpr double kMirrorWeight = 0.2;
constexpr double kQuarterTurnWeight = 0.3;
constexpr double kLensWeight = 5.0;
constexpr double kWarpWeight = 1.0;
constexpr double kCropWeight = 0.1;

// The mirror and the quarter turn make new images that must still say what was applied to the picture.
DIBHandle KeepingFlags(DIBHandle result, std::uint32_t flags) {
  // An empty result passes through untouched, so the caller can test for failure after the flags
  // are handled.
  if (result) result->AddFlags(flags);
  return result;
}

}  // namespace

// A preview shows the picture uncropped and without the RAW orientation, and fills uncovered areas
// with the background colour instead of stretching edge pixels.
bool IsGeometryPreview(const DevelopRenderSettings& render) {
  return render.Mode == DevelopMode::Geometry && !render.AllowFullRender;
}

GeometryPlanInputs GeometryPlanInputsOf(const DevelopRenderSettings& render, SIZE source, bool ignoreRawOrientation) {
  const bool preview = IsGeometryPreview(render);
  // Orientation comes from the RAW record alone; for other pictures the plan receives angle 0 and
  // no mirror from here.
  const bool orient = render.IsRaw && !ignoreRawOrientation && !preview;
  return {.Source = source,
          .OrientationAngle = orient ? render.Raw.OrientationAngle : 0,
          .Mirror = orient && render.Raw.Mirror,
          .WithCrop = !preview};
}

// Settles who does the rotation and who does the crop. At most one of the three crop flags is set,
// so the picture cannot be cropped twice.
GeometryDecisions DecideGeometry(const CDevelopParams& settings, const DevelopRenderSettings& render,
                                 const DevelopGeometryPlan& plan, const GeometryStageFlags& flags) {
  GeometryDecisions d;
  d.Preview = IsGeometryPreview(render);
  d.Vignette = IsVignetteActive(settings);
  d.Lens = plan.Lens;
  d.ColourFringe = IsChromaticAberrationActive(settings) && !flags.SkipColourFringe;
  // Set for CacheOnly as well as Render. Either mode pushes the crop into a step of its own,
  // because the strokes need the uncropped picture.
  d.CloneHeal = flags.CloneHeal != CloneHealMode::None && IsCloneHealActive(settings);
  const bool straighten = IsStraightenActive(settings);
  // Straightening runs as a separate rotation only without a perspective step, so the picture is
  // resampled once rather than twice.
  d.RotateInWarp = straighten && plan.Perspective;
  d.RotateAlone = straighten && !plan.Perspective;
  d.CropInWarp = plan.Crop && plan.Perspective && !d.RotateAlone && !d.CloneHeal;
  d.CropInRotation = plan.Crop && d.RotateAlone && !d.CloneHeal;
  d.CropAlone = plan.Crop && !d.CropInWarp && !d.CropInRotation;
  return d;
}

// The result becomes a WarpSampling value. Geometry mode raises code 1 to 2 and keeps the others;
// Detail mode raises 0 to 1 when an active colour fringe group has a non-zero value; other modes
// use 2 whatever the code.
int LensStepQuality(const CDevelopParams& settings, const DevelopRenderSettings& render) {
  const int quality = render.QualityCode;
  if (render.Mode == DevelopMode::Geometry) return quality == 1 ? 2 : quality;
  if (render.Mode == DevelopMode::Detail) {
    const ChromaticAberrationGroup& ca = settings.ChromaticAberration;
    const bool fringeValue = ca.nRedCyan != 0 || ca.nBlueYellow != 0 || ca.nDefringeStrength != 0;
    return quality == 0 && ca.bActive != 0 && fringeValue ? 1 : quality;
  }
  return 2;
}

int WarpQuality(const DevelopRenderSettings& render) {
  const int quality = render.QualityCode;
  return render.Mode == DevelopMode::Geometry ? (quality == 1 ? 2 : quality) : 2;
}

// Swaps the red and blue bytes and drops the top one: 0x112233 has red 0x11 and blue 0x33, and
// becomes 0x332211.
COLORREF FillColourRef(std::uint32_t fill) {
  const std::uint32_t blue = fill & 0xFF;
  const std::uint32_t green = (fill >> 8) & 0xFF;
  const std::uint32_t red = (fill >> 16) & 0xFF;
  return red | green << 8 | blue << 16;
}

// RAW pictures still get the red/cyan and blue/yellow shifts in the lens step, but no defringing
// there.
bool LensStepDefringes(const CDevelopParams& settings, const DevelopRenderSettings& render,
                       const GeometryDecisions& decisions) {
  return decisions.ColourFringe && !render.IsRaw && settings.ChromaticAberration.nDefringeStrength != 0;
}

// Fills the part of the record that follows from the settings and the plan; RenderGeometry adds
// the sampling, frame and view rectangle afterwards. With the lens off but colour fringe on,
// amount 0 and scale 100 let the same filter run for the colour shifts alone.
CDistortionCorrectionParams LensStepParams(const CDevelopParams& settings, const DevelopRenderSettings& render,
                                           const DevelopGeometryPlan& plan, const GeometryDecisions& decisions,
                                           COLORREF fill) {
  CDistortionCorrectionParams lens;
  lens.m_fSizeScale = static_cast<float>(render.DetailScale);
  lens.Amount = decisions.Lens ? plan.LensAmount : 0;
  lens.Mode = decisions.Lens ? plan.LensMode : LensDistortionMode::Barrel;
  lens.Scale = decisions.Lens ? plan.LensScale : 100;
  lens.EdgeClamp = !decisions.Preview;
  lens.BackgroundTaps = decisions.Preview;
  lens.Background = fill;
  const ChromaticAberrationGroup& ca = settings.ChromaticAberration;
  if (decisions.ColourFringe) {
    lens.RedCyan = ca.nRedCyan;
    lens.BlueYellow = ca.nBlueYellow;
  }
  if (LensStepDefringes(settings, render, decisions)) {
    lens.DefringeAmount = ca.nDefringeStrength;
    lens.DefringeRadius = ca.nDefringeRadius;
    lens.DefringeHue = ca.nDefringeColor;
  }
  return lens;
}

// Hands out consecutive parts of the range, so calls must come in the order the steps run and use
// the weights that were summed. For a range of 0 to 100 and a total of 6, a lens step (5) gets 0
// to 83.3 and a warp (1) the rest. With no total, the whole range is returned.
Progress GeometryProgress::Next(double weight) {
  if (!(m_Total > 0)) return m_Whole;
  const double span = m_Whole.End - m_Whole.Start;
  const double from = m_Whole.Start + span * m_Used / m_Total;
  m_Used += weight;
  return m_Whole.Between(from, m_Whole.Start + span * m_Used / m_Total);
}

// A working picture of the first source's size is taken to be the full picture. Otherwise the last
// view size is used if either side is non-zero, and failing that the first source's size, which is
// 0 x 0 when there is none.
SIZE CDevelopProcessor::GeometryFullImageSize(SIZE working) const {
  const DIBHandle& first = m_RenderSettings.FirstSource;
  const SIZE firstSize = first ? first->GetSize() : SIZE{};
  if (first && working == firstSize) return firstSize;
  if (m_LastViewSize.cx != 0 || m_LastViewSize.cy != 0) return m_LastViewSize;
  return firstSize;
}

// Detail and Geometry modes recognise a partial view by its size; the other modes go by a
// non-empty view rectangle.
bool CDevelopProcessor::GeometrySubView(SIZE working, SIZE full) const {
  const DevelopRenderSettings& r = m_RenderSettings;
  if (r.Mode == DevelopMode::Detail || r.Mode == DevelopMode::Geometry) return r.SubView && working != full;
  return r.SubView && !IsEmpty(r.ViewRect);
}

std::optional<int> CDevelopProcessor::VignetteWhiteLevel(const CDevelopParams& settings) const {
  const RawImageInfo& raw = m_RenderSettings.Raw;
  const double clip = CDevelopColorRenderer::GetClipLevel(raw.RenderProfile, settings, raw);
  // Truncated and capped: 16383.7 gives 16383, 70000 gives 65535, and 0.9 gives no level at all.
  const int level = Truncate<int>(clip);
  if (level < 1) return std::nullopt;
  return std::min(level, 65535);
}

DIBHandle CDevelopProcessor::ApplyVignetteCorrection(bool inPlace, const DIBHandle& source,
                                                     const CDevelopParams& settings, const RECT* region,
                                                     const SIZE* fullSize) {
  if (!source) return {};
  CVignetteCorrectionParams params;
  params.Radius = settings.Vignette.Radius;
  params.Strength = settings.Vignette.Strength;
  params.m_pfnProgress = settings.m_pfnProgress;
  params.m_pProgressContext = settings.m_pProgressContext;
  params.m_bInPlace = inPlace;
  if (m_RenderSettings.IsRaw && source->GetBitCount() == 64) {
    // A RAW picture's levels reach the camera's white, not 65535; without a white there is nothing to scale to.
    const std::optional<int> white = VignetteWhiteLevel(settings);
    if (!white) return {};
    params.WhiteLevel = *white;
    params.DirectGain = true;
  }
  // Both are needed to place a region in the full picture; one without the other is ignored.
  if (region && fullSize) {
    params.Region = *region;
    params.FullSize = *fullSize;
  }
  DIBHandle result = m_VignetteFilter.Apply(source, params);
  // RenderGeometry reads this flag and skips its own vignette step, so the correction is not
  // applied twice.
  if (result) result->AddFlags(DevelopFlagVignetteCorrected);
  return result;
}

DIBHandle CDevelopProcessor::RenderGeometry(const DIBHandle& source, const CDevelopParams& settings, bool inPlace,
                                            bool skipVignette, bool skipColourFringe, bool ignoreRawOrientation,
                                            CloneHealMode cloneHealMode, const CloneHealCacheHandle& cloneHealCache) {
  if (!source) return {};
  const DevelopRenderSettings& r = m_RenderSettings;
  const bool geometryMode = r.Mode == DevelopMode::Geometry;
  // The lens cache serves Geometry mode alone, so its memory is given back on the first render in
  // another mode.
  if (!geometryMode) m_GeometryLDCache.Release();

  using Step = DevelopGeometryPlan::Step;
  const SIZE sourceSize = source->GetSize();
  const DevelopGeometryPlan plan =
      PlanDevelopGeometry(settings, GeometryPlanInputsOf(r, sourceSize, ignoreRawOrientation));
  const GeometryDecisions d = DecideGeometry(settings, r, plan, {skipColourFringe, cloneHealMode});
  const bool vignette = d.Vignette && !skipVignette && (source->GetFlags() & DevelopFlagVignetteCorrected) == 0;
  const bool lensStep = d.Lens || d.ColourFringe;
  const COLORREF fill = FillColourRef(r.FillColour);

  // The lens step's record, worked out before anything runs: the lens cache is keyed on it.
  const SIZE turned = plan.Sizes.QuarterTurnOutput;
  // Compared at the size after the quarter turn, since that is the picture the lens step receives.
  const SIZE full = GeometryFullImageSize(turned);
  const int lensQuality = LensStepQuality(settings, r);
  CDistortionCorrectionParams lens = LensStepParams(settings, r, plan, d, fill);
  lens.Sampling = static_cast<WarpSampling>(lensQuality);
  lens.UseFrame = GeometrySubView(turned, full);
  lens.FrameSize = full;
  lens.SourceRect = r.ViewRect;
  const bool defringe = LensStepDefringes(settings, r, d);

  // Only sampling 2 is kept, which quality codes 1 and 2 both lead to in Geometry mode. A render
  // with code 0 stores nothing, and its differing key drops an existing cache.
  const bool mayCache = geometryMode && lensStep && lensQuality == 2;
  GeometryLensKey key;
  if (geometryMode && (mayCache || m_GeometryLDCache)) {
    // Vignette values enter the key as 0 while the vignette does not run, so moving its sliders
    // then leaves the cache valid.
    const std::optional<int> white = r.IsRaw && source->GetBitCount() == 64 ? VignetteWhiteLevel(settings) : 65535;
    key = {.Source = PictureFingerprint(*source),
           .Vignette = vignette,
           .VignetteRadius = vignette ? settings.Vignette.Radius : 0,
           .VignetteStrength = vignette ? settings.Vignette.Strength : 0,
           .VignetteWhiteLevel = vignette ? white.value_or(0) : 0,
           .Mirror = plan.Mirror,
           .QuarterTurn = plan.QuarterTurn,
           .Amount = lens.Amount,
           .Mode = static_cast<int>(lens.Mode),
           .Scale = lens.Scale,
           .EdgeClamp = lens.EdgeClamp,
           .BackgroundTaps = lens.BackgroundTaps,
           .Background = lens.Background,
           .Sampling = lensQuality,
           .UseFrame = lens.UseFrame,
           .FrameSize = lens.FrameSize,
           .SourceRect = lens.SourceRect,
           .RedCyan = lens.RedCyan,
           .BlueYellow = lens.BlueYellow,
           .DefringeAmount = lens.DefringeAmount,
           .DefringeRadius = lens.DefringeRadius,
           .DefringeHue = lens.DefringeHue,
           .SizeScale = lens.m_fSizeScale};
  }
  // A cache made from other inputs is dropped at once, so that it never outlives what it was made from.
  if (m_GeometryLDCache && !(m_GeometryLDCacheKey == key && lensStep)) m_GeometryLDCache.Release();
  const bool fromCache = m_GeometryLDCache && m_GeometryLDCache->GetBitCount() == source->GetBitCount();

  // Steps replaced by the cache carry no weight, so a lone warp after it spans the whole range.
  // Vignette and clone/heal have no share.
  GeometryProgress progress(settings.GetProgress(),
                            (!fromCache && plan.Runs(Step::Mirror) ? kMirrorWeight : 0) +
                                (!fromCache && plan.Runs(Step::QuarterTurn) ? kQuarterTurnWeight : 0) +
                                (!fromCache && d.Lens ? kLensWeight : 0) +
                                (plan.Perspective || d.RotateAlone ? kWarpWeight : 0) +
                                (d.CropAlone ? kCropWeight : 0));

  DIBHandle working = source;
  if (fromCache) {
    working = m_GeometryLDCache;
  } else {
    if (vignette) {
      working = ApplyVignetteCorrection(inPlace, working, settings);
      if (!working) return {};
    }
    if (plan.Runs(Step::Mirror)) {
      // The flags are read from the old picture, since the handle is replaced only after both
      // arguments are evaluated.
      working = KeepingFlags(IP_FlipDIB(working, false, true, progress.Next(kMirrorWeight)), working->GetFlags());
      if (!working) return {};
    }
    if (plan.Runs(Step::QuarterTurn)) {
      working =
          KeepingFlags(IP_RotateDIB(working, plan.QuarterTurn, progress.Next(kQuarterTurnWeight)), working->GetFlags());
      if (!working) return {};
    }
    if (lensStep) {
      lens.SetProgress(progress.Next(d.Lens ? kLensWeight : 0));
      DIBHandle corrected = m_DistortionFilter.Apply(working, lens);
      if (!corrected) return {};
      if (d.ColourFringe) corrected->AddFlags(DevelopFlagColourShiftCorrected);
      if (defringe) corrected->AddFlags(DevelopFlagFringesRemoved);
      working = std::move(corrected);
      // The cache and the working handle now share one image, flags included, which is why the end
      // of this method copies it if no later step replaced it.
      if (mayCache) {
        working->SetName("DevelopMode.GeometryLDCache");
        m_GeometryLDCache = working;
        m_GeometryLDCacheKey = key;
      }
    }
  }

  const WarpSampling warpSampling = static_cast<WarpSampling>(WarpQuality(r));
  if (plan.Perspective) {
    CPerspectiveCorrectionParams warp;
    warp.SetProgress(progress.Next(kWarpWeight));
    warp.Corners = plan.Corners;
    warp.EdgeClamp = !d.Preview;
    warp.BackgroundTaps = d.Preview;
    warp.Background = fill;
    warp.Sampling = warpSampling;
    warp.FrameRect = RectOf(working->GetSize());
    warp.OutputSize = plan.Sizes.PerspectiveOutput;
    // Without this the warp produces its full output, and a crop, if planned, follows as its own
    // step.
    if (d.CropInWarp) {
      warp.Crop = true;
      warp.PlacementRect = warp.FrameRect;
      warp.CropRect = plan.CropRect;
    }
    warp.SkipQuadCheck = true;
    working = CPerspectiveCorrection().Apply(working, warp);
    if (!working) return {};
  } else if (d.RotateAlone) {
    CFreeAngleRotateParams turn;
    turn.SetProgress(progress.Next(kWarpWeight));
    const double angle = settings.Rotation.StraightenAngle;
    // Negative angles are wrapped into a positive turn: -3.5 becomes 356.5.
    turn.Angle = angle < 0 ? angle + 360 : angle;
    turn.Sampling = warpSampling;
    turn.Background = fill;
    turn.BackgroundTaps = d.Preview;
    if (d.CropInRotation) {
      turn.UseOutputRect = true;
      turn.OutputRect = plan.CropRect;
    }
    working = CFreeAngleRotate().Apply(working, turn);
    if (!working) return {};
  }

  if (d.CloneHeal) {
    // The strokes are placed on the picture before its crop.
    CropGroup uncropped;
    CDevelopParams::ResetCrop(uncropped);
    uncropped.Active = 0;
    // Render paints through a temporary cache and the painted picture goes on to the crop.
    // CacheOnly leaves the working picture unpainted and stores the painted one for the caller, so
    // a failure there empties that cache but does not fail the render.
    if (cloneHealMode == CloneHealMode::Render) {
      CloneHealCacheHandle fresh(std::make_shared<CCloneHealCacheMgr>());
      fresh->SetCachedDIB(working);
      working = RenderCloneHeal(settings, fresh, sourceSize, &uncropped);
      if (!working) return {};
    } else if (cloneHealMode == CloneHealMode::CacheOnly && cloneHealCache) {
      // The cache is painted afresh on this picture: strokes it had recorded belong to another image (cropped, as
      // this mode leaves it), and would be skipped here.
      cloneHealCache->Clear();
      cloneHealCache->SetCachedDIB(working);
      DIBHandle painted = RenderCloneHeal(settings, cloneHealCache, sourceSize, &uncropped);
      // Cropped by the same settings as the result below, so that the cached picture matches it.
      if (painted && d.CropAlone) {
        painted = CropDIB(painted, DevelopCropRect(painted->GetSize(), settings.Crop));
      }
      if (painted) {
        cloneHealCache->SetCachedDIB(painted);
      } else {
        cloneHealCache->Clear();
      }
    }
  }

  if (d.CropAlone) {
    CCropParams crop;
    // Worked out from the picture's actual size at this point, not taken from the plan.
    crop.Rect = DevelopCropRect(working->GetSize(), settings.Crop);
    crop.SetProgress(progress.Next(kCropWeight));
    working = CCrop().Apply(working, crop);
    if (!working) return {};
  }

  // Never the caller's own image unless asked, and never the lens cache's, which later stages may change in place.
  if ((working == source && !inPlace) || (working == m_GeometryLDCache && working)) working = CopyDIB(working);
  return working;
}

}  // namespace qor
