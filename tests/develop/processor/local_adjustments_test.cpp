#include "develop/processor/local_adjustments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "develop/processor/colour_tone_render.h"
#include "develop/processor/develop_processor.h"
#include "develop/stages/colour_temperature_balance.h"
#include "support/images.h"

namespace qor {
namespace {

// An 8-bit mask of the given rows (top first).
DIBHandle Mask(const Rows<Grey8>& rows) { return MakeImage<Grey8>(rows); }

// Record 0 of the list paints `values` through `mask`.
void Paint(OverlayList& list, const DIBHandle& mask, const OverlayValues& values) {
  list.Active = 1;
  list.SetRecord(0, mask, values, 1, 1);
}

DIBHandle Render(CDevelopProcessor& processor, const DIBHandle& source, const CDevelopParams& settings,
                 const LocalAdjustmentsCall& call = {}) {
  RECT region = source->GetRect();
  return processor.RenderLocalAdjustments(source, region, settings, call);
}

TEST(ExposureLevel, FollowsTheHighlightPullAndTheGainCurve) {
  // Worked out by hand from the curve's formulas (base 500, exponent 3 for the gain).
  EXPECT_EQ(ExposureLevel(128, false, 0, 255, 0.0, 1.0), 128);
  EXPECT_EQ(ExposureLevel(128, false, 0, 255, 1.0, 1.0), 101);
  EXPECT_EQ(ExposureLevel(64, false, 0, 255, 0.0, 2.0), 117);
  EXPECT_EQ(ExposureLevel(200, false, 0, 255, 0.5, 2.0), 225);
  // A palette picture is read through its entry's level, not its index.
  EXPECT_EQ(ExposureLevel(3, true, 200, 255, 0.0, 1.0), 200);
  EXPECT_EQ(ExposureLevel(5, false, 0, 0, 0.0, 1.0), 0);
}

TEST(ToneLevel, StretchesCurvesAndLifts) {
  struct Case {
    int level, max;
    double white, black, c, f2, a;
    int expected;
  } cases[] = {
      {77, 255, 1, 0, 0, 0, 1, 77},           // nothing to do
      {200, 255, 0.8, 0.2, 0, 0, 1, 248},     // levels: (200/255 - 0.2) / 0.6
      {250, 255, 0.8, 0.2, 0, 0, 1, 255},     // beyond white
      {30, 255, 0.8, 0.2, 0, 0, 1, 0},        // below black
      {64, 255, 1, 0, 0, 0.25, 6, 116},       // fill light 0.5: ln(5x + 1) / ln 6
      {64, 255, 1, 0, 1.0, 0, 1, 38},         // contrast 50: the full sine curve
      {16384, 65535, 1, 0, 1.0, 0, 1, 9598},  // the same at 16 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToneLevel(c.level, c.max, c.max * 0.5, c.white, c.black, c.c, c.f2, c.a), c.expected) << c.level;
  }
  EXPECT_DOUBLE_EQ(ContrastFactor(50), 1.0);
  EXPECT_DOUBLE_EQ(ContrastFactor(-50), -0.5);
  EXPECT_DOUBLE_EQ(FillLightTermsOf(-0.5).F2, 0.25);
  EXPECT_DOUBLE_EQ(FillLightTermsOf(0.5).A, 6.0);
  EXPECT_DOUBLE_EQ(FillLightTermsOf(0.0).A, 1.0);
}

TEST(FillTuningPartIIIParams, CopiesOnlyTheGroupsAskedFor) {
  CDevelopParams settings;
  settings.Exposure.ClarityStrength = 0.4;
  settings.SoftFocus = {1, 7, 0.3, 0.2, 0.1, 0.6};
  settings.PostCropVignette = {1, 7, -0.5, 0.7, 0.2, 0.1};
  int context = 0;
  settings.m_pProgressContext = &context;
  const CDevelopTuningPartIIIParams none = FillTuningPartIIIParams(settings, false, false, false);
  const CDevelopTuningPartIIIParams defaults;
  EXPECT_EQ(none.Clarity, defaults.Clarity);
  EXPECT_EQ(none.SoftFocusTonalWidth, defaults.SoftFocusTonalWidth);
  EXPECT_EQ(none.VignetteRadius, defaults.VignetteRadius);
  EXPECT_EQ(none.DevelopParams, &settings);
  EXPECT_EQ(none.m_pProgressContext, &context);
  const CDevelopTuningPartIIIParams all = FillTuningPartIIIParams(settings, true, true, true);
  EXPECT_EQ(all.Clarity, 0.4);
  EXPECT_EQ(all.SoftFocusStrength, 0.3);
  EXPECT_EQ(all.SoftFocusTonalWidth, 0.6);
  EXPECT_EQ(all.VignetteStrength, -0.5);
  EXPECT_EQ(all.VignetteRoundness, 0.1);
}

TEST(RenderLocalAdjustments, NeutralSettingsGiveTheSourceAtEveryDepthAndTouchNothing) {
  for (const PixelFormatCode format : kWorkingFormats) {
    SCOPED_TRACE(format);
    const DIBHandle source = MakeNoise(7, 5, format, 3);
    const DIBHandle before = CopyDIB(source);
    CDevelopProcessor processor;
    CDevelopParams settings;
    EXPECT_TRUE(SameImage(Render(processor, source, settings), source));
    // An active Exposure group at its defaults, and an inactive brush, change nothing either.
    settings.Exposure.Active = 1;
    const DIBHandle mask = Mask({{255, 0, 9}, {0, 255, 0}});
    const DIBHandle maskBefore = CopyDIB(mask);
    settings.TuningBrushes.SetRecord(0, mask, {.Exposure = 2.0}, 1, 1);
    EXPECT_TRUE(SameImage(Render(processor, source, settings), source));
    EXPECT_TRUE(SameImage(source, before));
    EXPECT_TRUE(SameImage(mask, maskBefore));
  }
}

TEST(RenderLocalAdjustments, RendersTheRegionAndRefusesOneOutside) {
  const DIBHandle source = MakeNoise(9, 5, PF_BGR24, 4);
  CDevelopProcessor processor;
  const CDevelopParams settings;
  RECT region{2, 1, 7, 4};
  const DIBHandle out = processor.RenderLocalAdjustments(source, region, settings, {});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->GetWidth(), 5);
  ASSERT_EQ(out->GetHeight(), 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt<Bgr24>(out, x, y), PixelAt<Bgr24>(source, x + 2, y + 1));
  }
  for (RECT bad : {RECT{-1, 0, 3, 3}, RECT{0, 0, 10, 5}, RECT{0, 2, 4, 6}, RECT{3, 3, 3, 4}}) {
    EXPECT_FALSE(processor.RenderLocalAdjustments(source, bad, settings, {})) << bad.left << "," << bad.right;
  }
  // An active brush list's affected area replaces the region.
  CDevelopParams brushed;
  Paint(brushed.TuningBrushes, Mask({{0}}), {.Exposure = 1.0});
  brushed.TuningBrushes.AffectedArea = {1, 2, 4, 5};
  RECT asked{0, 0, 9, 5};
  const DIBHandle area = processor.RenderLocalAdjustments(source, asked, brushed, {});
  ASSERT_TRUE(area);
  EXPECT_EQ(asked, (RECT{1, 2, 4, 5}));
  EXPECT_EQ(PixelAt<Bgr24>(area, 0, 0), PixelAt<Bgr24>(source, 1, 2));
  EXPECT_EQ(area->GetWidth(), 3);
  // With a size record, the source holds only the region of a larger picture.
  LocalAdjustmentsCall call;
  call.Size = {true, 40, 30};
  RECT inside{20, 10, 29, 15};
  const DIBHandle part = processor.RenderLocalAdjustments(source, inside, settings, call);
  EXPECT_TRUE(SameImage(part, source));
}

