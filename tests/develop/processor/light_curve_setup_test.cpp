#include "develop/processor/light_curve_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "develop/processor/colour_tone_render.h"
#include "develop/processor/develop_processor.h"
#include "develop/processor/lighting_stage.h"
#include "develop/stages/colour_temperature_balance.h"
#include "image/depth_conversion.h"
#include "platform/rounding.h"
#include "support/images.h"

namespace qor {
namespace {

using Histogram = std::vector<std::uint32_t>;

// Lighting settings whose values act: the stored curves are not used.
CDevelopParams LightingSettings(int mode) {
  CDevelopParams settings;
  settings.Lighting.Active = 1;
  settings.Lighting.HasCurves = 0;
  settings.Lighting.Mode = mode;
  return settings;
}

int CountCalls(void* context, int, int) {
  ++*static_cast<int*>(context);
  return 1;
}

// The exposure curve written out: (ln(((b^(x^3) - 1) / (b - 1)) a^3 (b - 1) + 1) / ln b)^(1/3), b = 500.
double ExposureCurve(double x, double a) {
  const double b = 500.0;
  return std::cbrt(std::log((std::pow(b, x * x * x) - 1) / (b - 1) * a * a * a * (b - 1) + 1) / std::log(b));
}

// The two histograms by their definition: per pixel, the darkening row of its local minimum gains `weight` at its
// largest level, the brightening row of its local maximum one at each of its three levels.
struct Expected {
  Histogram Darkening = Histogram(kLightHistogramEntries);
  Histogram Brightening = Histogram(kLightHistogramEntries);

  void Add(int minLevel, int maxLevel, int r, int g, int b, std::uint32_t weight) {
    Darkening[static_cast<std::size_t>(minLevel) * 256 + static_cast<std::size_t>(std::max({r, g, b}))] += weight;
    for (const int level : {r, g, b})
      ++Brightening[static_cast<std::size_t>(maxLevel) * 256 + static_cast<std::size_t>(level)];
  }
};

// The levels of a picture on the 8-bit scale, red, green, blue; grey pictures give their level three times.
std::array<int, 3> LevelsAt(const DIBHandle& image, int x, int y) {
  switch (image->GetBitCount()) {
    case 8: return {PixelAt<Grey8>(image, x, y), PixelAt<Grey8>(image, x, y), PixelAt<Grey8>(image, x, y)};
    case 16: {
      const int level = PixelAt<Grey16>(image, x, y) >> 8;
      return {level, level, level};
    }
    case 24: {
      const Bgr24 p = PixelAt<Bgr24>(image, x, y);
      return {p.R, p.G, p.B};
    }
    default: {
      const Rgba64 p = PixelAt<Rgba64>(image, x, y);
      return {p.R >> 8, p.G >> 8, p.B >> 8};
    }
  }
}

TEST(LightHistograms, CountEveryPixelAgainstItsOwnMapLevelsAtEveryDepth) {
  for (const PixelFormatCode format : kWorkingFormats) {
    CDevelopProcessor processor;
    const DIBHandle image = MakeScene(13, 6, format);
    const CDevelopParams settings = LightingSettings(2);
    ASSERT_TRUE(processor.RenderLighting(image, settings)) << format;
    ASSERT_TRUE(processor.ComputeLightHistograms(image, settings)) << format;

    const DIBHandle minMap = processor.GetLocalContrast().GetMinDIB();
    const DIBHandle maxMap = processor.GetLocalContrast().GetMaxDIB();
    Expected expected;
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 13; ++x) {
        const auto [r, g, b] = LevelsAt(image, x, y);
        expected.Add(PixelAt<Grey8>(minMap, x, y), PixelAt<Grey8>(maxMap, x, y), r, g, b, 3);
      }
    }
    const auto darkening = processor.GetLightHistogram(CurveSide::Darkening);
    const auto brightening = processor.GetLightHistogram(CurveSide::Brightening);
    EXPECT_EQ(Histogram(darkening.begin(), darkening.end()), expected.Darkening) << format;
    EXPECT_EQ(Histogram(brightening.begin(), brightening.end()), expected.Brightening) << format;
    EXPECT_EQ(processor.GetLightCurves().GetPixelTotal(), 3u * 13 * 6) << format;
  }
}

