// The detail stage: which steps run and with what, and that the images it hands back are those of the effects run
// with the records that the settings call for, worked out here by hand.
#include "develop/processor/detail_stage.h"

#include <cmath>
#include <functional>
#include <limits>

#include "develop/processor/develop_processor.h"
#include "develop/processor/variable_blur.h"
#include "effects/detail/nlm_denoise.h"
#include "effects/detail/unsharp_mask.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {

// Gives the tests the render settings without the cache rules of SetRenderSettings, which are not this stage's.
struct DetailStageProbe {
  // Writes the member directly, so caches already in the processor stay as they were. A test that
  // changes the settings between two renders therefore checks that the detail stage itself notices
  // the change.
  static void SetRender(CDevelopProcessor& processor, const DevelopRenderSettings& render) {
    processor.m_RenderSettings = render;
  }
};

namespace {

// One record, 0 of `list`, over `mask`, with these values, Enabled and Active.
void AddRecord(OverlayList& list, DIBHandle mask, OverlayValues values) {
  // The list and its record each have a switch of their own, and both are turned on here. Record 0
  // is the one set each time, so a list holds one test record at most.
  list.Active = 1;
  list.SetRecord(0, std::move(mask), values, 1, 1);
}

// At 255 everywhere the record applies in full to each pixel, so an expected image needs no
// blending by mask. The default size is that of the fixture's source.
DIBHandle FullMask(int width = 31, int height = 17) { return MakeFlat<Grey8>(width, height, 255); }

TEST(DetailStage, SharpeningStrengthFollowsTheScaleAndKeepsItsPerPixelAmount) {
  // A NaN scale has to end in usable numbers: the table expects radius 1 and amount 0, not a NaN
  // carried on into the sharpening.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int radius, amount;
    double scale;
    float expectedRadius;
    int expectedAmount;
  } const cases[] = {
      {2, 100, 1.0, 2.0f, 100},
      // r = 0.5 is raised to 1, so the amount halves: 100 x 0.25 / (1 / 2).
      {2, 100, 0.25, 1.0f, 50},
      {3, 75, 0.5, 1.5f, 75},
      // 3 x 0.25 / 0.5 = 1.5 rounds away from zero.
      {2, 3, 0.25, 1.0f, 2},
      // A radius of 0 divides the amount by infinity.
      {0, 100, 1.0, 1.0f, 0},
      {-2, 100, 1.0, 1.0f, -200},
      {2, 100, nan, 1.0f, 0},
  };
  for (const Case& c : cases) {
    // For the row with radius -2 the radius is raised to 1 and the amount becomes 100 x 1 / (1 /
    // -2) = -200: the sign survives, as the amount is not clamped at zero.
    const DetailSharpening s = DetailSharpeningAt(c.radius, c.amount, c.scale);
    // Exact comparison is fine here, because 1, 1.5 and 2 have exact float values.
    EXPECT_EQ(s.Radius, c.expectedRadius) << c.radius << " " << c.amount << " " << c.scale;
    EXPECT_EQ(s.Amount, c.expectedAmount) << c.radius << " " << c.amount << " " << c.scale;
  }
}

