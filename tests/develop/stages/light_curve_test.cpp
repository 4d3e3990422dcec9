#include "develop/stages/light_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "develop/stages/light_curve_histograms.h"
#include "platform/ini_file.h"
#include "support/probes.h"

namespace qor {
namespace {

class DebugSettings {
 public:
  explicit DebugSettings(const std::string& text) { std::ofstream(GetDebugSettingsFile()) << text; }
  ~DebugSettings() { std::filesystem::remove(GetDebugSettingsFile()); }
};

/// Counts the change notifications.
class WatchedCurves : public CLCELightCurve {
 public:
  int Changes = 0;

 protected:
  void OnCurvesChanged() override { ++Changes; }
};

LevelGains Flat(double gain) {
  LevelGains curve{};
  curve.fill(gain);
  return curve;
}

LevelGains WithGainAt(int level, double gain) {
  LevelGains curve = FlatGains();
  curve[level] = gain;
  return curve;
}

// Brightening: 10 pixels at level 200 and 5 at 250 whose local maximum is 200. Darkening: 4 pixels at level 10 and
// 2 at 100 whose local minimum is 30, and 3 black ones whose local minimum is 5.
const std::vector<std::uint32_t> kBrightening = MakeHistogram({{200, 200, 10}, {200, 250, 5}});
const std::vector<std::uint32_t> kDarkening = MakeHistogram({{30, 10, 4}, {30, 100, 2}, {5, 0, 3}});

TEST(LightCurve, StartsFlatWithTheTuningOfTheDebugSettings) {
  const CLCELightCurve plain;
  EXPECT_EQ(plain.GetBrighteningCurve(), FlatGains());
  EXPECT_EQ(plain.GetDarkeningCurve(), FlatGains());
  EXPECT_FALSE(plain.HasHistogram(CurveSide::Brightening));
  EXPECT_EQ(plain.GetTuning().MaxBrighteningFac, 6);
  EXPECT_EQ(plain.GetTuning().MaxAutoBrightnessAddAmp, 1.5);
  EXPECT_EQ(plain.GetTuning().MOGNumCurves, 15);

  // Hundredths for the caps; values that would divide by zero or make too many bells keep the defaults.
  const DebugSettings settings(
      "[LCE]\nMaxBrighteningFac=4\n100MaxAutoDarknessAddAmp=175\nFTGDarkenOffsetDelta=-20\nMOGNumCurves=1\n"
      "MOGDarkenSigma=0\nMaxDarkeningFac=0\n");
  const LightCurveTuning tuning = CLCELightCurve().GetTuning();
  EXPECT_EQ(tuning.MaxBrighteningFac, 4);
  EXPECT_DOUBLE_EQ(tuning.MaxAutoDarknessAddAmp, 1.75);
  EXPECT_EQ(tuning.FTGDarkenOffsetDelta, -20);
  EXPECT_EQ(tuning.MOGNumCurves, 15);
  EXPECT_EQ(tuning.MOGDarkenSigma, 70);
  EXPECT_EQ(tuning.MaxDarkeningFac, 3);
  const DebugSettings tooMany("[LCE]\nMOGNumCurves=100000\n");
  EXPECT_EQ(CLCELightCurve().GetTuning().MOGNumCurves, 15);
}

TEST(LightCurve, ClipMeasuresCountHowFarPixelsAreCarriedBeyondTheEnds) {
  CLCELightCurve curves;
  ASSERT_TRUE(curves.SetMinMaxHistograms(kBrightening, kDarkening));
  struct Case {
    const char* Name;
    bool Response;
    double Amount;
    std::uint64_t Expected;
  };
  // Gain 1.25 clips from level ceil(257.5 / 1.25) = 206: 5 pixels at 250 count 45 times each. Amount 2 gives gain 1.5
  // and level 172: 15 pixels count 29 times and 5 another 50. The response curve clips later, at 242 and 229.
  for (const Case& test :
       {Case{"plain", false, 1, 225}, Case{"plain, twice", false, 2, 685}, Case{"response", true, 1, 45},
        Case{"response, twice", true, 2, 110}, Case{"no amount", false, 0, 0}}) {
    curves.SetUseResponseCurves(test.Response);
    EXPECT_EQ(curves.CountBrighteningClipping(WithGainAt(200, 1.25), test.Amount), test.Expected) << test.Name;
  }
  // Gain 1.5 clips at and below level trunc(255 - 255.5 / 1.5) = 84: 4 pixels 75 times; black pixels count once even
  // with no gain.
  EXPECT_EQ(curves.CountDarkeningClipping(WithGainAt(30, 1.5), 1), 303u);
  EXPECT_EQ(curves.CountDarkeningClipping(1), 3u);
  curves.SetDarkeningCurve(WithGainAt(30, 1.5));
  EXPECT_EQ(curves.CountDarkeningClipping(1), 303u);
  // Gains below 1, or not numbers, count as 1.
  EXPECT_EQ(curves.CountDarkeningClipping(Flat(std::numeric_limits<double>::quiet_NaN()), 1), 3u);
  EXPECT_EQ(curves.CountBrighteningClipping(Flat(0.5), 1), 0u);
}

TEST(LightCurve, ClipDepthsAndTotalsOfLargeHistogramsDoNotWrap) {
  // Two rows of 4e9 white pixels: 8e9 in all, and at gain 300 each clips from level 1, 255 times.
  const std::vector<std::uint32_t> huge = MakeHistogram({{255, 255, 4'000'000'000u}, {254, 255, 4'000'000'000u}});
  CLCELightCurve curves;
  ASSERT_TRUE(curves.SetMinMaxHistograms(huge, {}));
  EXPECT_EQ(curves.GetPixelTotal(), 8'000'000'000u);
  EXPECT_EQ(curves.CountBrighteningClipping(Flat(300), 1), 2 * 255 * 4'000'000'000ull);
}

TEST(LightCurve, HistogramsReplaceTheOldOnlyWhenTheyChange) {
  WatchedCurves curves;
  ASSERT_TRUE(curves.SetMinMaxHistograms(kBrightening, kDarkening));
  EXPECT_EQ(curves.Changes, 1);
  EXPECT_EQ(curves.GetPixelTotal(), 9u);  // The darkening histogram's, handed in last.
  ASSERT_TRUE(curves.SetMinMaxHistograms(kBrightening, kDarkening));
  EXPECT_EQ(curves.Changes, 1);
  // A side handed in empty counts as changed but keeps its table.
  ASSERT_TRUE(curves.SetMinMaxHistograms(kBrightening, {}));
  EXPECT_EQ(curves.Changes, 2);
  EXPECT_EQ(curves.GetPixelTotal(), 15u);
  EXPECT_TRUE(curves.HasHistogram(CurveSide::Darkening));
  EXPECT_EQ(curves.CountDarkeningClipping(WithGainAt(30, 1.5), 1), 303u);

  const std::vector<std::uint32_t> tooShort(256);
  EXPECT_FALSE(curves.SetMinMaxHistograms(tooShort, {}));
  EXPECT_EQ(curves.Changes, 2);
  EXPECT_EQ(curves.GetPixelTotal(), 15u);
}

TEST(LightCurve, AutomaticAmountBisectsToTheClipBudget) {
  CLCELightCurve curves;
  // A curve that never clips doubles its amount by halves 20 times.
  EXPECT_NEAR(curves.FindAutomaticAmount(FlatGains(), 0.01, CurveSide::Brightening), 3325.2567, 5e-5);
  // 1000 white pixels whose local maximum has gain 2: any clipping costs 1000, more than the budget of 1, so the
  // search closes in from above on the gain 257.5 / 255 at which white starts to clip.
  ASSERT_TRUE(curves.SetMinMaxHistograms(MakeHistogram({{128, 255, 1000}}), {}));
  const double amount = curves.FindAutomaticAmount(WithGainAt(128, 2), 0.001, CurveSide::Brightening);
  EXPECT_DOUBLE_EQ(amount, 0.0107421875);
  // A clip fraction worth less than one pixel aims at one.
  EXPECT_DOUBLE_EQ(curves.FindAutomaticAmount(WithGainAt(128, 2), 0.0, CurveSide::Brightening), amount);
}

TEST(LightCurve, ScaleCurveStretchesAboutOneWithinItsLimits) {
  LevelGains in = FlatGains();
  in[0] = 0.5;
  in[1] = 2;
  in[2] = std::numeric_limits<double>::quiet_NaN();
  in[3] = 10;
  struct Case {
    double Amount, Maximum;
    std::array<double, 4> Expected;
  };
  for (const Case& test : {Case{2, 5, {1, 3, 1, 5}}, Case{2, 0.5, {1, 3, 1, 19}}, Case{-1, 0, {1.5, 1, 1, 1}}}) {
    const LevelGains out = ScaleCurve(in, test.Amount, test.Maximum);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], test.Expected[i]) << test.Amount << " " << i;
    EXPECT_EQ(out[200], 1);
  }
  LevelGains inPlace = in;
  ScaleCurveInPlace(inPlace, 2, 5);
  EXPECT_EQ(inPlace[3], 5);
}

TEST(LightCurve, GaussianBuildersSampleBellsWithHeldSides) {
  const double tenAway = 1 + 2 * std::exp(-0.5);  // 10 levels from the centre at sigma 10
  const LevelGains below = CLCELightCurve::BuildGaussianCurve256(100, 1, 2, 10, true, false);
  const LevelGains above = CLCELightCurve::BuildGaussianCurve256(100, 1, 2, 10, false, true);
  const LevelGains bell = CLCELightCurve::BuildGaussianBell(100, 1, 2, 10);
  EXPECT_EQ(below[3], 3);
  EXPECT_NEAR(below[110], tenAway, 1e-12);
  EXPECT_NEAR(above[90], tenAway, 1e-12);
  EXPECT_EQ(above[250], 3);
  EXPECT_NEAR(bell[90], tenAway, 1e-12);
  EXPECT_NEAR(bell[110], tenAway, 1e-12);
  EXPECT_EQ(bell[100], 3);
  // Over 0..1: the same function that the colour effects use.
  std::array<double, 3> samples{};
  CLCELightCurve::BuildGaussianCurve(0.5, 1, 2, 0.25, false, false, samples);
  EXPECT_NEAR(samples[0], 1 + 2 * std::exp(-2.0), 1e-12);
  EXPECT_EQ(samples[1], 3);
}

TEST(LightCurve, SimpleModeBellsPerToneRange) {
  struct Case {
    double Shadows, Midtones, Highlights;
    int Level;
    double Brightening, Darkening;
  };
  const double m90 = std::exp(-3600 / 5000.0);  // a bell 60 levels from its centre
  const Case cases[] = {
      {0, 0, 0, 17, 1, 1},       {1, 0, 0, 0, 6, 1},       {1, 0, 0, 29, 6, 1},       {1, 0, 0, 90, 1 + 5 * m90, 1},
      {0, -1, 0, 90, 1.25, 1.5}, {0, 0, -1, 200, 1.25, 2}, {0, 0, 0.5, 150, 2, 1.05}, {-1, 0, 0, 10, 1.05, 1.1},
  };
  for (const Case& test : cases) {
    WatchedCurves curves;
    curves.ComputeSimpleCurves(test.Shadows, test.Midtones, test.Highlights);
    EXPECT_NEAR(curves.GetBrighteningCurve()[test.Level], test.Brightening, 1e-12) << test.Level;
    EXPECT_NEAR(curves.GetDarkeningCurve()[test.Level], test.Darkening, 1e-12) << test.Level;
    EXPECT_EQ(curves.Changes, 1);
  }
  CLCELightCurve none;
  none.ComputeSimpleCurves(0, 0, 0);
  EXPECT_EQ(none.GetBrighteningCurve(), FlatGains());
  EXPECT_EQ(none.GetDarkeningCurve(), FlatGains());
}

TEST(LightCurve, EqualiserPointsAddOneBellPerBand) {
  WatchedCurves curves;
  // One band sits at 127.5. The darkening bands use the same bells.
  std::vector<double> bright = {0.5};
  std::vector<double> dark = {0.1};
  ASSERT_TRUE(curves.ComputeEQPointCurves(bright, dark, 0, 40, 3, 5));
  const double atCentre = std::exp(-0.25 / 3200);
  EXPECT_NEAR(curves.GetBrighteningCurve()[127], 1 + atCentre * 2 * 0.5, 1e-12);
  EXPECT_NEAR(curves.GetDarkeningCurve()[127], 1 + atCentre * 4 * 0.1, 1e-12);
  EXPECT_NEAR(curves.GetBrighteningCurve()[0], 1 + std::exp(-127.5 * 127.5 / 3200) * 2 * 0.5, 1e-12);
  EXPECT_EQ(curves.Changes, 1);

  // Sigma 0 is 150 / bands; three bands stand at 0, 127.5 and 255. Saved base curves are the start.
  curves.SetBrighteningCurve(Flat(1.5));
  curves.ResetDarkeningCurve();
  curves.SaveBaseCurves();
  curves.ResetBrighteningCurve();
  bright = {0, 0, 1};
  dark = {0, 0, 0};
  ASSERT_TRUE(curves.ComputeEQPointCurves(bright, dark, 0, 0, 2, 2));
  EXPECT_NEAR(curves.GetBrighteningCurve()[255], 2.5, 1e-12);
  EXPECT_NEAR(curves.GetBrighteningCurve()[205], 1.5 + std::exp(-0.5), 1e-12);
  EXPECT_NEAR(curves.GetBrighteningCurve()[0], 1.5, 1e-5);
  EXPECT_EQ(curves.GetDarkeningCurve(), FlatGains());

  std::vector<double> fewer = {0.5};
  EXPECT_FALSE(curves.ComputeEQPointCurves(bright, fewer, 0, 0, 2, 2));
}

TEST(LightCurve, EqualiserModeMinusOneOnlyFindsTheBands) {
  WatchedCurves curves;
  std::vector<double> bright = {-7, -7, -7};
  std::vector<double> dark = {-7, -7, -7};
  // Without histograms the bands are 0.
  ASSERT_TRUE(curves.ComputeEQPointCurves(bright, dark, -1, 0, 6, 3));
  EXPECT_EQ(bright, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(dark, (std::vector<double>{0, 0, 0}));

  ASSERT_TRUE(curves.SetMinMaxHistograms(MakeHistogram({{128, 128, 900}, {250, 250, 100}}),
                                         MakeHistogram({{20, 20, 500}, {128, 128, 500}})));
  curves.SetBrighteningCurve(Flat(1.5));
  const int changes = curves.Changes;
  ASSERT_TRUE(curves.ComputeEQPointCurves(bright, dark, -1, 0, 6, 3));
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(bright[i], 0) << i;
    EXPECT_LE(bright[i], 1) << i;
    EXPECT_GT(dark[i], 0) << i;
    EXPECT_LE(dark[i], 1) << i;
  }
  EXPECT_EQ(curves.GetBrighteningCurve(), Flat(1.5));
  EXPECT_EQ(curves.Changes, changes);

  // Any other mode starts over from flat curves with those bands.
  std::vector<double> again = {-7, -7, -7};
  std::vector<double> againDark = {-7, -7, -7};
  ASSERT_TRUE(curves.ComputeEQPointCurves(again, againDark, 1, 0, 6, 3));
  EXPECT_EQ(again, bright);
  CLCELightCurve reference;
  ASSERT_TRUE(reference.ComputeEQPointCurves(bright, dark, 0, 0, 6, 3));
  EXPECT_EQ(curves.GetBrighteningCurve(), reference.GetBrighteningCurve());
  EXPECT_EQ(curves.GetDarkeningCurve(), reference.GetDarkeningCurve());
}

/// Bright pixels under every local maximum, and dark ones over every local minimum: any strong gain clips.
void FillBusyHistograms(CLCELightCurve& curves) {
  std::vector<std::uint32_t> bright(256 * 256);
  std::vector<std::uint32_t> dark(256 * 256);
  for (int row = 0; row < 256; ++row) {
    for (int level = std::max(0, row - 40); level <= row; ++level) bright[row * 256 + level] = 3;
    for (int level = row; level <= std::min(255, row + 40); ++level) dark[row * 256 + level] = 3;
  }
  ASSERT_TRUE(curves.SetMinMaxHistograms(bright, dark));
}

TEST(LightCurve, OneBellBuildersCentreTheirBellsByTheOffset) {
  LevelGains out = Flat(7);
  EXPECT_FALSE(CLCELightCurve().BuildFTGBrighteningCurve(0.5, 0.01, 1, 60, true, out));
  EXPECT_EQ(out, Flat(7));

  CLCELightCurve curves;
  FillBusyHistograms(curves);
  // Brightening at offset 0.5 is centred at 255 - 315 x 0.5 = 97.5 and held below; darkening at 325 x 0.5 = 162.5 and
  // held above. After scaling, the gains less 1 keep the bell's shape.
  ASSERT_TRUE(curves.BuildFTGBrighteningCurve(0.5, 0.01, 1, 60, true, out));
  ASSERT_LT(out[0], 6);
  EXPECT_EQ(out[0], out[97]);
  for (const int level : {98, 140, 255}) {
    const double shape = std::exp(-(level - 97.5) * (level - 97.5) / 7200);
    EXPECT_NEAR((out[level] - 1) / (out[0] - 1), shape, 1e-9) << level;
  }
  ASSERT_TRUE(curves.BuildFTGDarkeningCurve(0.5, 0.01, 1, 60, true, out));
  ASSERT_LT(out[255], 3);
  EXPECT_EQ(out[255], out[163]);
  for (const int level : {0, 100, 162}) {
    const double shape = std::exp(-(level - 162.5) * (level - 162.5) / 7200);
    EXPECT_NEAR((out[level] - 1) / (out[255] - 1), shape, 1e-9) << level;
  }
  // The amount scales the fitted gains.
  LevelGains twice{};
  ASSERT_TRUE(curves.BuildFTGDarkeningCurve(0.5, 0.01, 2, 60, true, twice));
  EXPECT_NEAR(twice[100] - 1, 2 * (out[100] - 1), 1e-9);
}

TEST(LightCurve, MixturesTakeTheLargestOfTheirFittedBells) {
  WatchedCurves none;
  EXPECT_FALSE(none.ComputeMOGBrighteningCurve(0.5, 0.01, 1));
  EXPECT_FALSE(none.ComputeMOGDarkeningCurve(0.5, 0.01, 1));
  EXPECT_EQ(none.GetBrighteningCurve(), FlatGains());
  EXPECT_EQ(none.Changes, 0);

  WatchedCurves curves;
  FillBusyHistograms(curves);
  const int bells = curves.GetTuning().MOGNumCurves;
  for (const CurveSide side : {CurveSide::Brightening, CurveSide::Darkening}) {
    const bool brightening = side == CurveSide::Brightening;
    LevelGains largest = FlatGains();
    for (int k = 0; k < bells; ++k) {
      LevelGains bell{};
      const double offset = k * 0.5 / (bells - 1);
      ASSERT_TRUE(brightening ? curves.BuildFTGBrighteningCurve(offset, 0.01, 1, 50, true, bell)
                              : curves.BuildFTGDarkeningCurve(offset, 0.01, 1, 50, true, bell));
      for (int i = 0; i < 256; ++i) largest[i] = std::max(largest[i], bell[i]);
    }
    const double amount = curves.FindAutomaticAmount(largest, 0.01, side);
    const LevelGains expected = ScaleCurve(largest, amount * 0.8, brightening ? 6 : 3);
    const auto build = [&] {
      LevelGains out{};
      EXPECT_TRUE(brightening ? curves.BuildMOGBrighteningCurve(0.5, 50, 0.01, 0.8, true, out)
                              : curves.BuildMOGDarkeningCurve(0.5, 50, 0.01, 0.8, true, out));
      return out;
    };
    EXPECT_EQ(WithThreads(1, build), expected);
    EXPECT_EQ(WithThreads(8, build), expected);
  }
  // The member curves use the Advanced sigmas and hold.
  LevelGains expected{};
  ASSERT_TRUE(curves.BuildMOGBrighteningCurve(0.3, curves.GetTuning().MOGBrightenSigma, 0.01, 1, true, expected));
  const int changes = curves.Changes;
  ASSERT_TRUE(curves.ComputeMOGBrighteningCurve(0.3, 0.01, 1));
  EXPECT_EQ(curves.GetBrighteningCurve(), expected);
  ASSERT_TRUE(curves.BuildMOGDarkeningCurve(0.3, curves.GetTuning().MOGDarkenSigma, 0.01, 1, true, expected));
  ASSERT_TRUE(curves.ComputeMOGDarkeningCurve(0.3, 0.01, 1));
  EXPECT_EQ(curves.GetDarkeningCurve(), expected);
  EXPECT_EQ(curves.Changes, changes + 2);
}

}  // namespace
}  // namespace qor
