#include "develop/processor/develop_views.h"

#include <gtest/gtest.h>

#include <cstring>

#include "develop/processor/develop_processor.h"
#include "develop/processor/develop_processor_probe.h"
#include "develop/stages/tuning_stage.h"
#include "effects/filters/warp/crop.h"
#include "image/dib_factory.h"
#include "imaging/composite.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// The probe's order of the caches.
constexpr int kGeometryCache = 0;
constexpr int kDetailCache = 2;
constexpr int kRepairCache = 4;

DevelopRenderSettings ViewOf(DevelopMode mode, const DIBHandle& picture) {
  DevelopRenderSettings r;
  r.Mode = mode;
  r.FirstSource = picture;
  r.ViewImage = picture;
  return r;
}

DIBHandle RenderIn(CDevelopProcessor& p, const DevelopRenderSettings& r, const DIBHandle& source, CDevelopParams s,
                   const Progress& progress = {}) {
  p.SetRenderSettings(r);
  s.SetProgress(progress);
  return p.Apply(source, s);
}

DIBHandle RenderView(CDevelopProcessor& p, DevelopMode mode, const DIBHandle& picture, const CDevelopParams& s,
                     const Progress& progress = {}) {
  return RenderIn(p, ViewOf(mode, picture), picture, s, progress);
}

CDevelopParams Exposed(double ev) {
  CDevelopParams s;
  s.Exposure.Active = 1;
  s.Exposure.Exposure = ev;
  return s;
}

CDevelopParams Sharpened(double amount) {
  CDevelopParams s = Exposed(0.3);
  s.Sharpening.Active = 1;
  s.Sharpening.Amount = amount;
  return s;
}

// A colour setting that leaves the effective exposure, and so the light histograms, as they are.
CDevelopParams Contrasted() {
  CDevelopParams s;
  s.Exposure.Active = 1;
  s.Exposure.Contrast = 30;
  return s;
}

// A lopsided pending stroke on an 11 x 9 view: its target {5, 2, 8, 6} takes the area {1, 1, 4, 5} (source point
// (1, 1), target point (5, 2)); the mask has the view's size, so no scaling applies.
CDevelopParams PendingStroke(std::uint8_t maskLevel, const RECT& target = {5, 2, 8, 6}) {
  CDevelopParams s;
  s.CloneHeal.Image = MakeFlat(11, 9, Grey8{maskLevel});
  s.CloneHeal.ImageRect = target;
  s.CloneHeal.Offset1 = {1, 1};
  s.CloneHeal.Offset2 = {5, 2};
  return s;
}

TEST(DevelopViews, ViewsThatNeedNotRenderGiveNothing) {
  const DIBHandle picture = MakeScene(11, 9);
  struct Case {
    const char* name;
    DevelopMode mode;
    int quality;
    bool histogramsValid;
    CDevelopParams settings;
    RenderStatus status;
  };
  const Case cases[] = {
      {"colour view, quick, histograms valid", DevelopMode::ColourTone, 1, true, Contrasted(),
       RenderStatus::NotRendered},
      {"detail view, quick", DevelopMode::Detail, 1, false, Exposed(0.5), RenderStatus::NotRendered},
      {"repair view, pending stroke without a target", DevelopMode::Repair, 2, false, PendingStroke(255, RECT{}),
       RenderStatus::Running},
  };
  for (const Case& c : cases) {
    CDevelopProcessor p;
    // A first render makes the remembered sizes those of this picture, so that the next keeps the histograms.
    RenderView(p, c.mode, picture, c.settings);
    DevelopRenderSettings r = ViewOf(c.mode, picture);
    r.QualityCode = c.quality;
    p.SetRenderSettings(r);
    DevelopProcessorProbe::LightHistogramsValid(p) = c.histogramsValid;
    EXPECT_FALSE(p.Apply(picture, c.settings)) << c.name;
    EXPECT_EQ(p.GetRenderStatus(), c.status) << c.name;
  }
  // The colour view renders once the light histograms are stale, and with detail work to do.
  CDevelopProcessor p;
  DevelopRenderSettings r = ViewOf(DevelopMode::ColourTone, picture);
  r.QualityCode = 1;
  p.SetRenderSettings(r);
  EXPECT_TRUE(p.Apply(picture, Exposed(0.5)));
  EXPECT_EQ(p.GetRenderStatus(), RenderStatus::Finished);
  DevelopProcessorProbe::LightHistogramsValid(p) = true;
  EXPECT_TRUE(p.Apply(picture, Sharpened(80)));
}