TEST(LightHistograms, LevelTablesCarryExposureAndWhiteBalance) {
  CDevelopParams settings;
  settings.Exposure.Active = 1;
  settings.Exposure.Exposure = 1.0;
  const LightLevelTables eight = BuildLightLevelTables(settings, *NewDIB(3, 1, PF_BGR24));
  ASSERT_EQ(eight.MaxLevel, 255);
  for (const int i : {0, 64, 128, 255}) {
    const int expected = std::min(255, RoundHalfUp(255 * ExposureCurve(i / 255.0, 2.0)));
    for (const auto& table : eight.Channels) EXPECT_EQ(table[static_cast<std::size_t>(i)], expected) << i;
  }

  settings.Exposure.Active = 0;
  settings.WhiteBalance = {.Active = 1, .AsShot = 0, .Temperature = 3000, .Tint = 20, .Strength = 100};
  const WhiteBalanceMultipliers balance = ComputeWhiteBalance(settings);
  const LightLevelTables sixteen = BuildLightLevelTables(settings, *NewDIB(3, 1, PF_Grey16));
  ASSERT_EQ(sixteen.MaxLevel, 65535);
  const double multipliers[] = {balance.Red, balance.Green, balance.Blue};
  for (std::size_t c = 0; c < 3; ++c) {
    const int expected = std::min(65535, RoundHalfUp(40000 * multipliers[c]));
    EXPECT_EQ(sixteen.Channels[c][40000], expected) << c;
  }
}

TEST(LightHistograms, RawChainsGiveTheHandWorkedLevels) {
  const DIBHandle image = MakeFlat<Rgba64>(5, 3, Rgba64{1000, 20000, 60000, 3000});
  const DIBHandle minMap = MakeFlat<Grey8>(5, 3, 7);
  const DIBHandle maxMap = MakeFlat<Grey8>(5, 3, 200);
  std::vector<std::uint16_t> doubled(kLightLevelEntries);
  for (std::size_t i = 0; i < doubled.size(); ++i)
    doubled[i] = static_cast<std::uint16_t>(std::min<std::size_t>(2 * i, 65535));
  std::vector<std::uint16_t> halved(kLightLevelEntries);
  for (std::size_t i = 0; i < halved.size(); ++i) halved[i] = static_cast<std::uint16_t>(i / 2);

  RawLightChain camera;
  camera.Gains = {doubled, doubled, doubled, doubled};
  camera.ClipLevel = 50000;
  // Red from blue, green from red and the second green, blue from green.
  camera.Matrix = {{{0, 0, 1, 0}, {0.5, 0, 0, 0.5}, {0, 1, 0, 0}}};
  camera.Colours = 4;
  RawLightChain output = camera;
  output.Output = {halved, halved, halved};
  RawLightChain plain = camera;
  plain.ApplyCameraColour = false;
  RawLightChain grey = camera;
  grey.Colours = 1;
  RawLightChain three = camera;
  three.Colours = 3;  // The fourth word is not read.

  // Gained words 2000, 40000, 50000 (clipped from 120000), 6000.
  const struct {
    const char* Name;
    const RawLightChain& Chain;
    std::array<int, 3> Levels;
  } cases[] = {
      {"camera", camera, {50000 >> 8, 4000 >> 8, 40000 >> 8}},
      {"output", output, {25000 >> 8, 2000 >> 8, 20000 >> 8}},
      {"plain", plain, {1000 >> 8, 20000 >> 8, 60000 >> 8}},
      {"grey", grey, {1000 >> 8, 1000 >> 8, 1000 >> 8}},
      {"three colours", three, {50000 >> 8, 1000 >> 8, 40000 >> 8}},
  };
  for (const auto& test : cases) {
    Histogram darkening(kLightHistogramEntries);
    Histogram brightening(kLightHistogramEntries);
    ASSERT_TRUE(CountRawLightHistograms(*image, *minMap, *maxMap, test.Chain, darkening, brightening)) << test.Name;
    Expected expected;
    for (int i = 0; i < 15; ++i) expected.Add(7, 200, test.Levels[0], test.Levels[1], test.Levels[2], 1);
    EXPECT_EQ(darkening, expected.Darkening) << test.Name;
    EXPECT_EQ(brightening, expected.Brightening) << test.Name;
  }

  Histogram darkening(kLightHistogramEntries);
  Histogram brightening(kLightHistogramEntries);
  RawLightChain shortTable = camera;
  shortTable.Gains[1] = std::span(doubled).first(100);
  const DIBHandle narrowMap = MakeFlat<Grey8>(4, 3, 7);
  EXPECT_FALSE(CountRawLightHistograms(*image, *minMap, *maxMap, shortTable, darkening, brightening));
  EXPECT_FALSE(CountRawLightHistograms(*image, *narrowMap, *maxMap, camera, darkening, brightening));
  EXPECT_FALSE(
      CountRawLightHistograms(*MakeFlat<Bgr24>(5, 3, Rgb8(1, 2, 3)), *minMap, *maxMap, camera, darkening, brightening));
  EXPECT_FALSE(CountRawLightHistograms(*image, *minMap, *maxMap, camera, std::span(darkening).first(10), brightening));
}