TEST(RenderLocalAdjustments, GlobalExposureLiftsEachLevelByItsCurve) {
  // One stop through the gain curve: 64 -> 117, 200 -> 238, and 255 -> 281, held at white.
  const DIBHandle source = MakeImage<Bgr24>({{Rgb8(64, 200, 0), Rgb8(255, 64, 200), Rgb8(0, 0, 64)}});
  CDevelopProcessor processor;
  CDevelopParams settings;
  settings.Exposure.Active = 1;
  settings.Exposure.Exposure = 1.0;
  EXPECT_EQ(RowsOf<Bgr24>(Render(processor, source, settings)),
            (Rows<Bgr24>{{Rgb8(117, 238, 0), Rgb8(255, 117, 238), Rgb8(0, 0, 117)}}));
}

TEST(RenderLocalAdjustments, ExposureBrushesInterpolateBetweenTableColumns) {
  // 7 x 5 picture, 4 x 3 mask: columns round(x / 1.75) and rows trunc(y / 1.75) of it. Mask columns 0 and 1 of its
  // top row are painted, so picture columns 0 to 2 of rows 0 and 1 take the brush.
  const DIBHandle source =
      MakeImage<Bgr24>(7, 5, [](int x, int y) { return (x + y) % 2 ? Rgb8(64, 100, 64) : Rgb8(100, 64, 100); });
  CDevelopProcessor processor;
  CDevelopParams settings;
  settings.Exposure.Active = 1;
  settings.Exposure.Exposure = 1.0;
  Paint(settings.TuningBrushes, Mask({{255, 255, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}), {.Exposure = 1.0});
  const DIBHandle out = Render(processor, source, settings);
  ASSERT_TRUE(out);
  // +2 EV: columns 179 and 180 at t = 179.2; +1 EV: columns 153 and 154 at t = 153.6 (by hand from the curves).
  const auto level = [](int in, bool brushed) {
    if (in == 64) return brushed ? 176 : 117;
    return brushed ? 209 : 160;
  };
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool brushed = x <= 2 && y <= 1;
      const Bgr24 in = PixelAt<Bgr24>(source, x, y);
      EXPECT_EQ(PixelAt<Bgr24>(out, x, y), Rgb8(level(in.R, brushed), level(in.G, brushed), level(in.B, brushed)))
          << x << "," << y;
    }
  }
}