TEST(DevelopViews, TheColourViewIsTheViewRectangleOfAFullRender) {
  const DIBHandle picture = MakeScene(13, 9);
  CDevelopParams s = Exposed(0.6);
  s.WhiteBalance.Active = 1;
  s.WhiteBalance.AsShot = 0;
  s.WhiteBalance.Temperature = 4200;
  CDevelopProcessor full;
  const DIBHandle developed = full.Apply(picture, s);
  ASSERT_TRUE(developed);
  const RECT rect{2, 1, 9, 6};

  CDevelopProcessor p;
  DevelopRenderSettings r = ViewOf(DevelopMode::ColourTone, picture);
  r.ViewRect = rect;
  const DIBHandle view = RenderIn(p, r, MakeScene(3, 3), s);
  ASSERT_TRUE(view);
  EXPECT_TRUE(SameImage(view, CropDIB(developed, rect)));
  EXPECT_EQ(p.GetRenderStatus(), RenderStatus::Finished);
}

TEST(DevelopViews, TheDetailViewKeepsItsPictureAndRerunsOnlyTheDetail) {
  const DIBHandle picture = MakeScene(13, 9);
  CDevelopProcessor p;
  const DIBHandle first = RenderView(p, DevelopMode::Detail, picture, Sharpened(60));
  ASSERT_TRUE(first);
  const DIBHandle kept = DevelopProcessorProbe::Cache(p, kDetailCache);
  ASSERT_TRUE(kept);
  // The kept picture is the colour work alone; the detail step runs on it at every render.
  EXPECT_TRUE(SameImage(kept, CDevelopProcessor().Apply(picture, Exposed(0.3))));
  EXPECT_TRUE(SameImage(first, CDevelopProcessor().Apply(picture, Sharpened(60))));

  const DIBHandle second = RenderView(p, DevelopMode::Detail, picture, Sharpened(140));
  ASSERT_TRUE(second);
  EXPECT_EQ(DevelopProcessorProbe::Cache(p, kDetailCache), kept);
  EXPECT_TRUE(SameImage(second, CDevelopProcessor().Apply(picture, Sharpened(140))));

  // Without detail work the view hands out a copy, never the kept picture.
  const DIBHandle plain = RenderView(p, DevelopMode::Detail, picture, Exposed(0.3));
  ASSERT_TRUE(plain);
  EXPECT_EQ(DevelopProcessorProbe::Cache(p, kDetailCache), kept);
  EXPECT_NE(plain, kept);
  EXPECT_EQ(BytesOf(plain), BytesOf(kept));
}

TEST(DevelopViews, TheGeometryViewBuildsItsPictureOnceForCropAndTurnChanges) {
  const DIBHandle picture = MakeScene(13, 9);
  CDevelopParams s = Exposed(0.4);
  s.Crop.Active = 1;
  s.Crop.Left = 0.1;
  CDevelopProcessor p;
  ASSERT_TRUE(RenderView(p, DevelopMode::Geometry, picture, s));
  const DIBHandle built = DevelopProcessorProbe::Cache(p, kGeometryCache);
  ASSERT_TRUE(built);

  s.Crop.Left = 0.3;
  ASSERT_TRUE(RenderView(p, DevelopMode::Geometry, picture, s));
  EXPECT_EQ(DevelopProcessorProbe::Cache(p, kGeometryCache), built);
  s.Rotation.Active = 1;
  s.Rotation.Rotate90 = 1;
  const DIBHandle turned = RenderView(p, DevelopMode::Geometry, picture, s);
  ASSERT_TRUE(turned);
  EXPECT_EQ(DevelopProcessorProbe::Cache(p, kGeometryCache), built);
  // A geometry preview turns the whole picture and leaves the crop to the host.
  EXPECT_EQ(turned->GetSize(), (SIZE{9, 13}));

  s.Exposure.Exposure = -0.2;
  ASSERT_TRUE(RenderView(p, DevelopMode::Geometry, picture, s));
  const DIBHandle rebuilt = DevelopProcessorProbe::Cache(p, kGeometryCache);
  ASSERT_TRUE(rebuilt);
  EXPECT_NE(rebuilt, built);
  EXPECT_NE(BytesOf(rebuilt), BytesOf(built));
}