// A camera without colour matrices: its balanced colours are taken as they are, through gains of as-shot x sample.
DevelopRenderSettings RawCamera() {
  DevelopRenderSettings rs;
  rs.IsRaw = true;
  rs.Raw.ColourCount = 3;
  rs.Raw.MaxSampleValue = 65535;
  rs.AsShotWhiteBalance = {2.0, 1.0, 1.0, 1.0};
  return rs;
}

TEST(LightHistograms, RawPicturesGoThroughTheirCameraColour) {
  const DIBHandle image = MakeFlat<Rgba64>(7, 3, Rgba64{40000, 20000, 10000, 30000});
  // The maps of the picture, built while it was taken as RGB.
  CDevelopProcessor processor;
  ASSERT_TRUE(processor.RenderLighting(image, LightingSettings(2)));
  processor.SetRenderSettings(RawCamera());
  const int minLevel = PixelAt<Grey8>(processor.GetLocalContrast().GetMinDIB(), 3, 1);
  const int maxLevel = PixelAt<Grey8>(processor.GetLocalContrast().GetMaxDIB(), 3, 1);

  // The camera curve of the render: 65536 (v / 65536)^(1 / 1.8), truncated.
  const auto curve = [](int v) { return static_cast<int>(65536 * std::pow(v / 65536.0, 1 / 1.8)); };
  CDevelopParams legacy = LightingSettings(2);
  legacy.BrightnessContrastCurves.UseLegacyCameraCurve = 1;
  CDevelopParams darker = legacy;
  darker.Exposure = {.Active = 1, .Exposure = -1.0};
  CDevelopParams local = legacy;
  local.TuningBrushes.Active = 1;
  local.TuningBrushes.SetRecord(0, NewDIB(7, 3, PF_Grey8), {.Exposure = 1.0}, 1, 1);
  // Gains 2 x red (clipped to white), green and blue as they are.
  const struct {
    const char* Name;
    const CDevelopParams& Settings;
    bool Apply;
    std::array<int, 3> Levels;
  } cases[] = {
      {"legacy", legacy, true, {255, 20000 >> 8, 10000 >> 8}},
      {"camera curve", LightingSettings(2), true, {curve(65535) >> 8, curve(20000) >> 8, curve(10000) >> 8}},
      // Half the gain, and clipped at half of white.
      {"darker", darker, true, {32767 >> 8, 10000 >> 8, 5000 >> 8}},
      // The gain tables are there under local exposure too.
      {"local exposure", local, true, {255, 20000 >> 8, 10000 >> 8}},
      {"words", legacy, false, {40000 >> 8, 20000 >> 8, 10000 >> 8}},
  };
  for (const auto& test : cases) {
    ASSERT_TRUE(processor.ComputeLightHistogramsRaw(image, test.Settings, test.Apply)) << test.Name;
    Expected expected;
    for (int i = 0; i < 21; ++i) expected.Add(minLevel, maxLevel, test.Levels[0], test.Levels[1], test.Levels[2], 1);
    const auto darkening = processor.GetLightHistogram(CurveSide::Darkening);
    const auto brightening = processor.GetLightHistogram(CurveSide::Brightening);
    EXPECT_EQ(Histogram(darkening.begin(), darkening.end()), expected.Darkening) << test.Name;
    EXPECT_EQ(Histogram(brightening.begin(), brightening.end()), expected.Brightening) << test.Name;
  }

  // A grey camera reads word 0 for all three; a RAW source that is not 64-bit, or more than four colours, fails.
  DevelopRenderSettings grey = RawCamera();
  grey.Raw.ColourCount = 1;
  processor.SetRenderSettings(grey);
  ASSERT_TRUE(processor.ComputeLightHistogramsRaw(image, legacy, true));
  EXPECT_EQ(processor.GetLightHistogram(CurveSide::Brightening)[static_cast<std::size_t>(maxLevel * 256 + 156)], 63u);
  EXPECT_FALSE(processor.ComputeLightHistogramsRaw(MakeScene(7, 3), legacy, true));
  DevelopRenderSettings five = RawCamera();
  five.Raw.ColourCount = 5;
  processor.SetRenderSettings(five);
  EXPECT_FALSE(processor.ComputeLightHistogramsRaw(image, legacy, true));
  EXPECT_TRUE(processor.GetLightHistogram(CurveSide::Brightening).empty());
}