TEST(DetailStage, DecidesItsStepsBeforeRunningAny) {
  struct Expected {
    // The flags say what runs, the weights below how much progress a step is given. The two are
    // decided separately: a step can weigh without running, or run without weight.
    bool noise, blur, blurOverlay, drawOverlay, sharpen;
    double noiseWeight, sharpenWeight;
    int amount;
  };
  struct Case {
    const char* what;
    // Each case edits settings that start from their defaults, so a row states just what differs
    // from them.
    std::function<void(CDevelopParams&, DevelopRenderSettings&)> set;
    bool withBrushes;
    Expected expected;
  } const cases[] = {
      {"nothing", [](auto&, auto&) {}, true, {false, false, true, false, false, 0, 0, 0}},
      {"noise without amounts",
       [](CDevelopParams& s, auto&) { s.NoiseReduction.Active = 1; },
       true,
       {false, false, true, false, false, 0, 0, 0}},
      {"noise",
       [](CDevelopParams& s, auto&) {
         s.NoiseReduction.Active = 1;
         s.NoiseReduction.Luma = 0.4;
       },
       true,
       {true, false, true, false, false, 10, 0, 0}},
      {"negative noise amounts weigh but do not run",
       [](CDevelopParams& s, auto&) {
         s.NoiseReduction.Active = 1;
         // An amount below zero still counts as set for the weight, which is 10, but it does not
         // make the step run.
         s.NoiseReduction.Color = -0.4;
       },
       true,
       {false, false, true, false, false, 10, 0, 0}},
      {"a noise switch alone",
       [](CDevelopParams& s, DevelopRenderSettings& r) {
         s.NoiseReduction.Active = 1;
         // The switch shows a preview of the noise step, so the step has to run although both
         // amounts are unset.
         r.NoiseSwitches[1] = true;
       },
       true,
       {true, false, true, false, false, 10, 0, 0}},
      {"noise asked for by a detail record",
       [](CDevelopParams& s, auto&) {
         s.NoiseReduction.Luma = 0.3;
         // Noise reduction is not active here: the record's ExtraAmount alone makes the step run.
         // Its weight stays 0, since the weight follows the group's own switch.
         AddRecord(s.DetailGradients, FullMask(), {.ExtraAmount = 5});
       },
       true,
       {true, false, true, false, false, 0, 0, 0}},
      {"that record without the brushes",
       [](CDevelopParams& s, auto&) {
         s.NoiseReduction.Luma = 0.3;
         AddRecord(s.DetailGradients, FullMask(), {.ExtraAmount = 5});
       },
       false,
       {false, false, true, false, false, 0, 0, 0}},
      {"a blurring brush that is shown",
       [](CDevelopParams& s, auto&) { AddRecord(s.DetailBrushes, FullMask(), {.Sharpness = -50, .ShowMask = 1}); },
       true,
       {false, true, true, false, false, 0, 0, 0}},
      {"a shown record and nothing to do",
       [](CDevelopParams& s, auto&) { AddRecord(s.DetailRadialGradients, FullMask(), {.ShowMask = 1}); },
       true,
       {false, false, true, true, true, 0, 0, 0}},
      {"sharpening",
       [](CDevelopParams& s, auto&) {
         s.Sharpening.Active = 1;
         // Noise reduction stays off, so the sharpening has the only weight, 1. The expected
         // Amount is the full 100 because these cases leave the detail scale at its default.
         s.Sharpening.Amount = 100;
       },
       true,
       {false, false, false, false, true, 0, 1, 100}},
      {"inactive sharpening",
       [](CDevelopParams& s, auto&) { s.Sharpening.Amount = 100; },
       true,
       {false, false, true, false, false, 0, 0, 100}},
      {"the sharpening mask shown",
       [](CDevelopParams& s, DevelopRenderSettings& r) {
         s.Sharpening.Active = 1;
         // Showing the mask makes the sharpening step run even with an amount of 0, because that
         // step is the one that draws the mask.
         r.ShowSharpeningMask = true;
       },
       true,
       {false, false, false, false, true, 0, 1, 0}},
      {"a sharpening brush",
       [](CDevelopParams& s, auto&) { AddRecord(s.DetailBrushes, FullMask(), {.Sharpness = 30}); },
       true,
       {false, false, false, false, true, 0, 1, 0}},
      {"a sharpening brush without the brushes",
       [](CDevelopParams& s, auto&) { AddRecord(s.DetailBrushes, FullMask(), {.Sharpness = 30}); },
       false,
       {false, false, false, false, false, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    // New records for each case, so that no setting leaks from one row into the next.
    CDevelopParams settings;
    DevelopRenderSettings render;
    c.set(settings, render);
    // Planning takes settings and flags but no image, so the choice of steps can be checked
    // without rendering anything.
    const DetailStagePlan plan = PlanDetailStage(settings, render, true, c.withBrushes);
    const Expected& e = c.expected;
    EXPECT_EQ(plan.Noise, e.noise) << c.what;
    EXPECT_EQ(plan.Blur, e.blur) << c.what;
    // In the table this is true exactly where SharpenWeight is 0: the blur tints when no
    // sharpening follows that would do it. DrawOverlay covers the remaining case, where a mask is
    // shown and neither step has work, and then the sharpening step runs just to draw.
    EXPECT_EQ(plan.BlurOverlay, e.blurOverlay) << c.what;
    EXPECT_EQ(plan.DrawOverlay, e.drawOverlay) << c.what;
    EXPECT_EQ(plan.Sharpen, e.sharpen) << c.what;
    EXPECT_EQ(plan.NoiseWeight, e.noiseWeight) << c.what;
    EXPECT_EQ(plan.SharpenWeight, e.sharpenWeight) << c.what;
    // Amount is filled in even when the sharpening does not run, as the row with inactive
    // sharpening shows: 100 with Sharpen false.
    EXPECT_EQ(plan.Amount, e.amount) << c.what;
  }

  // The step sizes follow the detail scale only when asked to.
  CDevelopParams settings;
  // The radius is left at its default, which the unscaled plan below shows to be 2.
  settings.Sharpening.Active = 1;
  settings.Sharpening.Amount = 100;
  DevelopRenderSettings render;
  render.DetailScale = 0.25;
  const DetailStagePlan scaled = PlanDetailStage(settings, render, true, true);
  EXPECT_EQ(scaled.Scale, 0.25);
  EXPECT_EQ(scaled.Radius, 1.0f);
  EXPECT_EQ(scaled.Amount, 50);
  const DetailStagePlan unscaled = PlanDetailStage(settings, render, false, true);
  EXPECT_EQ(unscaled.Scale, 1.0);
  EXPECT_EQ(unscaled.Radius, 2.0f);
  EXPECT_EQ(unscaled.Amount, 100);
}

TEST(DetailStage, StepsShareTheProgressByTheirWeights) {
  // The range does not start at 0 or end at 1, so a step that forgot the offset or the span of 0.6
  // would be caught.
  const Progress whole{nullptr, nullptr, 0.2, 0.8};
  // Noise 10 and sharpening 1 of 11: 0.2 + 0.6 x 10 / 11 = 0.7454545.
  const Progress noise = DetailStepProgress(whole, 0, 10, 11);
  EXPECT_DOUBLE_EQ(noise.Start, 0.2);
  EXPECT_DOUBLE_EQ(noise.End, 0.2 + 0.6 * 10 / 11);
  // The arguments are the weight already spent, the step's own weight and the total. Sharpening
  // starts where noise ended, so the bar neither jumps nor runs backwards.
  const Progress sharpen = DetailStepProgress(whole, 10, 1, 11);
  EXPECT_DOUBLE_EQ(sharpen.Start, 0.2 + 0.6 * 10 / 11);
  EXPECT_DOUBLE_EQ(sharpen.End, 0.8);
  // A total of 0 must not be divided by: the step then gets the whole range unchanged, hence the
  // exact comparisons.
  const Progress none = DetailStepProgress(whole, 0, 0, 0);
  EXPECT_EQ(none.Start, 0.2);
  EXPECT_EQ(none.End, 0.8);
}

// GoogleTest makes a new fixture for each test, so each starts with a cold processor and default
// settings. Within one test the processor is kept, and later renders meet whatever earlier ones
// cached.
class DetailRender : public testing::Test {
 protected:
  DIBHandle Render(const DIBHandle& source, const RECT* crop, bool useScale = true, bool inPlace = false,
                   bool brushes = true) {
    // Done before each render, so a test can simply edit m_Render and render again.
    DetailStageProbe::SetRender(m_Processor, m_Render);
    return m_Processor.RenderDetail(source, crop, m_Settings, useScale, inPlace, brushes);
  }

  CDevelopProcessor m_Processor;
  CDevelopParams m_Settings;
  DevelopRenderSettings m_Render;
  // Lopsided and of odd width, with hard edges for the sharpening to find.
  DIBHandle m_Source = MakeScene(31, 17);
};

TEST_F(DetailRender, WithNothingToDoGivesTheSourceAndCropsWhatItIsAskedTo) {
  // An all-zero rectangle, the full picture and one of zero width all mean no crop. The result is
  // then the source handle itself, not a copy.
  for (const RECT crop : {RECT{}, RECT{0, 0, 31, 17}, RECT{4, 4, 4, 9}}) EXPECT_EQ(Render(m_Source, &crop), m_Source);
  EXPECT_EQ(Render(m_Source, nullptr), m_Source);

  const RECT part{2, 1, 9, 4};
  const DIBHandle cut = Render(m_Source, &part);
  ASSERT_TRUE(cut);
  // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
  // inside the braces.
  ASSERT_EQ(cut->GetSize(), (SIZE{7, 3}));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(PixelAt<Bgr24>(cut, x, y), PixelAt<Bgr24>(m_Source, x + 2, y + 1));
  }
  // Reversed sides fail, unlike the zero width above, which counts as no crop. The others leave
  // the 31 x 17 picture: by one column on the left, and by one on the right.
  for (const RECT bad : {RECT{-1, 0, 5, 5}, RECT{5, 0, 3, 5}, RECT{0, 0, 32, 17}, RECT{0, 3, 31, 2}}) {
    EXPECT_FALSE(Render(m_Source, &bad)) << bad.left << " " << bad.top << " " << bad.right << " " << bad.bottom;
  }
}

TEST_F(DetailRender, SharpensWithTheRecordOfTheScaledSettings) {
  m_Settings.Sharpening = {.Active = 1, .Amount = 100, .Radius = 2, .Threshold = 3, .MaskAmount = 40, .Detail = 40};
  m_Render.DetailScale = 0.25;
  m_Render.ViewRect = {0, 0, 31, 17};
  CUnsharpMaskParams expected;
  expected.Amount = 50;
  expected.Radius = 1.0f;
  expected.Threshold = 3;
  expected.Detail = 40;
  expected.MaskAmount = 40;
  expected.FastPath = true;
  expected.MadeSize = expected.NeededSize = {31, 17};
  expected.CropRect = {0, 0, 31, 17};
  // This is a pointer to the fixture's settings, so later edits of m_Settings are seen through
  // `expected` as well. The fields copied by value, such as Amount and MaskAmount, have to be
  // changed by hand alongside them.
  expected.DevelopParams = &m_Settings;
  // The inverse of the detail scale: 1 / 0.25 = 4. It is not reset for the unscaled renders below,
  // since ignoring the scale changes the radius and amount but not this field.
  expected.m_fSizeScale = 4.0f;
  // A copy of the pixels, as a second handle to the same image would change along with it.
  const DIBHandle before = CopyDIB(m_Source);
  const DIBHandle result = Render(m_Source, nullptr);
  ASSERT_TRUE(result);
  EXPECT_TRUE(SameImage(result, CUnsharpMask().Apply(m_Source, expected)));
  // Guards against an empty test: if the effect did nothing, the comparison above would pass for
  // any stage that returned its input.
  EXPECT_FALSE(SameImage(result, m_Source));
  EXPECT_TRUE(SameImage(m_Source, before));

  // Unscaled: the settings' own radius and amount; then with the edge mask shown instead of the picture.
  expected.Amount = 100;
  expected.Radius = 2.0f;
  EXPECT_TRUE(SameImage(Render(m_Source, nullptr, false), CUnsharpMask().Apply(m_Source, expected)));
  m_Render.ShowSharpeningMask = true;
  expected.ShowMask = true;
  EXPECT_TRUE(SameImage(Render(m_Source, nullptr, false), CUnsharpMask().Apply(m_Source, expected)));
  m_Render.ShowSharpeningMask = false;
  expected.ShowMask = false;
  // With leave to work in place, and no edge mask, the source itself is sharpened.
  m_Settings.Sharpening.MaskAmount = 0;
  expected.MaskAmount = 0;
  // Must be made before the next render, which overwrites the pixels of m_Source.
  const DIBHandle reference = CUnsharpMask().Apply(m_Source, expected);
  EXPECT_EQ(Render(m_Source, nullptr, false, true), m_Source);
  EXPECT_TRUE(SameImage(m_Source, reference));
}

TEST_F(DetailRender, RemovesNoiseAndBlursWithTheRecordsOfTheSettings) {
  m_Settings.NoiseReduction.Active = 1;
  m_Settings.NoiseReduction.Luma = 0.5;
  m_Settings.NoiseReduction.LumaStrength = 0.7;
  m_Settings.NoiseReduction.Color = 0.3;
  const DIBHandle noisy = MakeNoise(31, 17, PF_BGR24);
  const DIBHandle before = CopyDIB(noisy);
  CPyramidNLMDenoiseParams denoise;
  denoise.LumaAmount = 0.5f;
  // LumaStrength of the settings ends up as the effect's LumaDetail, while Luma and Color become
  // the two amounts. Three different values make a mix-up visible.
  denoise.LumaDetail = 0.7f;
  denoise.ColorAmount = 0.3f;
  const DIBHandle denoised = CPyramidNLMDenoise().Apply(noisy, denoise);
  ASSERT_FALSE(SameImage(denoised, noisy));
  EXPECT_TRUE(SameImage(Render(noisy, nullptr), denoised));
  EXPECT_TRUE(SameImage(noisy, before));
  // The first noise switch shows the luminance detail.
  m_Render.NoiseSwitches[0] = true;
  denoise.LumaDetailPreview = true;
  EXPECT_TRUE(SameImage(Render(noisy, nullptr), CPyramidNLMDenoise().Apply(noisy, denoise)));
  m_Render.NoiseSwitches[0] = false;

  // A brush that asks for less sharpness blurs after the noise step, which has drawn nothing, so the blur tints.
  AddRecord(m_Settings.DetailBrushes, FullMask(), {.Sharpness = -50});
  CVariableBlurParams blur;
  blur.Settings = &m_Settings;
  blur.Overlay = true;
  // Applied to the denoised image rather than to the source, which fixes the order of the steps:
  // noise first, then blur.
  const DIBHandle blurred = CVariableBlur().Apply(denoised, blur);
  ASSERT_FALSE(SameImage(blurred, denoised));
  EXPECT_TRUE(SameImage(Render(noisy, nullptr), blurred));
  // Without the brushes neither the blur nor the noise that only they ask for.
  m_Settings.NoiseReduction.Active = 0;
  // With the group switched off, the brush's ExtraAmount is what asks for the noise step. Under
  // the full mask it gives the same picture as the active group did, so `blurred` still serves as
  // the reference.
  m_Settings.DetailBrushes.Records[0].ExtraAmount = 1;
  EXPECT_EQ(Render(noisy, nullptr, true, false, false), noisy);
  EXPECT_TRUE(SameImage(Render(noisy, nullptr), blurred));
}

TEST_F(DetailRender, DrawsTheShownMaskWhenNothingElseDoes) {
  // The left 12 columns of the mask are set: only they change, towards the overlay colour.
  AddRecord(m_Settings.DetailBrushes, MakeImage<Grey8>(31, 17, [](int x, int) { return x < 12 ? 255 : 0; }),
            {.ShowMask = 1});
  // The record's ShowMask marks which mask to show; this switch lets the render draw it.
  m_Render.ShowOverlay = true;
  const DIBHandle result = Render(m_Source, nullptr);
  ASSERT_TRUE(result);
  EXPECT_NE(result, m_Source);
  // Sharpening nothing, the pixels still go through luminance and chrominance and back, which may move them by 1.
  const DIBHandle expected = MakeImage<Bgr24>(31, 17, [&](int x, int y) {
    Bgr24 p = PixelAt<Bgr24>(m_Source, x, y);
    if (x >= 12) return p;
    // Red at 150 of 256: b + ((l - b) x 150) >> 8.
    const auto lerp = [](int b, int l) { return b + (((l - b) * 150) >> 8); };
    return Rgb8(lerp(p.R, 255), lerp(p.G, 0), lerp(p.B, 0));
  });
  EXPECT_TRUE(SameImage(result, expected, 1));
}

TEST_F(DetailRender, ASharpenerWarmedOnOtherInputsGivesWhatAColdOneGives) {
  m_Settings.Sharpening = {.Active = 1, .Amount = 150, .Radius = 3, .MaskAmount = 30};
  const DIBHandle other = MakeScene(31, 17, PF_BGR24);
  // Only the colours change, while the size stays that of m_Source, so a cache that compared sizes
  // alone would wrongly be reused.
  EditPixels<Bgr24>(*other, [](auto view) {
    for (int y = 0; y < view.Height(); ++y) {
      for (auto& p : view.Row(y)) p = Rgb8(255 - p.G, p.R, p.B / 2);
    }
    return true;
  });
  // The reference: a processor with nothing cached, given the settings as they stand at the time
  // of the call.
  const auto cold = [&](const DIBHandle& image) {
    CDevelopProcessor fresh;
    DetailStageProbe::SetRender(fresh, m_Render);
    return fresh.RenderDetail(image, nullptr, m_Settings, true, false, true);
  };
  // The steps build on each other: their edits are not undone, so the order of the table matters.
  struct Step {
    const char* what;
    std::function<DIBHandle()> change;
  } const steps[] = {
      {"another image",
       [&] {
         // NOLINTNEXTLINE(performance-no-automatic-move): a capture by reference is copied, const or not.
         return other;
       }},
      {"the same image painted over",
       [&] {
         // Painted in place, the image keeps its handle. A cache keyed by the handle alone would
         // miss the change.
         EditPixels<Bgr24>(*m_Source, [](auto view) {
           FillPixels(view.Window(3, 2, 9, 7), Rgb8(250, 20, 90));
           return true;
         });
         return m_Source;
       }},
      {"a sharper brush",
       [&] {
         AddRecord(m_Settings.DetailGradients, FullMask(), {.Sharpness = 40});
         return m_Source;
       }},
      {"its mask painted over",
       [&] {
         // The same for a mask: columns 0 to 14 are cleared while the record keeps the same mask
         // object.
         EditPixels<Grey8>(*m_Settings.DetailGradients.Records[0].Mask, [](auto view) {
           FillPixels(view.Window(0, 0, 15, 17), 0);
           return true;
         });
         return m_Source;
       }},
      {"a new radius",
       [&] {
         m_Settings.Sharpening.Radius = 5;
         return m_Source;
       }},
  };
  // Warms the sharpener, so that the first step already meets planes made from another image.
  ASSERT_TRUE(Render(m_Source, nullptr));
  for (const Step& step : steps) {
    // The change is made before the comparison, so that the warm and the cold render both see the
    // same image and settings.
    const DIBHandle image = step.change();
    EXPECT_TRUE(SameImage(Render(image, nullptr), cold(image))) << step.what;
  }
}

TEST_F(DetailRender, RunsEveryStepAtEveryDepthAndSize) {
  m_Settings.NoiseReduction = {.Active = 1, .Luma = 0.4, .Color = 0.2};
  m_Settings.Sharpening = {.Active = 1, .Amount = 120, .Radius = 2, .MaskAmount = 20};
  // Masks of another size than the pictures: every read is held inside them.
  AddRecord(m_Settings.DetailBrushes, FullMask(), {.Sharpness = -40, .ExtraAmount = 1, .ShowMask = 1});
  // This mask is smaller than the largest picture, and the brush's mask larger than the two small
  // ones, so reads are tried in both directions.
  AddRecord(m_Settings.DetailGradients, FullMask(9, 4), {.Sharpness = 60});
  m_Render.ShowOverlay = true;
  for (const PixelFormatCode format : kWorkingFormats) {
    // At 1 x 1 the picture is smaller than the sharpening radius of 2, so all neighbours lie
    // outside it.
    for (const SIZE size : {SIZE{1, 1}, SIZE{2, 7}, SIZE{31, 17}}) {
      const DIBHandle source = MakeScene(size.cx, size.cy, format);
      // One processor goes through all formats and sizes, so planes kept from the last picture
      // must not be used for one of another shape. Size and format are checked here, not the
      // pixels.
      const DIBHandle result = Render(source, nullptr);
      ASSERT_TRUE(result) << format << " " << size.cx << " x " << size.cy;
      EXPECT_EQ(result->GetSize(), size);
      EXPECT_EQ(result->GetPixelFormat(), format);
    }
  }
}

TEST_F(DetailRender, FailsWhenCancelledAnywhereOrGivenAScaleThatPlacesNothing) {
  m_Settings.NoiseReduction.Active = 1;
  m_Settings.NoiseReduction.Luma = 0.4;
  m_Settings.Sharpening.Active = 1;
  m_Settings.Sharpening.Amount = 80;
  // One thread, so that every run reports the same rows.
  const ScopedThreads single(1);
  ProgressLog log;
  const Progress progress = log.Get();
  // Progress travels inside the settings, not as an argument of RenderDetail.
  m_Settings.SetProgress(progress);
  ASSERT_TRUE(Render(m_Source, nullptr));
  ASSERT_FALSE(log.Calls().empty());
  // Noise takes 10 of the 11 parts, and reports first: 90 of 100 is where the sharpening starts.
  int last = 0;
  // Each call is a pair of done and total. The steps report into one common range of 100, so the
  // count may pause but not fall.
  for (const ProgressLog::Call& call : log.Calls()) {
    ASSERT_EQ(call.second, 100);
    EXPECT_GE(call.first, last);
    last = call.first;
  }
  // 10 / 11 of 100 is 90.9, so a report above 90 proves that the sharpening reports too, and that
  // the cancelled runs below reach into it.
  EXPECT_TRUE(std::ranges::any_of(log.Calls(), [](const auto& call) { return call.first > 90; }));
  // Each run from a cold sharpener, which reports the making of its planes as the first run did.
  EXPECT_TRUE(NothingWhenCancelledAtAnyReport(log.Calls(), [&](const Progress& cancelling) {
    m_Settings.SetProgress(cancelling);
    // Its render settings stay at their defaults, which m_Render still holds at this point, so the
    // reports match those of the logged run.
    CDevelopProcessor cold;
    return cold.RenderDetail(m_Source, nullptr, m_Settings, true, false, true);
  }));

  // Takes the last cancelling progress out of the settings, so that the failures below come from
  // the scale alone.
  m_Settings.SetProgress({});
  for (const double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    m_Render.DetailScale = scale;
    // The step sizes are told to ignore the scale here, yet a scale of zero, below zero or NaN
    // still fails the render.
    EXPECT_FALSE(Render(m_Source, nullptr, false)) << scale;
  }
}

}  // namespace
}  // namespace qor