TEST(RenderLocalAdjustments, EachMaskIsReadWithinItsOwnSize) {
  // The gradient's 7 x 5 mask sets the scale to 1, so the brush's 2 x 1 mask is read at its nearest pixel: its right
  // pixel for every column from 1 on, and its one row for every row.
  const DIBHandle source = MakeFlat<Bgr24>(7, 5, Rgb8(64, 100, 64));
  CDevelopProcessor processor;
  CDevelopParams settings;
  Paint(settings.TuningBrushes, Mask({{0, 255}}), {.Exposure = 1.0});
  Paint(settings.TuningGradients, MakeFlat<Grey8>(7, 5, 0), {.Exposure = 0.5});
  const DIBHandle out = Render(processor, source, settings);
  ASSERT_TRUE(out);
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(PixelAt<Bgr24>(out, 0, y), Rgb8(64, 100, 64)) << y;
    for (int x = 1; x < 7; ++x) EXPECT_EQ(PixelAt<Bgr24>(out, x, y), Rgb8(117, 160, 117)) << x << "," << y;
  }
}

TEST(RenderLocalAdjustments, OffsetsShiftMaskReadsThatStayInside) {
  // Column x reads mask column x + 2 while that lies strictly inside the mask, else column x: only x = 1 reaches the
  // painted column 3, and x = 3 (reading 5) does not.
  const DIBHandle source = MakeFlat<Bgr24>(7, 1, Rgb8(64, 64, 64));
  CDevelopProcessor processor;
  CDevelopParams settings;
  Paint(settings.TuningBrushes, Mask({{0, 0, 0, 255, 0, 0, 0}}), {.Exposure = 1.0});
  const Bgr24 lit = Rgb8(117, 117, 117);
  const Bgr24 plain = Rgb8(64, 64, 64);
  // The flag only keeps the post-crop vignette off: the repair view shifts its masks with it clear.
  for (const bool use : {false, true}) {
    LocalAdjustmentsCall call;
    call.Offset = {use, 2, 0};
    EXPECT_EQ(RowsOf<Bgr24>(Render(processor, source, settings, call)),
              (Rows<Bgr24>{{plain, lit, plain, plain, plain, plain, plain}}))
        << use;
    call.Offset = {use, 2147483647, -2147483647};
    EXPECT_EQ(RowsOf<Bgr24>(Render(processor, source, settings, call)),
              (Rows<Bgr24>{{plain, plain, plain, lit, plain, plain, plain}}))
        << use;
  }
}

TEST(RenderLocalAdjustments, ExposureBeyondTheTableTakesItsEndColumns) {
  const DIBHandle source = MakeFlat<Bgr24>(3, 1, Rgb8(64, 100, 64));
  struct Case {
    double brush;
    Bgr24 expected;
  } cases[] = {{-8.0, Rgb8(2, 3, 2)}, {+8.0, Rgb8(255, 255, 255)}};
  for (const Case& c : cases) {
    CDevelopProcessor processor;
    CDevelopParams settings;
    Paint(settings.TuningBrushes, Mask({{255, 255, 255}}), {.Exposure = c.brush});
    EXPECT_EQ(PixelAt<Bgr24>(Render(processor, source, settings), 1, 0), c.expected) << c.brush;
  }
}