TEST(LightCurveSetup, ModesBuildTheirCurves) {
  const DIBHandle image = MakeScene(9, 5);
  CDevelopProcessor processor;

  CDevelopParams stored = LightingSettings(2);
  stored.Lighting.HasCurves = 1;
  for (int i = 0; i < 256; ++i) {
    stored.Lighting.BrighteningCurve[static_cast<std::size_t>(i)] = 1.0 + i / 256.0;
    stored.Lighting.DarkeningCurve[static_cast<std::size_t>(i)] = 2.0 - i / 256.0;
  }
  // The stored curves win even in the Advanced mode, which would need maps and histograms.
  ASSERT_TRUE(processor.SetupLightCurves(image, stored));
  EXPECT_EQ(processor.GetLightCurves().GetBrighteningCurve()[100], 1.0 + 100 / 256.0);
  EXPECT_EQ(processor.GetLightCurves().GetDarkeningCurve()[100], 2.0 - 100 / 256.0);
  EXPECT_TRUE(processor.GetLightHistogram(CurveSide::Brightening).empty());

  CDevelopParams simple = LightingSettings(0);
  simple.Lighting.Simple = {0.4, -0.2, 0.3};
  ASSERT_TRUE(processor.SetupLightCurves(image, simple));
  CLCELightCurve reference;
  reference.ComputeSimpleCurves(0.4, -0.2, 0.3);
  EXPECT_EQ(processor.GetLightCurves().GetBrighteningCurve(), reference.GetBrighteningCurve());
  EXPECT_EQ(processor.GetLightCurves().GetDarkeningCurve(), reference.GetDarkeningCurve());

  // One band: a bell at 127.5 of sigma 150, reaching 1 + 2.5 b and 1 + 0.5 d; the earlier curves are gone.
  CDevelopParams one = LightingSettings(1);
  one.Lighting.Vexlo.NumEQPoints = 1;
  one.Lighting.Vexlo.BrighteningEQPoints[0] = 0.8;
  one.Lighting.Vexlo.DarkeningEQPoints[0] = 0.6;
  one.Lighting.Vexlo.BrighteningEQPoints[1] = 1.0;  // Beyond the count: not read.
  ASSERT_TRUE(processor.SetupLightCurves(image, one));
  for (const int i : {0, 127, 255}) {
    const double bell = std::exp(-(i - 127.5) * (i - 127.5) / (2 * 150.0 * 150.0));
    EXPECT_NEAR(processor.GetLightCurves().GetBrighteningCurve()[static_cast<std::size_t>(i)], 1 + 2.5 * 0.8 * bell,
                1e-12);
    EXPECT_NEAR(processor.GetLightCurves().GetDarkeningCurve()[static_cast<std::size_t>(i)], 1 + 0.5 * 0.6 * bell,
                1e-12);
  }

  // No bands are flat curves; a count beyond the arrays uses all sixteen.
  for (const int count : {0, -3}) {
    CDevelopParams none = one;
    none.Lighting.Vexlo.NumEQPoints = count;
    ASSERT_TRUE(processor.SetupLightCurves(image, none));
    EXPECT_EQ(processor.GetLightCurves().GetBrighteningCurve(), FlatGains()) << count;
  }
  CDevelopParams many = one;
  many.Lighting.Vexlo.NumEQPoints = 1000;
  ASSERT_TRUE(processor.SetupLightCurves(image, many));
  many.Lighting.Vexlo.NumEQPoints = 16;
  CDevelopProcessor sixteen;
  ASSERT_TRUE(sixteen.SetupLightCurves(image, many));
  EXPECT_EQ(processor.GetLightCurves().GetBrighteningCurve(), sixteen.GetLightCurves().GetBrighteningCurve());

  // Another mode builds nothing and keeps the curves.
  const LevelGains before = processor.GetLightCurves().GetBrighteningCurve();
  EXPECT_FALSE(processor.SetupLightCurves(image, LightingSettings(3)));
  EXPECT_FALSE(processor.SetupLightCurves(image, LightingSettings(-1)));
  EXPECT_EQ(processor.GetLightCurves().GetBrighteningCurve(), before);
}

