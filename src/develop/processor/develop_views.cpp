// The four editing views of the Develop processor (colour and tone, detail at view resolution, geometry editing,
// repair) and the development of the view image for the repair view.
//
// Each view that keeps an image stores it only once the whole view has succeeded, so that a cancel or a failure leaves
// no half-built cache; and no image that the caller or a cache holds is ever written in place.
#include "develop/processor/develop_views.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "develop/processor/clone_heal_stage.h"
#include "develop/processor/colour_tone_render.h"
#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/develop_processor.h"
#include "develop/processor/local_adjustments.h"
#include "develop/processor/render_terms.h"
#include "develop/processor/view_regions.h"
#include "develop/stages/tuning_stage.h"
#include "effects/filters/warp/crop.h"
#include "effects/resize/resample_dib.h"
#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/picture_fingerprint.h"
#include "image/row_driver.h"
#include "imaging/composite.h"
#include "imaging/geometry.h"
#include "imaging/rotate.h"
#include "platform/rect.h"
#include "platform/rounding.h"

namespace qor {

namespace {

SIZE SizeOfImage(const DIBHandle& image) { return image ? image->GetSize() : SIZE{0, 0}; }

}  // namespace

// Identifies a picture by its fingerprint and flags rather than by its handle, so that a cache can
// be matched to what it was made from; 0 stands for no picture.
std::uint64_t ViewPictureFingerprint(const DIBHandle& image) {
  if (!image) return 0;
  // The flags say which corrections the picture already carries, which changes what the stages do with it.
  return MixHash(MixHash(1, PictureFingerprint(*image)), image->GetFlags());
}

// Gives the crop's rectangle in pixels of an uncropped picture. For 1000 pixels across and a crop
// from 0.1 to 0.9, left is 100, the width 800 and right 900.
RECT PostCropVignetteRect(SIZE size, const CropGroup& crop) {
  const auto edge = [](double fraction, int side) {
    // Adding a half before truncating rounds positive values to the nearest pixel. The result is
    // 64-bit so that the sums below cannot overflow a LONG before they are saturated.
    return Truncate<std::int64_t>(fraction * static_cast<double>(side) + 0.5);
  };
  const std::int64_t w = size.cx;
  const std::int64_t h = size.cy;
  std::int64_t left = edge(crop.Left, size.cx);
  std::int64_t top = edge(crop.Top, size.cy);
  const std::int64_t right = std::min(left + edge(crop.Right - crop.Left, size.cx), w);
  const std::int64_t bottom = std::min(top + edge(crop.Bottom - crop.Top, size.cy), h);
  // The near edges are held to 0 only after the far edges were derived from them. A crop from -0.1
  // to 0.5 of 1000 pixels gives left -99 and right 501; clamping first would push right out to
  // 600.
  left = std::max<std::int64_t>(left, 0);
  top = std::max<std::int64_t>(top, 0);
  return {Saturate<LONG>(left), Saturate<LONG>(top), Saturate<LONG>(right), Saturate<LONG>(bottom)};
}

// The size of the full picture at view resolution, halves rounded away from zero: 4002 pixels at a
// scale of 0.25 are 1000.5 and give 1001. The view image itself may differ from this by a pixel.
SIZE DetailCanvasSize(SIZE first, double detailScale) {
  return {RoundHalfAway<LONG>(static_cast<double>(first.cx) * detailScale),
          RoundHalfAway<LONG>(static_cast<double>(first.cy) * detailScale)};
}

// ---- Shared by the views ----

CDevelopProcessor::ViewCacheKey CDevelopProcessor::ViewCacheKeyOf(const DIBHandle& working) const {
  const DevelopRenderSettings& r = m_RenderSettings;
  // The key describes pictures only and holds no settings, so comparing keys does not notice a
  // changed setting.
  ViewCacheKey key;
  key.Working = ViewPictureFingerprint(working);
  // When the working image is the view image, its fingerprint is taken once and used for both.
  key.View = working == r.ViewImage ? key.Working : ViewPictureFingerprint(r.ViewImage);
  key.FirstSource = SizeOfImage(r.FirstSource);
  return key;
}

// Tells whether a step must leave this image unwritten because the caller or a cache holds it.
// Images are compared by address, so a copy with equal pixels is not kept. An empty handle gives
// false; callers therefore have to ask before they move the image out of its handle.
bool CDevelopProcessor::IsKeptImage(const DIBHandle& image, const CDevelopParams& settings) const {
  if (!image) return false;
  const DevelopRenderSettings& r = m_RenderSettings;
  const CDIB* const p = image.Get();
  const auto same = [p](const DIBHandle& other) { return other && other.Get() == p; };
  if (same(m_Source) || same(r.FirstSource) || same(r.ViewImage) || same(r.LightingReference) ||
      same(settings.m_Destination)) {
    return true;
  }
  // These are the caches already stored. A picture that a view has just built and will store at
  // its end is not known here, which is why the geometry and repair views also compare with their
  // own local handle.
  if (same(m_GeometryCache) || same(m_GeometryLDCache) || same(m_DetailCacheViewRes) || same(m_DetailPreview) ||
      same(m_RepairCache) || same(m_EdgeMaskCache)) {
    return true;
  }
  // The processor's clone/heal manager and the host's can be two different ones, so both are
  // asked.
  if (m_CloneHealCache && same(m_CloneHealCache->GetCachedDIB())) return true;
  if (r.CloneHealCache && same(r.CloneHealCache->GetCachedDIB())) return true;
  return same(settings.CloneHeal.Image);
}

bool CDevelopProcessor::RunViewLighting(const DIBHandle& image, const CDevelopParams& settings) {
  if (!image) return false;
  // The maps are kept between renders only for the very picture that they were made of.
  const std::uint64_t stamp = ViewPictureFingerprint(image);
  return RenderLighting(image, settings, &stamp);
}

DIBHandle CDevelopProcessor::ViewEdgeMask(const DIBHandle& image, const CDevelopParams& settings) {
  if (!image) return {};
  // The kept mask answers by size alone; a view takes it only when it was stored for this picture.
  const std::uint64_t source = ViewPictureFingerprint(image);
  // The kept mask is dropped in two cases: it is not the one recorded here, so something else
  // stored it, or it was recorded here for another picture.
  if (m_EdgeMaskCache && (m_EdgeMaskCache != m_ViewEdgeMaskImage || m_ViewEdgeMaskSource != source)) {
    m_EdgeMaskCache.Release();
  }
  DIBHandle mask = GetEdgeMask(image, settings, static_cast<float>(m_RenderSettings.DetailScale), true);
  // Recorded after GetEdgeMask, which may have put a new mask into the cache. Recorded earlier,
  // that new mask would look foreign at the next call and be dropped.
  m_ViewEdgeMaskImage = m_EdgeMaskCache;
  m_ViewEdgeMaskSource = source;
  return mask;
}

// The colour step that the views share. A source that is not RAW takes one RGB call; a RAW source
// takes one or two passes of RenderColorTone. The region goes by reference through to the render,
// so a caller that needs its rectangle unchanged passes a copy.
DIBHandle CDevelopProcessor::RenderViewColour(DIBHandle image, RECT& region, const CDevelopParams& settings,
                                              const ViewColourCall& call) {
  if (!image) return {};
  const DevelopRenderSettings& r = m_RenderSettings;
  if (!r.IsRaw) {
    RgbColourCall rgb = RgbColourCallOf(r);
    rgb.Size = call.Size;
    rgb.Offset = call.Offset;
    return RunRgbColourCall(image, region, settings, rgb);
  }

  // Both passes go through this lambda and share the caller's region, together with the view's
  // offset and vignette switch.
  const auto pass = [&](const DIBHandle& from, const ColourPassCall& pass, const ViewSizeRecord& size) {
    ColourToneCall tone = ColourToneCallOf(pass, size);
    tone.NoPostCropVignette = call.NoPostCropVignette;
    tone.OffsetX = call.Offset.X;
    tone.OffsetY = call.Offset.Y;
    return RenderColorTone(from, region, settings, tone);
  };

  if (call.ColourView && !IsDefringeActive(settings)) {
    // Without a defringe step nothing needs the camera rendering alone: one pass does all of it.
    ColourPassCall single;
    // The single pass is at once the one that may fill the first histogram set and the one that
    // finishes the picture, so it carries both flags.
    single.Pass = 0;
    single.HistogramsOff = !r.HistogramRequest;
    single.FirstSet = true;
    single.Final = true;
    return pass(image, single, call.Size);
  }
  // In the colour view the first pass gets an empty size record and only the second the view's;
  // the other views give both passes the same record.
  const ViewSizeRecord firstSize = call.ColourView ? ViewSizeRecord{} : call.Size;
  // Moved here so that pass 0 can take the picture out and this function no longer holds it during
  // the second pass, which works on the image in its own pass record. Pass 0 can therefore run
  // only once.
  DIBHandle camera = std::move(image);
  DIBHandle result = RunColourPassPair(
      settings, r, {},
      [&](const ColourPassCall& c) {
        if (c.Pass == 0) return pass(std::exchange(camera, {}), c, firstSize);
        return pass(c.WorkingImage, c, call.Size);
      },
      [&](const DIBHandle& first) { return ViewEdgeMask(first, settings); });
  return result;
}

// ---- Colour and tone view ----

DIBHandle CDevelopProcessor::RenderColorToneMode(DIBHandle workingSource, const CDevelopParams& settings) {
  // The view renders the view image; the working source is not read.
  workingSource.Release();
  const DevelopRenderSettings& r = m_RenderSettings;
  const bool detail = IsDetailNeeded(settings, r);
  // An empty result has two meanings that only the status separates: here nothing was drawn on
  // purpose and the status is NotRendered, while the empty returns further down are failures. The
  // shortcut needs valid light histograms, because skipping the render also skips making them.
  if (r.QualityCode == 1 && !detail && !r.AllowFullRender && m_LightHistogramsValid) {
    m_RenderStatus = RenderStatus::NotRendered;
    return {};
  }
  const DIBHandle view = r.ViewImage;
  if (!view) return {};
  // The lighting stage runs on the view image before the colour render, and also when only its
  // histograms are wanted.
  if ((HasLightingEffect(settings) || r.LightHistogramRequest) && !RunViewLighting(view, settings)) return {};

  RECT region = IsEmpty(r.ViewRect) ? view->GetRect() : r.ViewRect;
  ViewColourCall colour;
  colour.Size = SizeRecordOfView(r, view);
  colour.ColourView = true;
  DIBHandle image = RenderViewColour(view, region, settings, colour);
  if (!image || !RunEightBitStep(image, r)) return {};

  if (settings.RedEye.Active != 0 && !r.Suppress) {
    // Worked out before the exchange in the next statement empties the handle; an empty handle
    // would count as not kept and permit writing in place.
    const bool inPlace = !IsKeptImage(image, settings);
    image = RunRedEyeStep(std::exchange(image, {}), region, SizeOfImage(r.FirstSource), view->GetSize(), settings,
                          inPlace, settings.GetProgress());
    if (!image) return {};
  }
  if (r.QualityCode != 0 && detail) {
    // The rectangle is copied out first because the image leaves its handle in the call below.
    const RECT whole = image->GetRect();
    const bool inPlace = !IsKeptImage(image, settings);
    image = RenderDetail(std::exchange(image, {}), &whole, settings, true, inPlace, true);
    if (!image) return {};
  }
  // When no step had anything to do, the picture can still be the view image itself; the host gets
  // a copy, so that changing the result does not change the view image.
  if (IsKeptImage(image, settings)) {
    image = CopyDIB(image);
    if (!image) return {};
  }
  m_RenderStatus = RenderStatus::Finished;
  return image;
}

// ---- Detail view ----

DIBHandle CDevelopProcessor::BuildDetailCache(const DIBHandle& working, RECT& region, const CDevelopParams& settings) {
  // Builds the picture that the detail view keeps: geometry, lighting, colour and red-eye, but not
  // the detail stage, which RenderDetailView runs on it at each render. Changes to detail settings
  // alone can thus reuse it.
  const DevelopRenderSettings& r = m_RenderSettings;
  if (!working || !r.ViewImage) return {};
  DIBHandle image;
  // With no geometry beyond the colour fringes the working image serves as the base. Otherwise
  // RenderDetailViewGeometry makes the base itself and the working image is not read.
  if (!IsGeometryActiveExceptColourFringe(settings, r)) {
    if (HasLightingEffect(settings) && !RunViewLighting(r.ViewImage, settings)) return {};
    image = working;
    // The outer test has ruled out the other corrections, so geometry that is active here can only
    // be the colour fringes.
    if (IsGeometryActive(settings, r)) {
      // Only the colour fringes are corrected here: the view is judged for detail, and leaves the vignette as it is.
      image = RenderGeometry(image, settings, false, true, false, false, CloneHealMode::None, {});
      if (!image) return {};
    }
  } else {
    if (HasLightingEffect(settings) && !RunViewLighting(r.ViewImage, settings)) return {};
    image = RenderDetailViewGeometry(settings);
    if (!image) return {};
    // The region of a whole view is the picture that the region geometry made of it.
    if (IsEmpty(r.ViewRect)) region = image->GetRect();
  }
  ViewColourCall colour;
  // Taken in a statement of its own, because the call below moves the image away.
  colour.Size = SizeRecordOfView(r, image);
  image = RenderViewColour(std::move(image), region, settings, colour);
  if (!image || !RunEightBitStep(image, r)) return {};
  if (settings.RedEye.Active != 0) {
    const bool inPlace = !IsKeptImage(image, settings);
    image = RunRedEyeStep(std::exchange(image, {}), region, SizeOfImage(r.FirstSource), SizeOfImage(r.ViewImage),
                          settings, inPlace, settings.GetProgress());
    if (!image) return {};
  }
  return image;
}

DIBHandle CDevelopProcessor::RenderDetailView(DIBHandle workingSource, const CDevelopParams& settings) {
  const DevelopRenderSettings& r = m_RenderSettings;
  if (!workingSource) return {};
  RECT region = IsEmpty(r.ViewRect) ? workingSource->GetRect() : r.ViewRect;
  // The kept picture already contains the fringe correction, so with that correction active a
  // difference in the geometry groups since the last settings makes it stale. The key cannot show
  // this.
  const bool colourFringeChanged =
      IsChromaticAberrationActive(settings) && !IsEqualGeometryGroups(m_LastSettings, settings);
  if (r.QualityCode == 1 && !r.AllowFullRender) {
    m_RenderStatus = RenderStatus::NotRendered;
    return {};
  }
  if (colourFringeChanged) m_DetailCacheViewRes.Release();

  // Computed while the working image is still held, and kept for storing at the end, so that the
  // cache is labelled with the pictures that it was built from.
  const ViewCacheKey key = ViewCacheKeyOf(workingSource);
  if (m_DetailCacheViewRes && !(m_DetailCacheKey == key)) m_DetailCacheViewRes.Release();
  DIBHandle cache = m_DetailCacheViewRes;
  if (!cache) {
    cache = BuildDetailCache(workingSource, region, settings);
    if (!cache) return {};
  }
  workingSource.Release();

  const RECT whole = cache->GetRect();
  // The in-place argument is false because the input is the picture to be kept; the detail stage
  // has to leave it as it is for the next render.
  DIBHandle result = RenderDetail(cache, &whole, settings, true, false, true);
  if (!result) return {};
  // The kept picture is never handed out: the host may change what it gets.
  if (result == cache) {
    result = CopyDIB(cache);
    if (!result) return {};
  }
  // The handles differ only when the picture was built in this run; a reused cache keeps its name
  // and key.
  if (cache != m_DetailCacheViewRes) {
    cache->SetName("DevelopMode.DetailCacheViewRes");
    m_DetailCacheViewRes = std::move(cache);
    m_DetailCacheKey = key;
  }
  m_RenderStatus = RenderStatus::Finished;
  return result;
}

// ---- Geometry view ----

DIBHandle CDevelopProcessor::BuildGeometryCache(DIBHandle working, const CDevelopParams& settings) {
  // Makes the picture that the geometry view keeps, corrected and coloured but before the geometry
  // step of RenderGeometryMode. The order matters: lens, vignette and fringe corrections come
  // first, then the strokes, then lighting, colour and detail on the repaired picture. While the
  // cache holds, editing the geometry repeats only that last step and what follows it.
  const DevelopRenderSettings& r = m_RenderSettings;
  // Captures the handle by reference and so judges the picture of the moment. The caller's image
  // may not be written, but once a step has replaced it by a new one the later steps may work in
  // place.
  const auto mayWrite = [&] { return !IsKeptImage(working, settings); };

  // The flag keeps a picture that already carries the lens correction from being warped a second
  // time.
  if (r.IsRaw && HasLensWarp(r) && (working->GetFlags() & DevelopFlagLensCorrected) == 0) {
    CDNGLensCorrectionParams lens;
    lens.WarpParams = r.Raw.RenderProfile.LensWarp;
    lens.m_pfnProgress = settings.m_pfnProgress;
    lens.m_pProgressContext = settings.m_pProgressContext;
    working = m_LensFilter.Apply(std::exchange(working, {}), lens);
    if (!working) return {};
    working->AddFlags(DevelopFlagLensCorrected);
  }
  if (IsVignetteActive(settings)) {
    const bool inPlace = mayWrite();
    working = ApplyVignetteCorrection(inPlace, std::exchange(working, {}), settings);
    if (!working) return {};
  }
  if (IsChromaticAberrationActive(settings)) {
    const ChromaticAberrationGroup& ca = settings.ChromaticAberration;
    CDistortionCorrectionParams fringe;
    fringe.m_pfnProgress = settings.m_pfnProgress;
    fringe.m_pProgressContext = settings.m_pProgressContext;
    fringe.m_fSizeScale = static_cast<float>(r.DetailScale);
    // A finished picture, at the first quality: clamped at the edges, bilinear; no radial distortion.
    fringe.EdgeClamp = true;
    fringe.BackgroundTaps = false;
    fringe.Sampling = WarpSampling::Bilinear;
    fringe.Amount = 0;
    fringe.RedCyan = ca.nRedCyan;
    fringe.BlueYellow = ca.nBlueYellow;
    // A RAW picture is not defringed here; RenderViewColour takes that step into account when it
    // chooses its colour passes.
    const bool defringe = !r.IsRaw && ca.nDefringeStrength != 0;
    if (defringe) {
      fringe.DefringeAmount = ca.nDefringeStrength;
      fringe.DefringeRadius = ca.nDefringeRadius;
      fringe.DefringeHue = ca.nDefringeColor;
    }
    // The working image stays in its handle, unlike in the other steps, because its flags are
    // still needed for the new picture.
    DIBHandle corrected = m_DistortionFilter.Apply(working, fringe);
    if (!corrected) return {};
    // The earlier corrections stay recorded on the new picture, and those made here are added only
    // if they had an amount. With red/cyan 5, blue/yellow 0 and no defringe, only the colour-shift
    // flag is set.
    corrected->AddFlags(working->GetFlags());
    if (ca.nRedCyan != 0 || ca.nBlueYellow != 0) corrected->AddFlags(DevelopFlagColourShiftCorrected);
    if (defringe) corrected->AddFlags(DevelopFlagFringesRemoved);
    working = std::move(corrected);
  }
  // The strokes run on a manager made for this call, so the one that the repair view keeps is
  // neither read nor changed. Without the full-resolution source there is no canvas size, and the
  // strokes are left out.
  if (IsCloneHealActive(settings) && r.FirstSource) {
    CloneHealCacheHandle strokes(std::make_shared<CCloneHealCacheMgr>());
    strokes->SetCachedDIB(std::exchange(working, {}));
    working = RenderCloneHeal(settings, strokes, DetailCanvasSize(r.FirstSource->GetSize(), r.DetailScale), nullptr);
    // Ends the manager's hold on the unrepaired picture, which could otherwise stay in memory
    // through the remaining steps.
    strokes.Release();
    if (!working) return {};
  }
  if (HasLightingEffect(settings)) {
    // The lighting follows the picture once it has been corrected, else the view image stands for it.
    constexpr std::uint32_t kCorrected =
        DevelopFlagVignetteCorrected | DevelopFlagColourShiftCorrected | DevelopFlagFringesRemoved;
    // A lens warp is not among these flags: a picture with that correction alone still takes its
    // lighting from the view image.
    const DIBHandle& lit = (working->GetFlags() & kCorrected) != 0 ? working : r.ViewImage;
    if (!RunViewLighting(lit, settings)) return {};
  }

  RECT region = working->GetRect();
  ViewColourCall colour;
  // The geometry view lays the post-crop vignette on after the crop; the colour render must not lay it on as well.
  colour.NoPostCropVignette = true;
  colour.Offset.Use = true;
  if (r.IsRaw) {
    // Masks turned for the view are turned back to the camera's orientation: this picture is not turned yet. The
    // caller's settings keep their masks.
    const bool turned = r.Raw.Mirror || r.Raw.OrientationAngle == 90 || r.Raw.OrientationAngle == 270;
    if (r.AllowFullRender && turned) {
      CDevelopParams unturned = settings;
      for (OverlayList* list : {&unturned.TuningBrushes, &unturned.TuningGradients, &unturned.TuningRadialGradients}) {
        if (!list->HasActiveOverlay() || list->TransformPending != 1) continue;
        // Records beyond kRecordCount are not touched, and a shorter list is not read past its
        // end.
        const std::size_t count = std::min<std::size_t>(list->Records.size(), OverlayList::kRecordCount);
        for (std::size_t i = 0; i < count; ++i) {
          OverlayRecord& record = list->Records[i];
          if (record.Active == 0 || record.Enabled == 0 || !record.Mask) continue;
          // The opposite angle undoes the turn: a mask turned by 90 is turned by -90. The new mask
          // replaces the handle in the copied settings only.
          record.Mask = IP_RotateDIB(record.Mask, -r.Raw.OrientationAngle);
          if (!record.Mask) return {};
        }
        list->TransformPending = 0;
      }
      working = RenderViewColour(std::move(working), region, unturned, colour);
    } else {
      working = RenderViewColour(std::move(working), region, settings, colour);
    }
  } else {
    working = RenderViewColour(std::move(working), region, settings, colour);
  }
  if (!working || !RunEightBitStep(working, r)) return {};

  if (IsDetailNeeded(settings, r)) {
    const RECT whole = working->GetRect();
    // Asked before the exchange, since mayWrite looks at the handle that the next statement
    // empties.
    const bool inPlace = mayWrite();
    working = RenderDetail(std::exchange(working, {}), &whole, settings, true, inPlace, true);
    if (!working) return {};
  }
  return working;
}

DIBHandle CDevelopProcessor::RenderGeometryMode(DIBHandle workingSource, const CDevelopParams& settings) {
  const DevelopRenderSettings& r = m_RenderSettings;
  if (!workingSource) return {};
  const ViewCacheKey key = ViewCacheKeyOf(workingSource);
  // A stale picture is released before its replacement is built, so the two need not be in memory
  // together.
  if (m_GeometryCache && !(m_GeometryCacheKey == key)) m_GeometryCache.Release();
  DIBHandle cache = m_GeometryCache;
  if (!cache) {
    cache = BuildGeometryCache(std::exchange(workingSource, {}), settings);
    if (!cache) return {};
  }
  workingSource.Release();

  // May hand back the cache itself. The steps below therefore compare the image with the local
  // handle before they write in place, as IsKeptImage does not yet know a cache built in this run.
  DIBHandle image = RenderGeometry(cache, settings, false, true, true, false, CloneHealMode::None, {});
  if (!image) return {};
  // Kept until the end: the cache is stored only after the whole view succeeded.
  const auto keep = [&] {
    if (cache != m_GeometryCache) {
      cache->SetName("DevelopMode.GeometryCache");
      m_GeometryCache = cache;
      m_GeometryCacheKey = key;
    }
  };

  if (IsPostCropVignetteActive(settings)) {
    const SIZE size = image->GetSize();
    CDevelopTuningPartIIIParams vignette;
    vignette.VignetteStrength = settings.PostCropVignette.Strength;
    vignette.VignetteRadius = settings.PostCropVignette.Radius;
    vignette.VignetteFeathering = settings.PostCropVignette.Feathering;
    vignette.VignetteRoundness = settings.PostCropVignette.Roundness;
    vignette.FullSize = size;
    vignette.Placement = RectOf(size);
    // Without a full render the picture still shows what lies outside the crop, so the vignette is
    // confined to the crop's rectangle. A full render leaves the region at its default.
    if (!r.AllowFullRender) vignette.Region = PostCropVignetteRect(size, settings.Crop);
    vignette.m_bInPlace = image != cache && !IsKeptImage(image, settings);
    image = CDevelopTuningPartIII().Apply(std::exchange(image, {}), vignette);
    if (!image) return {};
  }
  if (settings.RedEye.Active != 0) {
    // A geometry preview shows the picture uncropped, so the eyes are placed without the crop.
    CDevelopParams placed = settings;
    if (!r.AllowFullRender) placed.Crop.Active = 0;
    const RECT whole = image->GetRect();
    const SIZE size = image->GetSize();
    const bool inPlace = image != cache && !IsKeptImage(image, settings);
    image = RunRedEyeStep(std::exchange(image, {}), whole, SizeOfImage(r.FirstSource), size, placed, inPlace,
                          settings.GetProgress());
    if (!image) return {};
  }
  if (image == cache || IsKeptImage(image, settings)) {
    image = CopyDIB(image);
    if (!image) return {};
  }
  // Comes after the copy above, the last step that can fail, so a failed view stores nothing.
  keep();
  m_RenderStatus = RenderStatus::Finished;
  return image;
}

// ---- Repair view ----

DIBHandle CDevelopProcessor::RenderRepairSource(DIBHandle image, const CDevelopParams& settings, const RECT& region,
                                                int offsetX, int offsetY) {
  // Develops one rectangle of the repair view: strokes, lighting, colour and the reduction to 8
  // bits. RenderRepairMode uses it for the picture it keeps and, with other settings and an
  // offset, for the source area of a pending stroke.
  const DevelopRenderSettings& r = m_RenderSettings;
  if (!image) return {};
  if (IsCloneHealActive(settings)) {
    if (!m_CloneHealCache) m_CloneHealCache.Reset(std::make_shared<CCloneHealCacheMgr>());
    // A picture that the repair view gave the manager earlier is a base for these strokes only while it is the same.
    if (m_CloneHealCache->GetCachedDIB() && m_CloneHealCache.Get() == m_RepairCloneManager &&
        m_RepairCloneBase != ViewPictureFingerprint(image)) {
      m_CloneHealCache->Clear();
    }
    // The base of the strokes is looked for in order: the one already held, then the host's, and
    // last this image.
    if (!m_CloneHealCache->GetCachedDIB()) {
      if (r.CloneHealCache && r.CloneHealCache->GetCachedDIB()) {
        // The handle is shared, not copied, so strokes rendered from now on go through the host's
        // own manager.
        m_CloneHealCache = r.CloneHealCache;
        // Null marks a base that did not come from this view; the fingerprint test above then does
        // not clear the host's cache.
        m_RepairCloneManager = nullptr;
      } else {
        m_CloneHealCache->SetCachedDIB(image);
        m_RepairCloneManager = m_CloneHealCache.Get();
        m_RepairCloneBase = ViewPictureFingerprint(image);
      }
    }
    image = RenderCloneHeal(settings, m_CloneHealCache, DetailCanvasSize(SizeOfImage(r.FirstSource), r.DetailScale),
                            nullptr);
    if (!image) return {};
    const SIZE view = SizeOfImage(r.ViewImage);
    // The strokes are rendered on a canvas of the scaled full size, which rounding can make a
    // pixel larger or smaller than the view image. The region counts in view pixels, so the sizes
    // have to agree.
    if (image->GetSize() != view) {
      // Read before the resampled picture takes over the handle, then added to it, so that the
      // later steps still see which corrections it carries.
      const std::uint32_t flags = image->GetFlags();
      image = IP_ResampleDIB(image, view, ResampleMethod::Lanczos3);
      if (!image) return {};
      image->AddFlags(flags);
    }
  }
  // Lighting follows the strokes, so that its maps describe the repaired picture.
  if (HasLightingEffect(settings) && !RunViewLighting(image, settings)) return {};

  // A copy, because the colour render takes its region by reference and may change it.
  RECT area = region;
  ViewColourCall colour;
  colour.Size = SizeRecordOfView(r, image);
  colour.Offset = {false, offsetX, offsetY};
  image = RenderViewColour(std::move(image), area, settings, colour);
  if (!image || !RunEightBitStep(image, r)) return {};
  return image;
}

DIBHandle CDevelopProcessor::RenderRepairMode(DIBHandle workingSource, const CDevelopParams& settings) {
  const DevelopRenderSettings& r = m_RenderSettings;
  if (!workingSource) return {};
  const DIBHandle view = r.ViewImage ? r.ViewImage : workingSource;
  const SIZE viewSize = view->GetSize();
  const RECT q = IsEmpty(r.ViewRect) ? view->GetRect() : r.ViewRect;
  // Moves a rectangle from view pixels to those of the repair picture, whose corner is that of q:
  // with q starting at 100, a left of 150 becomes 50. The negation is done in 64 bits, where it
  // cannot overflow.
  const auto onRepair = [&](const RECT& rect) { return Offset(rect, -std::int64_t{q.left}, -std::int64_t{q.top}); };

  // The pending stroke: its target on the view image, and its source area there.
  const CloneHealSettings& stroke = settings.CloneHeal;
  const DIBHandle& strokeMask = stroke.Image;
  const bool pending = strokeMask.IsValid();
  CloneSourceClip clip;
  bool outside = false;
  if (pending) {
    // Besides an empty target this refuses a mask without width, which is the divisor below.
    if (IsEmpty(stroke.ImageRect) || strokeMask->GetWidth() <= 0) return {};
    // The stroke's offsets are in pixels of its mask. For a view 1000 wide and a mask 2000 wide
    // the factor is 0.5, and an offset of 300 becomes 150.
    const double k = static_cast<double>(viewSize.cx) / strokeMask->GetWidth();
    const std::optional<CloneSourceClip> clipped = ClipCloneSourceRect(
        stroke.ImageRect, IP_ScalePoint(stroke.Offset1, k, k), IP_ScalePoint(stroke.Offset2, k, k), viewSize);
    if (!clipped) return {};
    clip = *clipped;
    // A source area that reaches beyond the shown part cannot be cut from the repair picture and
    // has to be developed on its own.
    outside = !Contains(q, clip.Source);
  }

  const ViewCacheKey key = ViewCacheKeyOf(workingSource);
  if (m_RepairCache && !(m_RepairCacheKey == key)) m_RepairCache.Release();
  DIBHandle repair = m_RepairCache;
  if (!repair) {
    repair = RenderRepairSource(workingSource, settings, q, 0, 0);
    if (!repair) return {};
  }

  DIBHandle target;
  if (pending) {
    DIBHandle patch;
    const bool overlays = HasActiveTuningOverlays(settings);
    const bool inactiveStrokes = stroke.Active == 0 && !stroke.Strokes.empty();
    if (outside || overlays || inactiveStrokes) {
      // The source area is developed on its own: it lies beyond the kept picture, or the brushes must be read at the
      // target, or the strokes painted so far must show under the new one.
      CDevelopParams own = settings;
      if (inactiveStrokes) {
        own.CloneHeal.Active = 1;
        // Switching the strokes on changes the picture that the lighting belongs to. Maps whose
        // minimum image does not carry the clone/heal flag were made without strokes, so they are
        // cleared and made again.
        const DIBHandle minimum = m_LocalContrast.GetMinDIB();
        if (HasLightingEffect(settings) && minimum && (minimum->GetFlags() & DevelopFlagCloneHealRendered) == 0) {
          m_LocalContrast.ClearMinMaxCache();
        }
      }
      POINT shift{0, 0};
      if (overlays) {
        std::optional<SIZE> maskSize = settings.TuningBrushes.GetOverlayMaskSize();
        if (!maskSize) maskSize = settings.TuningGradients.GetOverlayMaskSize();
        if (!maskSize) maskSize = settings.TuningRadialGradients.GetOverlayMaskSize();
        // The shift is counted in overlay-mask pixels, by the first overlay list that reports a
        // size. With overlay masks 500 wide and a stroke mask 2000 wide the factor is 0.25, so
        // offsets of 400 and 1000 become 100 and 250 and the shift is 150. With no size it stays
        // 0.
        const double k2 = maskSize ? static_cast<double>(maskSize->cx) / strokeMask->GetWidth() : 0.0;
        const POINT from = IP_ScalePoint(stroke.Offset1, k2, k2);
        const POINT to = IP_ScalePoint(stroke.Offset2, k2, k2);
        shift = {Saturate<LONG>(std::int64_t{to.x} - from.x), Saturate<LONG>(std::int64_t{to.y} - from.y)};
      }
      patch = RenderRepairSource(workingSource, own, clip.Source, shift.x, shift.y);
    } else {
      patch = CropDIB(repair, onRepair(clip.Source));
    }
    if (!patch) return {};
    // The patch is pasted into a crop of its own, so the repair picture stays without the pending
    // stroke.
    target = CropDIB(repair, onRepair(stroke.ImageRect));
    if (!target) return {};
    CompositeParams paste;
    paste.X = clip.Shift.x;
    paste.Y = clip.Shift.y;
    if (!IP_CompositeInPlace(target, {}, patch, {}, paste)) return {};
  }
  workingSource.Release();

  DIBHandle image = repair;
  // A repair picture that already has the size of the shown part is used as it is; a larger one is
  // cut down to it.
  if (image->GetSize() != SizeOf(q)) {
    image = CropDIB(image, q);
    if (!image) return {};
  }
  if (settings.RedEye.Active != 0) {
    // The second test is needed because a repair picture built in this run is not stored yet, and
    // writing the eyes into it would put them into the cache.
    const bool inPlace = !IsKeptImage(image, settings) && image != repair;
    image = RunRedEyeStep(std::exchange(image, {}), q, SizeOfImage(r.FirstSource), viewSize, settings, inPlace,
                          settings.GetProgress());
    if (!image) return {};
  }
  if (pending && target) {
    // The inverse of the factor used for the offsets. With a mask 2000 wide over a view 1000 wide
    // it is 2, so a target from 100 to 200 reads the mask from 200 to 400.
    const double toMask = static_cast<double>(strokeMask->GetWidth()) / viewSize.cx;
    const RECT onMask = IP_ClipRect(IP_ScaleRect(stroke.ImageRect, toMask, toMask), 0, strokeMask->GetWidth(), 0,
                                    strokeMask->GetHeight());
    DIBHandle maskPart = CropDIB(strokeMask, onMask);
    if (!maskPart) return {};
    // Cut after the red-eye step, so this part shows the corrected eyes. From here on the view is
    // reduced to the stroke's rectangle: the detail stage and the returned picture cover that area
    // and not the whole shown part.
    DIBHandle part = CropDIB(image, onRepair(stroke.ImageRect));
    if (!part) return {};
    // The mask has its own resolution and is brought to the size of the part, so that the two
    // match pixel for pixel.
    maskPart = IP_ResampleDIB(maskPart, part->GetSize(), ResampleMethod::Lanczos3);
    if (!maskPart) return {};
    // The mask is 8-bit; IP_CompositeDIB widens it for a picture of 16 bits per channel.
    image = IP_CompositeDIB(part, maskPart, target, {}, CompositeParams{});
    if (!image) return {};
  }
  if (r.QualityCode != 0 && IsDetailNeeded(settings, r)) {
    const RECT whole = image->GetRect();
    const bool inPlace = !IsKeptImage(image, settings) && image != repair;
    image = RenderDetail(std::exchange(image, {}), &whole, settings, true, inPlace, true);
    if (!image) return {};
  }
  if (image == repair || IsKeptImage(image, settings)) {
    image = CopyDIB(image);
    if (!image) return {};
  }
  // What is kept is the developed picture before the pending stroke, the red-eye step and the
  // detail stage, so the next run can start from it whatever became of the stroke.
  if (repair != m_RepairCache) {
    repair->SetName("DevelopMode.RepairCache");
    m_RepairCache = std::move(repair);
    m_RepairCacheKey = key;
  }
  m_RenderStatus = RenderStatus::Finished;
  return image;
}

}  // namespace qor
