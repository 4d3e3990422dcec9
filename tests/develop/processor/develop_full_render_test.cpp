/*
 * Runs CDevelopProcessor on small synthetic pictures, first single stages such as the demosaic and
 * the overlay masks, then whole renders through Apply. Expected pictures are not stored: they come
 * from running the same stage directly, or from a second processor given the same settings, and
 * are compared with the result. The processor keeps state between calls, so the warm and cold
 * tests put a used processor against a fresh one to show that nothing stale survives an edit or a
 * cancel. SetRenderSettings has to come before the call it is meant for; a test that leaves it out
 * runs on the defaults. ProgressLog both records the reports and cancels at a chosen one.
 */
#include <gtest/gtest.h>

#include <functional>

#include "develop/processor/colour_tone_render.h"
#include "develop/processor/develop_processor.h"
#include "develop/processor/develop_processor_probe.h"
#include "develop/stages/demosaic.h"
#include "support/images.h"
#include "support/mosaics.h"
#include "support/probes.h"

namespace qor {
namespace {

// A mosaic of odd width: each pixel holds its one sample in the word of its colour, the other words 0.
DIBHandle SampleMosaic(int width, int height) {
  // The x * y % 7 term breaks the plane of the first three terms, so neighbouring samples do not
  // simply interpolate to each other. At 15 x 12 the plane ends at 1000 + 5558 + 13211 = 19769 and
  // the last term adds at most 5400, so no sample overflows 16 bits.
  return MakeMosaic(width, height, kBayerRggb,
                    [](int x, int y) { return 1000 + 397 * x + 1201 * y + (x * y % 7) * 900; });
}

DevelopRenderSettings RawSettings() { return RawRenderSettings(kBayerRggb); }

// The demosaic run directly with the settings that the stage hands it.
DIBHandle DemosaicReference(const DIBHandle& mosaic, const DevelopRenderSettings& r) {
  CDemosaikParams params;
  // The end row follows the mosaic that is passed in: a cut of 8 rows ends at 8, not at the 12
  // rows of the picture it came from.
  params.m_nEndRow = mosaic->GetHeight();
  params.m_bConvertFormat = false;
  params.CFAPattern = r.Raw.CfaPattern;
  // Has to agree with the quality the stage picks for RawSettings, since the results are compared
  // byte for byte.
  params.Quality = 1;
  params.WhiteBalance = r.Raw.WhiteBalance;
  return CDemosaik().Apply(mosaic, params);
}

// The region is 11 x 8 with its right and bottom edges exclusive, and its bottom is the picture's
// own last row. The expected image is made from the cut alone, so a demosaic that looked at
// neighbours outside the region would differ along the borders.
TEST(DevelopDemosaicStage, ARegionIsCutFromTheSourceAndDemosaicedAlone) {
  const DIBHandle source = SampleMosaic(15, 12);
  source->AddFlags(DevelopFlagLensCorrected);
  const ByteRows before = BytesOf(source);
  CDevelopProcessor p;
  p.SetRenderSettings(RawSettings());
  // Even corners keep the pattern's phase.
  const RECT region{2, 4, 13, 12};
  const DIBHandle result = p.RenderDemosaic(source, region, CDevelopParams(), 1, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(BytesOf(source), before) << "the source stays as it was";
  // Compares the whole flag word: the source's flag must come along, the demosaic must add its
  // own, and nothing else may be set.
  EXPECT_EQ(result->GetFlags(), DevelopFlagLensCorrected | DevelopFlagDemosaiced);

  // Pixel (10, 7), the last of the cut, reads (12, 11) of the source, just inside the exclusive
  // corner (13, 12).
  const DIBHandle cut = MakeImage<Rgba64>(11, 8, [&](int x, int y) { return PixelAt<Rgba64>(source, x + 2, y + 4); });
  EXPECT_EQ(BytesOf(result), BytesOf(DemosaicReference(cut, RawSettings())));
}

TEST(DevelopDemosaicStage, InPlaceWorksOnTheSourceWhateverTheRegion) {
  const DIBHandle source = SampleMosaic(15, 12);
  // Made from a copy and before the stage runs, because the stage then overwrites the samples in
  // source.
  const DIBHandle expected = DemosaicReference(CopyDIB(source), RawSettings());
  CDevelopProcessor p;
  p.SetRenderSettings(RawSettings());
  // Cutting this region would give a 3 x 2 image; in place it is ignored and all 15 x 12 pixels
  // are demosaiced.
  const DIBHandle result = p.RenderDemosaic(source, {2, 4, 5, 6}, CDevelopParams(), 1, true);
  ASSERT_TRUE(result);
  // Compares the handles, so a new image with equal pixels would not pass.
  EXPECT_EQ(result, source);
  EXPECT_EQ(BytesOf(result), BytesOf(expected));
}

// The picture is 15 x 12, so a right edge of 16 or a bottom of 13 is one too far, while 15 and 12
// are still allowed. The last case has a valid region and fails for its sub-image count alone.
TEST(DevelopDemosaicStage, FailsForWhatItCannotCut) {
  const struct {
    const char* what;
    PixelFormatCode format;
    RECT region;
    int subImagesDown;
  } cases[] = {
      {"not 64-bit", PF_BGR24, {0, 0, 15, 12}, 1},
      {"beyond the right", PF_RGBA64, {2, 0, 16, 12}, 1},
      {"beyond the bottom", PF_RGBA64, {0, 2, 15, 13}, 1},
      {"negative", PF_RGBA64, {-2, 0, 8, 12}, 1},
      {"empty", PF_RGBA64, {4, 4, 4, 9}, 1},
      {"upside down", PF_RGBA64, {4, 9, 8, 4}, 1},
      {"no sub-images", PF_RGBA64, {0, 0, 15, 12}, 0},
  };
  for (const auto& c : cases) {
    DevelopRenderSettings r = RawSettings();
    r.Raw.SubImagesDown = c.subImagesDown;
    CDevelopProcessor p;
    p.SetRenderSettings(r);
    // Both sources have the same size, so in the first case only the pixel format can be the
    // reason for the failure.
    const DIBHandle source = c.format == PF_RGBA64 ? SampleMosaic(15, 12) : MakeScene(15, 12);
    EXPECT_FALSE(p.RenderDemosaic(source, c.region, CDevelopParams(), 1, false)) << c.what;
  }
}

TEST(DevelopDemosaicStage, TheCopyReportsTheStartOfTheStageAndStopsWhenCancelled) {
  CDevelopProcessor p;
  p.SetRenderSettings(RawSettings());
  // The log counts reports from 0: 0 cancels at the very first one, while 1000 is never reached
  // and lets the stage finish.
  for (const int cancelAt : {0, 1000}) {
    ProgressLog log(cancelAt);
    CDevelopParams s;
    s.SetProgress(log.Get(0.125, 0.5));
    // A single thread fixes the order of the reports. With more, another row could report before
    // row 0, or after the cancel, and the checks on the first call and on the count would not
    // hold.
    const DIBHandle result = WithThreads(1, [&] {
      return p.RenderDemosaic(SampleMosaic(15, 12), {0, 0, 15, 12}, s, 1, false);
    });
    ASSERT_FALSE(log.Calls().empty());
    // 12.5 percent, rounded half away from zero, on the copy's row 0.
    EXPECT_EQ(log.Calls()[0], (ProgressLog::Call{13, 100}));
    EXPECT_EQ(result.IsValid(), cancelAt != 0);
    if (cancelAt == 0) {
      EXPECT_EQ(log.Calls().size(), 1u) << "the demosaic does not start";
    }
  }
}

// A list with one shown brush.
OverlayList ListWithBrush(int transformPending) {
  OverlayList list;
  list.Active = 1;
  list.TransformPending = transformPending;
  list.SetRecord(0, MakeFlat(9, 7, Grey8{255}), {.Exposure = 0.5}, 1, 1);
  return list;
}

// The settings ask for a quarter turn, so a mask that was transformed after all would no longer be
// the 9 x 7 image in the record. Leaving the list alone counts as success, hence the expected
// true.
TEST(DevelopOverlayMasks, MasksAlreadyTurnedOrNotShownAreLeftAsTheyAre) {
  const struct {
    const char* what;
    OverlayList list;
    bool rawRoad;
  } cases[] = {
      {"turned, RGB", ListWithBrush(1), false},
      {"turned further, RAW", ListWithBrush(2), true},
      {"no active overlay",
       [] {
         // Nothing has been turned yet in this list, so the inactive overlay is the only reason to
         // skip it.
         OverlayList list = ListWithBrush(0);
         list.Active = 0;
         return list;
       }(),
       false},
  };
  CDevelopParams s;
  s.Rotation.Active = 1;
  s.Rotation.Rotate90 = 1;
  for (const auto& c : cases) {
    // The call may change the list it gets. The copy shares its mask with the case, which is what
    // lets the handles be compared afterwards.
    OverlayList list = c.list;
    EXPECT_TRUE(CDevelopProcessor().TransformOverlayMasks(list, s, DevelopRenderSettings(), c.rawRoad)) << c.what;
    EXPECT_EQ(list.Records[0].Mask, c.list.Records[0].Mask) << c.what;
    EXPECT_EQ(list.TransformPending, c.list.TransformPending) << c.what;
  }
}

DIBHandle Develop(CDevelopProcessor& p, const DIBHandle& source, const CDevelopParams& s) { return p.Apply(source, s); }

TEST(DevelopRender, AModeWithoutARenderGivesNothingButTakesTheSettings) {
  CDevelopProcessor p;
  DevelopRenderSettings r;
  // A mode that Apply has no render for.
  r.Mode = static_cast<DevelopMode>(5);
  p.SetRenderSettings(r);
  CDevelopParams s;
  s.Crop.Active = 1;
  EXPECT_FALSE(Develop(p, MakeScene(9, 7), s));
  // Running is also what an Apply that gave nothing leaves behind, so this status alone does not
  // tell a host that work is still going on.
  EXPECT_EQ(p.GetRenderStatus(), RenderStatus::Running);
  EXPECT_EQ(DevelopProcessorProbe::LastSettings(p).Crop.Active, 1);
}

// A mode without a render is used so that only the taking over of new settings can touch the flag,
// not a render that refills the histograms.
TEST(DevelopRender, ANewEffectiveExposureMakesTheLightHistogramsStale) {
  CDevelopProcessor p;
  DevelopRenderSettings r;
  r.Mode = static_cast<DevelopMode>(5);
  p.SetRenderSettings(r);
  const DIBHandle source = MakeScene(9, 7);
  CDevelopParams s;
  Develop(p, source, s);
  // Set by hand after the first call, which left settings with an effective exposure of 0 to
  // compare with. The next call has 0.5 but inactive, still 0, and keeps the flag; activating it
  // moves the effective value from 0 to 0.5 and clears it.
  DevelopProcessorProbe::LightHistogramsValid(p) = true;
  s.Exposure.Exposure = 0.5;
  Develop(p, source, s);
  EXPECT_TRUE(DevelopProcessorProbe::LightHistogramsValid(p)) << "inactive exposure counts as 0";
  s.Exposure.Active = 1;
  Develop(p, source, s);
  EXPECT_FALSE(DevelopProcessorProbe::LightHistogramsValid(p));
}

TEST(DevelopRender, NeutralSettingsGiveACopyThatCarriesTheSourcesFlags) {
  for (const PixelFormatCode format : kWorkingFormats) {
    CDevelopProcessor p;
    const DIBHandle source = MakeScene(9, 7, format);
    source->AddFlags(DevelopFlagVignetteCorrected);
    const ByteRows before = BytesOf(source);
    const DIBHandle result = Develop(p, source, CDevelopParams());
    ASSERT_TRUE(result) << format;
    // Even when no stage has anything to do, the caller gets an image of its own and can write to
    // it without touching the source.
    EXPECT_NE(result, source) << format;
    EXPECT_EQ(BytesOf(result), before) << format;
    EXPECT_EQ(BytesOf(source), before) << format;
    EXPECT_TRUE(result->GetFlags() & DevelopFlagVignetteCorrected) << format;
    EXPECT_EQ(p.GetRenderStatus(), RenderStatus::Finished) << format;
  }
}

// The reduced picture has another pixel format and so is a new image, to which the flags have to
// be carried over.
TEST(DevelopRender, EightBitOutputKeepsEveryFlagOfTheDeepImage) {
  const struct {
    PixelFormatCode from;
    PixelFormatCode to;
  } cases[] = {{PF_RGBA64, PF_BGR24}, {PF_Grey16, PF_Grey8}};
  for (const auto& c : cases) {
    CDevelopProcessor p;
    DevelopRenderSettings r;
    r.EightBitOutput = true;
    p.SetRenderSettings(r);
    const DIBHandle source = MakeScene(9, 7, c.from);
    source->AddFlags(DevelopFlagLensCorrected | DevelopFlagFringesRemoved);
    const DIBHandle result = Develop(p, source, CDevelopParams());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetPixelFormat(), c.to);
    // Masked to the two flags under test, so that flags a render adds itself do not matter here.
    EXPECT_EQ(result->GetFlags() & (DevelopFlagLensCorrected | DevelopFlagFringesRemoved),
              DevelopFlagLensCorrected | DevelopFlagFringesRemoved);
  }
}

TEST(DevelopRender, ARawSourceThatIsNotFourWordsAPixelFails) {
  for (const PixelFormatCode format : {PF_BGR24, PF_Grey16, PF_Grey8}) {
    CDevelopProcessor p;
    DevelopRenderSettings r = RawSettings();
    // With the demosaic off, the failure has to come from the render itself and not from the
    // demosaic's own format check.
    r.Demosaic = false;
    p.SetRenderSettings(r);
    EXPECT_FALSE(Develop(p, MakeScene(9, 7, format), CDevelopParams())) << format;
  }
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

// Right and Bottom keep their defaults, the far edges of the picture.
CDevelopParams Cropped() {
  CDevelopParams s;
  s.Crop.Active = 1;
  s.Crop.Left = 0.2;
  s.Crop.Top = 0.1;
  return s;
}

CDevelopParams Turned() {
  CDevelopParams s = Cropped();
  s.Rotation.Active = 1;
  s.Rotation.Rotate90 = 1;
  return s;
}

// The slice from 0.2 to 0.6 must appear as 20 to 60 out of 100. With geometry as the only work,
// its last report has to come close to 60; if an idle stage held a share of the slice, the reports
// would stop short.
TEST(DevelopFullRender, OnlyGeometryReportsOverTheWholeSlice) {
  CDevelopProcessor p;
  ProgressLog log;
  CDevelopParams s = Turned();
  s.SetProgress(log.Get(0.2, 0.6));
  ASSERT_TRUE(p.Apply(MakeScene(9, 7), s));
  ASSERT_FALSE(log.Calls().empty());
  for (const auto& [current, total] : log.Calls()) {
    EXPECT_EQ(total, 100);
    EXPECT_GE(current, 20);
    EXPECT_LE(current, 60);
  }
  EXPECT_GT(log.Calls().back().first, 50) << "no other stage has a share of the slice";
}

// A list whose one record shows its mask without adjusting anything, so that no colour stage runs.
OverlayList ShownMask(DIBHandle mask) {
  OverlayList list;
  list.Active = 1;
  list.SetRecord(0, std::move(mask), {.ShowMask = 1}, 1, 1);
  return list;
}

// Both lists hold the same mask image, so turning it in place for either of them would show in its
// bytes.
TEST(DevelopFullRender, WithoutInPlaceTheSourceAndTheMasksStayAsTheyWere) {
  const DIBHandle source = MakeScene(9, 7);
  // Rows add at most 6 and columns step by 20, so the 63 values are all different, up to 166, and
  // any turn changes the bytes.
  const DIBHandle mask =
      MakeImage<Grey8>(9, 7, [](int x, int y) { return Grey8(static_cast<std::uint8_t>(x * 20 + y)); });
  const ByteRows sourceBytes = BytesOf(source);
  const ByteRows maskBytes = BytesOf(mask);
  CDevelopParams s = Turned();
  s.TuningBrushes = ShownMask(mask);
  s.DetailGradients = ShownMask(mask);
  CDevelopProcessor p;
  const DIBHandle result = p.Apply(source, s);
  ASSERT_TRUE(result);
  // The 9 x 7 picture turns to 7 x 9 before the crop. The width is trunc(0.8 x 7 + 0.5) = 6 and
  // the height trunc(0.9 x 9 + 0.5) = 8.
  EXPECT_EQ(result->GetSize(), (SIZE{6, 8}));
  EXPECT_EQ(BytesOf(source), sourceBytes);
  EXPECT_EQ(BytesOf(mask), maskBytes);
  // The settings are the caller's: their records must still name the unturned mask, not a turned
  // one put in its place.
  EXPECT_EQ(s.TuningBrushes.Records[0].Mask, mask);
  EXPECT_EQ(s.DetailGradients.Records[0].Mask, mask);
}

TEST(DevelopFullRender, ACancelAtAnyReportGivesNothingAndLeavesNoImage) {
  const DIBHandle source = MakeScene(9, 7);
  const ByteRows before = BytesOf(source);
  CDevelopParams s = Turned();
  s.TuningBrushes = ShownMask(MakeFlat(9, 7, Grey8{90}));
  s.Exposure.Active = 1;
  s.Exposure.Exposure = 0.5;
  // The first run only counts the reports, so that the loop can cancel at each of them. The loop
  // renders on the same processor, and a run that reported less often than this one would miss a
  // late cancel and return a picture.
  ProgressLog counting;
  s.SetProgress(counting.Get());
  CDevelopProcessor p;
  ASSERT_TRUE(p.Apply(source, s));
  const int reports = static_cast<int>(counting.Calls().size());
  ASSERT_GT(reports, 0);
  // Taken after a complete render whose result is already released, so images the processor keeps
  // for itself belong to the baseline and only a leaked one raises the count.
  const std::size_t images = CDIBFactory::GetInstance()->GetImageCount();
  for (int at = 0; at < reports; ++at) {
    ProgressLog log(at);
    s.SetProgress(log.Get());
    EXPECT_FALSE(p.Apply(source, s)) << at << " reports " << log.Calls().size();
    EXPECT_EQ(p.GetRenderStatus(), RenderStatus::Running) << at;
    EXPECT_EQ(CDIBFactory::GetInstance()->GetImageCount(), images) << at;
  }
  EXPECT_EQ(BytesOf(source), before);
}

TEST(DevelopFullRender, AWarmRenderAfterEditsModesAndCancelsEqualsACold) {
  const DIBHandle source = MakeScene(11, 9);
  CDevelopProcessor warm;
  // The settings come in by value, so a cancelling progress callback stays with its one render and
  // does not stick to the edited settings.
  const auto render = [&](CDevelopProcessor& p, DevelopMode mode, CDevelopParams s, bool cancel) {
    DevelopRenderSettings r;
    r.Mode = mode;
    r.FirstSource = source;
    p.SetRenderSettings(r);
    if (cancel) s.SetProgress(CancelAtOnce());
    return p.Apply(source, s);
  };
  CDevelopParams edited = Turned();
  render(warm, DevelopMode::Full, edited, false);
  edited.Crop.Left = 0.3;
  // The cancelled renders matter most here: each has seen new settings but may have finished only
  // some stages. What it leaves must not pass for a result of those settings in the renders that
  // follow, which keep the same edits.
  render(warm, DevelopMode::Full, edited, true);
  render(warm, static_cast<DevelopMode>(6), edited, false);
  edited.Rotation.Rotate90 = -1;
  edited.Vignette.Active = 1;
  edited.Vignette.Strength = 40;
  render(warm, DevelopMode::Full, edited, true);
  edited.Exposure.Active = 1;
  edited.Exposure.Exposure = 0.4;
  render(warm, DevelopMode::Full, edited, false);
  edited.TuningBrushes.Active = 1;
  // The mask has the size of the source, as it is before the turn and the crop.
  edited.TuningBrushes.SetRecord(0, MakeFlat(11, 9, Grey8{128}), {.Exposure = 0.5}, 1, 1);
  render(warm, DevelopMode::Full, edited, true);
  edited.Lighting.Active = 1;
  edited.Lighting.Mode = 0;
  edited.Lighting.HasCurves = 0;
  edited.Lighting.Simple.Shadows = 0.4;
  render(warm, DevelopMode::Full, edited, false);
  // The last step changes lighting, brush and crop together, with no render in between, so several
  // kept results go out of date at once.
  edited.Lighting.Mode = 2;
  edited.TuningBrushes.Records[0].Exposure = -0.5;
  edited.Crop.Top = 0.0;
  const DIBHandle last = render(warm, DevelopMode::Full, edited, false);
  CDevelopProcessor cold;
  const DIBHandle fresh = render(cold, DevelopMode::Full, edited, false);
  ASSERT_TRUE(last);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(BytesOf(last), BytesOf(fresh));
}

TEST(DevelopRender, TheGeometryViewFallsBackToTheFullRenderWhenAllowed) {
  const DIBHandle source = MakeScene(11, 9);
  CDevelopParams s = Turned();
  s.ChromaticAberration.bActive = 1;
  s.ChromaticAberration.nRedCyan = 20;
  CDevelopProcessor full;
  const DIBHandle expected = full.Apply(source, s);
  ASSERT_TRUE(expected);

  CDevelopProcessor p;
  DevelopRenderSettings r;
  r.Mode = DevelopMode::Geometry;
  r.AllowFullRender = true;
  // Set only so that its removal can be seen: the fallback drops it from the processor's stored
  // settings, and a host that wants it later has to set it again.
  r.LightingReference = MakeScene(5, 4);
  p.SetRenderSettings(r);
  const DIBHandle result = p.Apply(source, s);
  ASSERT_TRUE(result);
  EXPECT_EQ(BytesOf(result), BytesOf(expected));
  EXPECT_FALSE(p.GetRenderSettings().LightingReference);
  EXPECT_EQ(p.GetRenderStatus(), RenderStatus::Finished);
}

// A demosaiced camera picture: four words a pixel, the colours held below the camera's white level.
DIBHandle MakeCameraPicture(int width, int height) {
  // In the 11 x 9 picture the largest word is 900 + 3110 + 456 = 4466, far from overflow.
  return MakeImage<Rgba64>(width, height, [](int x, int y) {
    return Rgb16(900 + 311 * x + 57 * y, 1400 + 173 * y, 600 + 97 * x * (y % 3), 0);
  });
}

// The source already holds full colours, so the demosaic is switched off. At a white level of
// 65535 no 16-bit word can lie above white.
DevelopRenderSettings DemosaicedRaw() {
  DevelopRenderSettings r = RawSettings();
  r.Demosaic = false;
  r.Raw.MaxSampleValue = 65535;
  return r;
}

// The settings are neutral, yet a RAW source still needs the camera rendering and then the colour
// pass; there is no shortcut that returns a plain copy.
TEST(DevelopFullRender, ARawSourceAlwaysGoesThroughBothColourPasses) {
  const DIBHandle source = MakeCameraPicture(11, 9);
  const CDevelopParams s;
  CDevelopProcessor p;
  p.SetRenderSettings(DemosaicedRaw());
  const DIBHandle result = p.Apply(source, s);
  ASSERT_TRUE(result);

  // The camera rendering, then the colour work on it, by hand on a processor of its own.
  CDevelopProcessor reference;
  reference.SetRenderSettings(DemosaicedRaw());
  RECT region{0, 0, 11, 9};
  ColourToneCall first;
  first.HistogramsOff = true;
  first.Final = false;
  const DIBHandle camera = reference.RenderColorTone(CopyDIB(source), region, s, first);
  ASSERT_TRUE(camera);
  // This call must follow the first on the same processor, since it takes the camera rendering
  // both as its input and as its working image.
  ColourToneCall second;
  second.PassOn = true;
  second.HistogramsOff = true;
  second.FirstSet = false;
  second.WorkingImage = camera;
  const DIBHandle expected = reference.RenderColorTone(camera, region, s, second);
  ASSERT_TRUE(expected);
  EXPECT_EQ(BytesOf(result), BytesOf(expected));
}

// The edits add up, with a render after each, so the processor has the chance to keep an edge mask
// that the next edit makes wrong. Only the last picture is compared; the earlier ones just have to
// succeed.
TEST(DevelopFullRender, AWarmRawRenderWithDefringeEqualsACold) {
  const DIBHandle source = MakeScene(13, 11, PF_RGBA64);
  CDevelopParams s;
  s.ChromaticAberration.bActive = 1;
  s.ChromaticAberration.nDefringeStrength = 60;
  s.ChromaticAberration.nDefringeRadius = 2;
  CDevelopProcessor warm;
  warm.SetRenderSettings(DemosaicedRaw());
  ASSERT_TRUE(warm.Apply(source, s));
  // Edits that change the camera rendering, which the kept edge mask was made of.
  s.Exposure.Active = 1;
  s.Exposure.Exposure = -1.5;
  ASSERT_TRUE(warm.Apply(source, s));
  s.WhiteBalance.Active = 1;
  s.WhiteBalance.AsShot = 0;
  s.WhiteBalance.Temperature = 3200;
  ASSERT_TRUE(warm.Apply(source, s));
  s.BrightnessContrastCurves.Active = 1;
  // Node 0 keeps its default. The middle node lifts 0.5 to 0.7, so the curve is not the identity.
  s.BrightnessContrastCurves.Channels[0].NodeCount = 3;
  s.BrightnessContrastCurves.Channels[0].NodesX[1] = 0.5;
  s.BrightnessContrastCurves.Channels[0].NodesY[1] = 0.7;
  s.BrightnessContrastCurves.Channels[0].NodesX[2] = 1.0;
  s.BrightnessContrastCurves.Channels[0].NodesY[2] = 1.0;
  const DIBHandle last = warm.Apply(source, s);
  CDevelopProcessor cold;
  cold.SetRenderSettings(DemosaicedRaw());
  const DIBHandle fresh = cold.Apply(source, s);
  ASSERT_TRUE(last);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(BytesOf(last), BytesOf(fresh));
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

// The edge mask is made of the camera rendering, which the tuning brushes and the single-scale lighting change too.
TEST(DevelopFullRender, AWarmRawRenderWithDefringeFollowsEveryInputOfTheCameraRendering) {
  const DIBHandle source = MakeScene(13, 11, PF_RGBA64);
  // A ramp from 0 to 12 x 19 = 228, so the brush acts with a different strength in each column.
  const DIBHandle mask = MakeImage<Grey8>(13, 11, [](int x, int) { return Grey8(static_cast<std::uint8_t>(x * 19)); });
  CDevelopParams s;
  s.ChromaticAberration.bActive = 1;
  s.ChromaticAberration.nDefringeStrength = 80;
  s.ChromaticAberration.nDefringeRadius = 1;
  s.TuningBrushes.Active = 1;
  // At exposure 0 the brush is present from the start but asks for no change, so the first edit
  // alters one value and not the list's structure.
  s.TuningBrushes.SetRecord(0, mask, {.Exposure = 0.0}, 1, 1);
  const std::function<void(CDevelopParams&)> edits[] = {
      [](CDevelopParams& e) { e.TuningBrushes.Records[0].Exposure = 2.5; },
      [](CDevelopParams& e) {
        e.Lighting.Active = 1, e.Lighting.Mode = 0, e.Lighting.HasCurves = 0, e.Lighting.UseResponseCurves = 1;
        e.Lighting.Simple.Shadows = 0.9;
      },
  };
  int index = 0;
  for (const auto& edit : edits) {
    // Each edit gets its own warm processor and starts from the same settings; otherwise one edit
    // could discard the kept mask and hide that the other fails to.
    CDevelopProcessor warm;
    warm.SetRenderSettings(DemosaicedRaw());
    ASSERT_TRUE(warm.Apply(source, s));
    CDevelopParams edited = s;
    edit(edited);
    const DIBHandle last = warm.Apply(source, edited);
    CDevelopProcessor cold;
    cold.SetRenderSettings(DemosaicedRaw());
    const DIBHandle fresh = cold.Apply(source, edited);
    ASSERT_TRUE(last);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(SameImage(last, fresh)) << index++;
  }
}

}  // namespace
}  // namespace qor