TEST(DevelopViews, TheGeometryViewLaysThePostCropVignetteOnOnce) {
  const DIBHandle picture = MakeFlat(15, 9, Rgb8(200, 180, 160));
  CDevelopParams s;
  s.Crop.Active = 1;
  s.Crop.Left = 0.2;
  s.Crop.Right = 0.9;
  CDevelopProcessor plainView;
  const DIBHandle plain = RenderView(plainView, DevelopMode::Geometry, picture, s);
  ASSERT_TRUE(plain);
  EXPECT_EQ(BytesOf(plain), BytesOf(picture));

  s.PostCropVignette.Active = 1;
  s.PostCropVignette.Strength = -60;
  s.PostCropVignette.Radius = 0.3;
  CDevelopProcessor p;
  const DIBHandle vignetted = RenderView(p, DevelopMode::Geometry, picture, s);
  ASSERT_TRUE(vignetted);
  // By hand: the vignette once, centred on the crop rectangle {3, 0, 14, 9} of the uncropped picture.
  EXPECT_EQ(PostCropVignetteRect({15, 9}, s.Crop), (RECT{3, 0, 14, 9}));
  CDevelopTuningPartIIIParams once;
  once.VignetteStrength = -60;
  once.VignetteRadius = 0.3;
  once.VignetteFeathering = s.PostCropVignette.Feathering;
  once.VignetteRoundness = s.PostCropVignette.Roundness;
  once.FullSize = {15, 9};
  once.Placement = {0, 0, 15, 9};
  once.Region = {3, 0, 14, 9};
  EXPECT_TRUE(SameImage(vignetted, CDevelopTuningPartIII().Apply(picture, once)));
  EXPECT_NE(BytesOf(vignetted), BytesOf(picture));
}