TEST(RenderLocalAdjustments, FillLightActsThroughItsSquare) {
  const DIBHandle source = MakeImage<Bgr24>({{Rgb8(64, 10, 200), Rgb8(0, 128, 255)}});
  CDevelopProcessor processor;
  CDevelopParams settings;
  settings.Exposure.Active = 1;
  settings.Exposure.FillLight = 0.5;
  const DIBHandle up = Render(processor, source, settings);
  settings.Exposure.FillLight = -0.5;
  const DIBHandle down = Render(processor, source, settings);
  EXPECT_TRUE(SameImage(up, down));
  EXPECT_EQ(PixelAt<Bgr24>(up, 0, 0).R, 116);
  // A fill brush of the same strength over no global fill gives the same where it paints fully.
  settings.Exposure.FillLight = 0.0;
  Paint(settings.TuningBrushes, Mask({{255, 255}}), {.FillLight = 0.5});
  EXPECT_TRUE(SameImage(Render(processor, source, settings), up));
}

TEST(RenderLocalAdjustments, CrossProcessTakesEachChannelsCurve) {
  // Full strength: red 1.1 n x^1.3, green the sine S-curve, blue 0.8 x + 0.1, rounded to even.
  const DIBHandle source = MakeImage<Bgr24>({{Rgb8(0, 0, 0), Rgb8(255, 255, 255), Rgb8(0, 255, 0)}});
  CDevelopProcessor processor;
  CDevelopParams settings;
  settings.Style.Active = 1;
  settings.Style.CrossProcessStrength = 1.0;
  EXPECT_EQ(RowsOf<Bgr24>(Render(processor, source, settings)),
            (Rows<Bgr24>{{Rgb8(0, 0, 26), Rgb8(255, 255, 230), Rgb8(0, 255, 26)}}));
}

TEST(RenderLocalAdjustments, WhiteBalanceWeighsAwayFromWhiteWithoutOverflow) {
  const DIBHandle source =
      MakeImage<Rgba64>({{Rgb16(32768, 32768, 32768), Rgb16(65535, 65535, 65535), Rgb16(60000, 20000, 3000)}});
  CDevelopProcessor processor;
  CDevelopParams settings;
  settings.WhiteBalance.Active = 1;
  settings.WhiteBalance.AsShot = 0;
  settings.WhiteBalance.Temperature = 2000;
  settings.WhiteBalance.Tint = 150;
  const WhiteBalanceMultipliers m = ComputeWhiteBalance(settings);
  ASSERT_NE(m, WhiteBalanceMultipliers{});
  const DIBHandle out = Render(processor, source, settings);
  ASSERT_TRUE(out);
  // Grey 32768: luminance 32768, weight round(16384 (1 - 2^-8)) = 16320.
  const auto balanced = [](double v, double w, double multiplier) {
    const double mixed = (v * (16384 - w) + std::nearbyint(w * v * multiplier)) / 16384;
    return static_cast<int>(std::clamp(std::floor(mixed), 0.0, 65535.0));
  };
  EXPECT_EQ(PixelAt<Rgba64>(out, 0, 0).R, balanced(32768, 16320, m.Red));
  EXPECT_EQ(PixelAt<Rgba64>(out, 0, 0).B, balanced(32768, 16320, m.Blue));
  // White has no weight and stays.
  EXPECT_EQ(PixelAt<Rgba64>(out, 1, 0), Rgb16(65535, 65535, 65535));
  // Luminance (306 x 60000 + 601 x 20000 + 117 x 3000 + 512) >> 10 = 29994; the fourth word stays.
  const double w = std::round(16384 * (1 - std::pow(29994 / 65535.0, 8)));
  EXPECT_EQ(PixelAt<Rgba64>(out, 2, 0).R, balanced(60000, w, m.Red));
  EXPECT_EQ(PixelAt<Rgba64>(out, 2, 0).A, 65535);
}

