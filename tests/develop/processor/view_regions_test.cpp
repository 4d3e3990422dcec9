#include "develop/processor/view_regions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/develop_processor.h"
#include "develop/processor/render_terms.h"
#include "effects/filters/warp/crop.h"
#include "effects/resize/resample_dib.h"
#include "platform/rect.h"
#include "support/images.h"
#include "support/strokes.h"

namespace qor {
namespace {

DevelopRenderSettings DetailView(const DIBHandle& source, bool raw = false, int orientation = 0, bool mirror = false) {
  DevelopRenderSettings r;
  r.Mode = DevelopMode::Detail;
  r.FirstSource = source;
  r.ViewImage = source;
  r.IsRaw = raw;
  r.Raw.OrientationAngle = orientation;
  r.Raw.Mirror = mirror;
  return r;
}

TEST(ViewRegions, MapsARectangleBackThroughCropQuarterTurnAndMirrorOntoTheRowsItCameFrom) {
  // A RAW 9 x 5 source, mirrored and turned by 90: the turned picture is 5 x 9, and the crop from 0.2 keeps columns
  // trunc(5 x 0.2 + 0.5) = 1 to 5. Developed (1, 2)-(3, 6) lies at (2, 2)-(4, 6) of the turned picture; turned back,
  // (2, 2) comes from (2, 2) and (3, 5) from (5, 1), so source columns 2 to 5 of rows 1 and 2 of the mirrored
  // picture, which are rows 3 and 2 of the source.
  CDevelopParams s;
  s.Rotation = {.Active = 1, .Rotate90 = 1};
  s.Crop = {.Active = 1, .Left = 0.2};
  CDevelopProcessor processor;
  processor.SetRenderSettings(DetailView({}, true, 0, true));
  EXPECT_EQ(processor.MapViewRectToSource(s, {9, 5}, {1, 2, 3, 6}), (RECT{2, 2, 6, 4}));
  // The whole developed picture needs the whole source but its row 0, which the crop leaves out.
  EXPECT_EQ(processor.MapViewRectToSource(s, {9, 5}, {0, 0, 4, 9}), (RECT{0, 1, 9, 5}));
  // Beyond the picture it is held to the source; an empty rectangle needs nothing.
  EXPECT_EQ(processor.MapViewRectToSource(s, {9, 5}, {-10, -10, 40, 40}), (RECT{0, 0, 9, 5}));
  EXPECT_EQ(processor.MapViewRectToSource(s, {9, 5}, {3, 3, 3, 8}), (RECT{}));
}

TEST(ViewRegions, RendersARegionAsTheSameRectangleOfTheFullRender) {
  // Noise shows any shift of a row or column. Steps that move whole pixels must match exactly; inside a warp each
  // pixel reads the same source positions, so only a border of the sampler's reach may differ.
  struct Case {
    const char* what;
    std::function<void(CDevelopParams&)> set;
    int orientation = 0;
    bool mirror = false;
    bool warps = false;
  } const cases[] = {
      {"nothing", [](CDevelopParams&) {}},
      {"RAW mirror and orientation", [](CDevelopParams&) {}, 90, true},
      {"half turn and crop",
       [](CDevelopParams& s) {
         s.Rotation = {.Active = 1, .Rotate90 = 2};
         s.Crop = {.Active = 1, .Left = 0.1, .Top = 0.2, .Right = 0.95, .Bottom = 0.9};
       }},
      {"vignette", [](CDevelopParams& s) { s.Vignette = {.Active = 1, .Radius = 40, .Strength = 70}; }},
      {"lens and colour shift",
       [](CDevelopParams& s) {
         s.LensDistortion = {.bActive = 1, .nCorrection = 30};
         s.ChromaticAberration = {.bActive = 1, .nRedCyan = 40};
       },
       0, false, true},
      {"pincushion lens", [](CDevelopParams& s) { s.LensDistortion = {.bActive = 1, .nCorrection = -25}; }, 0, false,
       true},
      {"straighten and crop",
       [](CDevelopParams& s) {
         s.Rotation = {.Active = 1, .StraightenAngle = 8};
         s.Crop = {.Active = 1, .Left = 0.1, .Top = 0.1, .Right = 0.9, .Bottom = 0.85};
       },
       0, false, true},
      {"perspective", [](CDevelopParams& s) { s.Perspective = {.Active = 1, .Vertical = 20, .Horizontal = -10}; }, 0,
       false, true},
      {"every step",
       [](CDevelopParams& s) {
         s.Rotation = {.Active = 1, .Rotate90 = -1, .StraightenAngle = 4};
         s.LensDistortion = {.bActive = 1, .nCorrection = 20};
         s.Perspective = {.Active = 1, .TrapezoidH = 15};
         s.Crop = {.Active = 1, .Left = 0.05, .Top = 0.1, .Right = 0.9, .Bottom = 0.95};
       },
       90, true, true},
  };
  const DIBHandle source = MakeNoise(97, 61, PF_BGR24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDevelopParams s;
    c.set(s);
    CDevelopProcessor processor;
    processor.SetRenderSettings(DetailView(source, c.orientation != 0 || c.mirror, c.orientation, c.mirror));
    const DIBHandle full = processor.RenderGeometry(source, s, false, false, false, false, CloneHealMode::None, {});
    ASSERT_TRUE(full);
    // Targets inside and at the corners, where a warp uncovers what it holds to the picture's edge by the pixel's own
    // column or row of the full render.
    const int w = full->GetWidth(), h = full->GetHeight();
    for (const RECT target : {RECT{10, 7, 33, 26}, RECT{w - 31, h - 24, w - 10, h - 8}, RECT{0, 0, 23, 19},
                              RECT{w - 21, h - 17, w, h}, RECT{w - 25, 0, w, 15}}) {
      SCOPED_TRACE(testing::Message() << target.left << ", " << target.top);
      RECT region = processor.MapViewRectToSource(s, source->GetSize(), target);
      const DIBHandle part =
          processor.RenderGeometryRegion(CropDIB(source, region), s, source->GetSize(), region, target, false, false);
      ASSERT_TRUE(part);
      EXPECT_EQ(region, target);
      const DIBHandle expected = CropDIB(full, target);
      ASSERT_EQ(part->GetSize(), expected->GetSize());
      if (c.warps) {
        // A border of the sampler's reach inside the warped picture may differ, not the edges of that picture.
        const bool edges = !IsCropActive(s);
        const auto border = [&](bool edge) { return edges && edge ? 0 : 3; };
        const RECT inner{border(target.left == 0), border(target.top == 0),
                         part->GetWidth() - border(target.right == w), part->GetHeight() - border(target.bottom == h)};
        EXPECT_TRUE(SameImage(CropDIB(part, inner), CropDIB(expected, inner), 1));
      } else {
        EXPECT_TRUE(SameImage(part, expected));
      }
    }
  }
}

TEST(ViewRegions, PaintsCloneStrokesOnARegionAsOnTheFullRender) {
  // The clone copies the source's pixels about (30, 18) onto (12, 9); a region holding both, turned and cropped, must
  // be that rectangle of the full render.
  const SIZE size{45, 27};
  CDevelopParams s;
  s.CloneHeal.Active = 1;
  s.CloneHeal.Strokes = {CloneDab(size, {12, 9}, {30, 18}, 0.1f)};
  s.Rotation = {.Active = 1, .Rotate90 = 1};
  s.Crop = {.Active = 1, .Left = 0.1, .Top = 0.05, .Right = 0.9, .Bottom = 0.95};
  const DIBHandle source = MakeNoise(size.cx, size.cy, PF_BGR24);
  CDevelopProcessor processor;
  processor.SetRenderSettings(DetailView(source));
  const DIBHandle full = processor.RenderGeometry(source, s, false, false, false, false, CloneHealMode::Render, {});
  ASSERT_TRUE(full);
  const RECT target{2, 3, 19, 40};
  RECT region = processor.MapViewRectToSource(s, size, target);
  const DIBHandle part = processor.RenderGeometryRegion(CropDIB(source, region), s, size, region, target, false, false);
  EXPECT_TRUE(SameImage(part, CropDIB(full, target)));
}

TEST(ViewRegions, PaintsCloneStrokesAfterAWarpOnARegionAsOnTheFullRender) {
  // The clone copies the pixels about S = (70, 40) onto P = (30, 25) of a 97 x 61 source, 8 pixels across. The view
  // holds P but not S, so the region is widened by the clone's source; the strokes are painted after the warp and
  // before the crop, which then runs on its own.
  const SIZE size{97, 61};
  const std::string stroke = CloneDab(size, {30, 25}, {70, 40}, 0.05f);
  struct Case {
    const char* what;
    std::function<void(CDevelopParams&)> set;
  } const cases[] = {
      {"perspective", [](CDevelopParams& s) { s.Perspective = {.Active = 1, .Vertical = 15, .Horizontal = -10}; }},
      {"straighten", [](CDevelopParams& s) { s.Rotation = {.Active = 1, .StraightenAngle = 6}; }},
  };
  const DIBHandle source = MakeNoise(size.cx, size.cy, PF_BGR24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDevelopParams s;
    c.set(s);
    s.Crop = {.Active = 1, .Left = 0.05, .Top = 0.08, .Right = 0.95, .Bottom = 0.9};
    s.CloneHeal.Active = 1;
    s.CloneHeal.Strokes = {stroke};
    CDevelopProcessor processor;
    processor.SetRenderSettings(DetailView(source));
    const DIBHandle full = processor.RenderGeometry(source, s, false, false, false, false, CloneHealMode::Render, {});
    ASSERT_TRUE(full);
    CDevelopCoordinateMapper mapper(s, size, 0, false);
    mapper.ComputeStageSizes();
    const POINT p = mapper.MapPointForward({30, 25});
    const RECT target{p.x - 9, p.y - 8, p.x + 10, p.y + 9};
    RECT region = processor.MapViewRectToSource(s, size, processor.WidenRectForCloneSources(target, s, size));
    const DIBHandle part =
        processor.RenderGeometryRegion(CropDIB(source, region), s, size, region, target, false, false);
    ASSERT_TRUE(part);
    EXPECT_EQ(region, target);
    EXPECT_TRUE(SameImage(part, CropDIB(full, target), 1));
  }
}

TEST(ViewRegions, RefusesARegionThatIsNotTheImagesPlaceInTheSource) {
  const DIBHandle source = MakeScene(41, 23);
  CDevelopParams s;
  s.Rotation = {.Active = 1, .StraightenAngle = 5};
  CDevelopProcessor processor;
  processor.SetRenderSettings(DetailView(source));
  struct Case {
    const char* what;
    RECT region, target;
    SIZE full;
  } const cases[] = {
      {"negative region", {-1, 0, 10, 10}, {0, 0, 5, 5}, {41, 23}},
      {"region of another size", {0, 0, 12, 10}, {0, 0, 5, 5}, {41, 23}},
      {"region beyond the source", {35, 15, 46, 25}, {0, 0, 5, 5}, {41, 23}},
      {"negative target", {0, 0, 11, 10}, {-3, 0, 5, 5}, {41, 23}},
      {"empty target", {0, 0, 11, 10}, {5, 5, 5, 9}, {41, 23}},
      {"no full size", {0, 0, 11, 10}, {0, 0, 5, 5}, {0, 0}},
  };
  const DIBHandle image = MakeScene(11, 10);
  for (const Case& c : cases) {
    RECT region = c.region;
    EXPECT_FALSE(processor.RenderGeometryRegion(image, s, c.full, region, c.target, false, false)) << c.what;
  }
}

TEST(ViewRegions, TheDetailViewShowsItsRectangleOfTheDevelopedPicture) {
  // Without geometry the whole view is the whole source resampled to the view image's size.
  const DIBHandle source = MakeScene(61, 37);
  DevelopRenderSettings r = DetailView(source);
  r.ViewImage = MakeScene(31, 19);
  CDevelopProcessor processor;
  processor.SetRenderSettings(r);
  EXPECT_TRUE(SameImage(processor.RenderDetailViewGeometry(CDevelopParams()),
                        IP_ResampleDIB(source, {31, 19}, ResampleMethod::Lanczos3)));

  // A turned, mirrored and cropped RAW picture with a view image of the developed size: the view rectangle is that
  // rectangle of the full render, pixel for pixel.
  CDevelopParams s;
  s.Rotation = {.Active = 1, .Rotate90 = 1};
  s.Crop = {.Active = 1, .Left = 0.1, .Top = 0.2, .Right = 0.8, .Bottom = 1};
  DevelopRenderSettings raw = DetailView(source, true, 180, true);
  processor.SetRenderSettings(raw);
  const DIBHandle full = processor.RenderGeometry(source, s, false, false, false, false, CloneHealMode::None, {});
  ASSERT_TRUE(full);
  raw.ViewImage = MakeFlat(full->GetWidth(), full->GetHeight(), Bgr24{});
  raw.ViewRect = {3, 5, 20, 31};
  processor.SetRenderSettings(raw);
  EXPECT_TRUE(SameImage(processor.RenderDetailViewGeometry(s), CropDIB(full, raw.ViewRect)));

  // A view rectangle with a negative edge, or no view image, gives nothing.
  raw.ViewRect = {-2, 5, 20, 31};
  processor.SetRenderSettings(raw);
  EXPECT_FALSE(processor.RenderDetailViewGeometry(s));
  raw.ViewImage = {};
  raw.ViewRect = {};
  processor.SetRenderSettings(raw);
  EXPECT_FALSE(processor.RenderDetailViewGeometry(s));
}

}  // namespace
}  // namespace qor