TEST(DevelopViews, ThePostCropVignetteRectangleFollowsTheCropEdges) {
  struct Case {
    CropGroup crop;
    RECT expected;
  };
  const auto crop = [](double l, double t, double r, double b) {
    CropGroup c;
    c.Active = 1;
    c.Left = l;
    c.Top = t;
    c.Right = r;
    c.Bottom = b;
    return c;
  };
  const Case cases[] = {
      {crop(0, 0, 1, 1), {0, 0, 15, 9}},
      // 15 x 0.25 + 0.5 = 4.25 -> 4; (0.75 - 0.25) 15 + 0.5 = 8 -> right 12; 9 x 0.5 + 0.5 -> 5, bottom 5 + 5 = 10
      // -> 9.
      {crop(0.25, 0.5, 0.75, 1.1), {4, 5, 12, 9}},
      // Edges before the picture are raised to 0 after the width is taken from them.
      // left trunc(-2.5) = -2, right -2 + trunc(11) = 9; top trunc(-0.4) = 0, bottom trunc(5.9) = 5.
      {crop(-0.2, -0.1, 0.5, 0.5), {0, 0, 9, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(PostCropVignetteRect({15, 9}, c.crop), c.expected);
  EXPECT_EQ(DetailCanvasSize({15, 9}, 0.5), (SIZE{8, 5}));
}

TEST(DevelopViews, TheRepairViewPastesThePendingStrokeThroughItsMask) {
  const DIBHandle picture = MakeScene(11, 9);
  const RECT target{5, 2, 8, 6};
  struct Case {
    std::uint8_t mask;
    RECT shows;
  };
  // A full mask shows the source area in the target; an empty one leaves the target as it was.
  for (const Case c : {Case{255, {1, 1, 4, 5}}, Case{0, target}}) {
    CDevelopProcessor p;
    const DIBHandle patch = RenderView(p, DevelopMode::Repair, picture, PendingStroke(c.mask));
    ASSERT_TRUE(patch) << +c.mask;
    EXPECT_TRUE(SameImage(patch, CropDIB(picture, c.shows))) << +c.mask;
    const DIBHandle kept = DevelopProcessorProbe::Cache(p, kRepairCache);
    ASSERT_TRUE(kept);
    EXPECT_EQ(BytesOf(kept), BytesOf(picture));
    // The next stroke renders only its patches on the kept picture.
    const DIBHandle again = RenderView(p, DevelopMode::Repair, picture, PendingStroke(c.mask, {4, 3, 9, 8}));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetSize(), (SIZE{5, 5}));
    EXPECT_EQ(DevelopProcessorProbe::Cache(p, kRepairCache), kept);
  }
  // A source area that cannot lie on the picture fails the view.
  CDevelopParams off = PendingStroke(255);
  off.CloneHeal.Offset1 = {40, 40};
  CDevelopProcessor p;
  EXPECT_FALSE(RenderView(p, DevelopMode::Repair, picture, off));
}

CompositeParams At(int x, int y) {
  CompositeParams at;
  at.X = x;
  at.Y = y;
  return at;
}

TEST(DevelopViews, ARepairSourceUnderABrushIsDevelopedAsAtItsTarget) {
  // A brush that brightens only the stroke's target {5, 2, 8, 6}: the source area {1, 1, 4, 5} pasted there must be
  // developed with the brush's mask as read at the target, that is shifted by the stroke's (4, 1).
  const DIBHandle picture = MakeScene(11, 9);
  DIBHandle brush = MakeFlat(11, 9, Grey8{0});
  const RECT target{5, 2, 8, 6};
  ASSERT_TRUE(IP_CompositeInPlace(brush, {}, MakeFlat(3, 4, Grey8{255}), {}, At(5, 2)));
  CDevelopParams brushed;
  brushed.TuningBrushes.Active = 1;
  brushed.TuningBrushes.SetRecord(0, brush, {.Exposure = 1.0}, 1, 1);

  // The reference: the full render of the picture with the source area already pasted onto the target.
  const DIBHandle pasted = CopyDIB(picture);
  ASSERT_TRUE(IP_CompositeInPlace(pasted, {}, CropDIB(picture, {1, 1, 4, 5}), {}, At(5, 2)));
  CDevelopProcessor full;
  const DIBHandle developed = full.Apply(pasted, brushed);
  ASSERT_TRUE(developed);
  const DIBHandle expected = CropDIB(developed, target);
  ASSERT_NE(BytesOf(expected), BytesOf(CropDIB(picture, target))) << "the brush changes nothing";

  CDevelopParams s = PendingStroke(255);
  s.TuningBrushes = brushed.TuningBrushes;
  CDevelopProcessor p;
  const DIBHandle patch = RenderView(p, DevelopMode::Repair, picture, s);
  ASSERT_TRUE(patch);
  EXPECT_EQ(BytesOf(patch), BytesOf(expected));
}

// A picture red all over, so that the eye in its middle changes.
DIBHandle RedPicture() { return MakeFlat(21, 15, Rgb8(210, 40, 50)); }

CDevelopParams WithEye(CDevelopParams s) {
  s.RedEye.Active = 1;
  s.RedEye.EyePositions = {{0.5, 0.5}};
  s.RedEye.EyeSizes = {0.25};
  s.RedEye.EyeDarkeningAmounts = {1.0};
  return s;
}

TEST(DevelopViews, RedEyeNeverChangesAKeptPicture) {
  const ScopedThreads one(1);
  const DIBHandle picture = RedPicture();
  const ByteRows before = BytesOf(picture);
  CDevelopParams lens;
  lens.LensDistortion.bActive = 1;
  lens.LensDistortion.nCorrection = 30;
  struct Case {
    DevelopMode mode;
    CDevelopParams settings;
    int cache;
  };
  // The last one keeps the lens step's picture, which the geometry hands on when nothing follows the lens.
  const Case cases[] = {{DevelopMode::Geometry, CDevelopParams{}, kGeometryCache},
                        {DevelopMode::Repair, CDevelopParams{}, kRepairCache},
                        {DevelopMode::Geometry, lens, 1}};
  for (const Case& c : cases) {
    CDevelopProcessor plain;
    const DIBHandle unchanged = RenderView(plain, c.mode, picture, c.settings);
    ASSERT_TRUE(unchanged);
    const ByteRows keptBytes = BytesOf(DevelopProcessorProbe::Cache(plain, c.cache));

    CDevelopProcessor p;
    const DIBHandle result = RenderView(p, c.mode, picture, WithEye(c.settings));
    ASSERT_TRUE(result);
    EXPECT_NE(BytesOf(result), BytesOf(unchanged)) << "the eye was not corrected";
    const DIBHandle kept = DevelopProcessorProbe::Cache(p, c.cache);
    ASSERT_TRUE(kept) << c.cache;
    EXPECT_EQ(BytesOf(kept), keptBytes) << c.cache;
    // A red-eye step cancelled at its last report leaves the kept picture as it was, too.
    ProgressLog counting;
    ASSERT_TRUE(RenderView(p, c.mode, picture, WithEye(c.settings), counting.Get()));
    ASSERT_FALSE(counting.Calls().empty());
    ProgressLog log(static_cast<int>(counting.Calls().size()) - 1);
    EXPECT_FALSE(RenderView(p, c.mode, picture, WithEye(c.settings), log.Get()));
    EXPECT_EQ(BytesOf(kept), keptBytes) << c.cache;
    EXPECT_EQ(BytesOf(picture), before);
  }
}

// Settings under which every view runs several stages that report.
CDevelopParams Busy() {
  CDevelopParams s = WithEye(Sharpened(70));
  s.Vignette.Active = 1;
  s.Vignette.Strength = 30;
  s.Lighting.Active = 1;
  s.Lighting.Mode = 0;
  s.Lighting.Simple.Shadows = 0.3;
  return s;
}

TEST(DevelopViews, ACancelAtAnyReportGivesNothingAndKeepsNothing) {
  // One thread, so that every run reports at the same points.
  const ScopedThreads one(1);
  const DIBHandle picture = MakeScene(13, 9);
  for (const DevelopMode mode :
       {DevelopMode::ColourTone, DevelopMode::Detail, DevelopMode::Geometry, DevelopMode::Repair}) {
    const CDevelopParams s = mode == DevelopMode::Repair ? [] {
      CDevelopParams r = Busy();
      r.CloneHeal = PendingStroke(200).CloneHeal;
      return r;
    }() : Busy();
    const std::size_t images = CDIBFactory::GetInstance()->GetImageCount();
    ProgressLog counting;
    {
      CDevelopProcessor p;
      ASSERT_TRUE(RenderView(p, mode, picture, s, counting.Get())) << static_cast<int>(mode);
    }
    const int reports = static_cast<int>(counting.Calls().size());
    ASSERT_GT(reports, 1) << static_cast<int>(mode);

    for (int at = 0; at < reports; ++at) {
      CDevelopProcessor p;
      ProgressLog log(at);
      EXPECT_FALSE(RenderView(p, mode, picture, s, log.Get())) << static_cast<int>(mode) << " at " << at;
      for (int cache = 0; cache < DevelopProcessorProbe::kCacheCount; ++cache) {
        if (cache == 5) continue;  // the edge mask is whole whenever it is stored
        EXPECT_FALSE(DevelopProcessorProbe::Cache(p, cache)) << static_cast<int>(mode) << " at " << at;
      }
    }
    EXPECT_EQ(CDIBFactory::GetInstance()->GetImageCount(), images) << static_cast<int>(mode);
  }
}

TEST(DevelopViews, AWarmViewAfterEditsModesAndCancelsEqualsACold) {
  const DIBHandle picture = MakeScene(13, 9);
  const DevelopMode modes[] = {DevelopMode::ColourTone, DevelopMode::Detail, DevelopMode::Geometry,
                               DevelopMode::Repair};
  for (const int threads : {1, 4}) {
    const ScopedThreads scope(threads);
    for (const DevelopMode mode : modes) {
      CDevelopProcessor warm;
      CDevelopParams s = Sharpened(50);
      const auto step = [&](DevelopMode m, bool cancel) {
        RenderView(warm, m, picture, s, cancel ? CancelAtOnce() : Progress{});
      };
      step(mode, false);
      s.Crop.Active = 1;
      s.Crop.Left = 0.2;
      step(mode, true);
      step(DevelopMode::Full, false);
      step(mode, false);
      s.Vignette.Active = 1;
      s.Vignette.Strength = 40;
      step(mode, false);
      s.Lighting.Active = 1;
      s.Lighting.Mode = 0;
      s.Lighting.Simple.Highlights = -0.4;
      step(mode, true);
      step(mode, false);
      s.TuningBrushes.Active = 1;
      s.TuningBrushes.SetRecord(0, MakeFlat(13, 9, Grey8{140}), {.Exposure = 0.5}, 1, 1);
      step(DevelopMode::Geometry, false);
      step(mode, false);
      s.TuningBrushes.Records[0].Exposure = -0.5;
      s.Sharpening.Amount = 90;
      s.Rotation.Active = 1;
      s.Rotation.Rotate90 = 1;
      step(mode, false);
      s = WithEye(s);
      step(mode, true);
      const DIBHandle last = RenderView(warm, mode, picture, s);
      CDevelopProcessor cold;
      const DIBHandle fresh = RenderView(cold, mode, picture, s);
      ASSERT_TRUE(last) << static_cast<int>(mode) << " with " << threads;
      ASSERT_TRUE(fresh) << static_cast<int>(mode) << " with " << threads;
      EXPECT_EQ(BytesOf(last), BytesOf(fresh)) << static_cast<int>(mode) << " with " << threads;
    }
  }
}

TEST(DevelopViews, AWarmRawViewWithDefringeEqualsACold) {
  const DIBHandle picture = MakeScene(13, 11, PF_RGBA64);
  const auto raw = [&](DevelopMode mode) {
    DevelopRenderSettings r = ViewOf(mode, picture);
    r.IsRaw = true;
    r.Raw.MaxSampleValue = 65535;
    return r;
  };
  for (const DevelopMode mode :
       {DevelopMode::ColourTone, DevelopMode::Detail, DevelopMode::Geometry, DevelopMode::Repair}) {
    CDevelopParams s = Exposed(0.3);
    s.ChromaticAberration.bActive = 1;
    s.ChromaticAberration.nDefringeStrength = 60;
    s.ChromaticAberration.nDefringeRadius = 2;
    CDevelopProcessor warm;
    ASSERT_TRUE(RenderIn(warm, raw(mode), picture, s)) << static_cast<int>(mode);
    // Edits that change the camera rendering, which a kept edge mask was made of.
    s.Exposure.Exposure = -1.5;
    RenderIn(warm, raw(mode), picture, s, CancelAtOnce());
    RenderIn(warm, raw(mode), picture, s);
    s.WhiteBalance.Active = 1;
    s.WhiteBalance.AsShot = 0;
    s.WhiteBalance.Temperature = 3200;
    RenderIn(warm, raw(DevelopMode::ColourTone), picture, s);
    s.ToneCurves.Active = 1;
    s.ToneCurves.Channels[0].NodeCount = 3;
    s.ToneCurves.Channels[0].NodesX[1] = 0.4;
    s.ToneCurves.Channels[0].NodesY[1] = 0.6;
    s.ToneCurves.Channels[0].NodesX[2] = 1.0;
    s.ToneCurves.Channels[0].NodesY[2] = 1.0;
    const DIBHandle last = RenderIn(warm, raw(mode), picture, s);
    CDevelopProcessor cold;
    const DIBHandle fresh = RenderIn(cold, raw(mode), picture, s);
    ASSERT_TRUE(last) << static_cast<int>(mode);
    ASSERT_TRUE(fresh) << static_cast<int>(mode);
    EXPECT_EQ(BytesOf(last), BytesOf(fresh)) << static_cast<int>(mode);
  }
}

TEST(DevelopViews, APictureChangedInPlaceIsNotAnsweredFromAKeptOne) {
  CDevelopParams defringe = Sharpened(40);
  defringe.ChromaticAberration.bActive = 1;
  defringe.ChromaticAberration.nDefringeStrength = 60;
  struct Case {
    DevelopMode mode;
    bool raw;
    CDevelopParams settings;
  };
  // The RAW colour view keeps only the defringe edge mask, which answers by size alone.
  const Case cases[] = {{DevelopMode::Detail, false, Sharpened(40)},
                        {DevelopMode::Geometry, false, Sharpened(40)},
                        {DevelopMode::Repair, false, Sharpened(40)},
                        {DevelopMode::ColourTone, true, defringe}};
  for (const Case& c : cases) {
    const DIBHandle picture = MakeScene(13, 9, c.raw ? PF_RGBA64 : PF_BGR24);
    DevelopRenderSettings r = ViewOf(c.mode, picture);
    r.IsRaw = c.raw;
    r.Raw.MaxSampleValue = 65535;
    CDevelopProcessor warm;
    ASSERT_TRUE(RenderIn(warm, r, picture, c.settings));
    // The host paints on its picture: same object, same size, other pixels.
    for (int y = 0; y < 9; ++y) {
      // A bright cross, whose edges the mask must show.
      std::memset(picture->GetRowBits(y) + 6 * (picture->GetBitCount() / 8), 0xFF, picture->GetBitCount() / 8);
    }
    std::memset(picture->GetRowBits(4), 0xFF, 13 * (picture->GetBitCount() / 8));
    const DIBHandle last = RenderIn(warm, r, picture, c.settings);
    CDevelopProcessor cold;
    const DIBHandle fresh = RenderIn(cold, r, picture, c.settings);
    ASSERT_TRUE(last);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(BytesOf(last), BytesOf(fresh)) << static_cast<int>(c.mode);
  }
}

}  // namespace
}  // namespace qor