TEST(RenderLocalAdjustments, ToneCurveOfOneChannelChangesOnlyThatChannel) {
  const DIBHandle source = MakeNoise(5, 3, PF_BGR24, 7);
  CDevelopProcessor processor;
  CDevelopParams settings;
  settings.ToneCurves.Active = 1;
  ChannelToneCurve& red = settings.ToneCurves[ToneChannel::R];
  red.NodeCount = 2;
  red.NodesX[0] = 0.0;
  red.NodesY[0] = 1.0;  // inverted
  red.NodesX[1] = 1.0;
  red.NodesY[1] = 0.0;
  const DIBHandle out = Render(processor, source, settings);
  ASSERT_TRUE(out);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const Bgr24 in = PixelAt<Bgr24>(source, x, y);
      const Bgr24 got = PixelAt<Bgr24>(out, x, y);
      EXPECT_NEAR(got.R, 255 - in.R, 1);
      EXPECT_EQ(got.G, in.G);
      EXPECT_EQ(got.B, in.B);
    }
  }
  // A grey picture takes the master curve alone, which is still straight here.
  const DIBHandle grey = MakeNoise(5, 3, PF_Grey16, 7);
  EXPECT_TRUE(SameImage(Render(processor, grey, settings), grey, 256));
  settings.ToneCurves[ToneChannel::RGB] = red;
  const DIBHandle inverted = Render(processor, grey, settings);
  ASSERT_TRUE(inverted);
  EXPECT_NEAR(PixelAt<Grey16>(inverted, 4, 2), 65535 - PixelAt<Grey16>(grey, 4, 2), 1);
  settings.ToneCurves[ToneChannel::RGB] = ToneCurveGroup::Straight()[ToneChannel::RGB];
  // A changed curve is seen at once: the table is keyed on the curves.
  red.NodesY[0] = 0.0;
  red.NodesY[1] = 1.0;
  red.NodeCount = 3;
  red.NodesX[2] = 1.0;
  red.NodesY[2] = 1.0;
  red.NodesX[1] = 0.5;
  red.NodesY[1] = 0.5;
  EXPECT_TRUE(SameImage(Render(processor, source, settings), source, 1));
}

TEST(RenderLocalAdjustments, ToneCurveTableFollowsEveryChangeOfItsCurves) {
  // Every 16-bit level once; a master gamma moved by four millionths (within the settings' own tolerance) still
  // moves some levels by one, and a warm processor must see that as a cold one does.
  const DIBHandle source = MakeImage<Rgba64>(256, 256, [](int x, int y) {
    const int level = y * 256 + x;
    return Rgb16(level, 65535 - level, level);
  });
  CDevelopParams settings;
  settings.ToneCurves.Active = 1;
  settings.ToneCurves[ToneChannel::RGB].Gamma = 1.2;
  CDevelopParams nudged = settings;
  nudged.ToneCurves[ToneChannel::RGB].Gamma = 1.200005;
  CDevelopProcessor cold;
  const DIBHandle expected = Render(cold, source, nudged);
  ASSERT_TRUE(expected);
  ASSERT_FALSE(SameImage(Render(cold, source, settings), expected));
  CDevelopProcessor warm;
  ASSERT_TRUE(Render(warm, source, settings));
  EXPECT_TRUE(SameImage(Render(warm, source, nudged), expected));
}

TEST(RenderLocalAdjustments, SaturationAndBlackAndWhiteMoveColourfulness) {
  const DIBHandle source = MakeImage<Bgr24>({{Rgb8(180, 90, 60), Rgb8(40, 120, 200), Rgb8(128, 128, 128)}});
  const auto spread = [](Bgr24 p) { return std::max({p.R, p.G, p.B}) - std::min({p.R, p.G, p.B}); };
  CDevelopProcessor processor;
  CDevelopParams settings;
  settings.Exposure.Active = 1;
  settings.Exposure.Saturation = 60;
  const DIBHandle more = Render(processor, source, settings);
  settings.Exposure.Saturation = -100;
  const DIBHandle none = Render(processor, source, settings);
  settings.Exposure.Saturation = 0;
  settings.Exposure.Treatment = 1;
  const DIBHandle mono = Render(processor, source, settings);
  ASSERT_TRUE(more && none && mono);
  for (int x = 0; x < 2; ++x) {
    EXPECT_GT(spread(PixelAt<Bgr24>(more, x, 0)), spread(PixelAt<Bgr24>(source, x, 0)));
    EXPECT_LE(spread(PixelAt<Bgr24>(none, x, 0)), 2);
    EXPECT_LE(spread(PixelAt<Bgr24>(mono, x, 0)), 2);
  }
  // A saturation brush acts only where it paints.
  settings.Exposure.Treatment = 0;
  Paint(settings.TuningBrushes, Mask({{255, 0, 0}}), {.Saturation = -100});
  const DIBHandle brushed = Render(processor, source, settings);
  ASSERT_TRUE(brushed);
  EXPECT_LE(spread(PixelAt<Bgr24>(brushed, 0, 0)), 2);
  EXPECT_NEAR(spread(PixelAt<Bgr24>(brushed, 1, 0)), spread(PixelAt<Bgr24>(source, 1, 0)), 2);
}

