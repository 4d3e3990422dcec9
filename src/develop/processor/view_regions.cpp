/*
 * Renders only the part of the developed picture that a view shows, by carrying the wanted
 * rectangle back through the geometry steps to find the source pixels it needs and then running
 * those steps forward on that cut alone. RenderDetailViewGeometry drives this: it scales the view
 * rectangle to the developed picture, calls MapViewRectToSource, cuts and lens-warps the source,
 * passes the cut to RenderGeometryRegion and resamples the result to the view's size. Both
 * directions build their plan from RegionPlanInputs, so they agree on sizes and crop. Rectangles
 * are half-open, and it is their corner pixels that go through the point maps.
 */
#include "develop/processor/view_regions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "develop/processor/develop_processor.h"
#include "develop/processor/geometry_stage.h"
#include "develop/processor/render_terms.h"
#include "effects/filters/warp/crop.h"
#include "effects/filters/warp/free_angle_rotate.h"
#include "effects/filters/warp/perspective_correction.h"
#include "effects/resize/resample_dib.h"
#include "imaging/flip.h"
#include "imaging/rotate.h"
#include "platform/rect.h"
#include "platform/rounding.h"

namespace qor {
namespace {

using Step = DevelopGeometryPlan::Step;

// Each warp step of the way back widens its box by a pixel on every side, for the rounding of the point maps and the
// reach of the samplers.
RECT InflatedBy1(const RECT& rect) {
  // The sums are made in 64 bits and then held to LONG, so an edge already at the limit stays
  // there instead of wrapping.
  return {Saturate<LONG>(std::int64_t{rect.left} - 1), Saturate<LONG>(std::int64_t{rect.top} - 1),
          Saturate<LONG>(std::int64_t{rect.right} + 1), Saturate<LONG>(std::int64_t{rect.bottom} + 1)};
}

// The box of a rectangle's corner pixels carried through one step of the plan.
template <class Carry>
RECT CarriedCorners(const RECT& rect, const Carry& carry) {
  // Four corners are enough for steps that keep straight lines straight; the lens does not, so
  // MapViewRectToSource adds the middles of the edges there.
  std::array<POINT, 4> corners = CornerPixels(rect);
  carry(std::span<POINT>(corners));
  return BoundsOfPoints(corners);
}

// One edge below zero is enough. An all-zero rectangle passes, which RenderDetailViewGeometry
// relies on, as an empty view rectangle stands for the whole view there.
bool IsNegative(const RECT& rect) { return rect.left < 0 || rect.top < 0 || rect.right < 0 || rect.bottom < 0; }

}  // namespace

// The orientation and mirror of the raw settings count only when the render is of a raw source;
// otherwise the plan gets angle 0 and no mirror.
GeometryPlanInputs RegionPlanInputs(const DevelopRenderSettings& render, SIZE full) {
  return {.Source = full,
          .OrientationAngle = render.IsRaw ? render.Raw.OrientationAngle : 0,
          .Mirror = render.IsRaw && render.Raw.Mirror,
          .WithCrop = true};
}

// The far edges lie one past the largest coordinates, so the result is half-open: points (2, 3)
// and (5, 3) give {2, 3, 6, 4}. No points give an all-zero rectangle.
RECT BoundsOfPoints(std::span<const POINT> points) {
  if (points.empty()) return {};
  LONG left = std::numeric_limits<LONG>::max(), top = left;
  LONG right = std::numeric_limits<LONG>::min(), bottom = right;
  for (const POINT p : points) {
    left = std::min(left, p.x), top = std::min(top, p.y);
    right = std::max(right, p.x), bottom = std::max(bottom, p.y);
  }
  return {left, top, Saturate<LONG>(std::int64_t{right} + 1), Saturate<LONG>(std::int64_t{bottom} + 1)};
}

// The order runs round the rectangle from the top left, so entries 0 and 2 are opposite corners,
// which the quarter-turn code depends on. {0, 0, 4, 3} gives (0, 0), (3, 0), (3, 2), (0, 2), and
// BoundsOfPoints turns these back into the same rectangle.
std::array<POINT, 4> CornerPixels(const RECT& rect) {
  const LONG right = Saturate<LONG>(std::int64_t{rect.right} - 1);
  const LONG bottom = Saturate<LONG>(std::int64_t{rect.bottom} - 1);
  return {POINT{rect.left, rect.top}, POINT{right, rect.top}, POINT{right, bottom}, POINT{rect.left, bottom}};
}

// Each edge is scaled and rounded by itself, so adjoining rectangles still meet, but a thin one
// can become empty: edges 10 and 11 taken from width 1000 to 400 both give 4. Callers have to test
// for that as well as for no result.
std::optional<RECT> ScaleRect(const RECT& rect, SIZE from, SIZE to) {
  if (from.cx == 0 || from.cy == 0) return std::nullopt;
  const RECT scaled{MulDiv(rect.left, to.cx, from.cx), MulDiv(rect.top, to.cy, from.cy),
                    MulDiv(rect.right, to.cx, from.cx), MulDiv(rect.bottom, to.cy, from.cy)};
  // MulDiv gives -1 on overflow; the edges here are never negative.
  if (scaled.left < 0 || scaled.top < 0 || scaled.right < 0 || scaled.bottom < 0) return std::nullopt;
  return scaled;
}

// Cut is the part of the source to read for `area`. Without a warp it is `area` itself, so a
// caller can crop to Cut in both cases. A source already marked as lens corrected is not warped a
// second time.
RegionLensWarp PlanRegionLensWarp(const DevelopRenderSettings& render, const CDIB& source, SIZE full,
                                  const RECT& area) {
  RegionLensWarp warp;
  warp.Runs = HasLensWarp(render) && (source.GetFlags() & DevelopFlagLensCorrected) == 0;
  warp.Cut = area;
  if (warp.Runs) {
    warp.Params.WarpParams = render.Raw.RenderProfile.LensWarp;
    warp.Params.FullWidth = full.cx;
    warp.Params.FullHeight = full.cy;
    warp.Cut = CDNGLensCorrection::SourceRect(area, warp.Params);
  }
  return warp;
}

// The image must hold exactly the pixels of warp.Cut; the result covers `area`. Without a warp the
// image passes through unchanged.
DIBHandle ApplyRegionLensWarp(CDNGLensCorrection& filter, DIBHandle image, const RegionLensWarp& warp, const RECT& area,
                              const CDevelopParams& settings) {
  if (!warp.Runs) return image;
  CDNGLensCorrectionParams dng = warp.Params;
  dng.Area = warp.Cut;
  dng.m_pfnProgress = settings.m_pfnProgress;
  dng.m_pProgressContext = settings.m_pProgressContext;
  // The flags are read before the filter's result replaces the image, then put on that result
  // together with the mark that stops PlanRegionLensWarp from planning another warp.
  const std::uint32_t flags = image->GetFlags();
  image = filter.Apply(image, dng);
  if (!image) return {};
  image->AddFlags(flags | DevelopFlagLensCorrected);
  // The crop is given relative to the cut: with the cut starting at column 90 and the area at 100,
  // it begins at column 10.
  if (warp.Cut != area) {
    image = CropDIB(image, Offset(area, -std::int64_t{warp.Cut.left}, -std::int64_t{warp.Cut.top}));
  }
  return image;
}

// Undoes the steps in the reverse of the order in which RenderGeometryRegion runs them: crop,
// perspective or straightening, lens, quarter turn, mirror. Each step expects the box in the
// coordinates that the one before it left, so the order cannot change.
RECT CDevelopProcessor::MapViewRectToSource(const CDevelopParams& settings, SIZE source, const RECT& in) {
  if (IsEmpty(in)) return {};
  const DevelopGeometryPlan plan = PlanDevelopGeometry(settings, RegionPlanInputs(m_RenderSettings, source));
  RECT out = in;
  // The crop moves by the very edges that the full render cuts at.
  if (plan.Runs(Step::Crop)) out = Offset(out, plan.CropRect.left, plan.CropRect.top);
  if (plan.Runs(Step::Perspective) || plan.Runs(Step::Straighten)) {
    // Only one of the two warps is undone, perspective first, matching the either-or branches of
    // RenderGeometryRegion.
    const Step warp = plan.Runs(Step::Perspective) ? Step::Perspective : Step::Straighten;
    out = InflatedBy1(CarriedCorners(out, [&](std::span<POINT> p) { plan.Backward(warp, p); }));
  }
  if (plan.Runs(Step::Lens)) {
    // The lens bends straight edges, so their middles count as well as the corners.
    const LONG midX = Saturate<LONG>((std::int64_t{out.left} + out.right) / 2);
    const LONG midY = Saturate<LONG>((std::int64_t{out.top} + out.bottom) / 2);
    const std::array<POINT, 4> corners = CornerPixels(out);
    // The right and bottom middles use the corner pixels' coordinates, the last column and row
    // inside the box, rather than its half-open edges.
    std::array<POINT, 8> points{corners[0],
                                corners[1],
                                corners[2],
                                corners[3],
                                POINT{midX, out.top},
                                POINT{corners[1].x, midY},
                                POINT{midX, corners[2].y},
                                POINT{out.left, midY}};
    plan.Backward(Step::Lens, points);
    out = InflatedBy1(BoundsOfPoints(points));
  }
  if (plan.Runs(Step::QuarterTurn)) {
    // A quarter turn carries an upright rectangle to an upright rectangle, pixel for pixel, so two
    // opposite corners fix the result and no widening is needed.
    const std::array<POINT, 4> corners = CornerPixels(out);
    std::array<POINT, 2> ends{corners[0], corners[2]};
    plan.Backward(Step::QuarterTurn, ends);
    out = BoundsOfPoints(ends);
  }
  // Rows top..bottom - 1 come from rows H - bottom..H - 1 - top: the same rows that the full render's mirror reads.
  if (plan.Runs(Step::Mirror)) {
    const std::int64_t h = source.cy;
    // In a source 100 rows high, top 10 and bottom 30 become 70 and 90.
    out = {out.left, Saturate<LONG>(h - out.bottom), out.right, Saturate<LONG>(h - out.top)};
  }
  // Widening and the point maps can reach past the picture, so the box is cut to the source last.
  // A box wholly outside comes out empty, which the caller must check.
  return {std::max<LONG>(out.left, 0), std::max<LONG>(out.top, 0), std::min<LONG>(out.right, source.cx),
          std::min<LONG>(out.bottom, source.cy)};
}

// On entry `region` is the image's place in the full source; on success it becomes the returned
// image's place in the developed picture, which may be smaller than `target`. On failure the
// result is empty and `region` keeps its value, as the work is done on a copy.
DIBHandle CDevelopProcessor::RenderGeometryRegion(const DIBHandle& regionImage, const CDevelopParams& settings,
                                                  SIZE fullSize, RECT& region, const RECT& target, bool inPlace,
                                                  bool skipVignette) {
  // The region must be the image's place in the full source, and the target a place in the developed picture.
  if (!regionImage || fullSize.cx <= 0 || fullSize.cy <= 0 || IsNegative(region) || IsEmpty(region) ||
      !Contains(RectOf(fullSize), region) || SizeOf(region) != regionImage->GetSize() || IsNegative(target) ||
      IsEmpty(target)) {
    return {};
  }
  const DevelopRenderSettings& r = m_RenderSettings;
  const DevelopGeometryPlan plan = PlanDevelopGeometry(settings, RegionPlanInputs(r, fullSize));
  const GeometryDecisions d = DecideGeometry(settings, r, plan, {.CloneHeal = CloneHealMode::Render});
  const COLORREF fill = FillColourRef(r.FillColour);
  const Progress whole = settings.GetProgress().Whole();

  // From here `reg` is where `image` lies and `frame` is the size of the whole picture at that
  // stage. Both must follow every step, because the next one is placed by them.
  DIBHandle image = regionImage;
  RECT reg = region;
  SIZE frame = fullSize;

  if (d.Vignette && !skipVignette && (image->GetFlags() & DevelopFlagVignetteCorrected) == 0) {
    image = ApplyVignetteCorrection(inPlace, image, settings, &reg, &frame);
    if (!image) return {};
  }
  if (plan.Runs(Step::Mirror)) {
    const std::uint32_t flags = image->GetFlags();
    image = IP_FlipDIB(image, false, true);
    if (!image) return {};
    image->AddFlags(flags);
    // A mirror is its own inverse, so this is the same formula as on the way back, and the frame
    // keeps its size.
    reg = {reg.left, frame.cy - reg.bottom, reg.right, frame.cy - reg.top};
  }
  if (plan.Runs(Step::QuarterTurn)) {
    const std::uint32_t flags = image->GetFlags();
    image = IP_RotateDIB(image, plan.QuarterTurn);
    if (!image) return {};
    image->AddFlags(flags);
    const std::array<POINT, 4> corners = CornerPixels(reg);
    std::array<POINT, 2> ends{corners[0], corners[2]};
    plan.Forward(Step::QuarterTurn, ends);
    reg = BoundsOfPoints(ends);
    // The turn can swap width and height, so the frame size is taken anew from the plan.
    frame = plan.Sizes.QuarterTurnOutput;
  }

  if (d.Lens || d.ColourFringe) {
    // The lens scale is the full render's, worked out on the whole turned picture, so that the region lines up.
    CDistortionCorrectionParams lens = LensStepParams(settings, r, plan, d, fill);
    lens.SetProgress(whole);
    lens.Sampling = WarpSampling::Bicubic;
    lens.UseFrame = true;
    // The filter is told the whole frame and the region's place in it. Neither changes here: the
    // output is taken to cover the same rectangle as the input.
    lens.FrameSize = frame;
    lens.SourceRect = reg;
    image = m_DistortionFilter.Apply(image, lens);
    if (!image) return {};
    if (d.ColourFringe) image->AddFlags(DevelopFlagColourShiftCorrected);
    if (LensStepDefringes(settings, r, d)) image->AddFlags(DevelopFlagFringesRemoved);
  }

  // A warp makes the box of the region's corners carried through it; with the crop inside it, that box is moved into
  // the cropped picture and cut to it; and the warp is asked only for the target when the two differ. Strokes to be
  // painted after the warp need all of the box, which holds their clone sources, on the uncropped picture: the box is
  // then only held to the warped picture, and the cut to the target comes at the end.
  const auto placeWarpOutput = [&](bool cropInside, SIZE warped) {
    frame = warped;
    if (d.CloneHeal) {
      reg = Intersection(reg, RectOf(warped));
      return reg;
    }
    // The returned rectangle is in the warped picture's coordinates, while `reg` ends in those of
    // the cropped one. With the crop starting at column 50 and the target at 20, the warp is asked
    // for column 70 and `reg` starts at 20.
    RECT out = reg;
    if (cropInside) {
      reg = Intersection(Offset(reg, -std::int64_t{plan.CropRect.left}, -std::int64_t{plan.CropRect.top}),
                         RectOf(SizeOf(plan.CropRect)));
      frame = SizeOf(plan.CropRect);
      out = Offset(reg, plan.CropRect.left, plan.CropRect.top);
    }
    if (reg != target) {
      out = cropInside ? Offset(target, plan.CropRect.left, plan.CropRect.top) : target;
      reg = target;
    }
    return out;
  };
  const WarpSampling sampling = WarpSampling::Bicubic;
  if (plan.Perspective) {
    CPerspectiveCorrectionParams warp;
    warp.SetProgress(whole);
    warp.Corners = plan.Corners;
    warp.EdgeClamp = !d.Preview;
    warp.BackgroundTaps = d.Preview;
    warp.Background = fill;
    warp.Sampling = sampling;
    warp.FrameRect = RectOf(frame);
    warp.Crop = true;
    warp.PlacementRect = reg;
    warp.SkipQuadCheck = true;
    // What the full render makes, so that the edges it uncovers hold to the same pixels.
    warp.WholeOutputRect = d.CropInWarp ? plan.CropRect : RectOf(plan.Sizes.PerspectiveOutput);
    // PlacementRect above needs the box before the warp, so `reg` is carried forward only after it
    // has been stored; placeWarpOutput then expects the carried box.
    reg = CarriedCorners(reg, [&](std::span<POINT> p) { plan.Forward(Step::Perspective, p); });
    warp.CropRect = placeWarpOutput(d.CropInWarp, plan.Sizes.PerspectiveOutput);
    image = CPerspectiveCorrection().Apply(image, warp);
    if (!image) return {};
  } else if (d.RotateAlone) {
    CFreeAngleRotateParams turn;
    turn.SetProgress(whole);
    const double angle = settings.Rotation.StraightenAngle;
    // Negative angles are brought into the positive turn: -3 becomes 357.
    turn.Angle = angle < 0 ? angle + 360 : angle;
    turn.Sampling = sampling;
    turn.Background = fill;
    turn.BackgroundTaps = d.Preview;
    turn.UseSourceRect = true;
    turn.SourceRect = reg;
    turn.FrameSize = frame;
    turn.UseOutputRect = true;
    reg = CarriedCorners(reg, [&](std::span<POINT> p) { plan.Forward(Step::Straighten, p); });
    turn.OutputRect = placeWarpOutput(d.CropInRotation, plan.Sizes.StraightenOutput);
    image = CFreeAngleRotate().Apply(image, turn);
    if (!image) return {};
  }

  if (d.CloneHeal) {
    // The strokes are placed on the uncropped developed picture, of which the image is the part `reg`.
    CDevelopParams uncropped = settings;
    // With the crop off, the mapper's final size is that of the uncropped picture, the one that
    // `reg` is measured in at this point.
    uncropped.Crop.Active = 0;
    CDevelopCoordinateMapper mapper(uncropped, fullSize, RegionPlanInputs(r, fullSize).OrientationAngle,
                                    RegionPlanInputs(r, fullSize).Mirror);
    mapper.ComputeStageSizes();
    const SIZE developed = mapper.StageSizes().Final;
    if (developed.cx <= 0 || developed.cy <= 0) return {};
    CropGroup crop;
    CDevelopParams::ResetCrop(crop);
    crop.Active = 1;
    // The region is expressed as a crop in fractions of the developed picture: column 300 of 1200
    // gives 0.25.
    crop.Left = static_cast<double>(reg.left) / developed.cx;
    crop.Right = static_cast<double>(reg.right) / developed.cx;
    crop.Top = static_cast<double>(reg.top) / developed.cy;
    crop.Bottom = static_cast<double>(reg.bottom) / developed.cy;
    // The cache is made for this call alone and seeded with the image just rendered.
    CloneHealCacheHandle cache(std::make_shared<CCloneHealCacheMgr>());
    cache->SetCachedDIB(image);
    image = RenderCloneHeal(settings, cache, fullSize, &crop);
    if (!image) return {};
  }

  if (d.CropAlone) {
    // Only the coordinates move here, not the pixels. `reg` may get negative edges where the image
    // reaches outside the crop; the cut to the target below removes them.
    reg = Offset(reg, -std::int64_t{plan.CropRect.left}, -std::int64_t{plan.CropRect.top});
    frame = SizeOf(plan.CropRect);
  }

  if (reg != target) {
    // The target as seen from the image's own corner: with `reg` starting at column 90 and a
    // target of 100 to 150, this is 10 to 60. It is then held to the pixels that the image really
    // has.
    const RECT wanted =
        Offset(RectOf(SizeOf(target)), std::int64_t{target.left} - reg.left, std::int64_t{target.top} - reg.top);
    const RECT cut = Intersection(wanted, image->GetRect());
    if (IsEmpty(cut)) return {};
    image = CropDIB(image, cut);
    if (!image) return {};
    reg = Offset(cut, reg.left, reg.top);
  }
  // When no step made a new image, the result would be the caller's own, so it is copied unless
  // working in place was allowed.
  if (image == regionImage && !inPlace) image = CopyDIB(image);
  region = reg;
  return image;
}

// The result has the size of the view rectangle on the view image, or of the whole view image when
// that rectangle is empty, and is never the first source itself.
DIBHandle CDevelopProcessor::RenderDetailViewGeometry(const CDevelopParams& settings) {
  const DevelopRenderSettings& r = m_RenderSettings;
  if (!r.FirstSource || !r.ViewImage) return {};
  const SIZE full = r.FirstSource->GetSize();
  const SIZE viewImage = r.ViewImage->GetSize();
  const bool geometry = IsGeometryActive(settings, r);
  const SIZE developed = geometry ? PlanDevelopGeometry(settings, RegionPlanInputs(r, full)).Sizes.Final : full;

  // The view's rectangle in the developed picture, and on the view image.
  const bool wholeView = IsEmpty(r.ViewRect);
  if (IsNegative(r.ViewRect)) return {};
  // `view` is in developed pixels and `onView` in view-image pixels: columns 100 to 200 on a view
  // image 500 wide are 400 to 800 in a picture 2000 wide.
  const std::optional<RECT> view =
      wholeView ? std::optional<RECT>(RectOf(developed)) : ScaleRect(r.ViewRect, viewImage, developed);
  const std::optional<RECT> onView = wholeView ? ScaleRect(RectOf(developed), developed, viewImage) : r.ViewRect;
  if (!view || !onView || IsEmpty(*view) || IsEmpty(*onView)) return {};

  RECT wanted = *view;
  // Strokes can copy from places outside the view, so more is fetched. The target passed on below
  // stays `*view`, which has the extra cut away again.
  if (IsCloneHealActive(settings)) wanted = WidenRectForCloneSources(wanted, settings, full);
  const RECT source = MapViewRectToSource(settings, full, wanted);
  if (IsEmpty(source)) return {};

  DIBHandle image = r.FirstSource;
  const RegionLensWarp lens = PlanRegionLensWarp(r, *image, full, source);
  if (lens.Cut != RectOf(full)) {
    image = CropDIB(image, lens.Cut);
    if (!image) return {};
  }
  image = ApplyRegionLensWarp(m_LensFilter, std::move(image), lens, source, settings);
  if (!image) return {};
  if (geometry || IsCloneHealActive(settings)) {
    RECT region = source;
    // Working in place is allowed only once a crop or warp has replaced the first source, so the
    // source held in the render settings is not handed over for changing.
    image = RenderGeometryRegion(image, settings, full, region, *view, image != r.FirstSource, false);
    if (!image) return {};
  }
  if (wholeView && image->GetSize() != SizeOf(*view)) {
    image = CropDIB(image, Intersection(RectOf(SizeOf(*view)), image->GetRect()));
    if (!image) return {};
  }
  if (image->GetSize() != SizeOf(*onView)) {
    const std::uint32_t flags = image->GetFlags();
    image = IP_ResampleDIB(image, SizeOf(*onView), ResampleMethod::Lanczos3);
    if (!image) return {};
    image->AddFlags(flags);
  }
  if (image == r.FirstSource) image = CopyDIB(image);
  return image;
}

}  // namespace qor
