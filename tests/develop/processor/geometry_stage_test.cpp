/*
 * Renders small synthetic pictures through the processor's geometry step and holds the results
 * against the coordinate mapper, against another render or against known pixels. Render settings
 * reach the processor through SetRenderSettings, while slider values, clone strokes and the
 * progress callback travel in CDevelopParams with the render call. One Geometry helper runs on a
 * processor that the test keeps, so what it carries from render to render can be tested; the other
 * makes a processor for a single call. The mapper gets the same sliders and source size, and its
 * stage sizes are computed before it is asked for sizes or points.
 */
#include "develop/processor/geometry_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/develop_processor.h"
#include "develop/processor/mapped_dot.h"
#include "support/images.h"
#include "support/strokes.h"

namespace qor {
namespace {

// Orientation and mirror are stored in the Raw part whatever `raw` says, so a caller that wants
// them applied passes raw = true as well.
DevelopRenderSettings RenderOf(DevelopMode mode, bool raw = false, int orientation = 0, bool mirror = false) {
  DevelopRenderSettings r;
  r.Mode = mode;
  r.IsRaw = raw;
  r.Raw.OrientationAngle = orientation;
  r.Raw.Mirror = mirror;
  return r;
}

// Mode None and an empty cache handle keep clone strokes out of these renders; the clone test
// calls RenderGeometry itself.
DIBHandle Geometry(CDevelopProcessor& processor, const DIBHandle& source, const CDevelopParams& s,
                   bool inPlace = false) {
  return processor.RenderGeometry(source, s, inPlace, false, false, false, CloneHealMode::None, {});
}

// The processor dies with the call, so the result cannot depend on an earlier render. That makes
// this overload usable as a reference.
DIBHandle Geometry(const DevelopRenderSettings& r, const DIBHandle& source, const CDevelopParams& s) {
  CDevelopProcessor processor;
  processor.SetRenderSettings(r);
  return Geometry(processor, source, s);
}

TEST(GeometryStage, DevelopsToTheMappersSizeAndPutsAMarkedPixelWhereTheMapperSays) {
  // A 3 x 3 white dot on a black 71 x 45 picture goes through the stage; the mapper must give the developed size, say
  // where the dot's middle lands, and lead from there back to the dot.
  struct Case {
    const char* what;
    // Applied to default-constructed parameters, so a case holds just the sliders it names and
    // nothing carries over from the case before.
    std::function<void(CDevelopParams&)> set;
    int orientation = 0;
    bool mirror = false;
  } const cases[] = {
      {"quarter turn", [](CDevelopParams& s) { s.Rotation = {.Active = 1, .Rotate90 = 1}; }},
      {"half turn", [](CDevelopParams& s) { s.Rotation = {.Active = 1, .Rotate90 = 2}; }},
      {"RAW orientation and mirror", [](CDevelopParams&) {}, 270, true},
      {"RAW mirror", [](CDevelopParams&) {}, 0, true},
      {"straighten", [](CDevelopParams& s) { s.Rotation = {.Active = 1, .StraightenAngle = 7.5}; }},
      {"straighten back", [](CDevelopParams& s) { s.Rotation = {.Active = 1, .StraightenAngle = -3}; }},
      {"perspective", [](CDevelopParams& s) { s.Perspective = {.Active = 1, .Vertical = 25, .Horizontal = -15}; }},
      {"barrel lens", [](CDevelopParams& s) { s.LensDistortion = {.bActive = 1, .nCorrection = 40}; }},
      {"pincushion lens", [](CDevelopParams& s) { s.LensDistortion = {.bActive = 1, .nCorrection = -35}; }},
      {"crop",
       [](CDevelopParams& s) { s.Crop = {.Active = 1, .Left = 0.1, .Top = 0.15, .Right = 0.9, .Bottom = 0.95}; }},
      {"crop inside the rotation",
       [](CDevelopParams& s) {
         // Combined steps catch errors of order: a crop counted in the frame of the wrong step
         // would shift the dot even if both steps are right on their own.
         s.Rotation = {.Active = 1, .StraightenAngle = -6};
         s.Crop = {.Active = 1, .Left = 0.12, .Top = 0.1, .Right = 0.85, .Bottom = 0.9};
       }},
      {"straighten and crop inside the perspective",
       [](CDevelopParams& s) {
         s.Rotation = {.Active = 1, .StraightenAngle = 5};
         s.Perspective = {.Active = 1, .Vertical = -20, .TrapezoidV = 10};
         s.Crop = {.Active = 1, .Left = 0.05, .Top = 0.1, .Right = 0.93, .Bottom = 0.88};
       }},
      {"every step",
       [](CDevelopParams& s) {
         // This quarter turn comes on top of the RAW orientation of 90, so the sides are swapped
         // twice, with the mirror, lens, perspective, straightening and crop to follow as well.
         s.Rotation = {.Active = 1, .Rotate90 = 1, .StraightenAngle = -4};
         s.LensDistortion = {.bActive = 1, .nCorrection = 25};
         s.Perspective = {.Active = 1, .Horizontal = 12};
         s.Crop = {.Active = 1, .Left = 0.1, .Top = 0.05, .Right = 0.85, .Bottom = 0.9};
       },
       90, true},
  };
  // Unequal sides make a mix-up of width and height visible: a lone quarter turn has to give 45 x
  // 71.
  const SIZE size{71, 45};
  for (const Case& c : cases) {
    CDevelopParams s;
    c.set(s);
    // The dots lie on opposite sides of the middle, about (35, 22), because a single point could
    // match by chance when an error of scale and one of shift cancel out. The plain crop keeps
    // roughly columns 7 to 64 and rows 7 to 43, which holds both.
    for (const POINT dot : {POINT{20, 14}, POINT{49, 30}}) {
      SCOPED_TRACE(testing::Message() << c.what << " at " << dot.x << ", " << dot.y);
      const DIBHandle source = MakeDot(size.cx, size.cy, dot);
      const DIBHandle developed =
          Geometry(RenderOf(DevelopMode::Full, c.orientation != 0 || c.mirror, c.orientation, c.mirror), source, s);
      ASSERT_TRUE(developed);
      // The mapper takes orientation and mirror as arguments, whereas the stage reads them from
      // its render settings; both must get the values of the same case.
      CDevelopCoordinateMapper mapper(s, size, c.orientation, c.mirror);
      mapper.ComputeStageSizes();
      EXPECT_EQ(developed->GetSize(), mapper.StageSizes().Final);

      ExpectMapperFollowsDot(mapper, developed, dot);
    }
  }
}

TEST(GeometryStage, GivesACopyOfTheSourceUnlessAskedToWorkInPlace) {
  CDevelopParams s;
  s.Crop.Active = 1;  // (0, 0, 1, 1) is no crop
  s.Rotation = {.Active = 1, .Rotate90 = -1};
  const DIBHandle source = MakeScene(31, 17);
  CDevelopProcessor processor;
  // Rotate90 -1 and a RAW orientation of 90 add up to no turn.
  processor.SetRenderSettings(RenderOf(DevelopMode::Full, true, 90));
  const DIBHandle copy = Geometry(processor, source, s);
  ASSERT_TRUE(copy);
  // Handles are compared here and pixels on the next line: even with nothing to do, the caller
  // gets an image of its own.
  EXPECT_NE(copy, source);
  EXPECT_TRUE(SameImage(copy, source));
  // With work in place allowed and no step to run, the very handle that went in comes back.
  EXPECT_EQ(Geometry(processor, source, s, true), source);
  EXPECT_FALSE(Geometry(processor, {}, s));
}

TEST(GeometryStage, RecordsWhatItAppliedAndAppliesTheVignetteOnce) {
  CDevelopParams s;
  s.Vignette = {.Active = 1, .Strength = 60};
  s.ChromaticAberration = {.bActive = 1, .nRedCyan = 20, .nDefringeStrength = 30};
  // The turn moves the pixels to a picture with swapped sides, so the flags also have to survive
  // that step.
  s.Rotation = {.Active = 1, .Rotate90 = 1};
  // A flag unrelated to the geometry step, to show that the stage adds its own flags to those
  // already there.
  const std::uint32_t carried = DevelopFlagDemosaiced;

  DIBHandle rgb = MakeScene(31, 17);
  rgb->AddFlags(carried);
  const DIBHandle developed = Geometry(RenderOf(DevelopMode::Full), rgb, s);
  ASSERT_TRUE(developed);
  // The whole flag word is compared, so a flag set without its step having run fails the test too.
  EXPECT_EQ(developed->GetFlags(),
            carried | DevelopFlagVignetteCorrected | DevelopFlagColourShiftCorrected | DevelopFlagFringesRemoved);

  // A RAW picture gets no defringe here: its fringes are taken out in the colour render.
  const DIBHandle raw = Geometry(RenderOf(DevelopMode::Full, true), MakeScene(31, 17, PF_RGBA64), s);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->GetFlags(), DevelopFlagVignetteCorrected | DevelopFlagColourShiftCorrected);