TEST(LightCurveSetup, AdvancedModeFitsTheCountedHistogramsAndFailsWithoutFittingMaps) {
  const DIBHandle image = MakeScene(15, 9);
  CDevelopProcessor processor;
  CDevelopParams settings = LightingSettings(2);
  settings.Lighting.Advanced = {
      .BrighteningComp = 0.3, .DarkeningComp = 0.6, .BrighteningAmp = 0.9, .DarkeningAmp = 1.2};

  // No maps yet.
  EXPECT_FALSE(processor.SetupLightCurves(image, settings));
  EXPECT_EQ(processor.GetLightCurves().GetBrighteningCurve(), FlatGains());

  ASSERT_TRUE(processor.RenderLighting(image, settings));
  ASSERT_TRUE(processor.SetupLightCurves(image, settings));
  const auto darkening = processor.GetLightHistogram(CurveSide::Darkening);
  const auto brightening = processor.GetLightHistogram(CurveSide::Brightening);
  ASSERT_FALSE(darkening.empty());
  // The processor's curves measure clipping through the response table, as the colour stages brighten.
  CLCELightCurve reference;
  reference.SetUseResponseCurves(true);
  ASSERT_TRUE(reference.SetMinMaxHistograms(brightening, darkening));
  ASSERT_TRUE(reference.ComputeMOGBrighteningCurve(0.3, 0.001, 0.9));
  ASSERT_TRUE(reference.ComputeMOGDarkeningCurve(0.6, 0.01, 1.2));
  EXPECT_EQ(processor.GetLightCurves().GetBrighteningCurve(), reference.GetBrighteningCurve());
  EXPECT_EQ(processor.GetLightCurves().GetDarkeningCurve(), reference.GetDarkeningCurve());

  // A source of another size under the same maps: nothing is counted and the curves stay.
  const LevelGains before = processor.GetLightCurves().GetDarkeningCurve();
  settings.Exposure = {.Active = 1, .Exposure = 0.5};
  EXPECT_FALSE(processor.SetupLightCurves(MakeScene(14, 9), settings));
  EXPECT_EQ(processor.GetLightCurves().GetDarkeningCurve(), before);
  EXPECT_FALSE(processor.SetupLightCurves(DIBHandle(), settings));
  EXPECT_FALSE(processor.ComputeLightHistograms(MakeScene(15, 9, PF_RGBA64), settings) &&
               processor.ComputeLightHistograms(DIBHandle(), settings));
}