TEST(RenderLocalAdjustments, DestinationTakesOnlyWhatTheSelectedBrushPaints) {
  const DIBHandle source = MakeFlat<Bgr24>(3, 2, Rgb8(64, 64, 64));
  CDevelopProcessor processor;
  CDevelopParams settings;
  Paint(settings.TuningBrushes, Mask({{255, 0, 255}, {0, 255, 0}}), {.Exposure = 1.0});
  settings.TuningBrushes.SelectedIndex = 0;
  settings.m_Destination = MakeFlat<Bgr24>(3, 2, Rgb8(1, 2, 3));
  const DIBHandle out = Render(processor, source, settings);
  ASSERT_EQ(out, settings.m_Destination);
  const Bgr24 lit = Rgb8(117, 117, 117);
  const Bgr24 kept = Rgb8(1, 2, 3);
  EXPECT_EQ(RowsOf<Bgr24>(out), (Rows<Bgr24>{{lit, kept, lit}, {kept, lit, kept}}));
  // A destination of another size is refused.
  settings.m_Destination = MakeFlat<Bgr24>(2, 2, kept);
  EXPECT_FALSE(Render(processor, source, settings));
}

TEST(RenderLocalAdjustments, ShowsClippingAndTheSelectedMask) {
  const DIBHandle source = MakeImage<Bgr24>({{Rgb8(255, 255, 255), Rgb8(0, 0, 0), Rgb8(255, 100, 50)},
                                             {Rgb8(100, 100, 100), Rgb8(100, 100, 100), Rgb8(100, 100, 100)}});
  CDevelopProcessor processor;
  DevelopRenderSettings render;
  render.ShowClipping = true;
  processor.SetRenderSettings(render);
  CDevelopParams settings;
  // A third of the way to red for each clipped channel; all black goes green.
  EXPECT_EQ(RowsOf<Bgr24>(Render(processor, source, settings))[0],
            (std::vector<Bgr24>{Rgb8(255, 0, 0), Rgb8(0, 255, 0), Rgb8(255, 67, 33)}));

  render.ShowClipping = false;
  render.ShowOverlay = true;
  processor.SetRenderSettings(render);
  // The shown brush's mask in its red: opacity trunc(m / 255 x 150), then b + ((l - b) x opacity) >> 8.
  Paint(settings.TuningBrushes, Mask({{0, 0, 0}, {255, 128, 0}}), {.ShowMask = 1});
  EXPECT_EQ(RowsOf<Bgr24>(Render(processor, source, settings))[1],
            (std::vector<Bgr24>{Rgb8(190, 41, 41), Rgb8(145, 70, 70), Rgb8(100, 100, 100)}));
}

TEST(RenderLocalAdjustments, HandsThePostCropVignetteToTheLastStageUnlessOffset) {
  const DIBHandle source = MakeFlat<Bgr24>(31, 21, Rgb8(128, 128, 128));
  CDevelopProcessor processor;
  CDevelopParams settings;
  settings.PostCropVignette.Active = 1;
  settings.PostCropVignette.Strength = -1.0;
  const DIBHandle out = Render(processor, source, settings);
  ASSERT_TRUE(out);
  EXPECT_LT(PixelAt<Bgr24>(out, 0, 20).G, PixelAt<Bgr24>(out, 15, 10).G);
  LocalAdjustmentsCall offset;
  offset.Offset.Use = true;
  EXPECT_TRUE(SameImage(Render(processor, source, settings, offset), source));
}