  // A picture that carries the vignette flag is not corrected again.
  CDevelopParams vignetteOnly;
  // Nothing but the vignette is on: the quarter turn in `s` would change the picture and rule out
  // a comparison with the source.
  vignetteOnly.Vignette = {.Active = 1, .Strength = 60};
  DIBHandle corrected = MakeScene(31, 17);
  corrected->AddFlags(DevelopFlagVignetteCorrected);
  EXPECT_TRUE(SameImage(Geometry(RenderOf(DevelopMode::Full), corrected, vignetteOnly), corrected));

  // A RAW white level of 0 leaves the vignette nothing to scale to.
  DevelopRenderSettings noWhite = RenderOf(DevelopMode::Full, true);
  noWhite.Raw.MaxSampleValue = 0;
  // The source carries no vignette flag, so the correction is really tried, and its failure must
  // give an empty handle instead of an uncorrected picture.
  EXPECT_FALSE(Geometry(noWhite, MakeScene(31, 17, PF_RGBA64), vignetteOnly));
}

TEST(GeometryStage, FillsWhatTheRotationUncoversWithTheFillColour) {
  CDevelopParams s;
  s.Rotation = {.Active = 1, .StraightenAngle = 30};
  DevelopRenderSettings r = RenderOf(DevelopMode::Full);
  r.FillColour = 0x102030;  // blue 0x30, green 0x20, red 0x10
  const DIBHandle turned = Geometry(r, MakeFlat(41, 23, Rgb8(200, 200, 200)), s);
  ASSERT_TRUE(turned);
  EXPECT_EQ(PixelAt<Bgr24>(turned, 0, 0), Rgb8(0x10, 0x20, 0x30));
  // The last pixel is found from the size of the result, as straightening may change it from 41 x
  // 23. Checking two opposite corners shows that the fill does not depend on the side.
  EXPECT_EQ(PixelAt<Bgr24>(turned, turned->GetWidth() - 1, turned->GetHeight() - 1), Rgb8(0x10, 0x20, 0x30));
}

TEST(GeometryStage, PaintsCloneStrokesBeforeTheCropWhereTheMapperPutsThem) {
  // A clone stroke at P copies the white dot at S; after a quarter turn and a crop the copy must lie where the mapper
  // puts P. In the cache-only mode the result has no copy and the cache holds the painted, cropped picture.
  const POINT p{12, 9};
  const POINT dot{30, 18};
  const SIZE size{45, 27};
  CDevelopParams s;
  s.CloneHeal.Active = 1;
  s.CloneHeal.Strokes = {CloneDab(size, p, dot, 0.1f)};  // 7 pixels across, over the 3 x 3 dot
  s.Rotation = {.Active = 1, .Rotate90 = 1};
  s.Crop = {.Active = 1, .Left = 0.1, .Top = 0.05, .Right = 0.9, .Bottom = 0.95};
  const DIBHandle source = MakeDot(size.cx, size.cy, dot);
  CDevelopCoordinateMapper mapper(s, size, 0, false);
  mapper.ComputeStageSizes();
  const POINT copy = mapper.MapPointForward(p);
  const POINT original = mapper.MapPointForward(dot);

  CDevelopProcessor processor;
  processor.SetRenderSettings(RenderOf(DevelopMode::Full));
  // Render mode needs no cache: the handle is empty and the strokes go into the returned picture.
  const DIBHandle painted = processor.RenderGeometry(source, s, false, false, false, false, CloneHealMode::Render, {});
  ASSERT_TRUE(painted);
  EXPECT_EQ(painted->GetSize(), mapper.StageSizes().Final);
  EXPECT_GT(PixelAt<Bgr24>(painted, copy.x, copy.y).G, 200);
  // The stroke copies and does not move, so the original dot has to stay white.
  EXPECT_GT(PixelAt<Bgr24>(painted, original.x, original.y).G, 200);
  // The stroke reaches 3 pixels from its middle and a quarter turn does not scale, so 5 pixels
  // away the background must still be black.
  EXPECT_EQ(PixelAt<Bgr24>(painted, copy.x + 5, copy.y).G, 0);

  // The test shares ownership of the cache with the handle it passes, and can read what the render
  // stored there afterwards.
  const CloneHealCacheHandle cache(std::make_shared<CCloneHealCacheMgr>());
  const DIBHandle unpainted =
      processor.RenderGeometry(source, s, false, false, false, false, CloneHealMode::CacheOnly, cache);
  ASSERT_TRUE(unpainted);
  EXPECT_EQ(PixelAt<Bgr24>(unpainted, copy.x, copy.y).G, 0);
  // Painting into the cache must give the same pixels as painting into the result, crop included.
  EXPECT_TRUE(SameImage(cache->GetCachedDIB(), painted));
  EXPECT_EQ(cache->GetInstructionCount(), 1);
}

// Filled by the callback below and kept between runs, so it has to be cleared before a render.
std::vector<int> g_Reports;
int RecordPercent(void*, int current, int total) {
  // A total other than 100 is stored as -1, which then fails either the check of the first report
  // or the one for rising order.
  g_Reports.push_back(total == 100 ? current : -1);
  return 1;
}

TEST(GeometryStage, SharesItsProgressRangeAmongTheStepsThatRun) {
  // Mirror 0.2, quarter turn 0.3 and a crop of its own 0.1 share 20 % to 60 %: the mirror reports up to 33 %, the
  // turn up to 53 % (from its own rows only, when it runs on threads), the crop up to 60 %, never going back.
  CDevelopParams s;
  s.Rotation = {.Active = 1, .Rotate90 = 1};
  s.Crop = {.Active = 1, .Left = 0.1, .Top = 0.1, .Right = 0.9, .Bottom = 0.9};
  s.m_pfnProgress = RecordPercent;
  // The steps weigh 0.2 + 0.3 + 0.1 = 0.6 and share 40 points: the mirror ends at 20 + 40 x 0.2 /
  // 0.6 = 33.3, the turn at 20 + 40 x 0.5 / 0.6 = 53.3 and the crop at 60.
  s.m_dProgressStart = 0.2;
  s.m_dProgressEnd = 0.6;
  g_Reports.clear();
  ASSERT_TRUE(Geometry(RenderOf(DevelopMode::Full, true, 0, true), MakeScene(41, 23), s));
  ASSERT_FALSE(g_Reports.empty());
  EXPECT_TRUE(std::ranges::is_sorted(g_Reports));
  EXPECT_GE(g_Reports.front(), 20);
  EXPECT_LE(g_Reports.back(), 60);
  // 59 is accepted because the end of the range is a real number and may land just below 60 before
  // it becomes a whole percentage.
  EXPECT_GE(g_Reports.back(), 59);
  EXPECT_TRUE(std::ranges::find(g_Reports, 33) != g_Reports.end());
}

// The number of progress calls stands in for the amount of work done. The context must point to an
// int that outlives the renders.
int CountCalls(void* context, int, int) {
  ++*static_cast<int*>(context);
  return 1;
}

TEST(GeometryStage, KeepsTheLensStepOfGeometryEditingOnlyForTheInputsItWasMadeFrom) {
  // In geometry editing a second render with other perspective sliders reuses the lens step; one with any other
  // input of that step must look as a render on a fresh processor does.
  DevelopRenderSettings r = RenderOf(DevelopMode::Geometry);
  CDevelopParams base;
  base.LensDistortion = {.bActive = 1, .nCorrection = 30};
  base.Perspective = {.Active = 1, .Vertical = 10};
  const DIBHandle source = MakeScene(45, 29);

  CDevelopProcessor warm;
  warm.SetRenderSettings(r);
  int calls = 0;
  base.m_pfnProgress = CountCalls;
  base.m_pProgressContext = &calls;
  ASSERT_TRUE(Geometry(warm, source, base));
  const int coldCalls = calls;
  calls = 0;
  CDevelopParams slid = base;
  slid.Perspective.Vertical = 20;
  ASSERT_TRUE(Geometry(warm, source, slid));
  // Pixels could not show that the lens step was reused, since a correct render looks the same
  // either way; fewer progress calls do.
  EXPECT_LT(calls, coldCalls);

  struct Change {
    const char* what;
    // Takes all three inputs by reference, so a change can touch the sliders, the render settings
    // or the source picture.
    std::function<void(CDevelopParams&, DevelopRenderSettings&, DIBHandle&)> apply;
  } const changes[] = {
      {"lens amount", [](CDevelopParams& s, DevelopRenderSettings&, DIBHandle&) { s.LensDistortion.nCorrection = 45; }},
      {"quarter turn",
       [](CDevelopParams& s, DevelopRenderSettings&, DIBHandle&) { s.Rotation = {.Active = 1, .Rotate90 = 1}; }},
      {"vignette",
       [](CDevelopParams& s, DevelopRenderSettings&, DIBHandle&) { s.Vignette = {.Active = 1, .Strength = 50}; }},
      {"colour shift", [](CDevelopParams& s, DevelopRenderSettings&,
                          DIBHandle&) { s.ChromaticAberration = {.bActive = 1, .nBlueYellow = 40}; }},
      {"fill colour", [](CDevelopParams&, DevelopRenderSettings& rs, DIBHandle&) { rs.FillColour = 0xFF00FF; }},
      {"source pixels",
       [](CDevelopParams&, DevelopRenderSettings&, DIBHandle& image) {
         image = MakeScene(45, 29, PF_BGR24);
         image = MakeNoise(45, 29, PF_BGR24);
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    // A new processor for each change, first rendered with the base inputs, so that a lens step
    // made from exactly those is there to be wrongly reused.
    CDevelopProcessor processor;
    processor.SetRenderSettings(r);
    ASSERT_TRUE(Geometry(processor, source, base));
    CDevelopParams s = base;
    DevelopRenderSettings rs = r;
    DIBHandle image = source;
    c.apply(s, rs, image);
    // Settings go in again before the second render, because a change such as the fill colour
    // lives there and not in the sliders.
    processor.SetRenderSettings(rs);
    const DIBHandle again = Geometry(processor, image, s);
    CDevelopProcessor cold;
    cold.SetRenderSettings(rs);
    // The cold processor has nothing to reuse, so a stale lens step in the other one shows up as a
    // difference in pixels.
    EXPECT_TRUE(SameImage(again, Geometry(cold, image, s)));
  }
}

}  // namespace
}  // namespace qor