TEST(LightCurveSetup, HistogramsAreCountedAgainExactlyWhenAnInputChanges) {
  const DIBHandle image = MakeScene(11, 7);
  CDevelopProcessor processor;
  int calls = 0;
  CDevelopParams settings = LightingSettings(2);
  settings.SetProgress({CountCalls, &calls});
  ASSERT_TRUE(processor.RenderLighting(image, settings));
  const auto counts = [&](const CDevelopParams& s) {
    calls = 0;
    EXPECT_TRUE(processor.PrepareLightHistograms(image, s));
    return calls > 0;
  };
  EXPECT_TRUE(counts(settings));
  EXPECT_FALSE(counts(settings));
  CDevelopParams amounts = settings;
  amounts.Lighting.Advanced.BrighteningAmp = 0.5;  // Fitted from the same histograms.
  EXPECT_FALSE(counts(amounts));

  CDevelopParams exposed = settings;
  exposed.Exposure = {.Active = 1, .Exposure = -1.0};
  CDevelopParams balanced = settings;
  balanced.WhiteBalance = {.Active = 1, .AsShot = 0, .Temperature = 7000, .Tint = 0, .Strength = 100};
  CDevelopParams mode = settings;
  mode.Lighting.Mode = 1;
  CDevelopParams points = settings;
  points.Lighting.Vexlo.DarkeningEQPoints[4] = 0.25;
  for (const CDevelopParams* changed : {&exposed, &balanced, &mode, &points}) {
    EXPECT_TRUE(counts(*changed));
    EXPECT_FALSE(counts(*changed));
    EXPECT_TRUE(counts(settings));
  }

  // New maps, even for the same settings and size, are new inputs.
  CDevelopParams single = settings;
  single.Lighting.UseResponseCurves = 1;
  ASSERT_TRUE(processor.RenderLighting(image, single));
  EXPECT_TRUE(counts(settings));
}

int Cancel(void*, int, int) { return 0; }

TEST(LightCurveSetup, ACancelledCountLeavesNoHistogramsAndTheCurvesAsTheyWere) {
  const DIBHandle image = MakeScene(11, 40);
  CDevelopProcessor processor;
  CDevelopParams settings = LightingSettings(2);
  ASSERT_TRUE(processor.RenderLighting(image, settings));
  settings.SetProgress({Cancel, nullptr});
  EXPECT_FALSE(processor.ComputeLightHistograms(image, settings));
  EXPECT_TRUE(processor.GetLightHistogram(CurveSide::Darkening).empty());
  EXPECT_FALSE(processor.SetupLightCurves(image, settings));
  EXPECT_EQ(processor.GetLightCurves().GetBrighteningCurve(), FlatGains());
  EXPECT_FALSE(processor.RenderLighting(MakeScene(12, 40), settings));
  EXPECT_FALSE(processor.GetLocalContrast().GetMaxDIB());
}

TEST(LightingStage, MapRadiiFollowTheShorterSideAndProgressItsSteps) {
  EXPECT_EQ(PlanLightingMaps(1000, 600, false), (LightingMapPlan{300, 60, 1}));
  EXPECT_EQ(PlanLightingMaps(1000, 600, true), (LightingMapPlan{300, 300, 0}));
  EXPECT_EQ(PlanLightingMaps(3, 1, false), (LightingMapPlan{0, 0, 1}));

  // Six steps for a RAW source, the first for its camera rendering; five otherwise, all for the maps.
  const Progress whole{nullptr, nullptr, 0.2, 0.8};
  const auto expectRange = [](const Progress& p, double start, double end) {
    EXPECT_DOUBLE_EQ(p.Start, start);
    EXPECT_DOUBLE_EQ(p.End, end);
  };
  expectRange(LightingRawProgress(whole), 0.2, 0.3);
  expectRange(LightingMapProgress(whole, true), 0.3, 0.8);
  expectRange(LightingMapProgress(whole, false), 0.2, 0.8);
}