TEST(RenderLocalAdjustments, LightsThroughTheMapsAtImageOrRegionPositions) {
  // Brightening gain 2 at local maximum 200 and darkening gain 1.5 at local minimum 7; every other level is flat.
  // By hand: 100 -> 169.09 and 40 -> 78.67 brightened; darkening takes 1.5 v - 127.5.
  const DIBHandle source = MakeFlat<Bgr24>(9, 5, Rgb8(100, 40, 100));
  CDevelopParams settings;
  settings.Lighting.Active = 1;
  settings.Lighting.Mode = 2;
  settings.Lighting.BrighteningCurve[200] = 2.0;
  settings.Lighting.DarkeningCurve[7] = 1.5;
  const auto expected = [](int u, int t) {
    if (u == 1 && t == 2) return Rgb8(126, 0, 126);
    if (u == 1) return Rgb8(169, 79, 169);
    if (t == 2) return Rgb8(23, 0, 23);
    return Rgb8(100, 40, 100);
  };
  struct Case {
    int width, height, x0, y0;  // the maps, and where the region's first pixel lies on them
  } cases[] = {{5, 3, 0, 0}, {9, 5, 2, 1}};
  for (const Case& c : cases) {
    LocalAdjustmentsCall call;
    call.MaximumMap = MakeImage<Grey8>(c.width, c.height, [&](int x, int) { return x == c.x0 + 1 ? 200 : 0; });
    call.MinimumMap = MakeImage<Grey8>(c.width, c.height, [&](int, int y) { return y == c.y0 + 2 ? 7 : 0; });
    CDevelopProcessor processor;
    RECT region{2, 1, 7, 4};
    const DIBHandle out = processor.RenderLocalAdjustments(source, region, settings, call);
    ASSERT_TRUE(out) << c.width;
    for (int t = 0; t < 3; ++t) {
      for (int u = 0; u < 5; ++u)
        EXPECT_EQ(PixelAt<Bgr24>(out, u, t), expected(u, t)) << c.width << ":" << u << "," << t;
    }
  }
}

TEST(RenderLocalAdjustments, HandsRawPicturesToTheRawColourRender) {
  DevelopRenderSettings render;
  render.IsRaw = true;
  CDevelopParams settings(true);
  settings.Exposure.Active = 1;
  settings.Exposure.Exposure = 0.5;
  CDevelopProcessor local;
  local.SetRenderSettings(render);
  EXPECT_FALSE(Render(local, MakeNoise(5, 3, PF_BGR24), settings));

  const DIBHandle source = MakeNoise(5, 3, PF_RGBA64, 5);
  LocalAdjustmentsCall call;
  call.PassOn = true;
  call.Offset = {true, 3, 4};
  const DIBHandle handed = Render(local, source, settings, call);
  CDevelopProcessor direct;
  direct.SetRenderSettings(render);
  ColourToneCall tone;
  tone.PassOn = true;
  tone.NoPostCropVignette = true;
  RECT region = source->GetRect();
  const DIBHandle expected = direct.RenderColorTone(source, region, settings, tone);
  ASSERT_TRUE(expected);
  EXPECT_TRUE(SameImage(handed, expected));
}

TEST(RenderLocalAdjustments, FailsWithoutLightingMapsAndOnCancel) {
  const DIBHandle source = MakeNoise(7, 5, PF_BGR24, 9);
  CDevelopProcessor processor;
  CDevelopParams lighting;
  lighting.Lighting.Active = 1;
  lighting.Lighting.Mode = 2;
  EXPECT_FALSE(Render(processor, source, lighting));
  LocalAdjustmentsCall small;
  small.MinimumMap = MakeFlat<Grey8>(6, 5, 0);
  small.MaximumMap = MakeFlat<Grey8>(6, 5, 0);
  EXPECT_FALSE(Render(processor, source, lighting, small));

  CDevelopParams cancelled;
  cancelled.m_pfnProgress = [](void*, int, int) { return 0; };
  EXPECT_FALSE(Render(processor, source, cancelled));

  // Progress runs over the settings' range, in percent; the calling thread reports as the rows of all threads add up.
  CDevelopParams reported;
  std::vector<int> calls;
  reported.m_pProgressContext = &calls;
  reported.m_dProgressStart = 0.2;
  reported.m_dProgressEnd = 0.6;
  reported.m_pfnProgress = [](void* context, int current, int total) {
    static_cast<std::vector<int>*>(context)->push_back(total == 100 ? current : -1);
    return 1;
  };
  ASSERT_TRUE(Render(processor, source, reported));
  ASSERT_FALSE(calls.empty());
  EXPECT_TRUE(std::ranges::is_sorted(calls));
  EXPECT_GE(calls.front(), 20);
  EXPECT_LE(calls.back(), 60);
}

TEST(RenderLocalAdjustments, HistogramsCountTheSampledPixels) {
  const DIBHandle source = MakeFlat<Bgr24>(7, 5, Rgb8(10, 20, 30));
  CDevelopProcessor processor;
  const CDevelopParams settings;
  LocalAdjustmentsCall call;
  call.HistogramsOff = false;
  ASSERT_TRUE(Render(processor, source, settings, call));
  const CHistogramSet& set = processor.GetHistogramSet(0);
  EXPECT_EQ(set.GetPixelCount(), 35);
  EXPECT_EQ(set.GetRed()[10], 35u);
  EXPECT_EQ(set.GetGreen()[20], 35u);
  EXPECT_EQ(set.GetBlue()[30], 35u);
  EXPECT_EQ(set.GetLuminance()[(306 * 10 + 601 * 20 + 117 * 30 + 512) >> 10], 35u);
}

TEST(RenderLocalAdjustments, GreyPicturesMeasureTheirClipping) {
  // 7 x 5 grey: the top row white (7 pixels), the bottom row black but for one pixel (6 pixels), a step of 1.
  const DIBHandle source = MakeImage<Grey8>(7, 5, [](int x, int y) {
    if (y == 0) return 255;
    if (y == 4 && x != 3) return 0;
    return 90;
  });
  CDevelopProcessor processor;
  LocalAdjustmentsCall call;
  call.HistogramsOff = false;
  ASSERT_TRUE(Render(processor, source, CDevelopParams(), call));
  EXPECT_EQ(processor.GetHistogramSet(1).GetLuminance()[90], 22u);
  EXPECT_DOUBLE_EQ(processor.GetClippingFraction(0), 7.0 / 35.0);
  EXPECT_DOUBLE_EQ(processor.GetClippingFraction(1), 6.0 / 35.0);
}

TEST(RenderLocalAdjustments, ARegionOfThePictureLightsWithTheWholePicturesCurves) {
  // The Advanced curves are fitted to the histograms of the whole picture; a region rendered on its own (as the
  // detail preview does, with maps of the region) takes the same curves, so it matches the whole render there.
  const DIBHandle image = MakeScene(15, 9);
  CDevelopParams settings;
  settings.Lighting.Active = 1;
  settings.Lighting.HasCurves = 0;
  settings.Lighting.Mode = 2;
  settings.Lighting.Advanced = {
      .BrighteningComp = 0.5, .DarkeningComp = 0.5, .BrighteningAmp = 1.5, .DarkeningAmp = 1.5};
  CDevelopProcessor processor;
  ASSERT_TRUE(processor.RenderLighting(image, settings));
  const DIBHandle whole = Render(processor, image, settings);
  ASSERT_TRUE(whole);
  ASSERT_FALSE(SameImage(whole, image));

  const RECT part{4, 2, 11, 7};
  const auto crop = [&]<class Pixel>(const DIBHandle& from, Pixel) {
    return MakeImage<Pixel>(7, 5, [&](int x, int y) { return PixelAt<Pixel>(from, x + part.left, y + part.top); });
  };
  LocalAdjustmentsCall call;
  call.Size = {true, 15, 9};
  call.MinimumMap = crop(processor.GetLocalContrast().GetMinDIB(), Grey8{});
  call.MaximumMap = crop(processor.GetLocalContrast().GetMaxDIB(), Grey8{});
  RECT region = part;
  const DIBHandle alone = processor.RenderLocalAdjustments(crop(image, Bgr24{}), region, settings, call);
  ASSERT_TRUE(alone);
  EXPECT_TRUE(SameImage(alone, crop(whole, Bgr24{})));
}

TEST(RenderLocalAdjustments, ExposureTableFollowsTheHighlightRecovery) {
  const DIBHandle source = MakeNoise(5, 3, PF_RGBA64, 11);
  CDevelopParams settings;
  settings.Exposure.Active = 1;
  Paint(settings.TuningBrushes, Mask({{255, 128, 0}, {9, 255, 60}}), {.Exposure = 0.7});
  CDevelopProcessor warm;
  for (const double h : {0.0, 0.00005, 0.6, 0.0}) {
    settings.Exposure.HighlightRecovery = h;
    CDevelopProcessor cold;
    EXPECT_TRUE(SameImage(Render(warm, source, settings), Render(cold, source, settings))) << h;
  }
}

}  // namespace
}  // namespace qor