TEST(LightingStage, KeepsItsMapsForTheSameStampAndSizeAndBuildsForAnyChange) {
  const DIBHandle image = MakeScene(17, 8, PF_RGBA64);
  CDevelopProcessor processor;
  int calls = 0;
  CDevelopParams settings = LightingSettings(2);
  settings.SetProgress({CountCalls, &calls});
  const auto builds = [&](const DIBHandle& source, const CDevelopParams& s, const std::uint64_t* stamp) {
    calls = 0;
    EXPECT_TRUE(processor.RenderLighting(source, s, stamp));
    return calls > 0;
  };
  const std::uint64_t stamp = 42;
  const std::uint64_t other = 43;
  EXPECT_TRUE(builds(image, settings, &stamp));
  const DIBHandle maxMap = processor.GetLocalContrast().GetMaxDIB();
  ASSERT_TRUE(maxMap);
  EXPECT_EQ(maxMap->GetSize(), image->GetSize());
  EXPECT_FALSE(builds(image, settings, &stamp));
  EXPECT_FALSE(builds(image, settings, nullptr));
  EXPECT_EQ(processor.GetLocalContrast().GetMaxDIB(), maxMap);
  EXPECT_TRUE(builds(image, settings, &other));

  CDevelopParams single = settings;
  single.Lighting.UseResponseCurves = 1;
  EXPECT_TRUE(builds(image, single, &other));
  // A stamp that matched maps of another size must not keep them.
  const DIBHandle smaller = MakeScene(9, 8, PF_RGBA64);
  EXPECT_TRUE(builds(smaller, single, &other));
  EXPECT_EQ(processor.GetLocalContrast().GetMinDIB()->GetSize(), smaller->GetSize());

  EXPECT_FALSE(processor.RenderLighting(DIBHandle(), settings));
}

TEST(LightingStage, MapsOfACameraPictureAreThoseOfItsCameraRendering) {
  // The camera picture is first rendered as the first of a pair of colour passes under the settings of a new RGB
  // picture; its maps are those of that rendering reduced to 8 bits, with the radii of its size (4 and 0 here).
  const DIBHandle image = MakeScene(17, 9, PF_RGBA64);
  std::vector<int> percents;
  CDevelopParams settings = LightingSettings(2);
  settings.SetProgress({[](void* context, int current, int total) {
                          static_cast<std::vector<int>*>(context)->push_back(total == 100 ? current : -1);
                          return 1;
                        },
                        &percents});
  CDevelopProcessor processor;
  processor.SetRenderSettings(RawCamera());
  ASSERT_TRUE(processor.RenderLighting(image, settings));

  CDevelopProcessor camera;
  camera.SetRenderSettings(RawCamera());
  ColourToneCall firstPass;
  firstPass.HistogramsOff = true;
  firstPass.Final = false;
  RECT whole = image->GetRect();
  DIBHandle rendered = camera.RenderColorTone(image, whole, CDevelopParams(false), firstPass);
  ASSERT_TRUE(rendered);
  ASSERT_TRUE(IP_ReduceTo8BitsPerChannel(rendered));
  CLocalContrastEnhancement expected;
  ASSERT_TRUE(expected.PrecomputeMinMaxDIBs(rendered, 4, 0, 1, 2, false));
  EXPECT_TRUE(SameImage(processor.GetLocalContrast().GetMinDIB(), expected.GetMinDIB()));
  EXPECT_TRUE(SameImage(processor.GetLocalContrast().GetMaxDIB(), expected.GetMaxDIB()));
  // Not the maps of the camera words taken as colours.
  CDevelopProcessor rgb;
  ASSERT_TRUE(rgb.RenderLighting(image, LightingSettings(2)));
  EXPECT_FALSE(SameImage(rgb.GetLocalContrast().GetMaxDIB(), expected.GetMaxDIB()));

  // The camera rendering reports in the first sixth of the range (up to 16.7 %), the maps in the rest.
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::ranges::is_sorted(percents));
  EXPECT_LE(percents.front(), 17);
  EXPECT_GT(percents.back(), 17);
  EXPECT_LE(percents.back(), 100);

  // A camera rendering that fails or is cancelled leaves no maps.
  EXPECT_FALSE(processor.RenderLighting(MakeScene(17, 9), settings));
  EXPECT_FALSE(processor.GetLocalContrast().GetMaxDIB());
  CDevelopParams cancelled = LightingSettings(2);
  cancelled.SetProgress({Cancel, nullptr});
  EXPECT_FALSE(processor.RenderLighting(image, cancelled));
  EXPECT_FALSE(processor.GetLocalContrast().GetMaxDIB());
}

}  // namespace
}  // namespace qor
