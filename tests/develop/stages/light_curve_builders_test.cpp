/*
 * Exercises the brightening and darkening gain curves of CLCELightCurve, which hold one gain per
 * level from 0 to 255. The Build methods write a curve to the caller's array, while the Compute,
 * Set and Add methods store it in the object, so many tests build the expected curve first and
 * compare it with the stored one. Fitted curves need the local minimum and maximum histograms to
 * be set beforehand; without them the searches and builders report failure and leave outputs
 * alone. Bumps and scaling start from saved base curves when there are any, and from the current
 * curves otherwise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "develop/stages/light_curve.h"
#include "develop/stages/light_curve_histograms.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// Counts change notifications, which lets a test tell a call that stored something from one that
// was refused or only filled an output array.
class WatchedCurves : public CLCELightCurve {
 public:
  int Changes = 0;

 protected:
  void OnCurvesChanged() override { ++Changes; }
};

// Flat(7) serves as a marker in output arrays: 7 lies above the maximum gains of 6 and 3 used
// here, so an untouched array is easy to tell from a fitted curve.
LevelGains Flat(double gain) {
  LevelGains curve{};
  curve.fill(gain);
  return curve;
}

bool AllAtLeastOne(const LevelGains& curve) {
  return std::ranges::all_of(curve, [](double gain) { return gain >= 1.0; });
}

/// Pixels up to 40 levels below every local maximum and above every local minimum, 3 of each.
void FillBusyHistograms(CLCELightCurve& curves) {
  // Both tables are 256 rows of 256 counts, indexed by row * 256 + level, where the row is the
  // local maximum or minimum and the column the pixel's own level. Row 100 fills levels 60 to 100
  // in bright and 100 to 140 in dark; near the ends the range is cut, so row 10 of bright holds
  // only 0 to 10.
  std::vector<std::uint32_t> bright(256 * 256);
  std::vector<std::uint32_t> dark(256 * 256);
  for (int row = 0; row < 256; ++row) {
    for (int level = std::max(0, row - 40); level <= row; ++level) bright[row * 256 + level] = 3;
    for (int level = row; level <= std::min(255, row + 40); ++level) dark[row * 256 + level] = 3;
  }
  // A failed assertion leaves only this helper, not the calling test, and it compiles here because
  // the function returns void.
  ASSERT_TRUE(curves.SetMinMaxHistograms(bright, dark));
}

TEST(LightCurveBuilders, WithoutTheirHistogramBuildersFailAndChangeNothing) {
  WatchedCurves curves;
  // The outputs are prefilled with values that the checks at the end look for again, which proves
  // that a failing call writes nothing.
  LevelGains out = Flat(7);
  std::vector<double> bands(5, -7);
  EXPECT_FALSE(curves.ComputeFTGBrighteningCurve(0.5, 0.01, 1));
  EXPECT_FALSE(curves.ComputePowerDarkeningCurve(0.5, 0.01, 1));
  EXPECT_FALSE(curves.BuildPowerBrighteningCurve(0.5, 0.01, 1, out));
  // Failed searches answer -1, which cannot be mistaken for a result because 0 is a valid exponent
  // or offset. The compressions and strengths further down answer 0 instead.
  EXPECT_EQ(curves.FindPowerBrighteningExponent(100, 0.01, 1), -1);
  EXPECT_EQ(curves.FindFTGDarkeningOffset(100, 0.01, 1), -1);
  EXPECT_EQ(curves.FindMOGBrighteningOffset(100, 0.01, 1), -1);
  EXPECT_FALSE(curves.FindEQBrighteningBands(0.01, bands));
  EXPECT_FALSE(curves.ComputeAutoEQDarkeningCurve(1, 0.01, 1, 5, bands));
  EXPECT_FALSE(curves.GetEQBrighteningCompression(5, 100));
  EXPECT_FALSE(curves.ComputeAutoEQBrighteningCurveAtLevel(100, 0.01, 1, 5));
  EXPECT_EQ(curves.GetAutomaticBrighteningCompression(), 0);
  EXPECT_EQ(curves.GetAutomaticDarkeningCompression(), 0);
  EXPECT_FALSE(curves.AddAutomaticBrighteningBump(100, 0.01));
  EXPECT_FALSE(curves.AddAutomaticDarkeningBump(100, 0.01));
  EXPECT_EQ(curves.GetBrighteningClipFraction(), -1);
  EXPECT_EQ(curves.GetDarkeningStrength(0.01), 0);
  EXPECT_FALSE(curves.GetAutomaticSimpleAmounts());
  // This method returns no status, so the kept sevens are the only sign that it did nothing.
  SimpleAmounts kept{7, 7, 7};
  curves.GetAutomaticSimpleAmountsAtLevels(100, 100, kept);
  EXPECT_EQ(kept.Shadows, 7);
  EXPECT_EQ(kept.Highlights, 7);
  EXPECT_EQ(out, Flat(7));
  EXPECT_EQ(bands, std::vector<double>(5, -7));
  EXPECT_EQ(curves.GetBrighteningCurve(), FlatGains());
  EXPECT_EQ(curves.GetDarkeningCurve(), FlatGains());
  EXPECT_EQ(curves.Changes, 0);

  // Band weights without histograms are 0 rather than 0 / 0.
  const std::vector<int> levels = {60, 200};
  std::vector<double> brightWeights(2, -7);
  std::vector<double> darkWeights(2, -7);
  // Unlike the searches above, this call succeeds without histograms and overwrites the -7 entries
  // with 0. Those zero weights then feed the bumps below.
  ASSERT_TRUE(curves.ComputeAutoEQBandWeights(levels, brightWeights, levels, darkWeights, 40, 0.01, 0.01));
  EXPECT_EQ(brightWeights, (std::vector<double>{0, 0}));
  EXPECT_EQ(darkWeights, (std::vector<double>{0, 0}));
  // Automatic bumps without histograms have no amount.
  ASSERT_TRUE(curves.AddAutomaticCurveBumps(levels, brightWeights, levels, darkWeights, 40, 0.01, 0.01));
  EXPECT_EQ(curves.GetBrighteningCurve(), FlatGains());
}

TEST(LightCurveBuilders, PowerAndOneBellCurvesKeepTheirShapeWhenFitted) {
  WatchedCurves curves;
  FillBusyHistograms(curves);
  LevelGains out{};
  // Exponent 0.5: (255 - i)^4 falling from level 0 for brightening, i^4 rising to 255 for darkening. Fitting scales
  // the gains less 1 alike where they stay below the maximum gain.
  const auto shape = [](int level) { return std::pow(level / 255.0, 4); };
  ASSERT_TRUE(curves.BuildPowerBrighteningCurve(0.5, 0.01, 1, out));
  // The ratios below use level 128 as their reference, so its gain must lie under the maximum of
  // 6. A clamped reference would no longer be in proportion to the other levels.
  ASSERT_LT(out[128], 6);
  for (const int level : {160, 200, 254}) {
    // Dividing by the rise at 128 cancels the unknown fitting factor. At level 200 the ratio is
    // (55 / 127)^4, about 0.035.
    EXPECT_NEAR((out[level] - 1) / (out[128] - 1), shape(255 - level) / shape(127), 1e-9) << level;
  }
  // The shape is exactly 0 at its far end, so whatever the fitting factor, the gain there is
  // exactly 1.
  EXPECT_EQ(out[255], 1);
  ASSERT_TRUE(curves.BuildPowerDarkeningCurve(0.5, 0.01, 1, out));
  ASSERT_LT(out[128], 3);
  for (const int level : {1, 60, 100}) {
    EXPECT_NEAR((out[level] - 1) / (out[128] - 1), shape(level) / shape(128), 1e-9) << level;
  }
  EXPECT_EQ(out[0], 1);

  ASSERT_TRUE(curves.ComputePowerDarkeningCurve(0.5, 0.01, 1));
  EXPECT_EQ(curves.GetDarkeningCurve(), out);
  // The one-bell member curves use the FTG sigmas and hold.
  ASSERT_TRUE(curves.BuildFTGBrighteningCurve(0.3, 0.01, 1, curves.GetTuning().FTGBrightenSigma, true, out));
  ASSERT_TRUE(curves.ComputeFTGBrighteningCurve(0.3, 0.01, 1));
  EXPECT_EQ(curves.GetBrighteningCurve(), out);
  ASSERT_TRUE(curves.BuildFTGDarkeningCurve(0.3, 0.01, 1, curves.GetTuning().FTGDarkenSigma, true, out));
  ASSERT_TRUE(curves.ComputeFTGDarkeningCurve(0.3, 0.01, 1));
  EXPECT_EQ(curves.GetDarkeningCurve(), out);
  // One notification comes from setting the histograms and three from the Compute calls. The Build
  // calls add none, since they leave the stored curves alone.
  EXPECT_EQ(curves.Changes, 1 + 3);
}

TEST(LightCurveBuilders, ShapeSearchesFindTheFirstShapeThatReachesTheLevelPercent) {
  CLCELightCurve curves;
  FillBusyHistograms(curves);
  struct Case {
    const char* Name;
    double Found;
    // The lambdas capture nothing, so they convert to plain function pointers and get the curves
    // object as an argument.
    double (*Gain)(const CLCELightCurve&, double p);
  };
  const Case cases[] = {
      {"power", curves.FindPowerBrighteningExponent(60, 0.01, 1),
       [](const CLCELightCurve& c, double p) {
         LevelGains out{};
         c.BuildPowerBrighteningCurve(p, 0.01, 1, out);
         return out[60];
       }},
      {"one bell", curves.FindFTGDarkeningOffset(200, 0.01, 1),
       [](const CLCELightCurve& c, double p) {
         LevelGains out{};
         c.BuildFTGDarkeningCurve(p, 0.01, 1, c.GetTuning().FTGDarkenSigma, true, out);
         return out[200];
       }},
  };
  for (const Case& test : cases) {
    std::vector<double> gains;
    // Repeats the search by brute force: 101 shapes from 0 to 1 in steps of 0.01, each fitted
    // afresh and read at the tested level.
    for (int p = 0; p <= 100; ++p) gains.push_back(test.Gain(curves, p * 0.01));
    // The target is 70 percent of the highest rise above 1, not of the gain itself. With a highest
    // gain of 5 it is 0.7 x 4 + 1 = 3.8.
    const double threshold = 0.7 * (*std::ranges::max_element(gains) - 1) + 1;
    const auto first = std::ranges::find_if(gains, [&](double gain) { return gain >= threshold; });
    // The index of the first shape to reach the target, times the step, is the expected answer; a
    // later shape with a higher gain does not count.
    EXPECT_DOUBLE_EQ(test.Found, (first - gains.begin()) * 0.01) << test.Name;
  }
  // Levels outside 0 to 255 give -1 even though the histograms are present.
  EXPECT_EQ(curves.FindPowerDarkeningExponent(256, 0.01, 1), -1);
  EXPECT_EQ(curves.FindMOGDarkeningOffset(-1, 0.01, 1), -1);
}

TEST(LightCurveBuilders, EqualiserCurvesAddScaledBellsAndRefuseBadBandCounts) {
  WatchedCurves curves;
  LevelGains out{};
  // One band at 127.5 with sigma 150, times the maximum gain (6 and 3).
  const std::vector<double> one = {0.5};
  ASSERT_TRUE(curves.BuildEQBrighteningCurve(one, 1, out));
  // Level 127 is half a level from the centre, hence 0.25, and 45000 is twice 150 squared.
  EXPECT_NEAR(out[127], 1 + 0.5 * 6 * std::exp(-0.25 / 45000), 1e-12);
  ASSERT_TRUE(curves.BuildEQDarkeningCurve(one, 2, out));
  // The last factor, 2, is the strength passed in. The result is about 3.09, so these curves are
  // not clamped at the maximum gain of 3.
  EXPECT_NEAR(out[0], 1 + 0.5 * 3 * 2 * std::exp(-127.5 * 127.5 / 45000), 1e-12);
  // Two bands stand at 0 and 255, with sigma 75.
  ASSERT_TRUE(curves.SetEQBrighteningBands(std::vector<double>{0, 0.25}));
  // Band 1 stands exactly at 255 and adds 0.25 x 6 = 1.5. Level 180 is 75 below it, one sigma,
  // which leaves exp(-0.5) of that.
  EXPECT_NEAR(curves.GetBrighteningCurve()[255], 2.5, 1e-12);
  EXPECT_NEAR(curves.GetBrighteningCurve()[180], 1 + 1.5 * std::exp(-0.5), 1e-12);
  // Only the Set call notified; the two Build calls before it did not.
  EXPECT_EQ(curves.Changes, 1);

  // No band adds no bell.
  const std::vector<double> none;
  // The markers must be overwritten here: an empty band list is valid input and gives a curve of
  // ones.
  out = Flat(7);
  ASSERT_TRUE(curves.BuildEQBrighteningCurve(none, 1, out));
  EXPECT_EQ(out, FlatGains());
  ASSERT_TRUE(curves.SetEQBrighteningBands(none));
  EXPECT_EQ(curves.GetBrighteningCurve(), FlatGains());
  EXPECT_EQ(curves.Changes, 2);

  // 257 is one band more than there are levels.
  const std::vector<double> tooMany(257, 0.1);
  out = Flat(7);
  EXPECT_FALSE(curves.BuildEQDarkeningCurve(tooMany, 1, out));
  EXPECT_FALSE(curves.SetEQDarkeningBands(tooMany));
  EXPECT_EQ(out, Flat(7));
  // With histograms in place, the refusals below can only come from the arguments.
  FillBusyHistograms(curves);
  std::vector<double> bands(257);
  EXPECT_FALSE(curves.FindEQBrighteningBands(0.01, bands));
  // A count of zero is refused when bands have to be found, although building from an empty list
  // succeeds.
  EXPECT_FALSE(curves.FindEQDarkeningBands(0.01, std::span(bands).first(0)));
  EXPECT_FALSE(curves.BuildAutoEQBrighteningCurve(1, 0.01, 1, 257, {}, out));
  EXPECT_FALSE(curves.BuildAutoEQDarkeningCurve(1, 0.01, 1, 0, {}, out));
  // A non-empty band output must have room for the count, and 4 places for 5 bands fail. An empty
  // span is accepted in other tests and means that the bands are not wanted.
  EXPECT_FALSE(curves.BuildAutoEQBrighteningCurve(1, 0.01, 1, 5, std::span(bands).first(4), out));
  EXPECT_FALSE(curves.GetEQDarkeningCompression(5, 256));
  EXPECT_EQ(out, Flat(7));
}

TEST(LightCurveBuilders, FoundBandsAreKeptUntilTheHistogramsChange) {
  CLCELightCurve curves;
  FillBusyHistograms(curves);
  std::vector<double> first(7);
  ASSERT_TRUE(curves.FindEQBrighteningBands(0.01, first));
  EXPECT_TRUE(std::ranges::all_of(first, [](double band) { return band > 0; }));
  // Kept, even for another clip fraction.
  std::vector<double> again(7);
  // The cache is matched by band count alone, so a caller who changes only the clip fraction gets
  // the earlier bands.
  ASSERT_TRUE(curves.FindEQBrighteningBands(0.2, again));
  EXPECT_EQ(again, first);
  // Another count, or other histograms, search again.
  std::vector<double> five(5);
  // Asking for 5 bands displaces the kept 7, and so the next request for 7 has to search with 0.2.
  ASSERT_TRUE(curves.FindEQBrighteningBands(0.2, five));
  ASSERT_TRUE(curves.FindEQBrighteningBands(0.2, again));
  EXPECT_NE(again, first);
  ASSERT_TRUE(curves.FindEQBrighteningBands(0.01, again));
  EXPECT_NE(again, first);  // the cache now holds the bands of 0.2
  // Each triple is row, level and pixel count. Setting histograms drops the kept bands even though
  // the count stays 7; the darkening side may be left empty.
  ASSERT_TRUE(curves.SetMinMaxHistograms(MakeHistogram({{250, 250, 50}}), {}));
  ASSERT_TRUE(curves.FindEQBrighteningBands(0.01, again));
  EXPECT_NE(again, first);
}

TEST(LightCurveBuilders, AutomaticEqualiserBandsFallFromTheirStart) {
  CLCELightCurve curves;
  FillBusyHistograms(curves);
  std::vector<double> found(7);
  ASSERT_TRUE(curves.FindEQBrighteningBands(0.01, found));
  std::vector<double> bands(7);
  LevelGains curve{};
  ASSERT_TRUE(curves.BuildAutoEQBrighteningCurve(0.5, 0.01, 1, 7, bands, curve));
  // The strength scales only the first band, which then acts as a ceiling that can only fall.
  // Found bands of 0.8, 0.3 and 0.6 at strength 0.5 start from 0.4 and become 0.4, 0.3 and 0.3.
  double running = found[0] * 0.5;
  for (int i = 0; i < 7; ++i) {
    running = std::min(running, found[i]);
    EXPECT_EQ(bands[i], running) << i;
  }
  LevelGains expected{};
  ASSERT_TRUE(curves.BuildEQBrighteningCurve(bands, 1, expected));
  EXPECT_EQ(curve, expected);

  std::vector<double> foundDark(7);
  ASSERT_TRUE(curves.FindEQDarkeningBands(0.01, foundDark));
  ASSERT_TRUE(curves.ComputeAutoEQDarkeningCurve(0.5, 0.01, 2, 7, bands));
  // Darkening mirrors this: it starts at the last band and runs down to band 0.
  running = foundDark[6] * 0.5;
  for (int i = 6; i >= 0; --i) {
    running = std::min(running, foundDark[i]);
    EXPECT_EQ(bands[i], running) << i;
  }
  // The factor 2 is not part of the returned bands, so it has to be passed again to rebuild the
  // same curve.
  ASSERT_TRUE(curves.BuildEQDarkeningCurve(bands, 2, expected));
  EXPECT_EQ(curves.GetDarkeningCurve(), expected);

  // The compression at a level is the factor of the curve at that level.
  const std::optional<double> compression = curves.GetEQBrighteningCompression(7, 40);
  ASSERT_TRUE(compression);
  ASSERT_TRUE(curves.BuildAutoEQBrighteningCurve(1, 0.01, 1, 7, {}, curve));
  // Undoes gain = 1 + factor x 6, with 6 as the maximum brightening gain.
  EXPECT_DOUBLE_EQ(*compression, (curve[40] - 1) / 6);
  ASSERT_TRUE(curves.ComputeAutoEQBrighteningCurveAtLevel(40, 0.01, 1, 7));
  // The method called above takes the compression found at level 40 as its strength, so building
  // with that value by hand must give the identical curve.
  ASSERT_TRUE(curves.BuildAutoEQBrighteningCurve(*compression, 0.01, 1, 7, {}, curve));
  EXPECT_EQ(curves.GetBrighteningCurve(), curve);
}

TEST(LightCurveBuilders, AutomaticCompressionsStartAtThePercentileLevel) {
  // Every pixel has the local minimum and maximum 128.
  CLCELightCurve curves;
  // Only row 128 is filled in either table, so any percentile of the local extremes falls on level
  // 128.
  ASSERT_TRUE(curves.SetMinMaxHistograms(MakeHistogram({{128, 100, 500}, {128, 128, 500}}),
                                         MakeHistogram({{128, 128, 500}, {128, 160, 500}})));
  std::vector<std::string> traces;
  SetTraceSink([&](std::string_view text) { traces.emplace_back(text); });
  const double brightening = curves.GetAutomaticBrighteningCompression();
  const double darkening = curves.GetAutomaticDarkeningCompression();
  // The sink refers to the local list of traces, so it has to be removed before that list goes out
  // of scope.
  SetTraceSink({});
  EXPECT_EQ(traces, (std::vector<std::string>{"CLCELightCurve::GetAutomaticBrighteningCompression : 128",
                                              "CLCELightCurve::GetAutomaticDarkeningCompression : 128"}));
  LevelGains curve{};
  ASSERT_TRUE(curves.BuildAutoEQBrighteningCurve(1, 0.01, 1, 7, {}, curve));
  // The compression equals the full-strength curve's factor at level 128: the rise divided by 6
  // here, and by 3 for darkening.
  EXPECT_DOUBLE_EQ(brightening, (curve[128] - 1) / 6);
  ASSERT_TRUE(curves.BuildAutoEQDarkeningCurve(1, 0.01, 1, 7, {}, curve));
  EXPECT_DOUBLE_EQ(darkening, (curve[128] - 1) / 3);
}

TEST(LightCurveBuilders, BumpsFromSavedCurvesDoNotAddUp) {
  WatchedCurves curves;
  const std::vector<int> brightLevels = {100};
  const std::vector<int> darkLevels = {20};
  const std::vector<double> brightAmplitudes = {0.5};
  const std::vector<double> darkAmplitudes = {0.25};
  // Unsaved, a second bump adds to the first.
  ASSERT_TRUE(curves.AddCurveBumps(brightLevels, brightAmplitudes, darkLevels, darkAmplitudes, 10));
  ASSERT_TRUE(curves.AddCurveBumps(brightLevels, brightAmplitudes, darkLevels, darkAmplitudes, 10));
  // Each bump adds 0.5 to a gain of 1, so two of them give 2.
  EXPECT_DOUBLE_EQ(curves.GetBrighteningCurve()[100], 2);
  curves.ResetBrighteningCurve();
  curves.ResetDarkeningCurve();
  // The curves are reset first so that the saved base is flat. From here each call starts again
  // from the base, and the second pass finds 1.5 rather than 2.
  curves.SaveBaseCurves();
  for (int time = 0; time < 2; ++time) {
    ASSERT_TRUE(curves.AddCurveBumps(brightLevels, brightAmplitudes, darkLevels, darkAmplitudes, 10));
    EXPECT_DOUBLE_EQ(curves.GetBrighteningCurve()[100], 1.5);
    // Level 110 is 10 from the centre, one sigma of the bump.
    EXPECT_NEAR(curves.GetBrighteningCurve()[110], 1 + 0.5 * std::exp(-0.5), 1e-12);
    EXPECT_DOUBLE_EQ(curves.GetDarkeningCurve()[20], 1.25);
  }
  // Levels out of range and lists of different lengths change nothing.
  const LevelGains before = curves.GetBrighteningCurve();
  const int changes = curves.Changes;
  const std::vector<int> outside = {256};
  const std::vector<int> below = {-1};
  EXPECT_FALSE(curves.AddCurveBumps(outside, brightAmplitudes, darkLevels, darkAmplitudes, 10));
  // Only the darkening level is wrong here, yet the brightening curve must stay as it was too: the
  // lists are checked before either curve changes.
  EXPECT_FALSE(curves.AddCurveBumps(brightLevels, brightAmplitudes, below, darkAmplitudes, 10));
  EXPECT_FALSE(curves.AddCurveBumps(brightLevels, std::vector<double>{0.5, 0.5}, darkLevels, darkAmplitudes, 10));
  EXPECT_FALSE(curves.ModifyCurvesAtLevels(256, 10, 0, 10, 10));
  EXPECT_EQ(curves.GetBrighteningCurve(), before);
  EXPECT_EQ(curves.Changes, changes);

  // A bump dips no lower than the curve is above 1 at its level.
  curves.ClearBaseCurves();
  curves.SetBrighteningCurve(Flat(1.2));
  ASSERT_TRUE(curves.AddCurveBumps(brightLevels, std::vector<double>{-0.5}, darkLevels, darkAmplitudes, 10));
  // The curve is only 0.2 above 1 at level 100, so the requested dip of 0.5 is cut to 0.2. The
  // same reduced amplitude shapes the flank at 110.
  EXPECT_NEAR(curves.GetBrighteningCurve()[100], 1, 1e-15);
  EXPECT_NEAR(curves.GetBrighteningCurve()[110], 1.2 - 0.2 * std::exp(-0.5), 1e-12);
}

TEST(LightCurveBuilders, ModifyingAtLevelsWeighsTheAmountByTheLevel) {
  CLCELightCurve curves;
  // 1000 x 0.00025 x 256 / 128 at level 0, and 2000 x 0.00025 x 128 / 128 at level 128.
  ASSERT_TRUE(curves.ModifyCurvesAtLevels(0, 1000, 128, 2000, 10));
  EXPECT_DOUBLE_EQ(curves.GetBrighteningCurve()[0], 1.5);
  EXPECT_DOUBLE_EQ(curves.GetDarkeningCurve()[128], 1.5);
  // Ten levels from the centre is one sigma, so exp(-0.5) of the 0.5 rise remains.
  EXPECT_NEAR(curves.GetDarkeningCurve()[138], 1 + 0.5 * std::exp(-0.5), 1e-12);
}

TEST(LightCurveBuilders, AutomaticBumpsAreFittedAndCapped) {
  WatchedCurves curves;
  FillBusyHistograms(curves);
  const std::vector<int> levels = {60, 200};
  std::vector<double> brightWeights(2);
  std::vector<double> darkWeights(2);
  ASSERT_TRUE(curves.ComputeAutoEQBandWeights(levels, brightWeights, levels, darkWeights, 40, 0.01, 0.01));
  for (const double weight : brightWeights) EXPECT_TRUE(std::isfinite(weight) && weight > 0) << weight;
  for (const double weight : darkWeights) EXPECT_TRUE(std::isfinite(weight) && weight > 0) << weight;
  // The level and weight lists of one side must have equal lengths; here one darkening level meets
  // two weights.
  EXPECT_FALSE(
      curves.ComputeAutoEQBandWeights(levels, brightWeights, std::vector<int>{1}, darkWeights, 40, 0.01, 0.01));

  // Saving the flat curves makes the second automatic call below repeat the first result instead
  // of piling bumps on it.
  curves.SaveBaseCurves();
  ASSERT_TRUE(curves.AddAutomaticCurveBumps(levels, brightWeights, levels, darkWeights, 40, 0.01, 0.01));
  const LevelGains bright = curves.GetBrighteningCurve();
  const LevelGains dark = curves.GetDarkeningCurve();
  EXPECT_TRUE(AllAtLeastOne(bright));
  EXPECT_GT(bright[60], bright[0]);
  EXPECT_GT(dark[200], dark[255]);
  ASSERT_TRUE(curves.AddAutomaticCurveBumps(levels, brightWeights, levels, darkWeights, 40, 0.01, 0.01));
  EXPECT_EQ(curves.GetBrighteningCurve(), bright);
  EXPECT_EQ(curves.GetDarkeningCurve(), dark);
  EXPECT_FALSE(curves.AddAutomaticCurveBumps(levels, brightWeights, levels, std::vector<double>{1}, 40, 0.01, 0.01));

  // One automatic bump on flat curves, then the whole curve refitted within the maximum gain.
  curves.ClearBaseCurves();
  curves.ResetBrighteningCurve();
  curves.ResetDarkeningCurve();
  ASSERT_TRUE(curves.AddAutomaticBrighteningBump(80, 0.01));
  const LevelGains bumped = curves.GetBrighteningCurve();
  EXPECT_TRUE(AllAtLeastOne(bumped));
  EXPECT_LE(*std::ranges::max_element(bumped), 6);
  EXPECT_GT(bumped[80], bumped[0]);
  // Levels 60 and 100 are both 20 away from the bump at 80. Refitting scales the whole curve
  // alike, so they stay equal.
  EXPECT_NEAR(bumped[60], bumped[100], 1e-12);
  ASSERT_TRUE(curves.AddAutomaticDarkeningBump(180, 0.01));
  const LevelGains darkBump = curves.GetDarkeningCurve();
  EXPECT_LE(*std::ranges::max_element(darkBump), 3);
  EXPECT_GT(darkBump[180], darkBump[0]);
  EXPECT_NEAR(darkBump[150], darkBump[210], 1e-12);
}

TEST(LightCurveBuilders, ScalingRestoresSavedCurvesOnlyWhenItScales) {
  WatchedCurves curves;
  curves.SetBrighteningCurve(Flat(1.5));
  // The saved 1.5 and the current 4 differ on purpose: whichever one a later call started from can
  // be read off the result.
  curves.SaveBaseCurves();
  curves.SetBrighteningCurve(Flat(4));
  curves.SetDarkeningCurve(Flat(1.3));
  const int changes = curves.Changes;
  // A factor of 1, or no chosen curve, ends the call early: the base is not restored and nobody is
  // notified.
  curves.ScaleCurves(true, true, 1);
  curves.ScaleCurves(false, false, 2);
  EXPECT_EQ(curves.GetBrighteningCurve(), Flat(4));
  EXPECT_EQ(curves.Changes, changes);
  // From the saved 1.5, without an upper clamp; the darkening curve is not chosen.
  curves.ScaleCurves(true, false, 100);
  // 1 + 0.5 x 100 = 51; starting from the current 4 would have given 301.
  EXPECT_EQ(curves.GetBrighteningCurve(), Flat(51));
  // The saved darkening curve was still flat, so 1.3 also shows that the base is restored only for
  // the chosen side.
  EXPECT_EQ(curves.GetDarkeningCurve(), Flat(1.3));
}

TEST(LightCurveBuilders, AutoScalingFollowsItsPermissions) {
  // Without the histogram the amount is 0: scaling down flattens the curve.
  CLCELightCurve lonely;
  lonely.SetBrighteningCurve(Flat(2));
  // The two flags permit scaling up and scaling down, in that order. An amount below 1 needs the
  // second one, so this call leaves the curve alone.
  lonely.AutoScaleBrighteningCurve(true, false, 0.01, 1);
  EXPECT_EQ(lonely.GetBrighteningCurve(), Flat(2));
  lonely.AutoScaleBrighteningCurve(false, true, 0.01, 1);
  EXPECT_EQ(lonely.GetBrighteningCurve(), FlatGains());

  CLCELightCurve curves;
  ASSERT_TRUE(curves.SetMinMaxHistograms(MakeHistogram({{200, 200, 10}, {200, 250, 5}}), {}));
  // Gain 1.25 at 200 clips 5 pixels 45 times: 225 of 15, so 15 times the pixels.
  LevelGains curve = FlatGains();
  // Pixels at 200 rise to 250 and stay in range, whereas those at 250 would reach 312.5 and clip.
  curve[200] = 1.25;
  curves.SetBrighteningCurve(curve);
  EXPECT_DOUBLE_EQ(curves.GetBrighteningClipFraction(), 15);
  const double amount = curves.FindAutomaticAmount(curve, 0.5, CurveSide::Brightening);
  // The curve clips far more than the allowed 0.5, so the fitting amount must shrink it. The calls
  // below rely on this to separate the two permissions.
  ASSERT_LT(amount, 1);
  // Strength is the reciprocal of the amount: an amount of 0.25 would read as strength 4.
  EXPECT_DOUBLE_EQ(curves.GetBrighteningStrength(0.5), 1 / amount);
  curves.AutoScaleBrighteningCurve(true, false, 0.5, 1);
  EXPECT_EQ(curves.GetBrighteningCurve(), curve);
  curves.AutoScaleBrighteningCurve(false, true, 0.5, 1);
  EXPECT_EQ(curves.GetBrighteningCurve(), ScaleCurve(curve, amount, 12));
}

TEST(LightCurveBuilders, AutomaticSimpleAmountsAgreeAtTheirLevels) {
  CLCELightCurve curves;
  FillBusyHistograms(curves);
  const std::optional<SimpleAmounts> simple = curves.GetAutomaticSimpleAmounts();
  ASSERT_TRUE(simple);
  EXPECT_GT(simple->Shadows, 0);
  EXPECT_GT(simple->Highlights, 0);
  // At brightening level 90 the midtone bell counts whole: a third of the midtone amount, twice that of the plain
  // amounts, which take half of it.
  SimpleAmounts at{7, 7, 7};
  // The darkening level comes first, and 300 lies outside the curve, so nothing lowers the
  // highlights in this result. That makes it the reference for the last comparison.
  curves.GetAutomaticSimpleAmountsAtLevels(300, 90, at);
  EXPECT_DOUBLE_EQ(at.Midtones, 2 * simple->Midtones);
  EXPECT_GE(at.Shadows, 0);
  // A brightening level below 0 writes only the highlights, which a darkening level in range lowers.
  SimpleAmounts highlightsOnly{7, 7, 7};
  curves.GetAutomaticSimpleAmountsAtLevels(300, -1, highlightsOnly);
  EXPECT_EQ(highlightsOnly.Shadows, 7);
  EXPECT_EQ(highlightsOnly.Midtones, 7);
  SimpleAmounts lowered = at;
  // Only the darkening level differs from the first call, so the highlights fall while the
  // midtones, which follow the brightening level, stay equal.
  curves.GetAutomaticSimpleAmountsAtLevels(200, 90, lowered);
  EXPECT_LT(lowered.Highlights, at.Highlights);
  EXPECT_EQ(lowered.Midtones, at.Midtones);
}

TEST(LightCurveBuilders, PixelAndLevelHelpers) {
  CLCELightCurve curves;
  // New curves are flat on both sides, so the pixel passes through unchanged.
  EXPECT_EQ(curves.ApplyToPixel(3, 200, 77), 77u);
  LevelGains dark = FlatGains();
  dark[9] = 1.2;
  curves.SetDarkeningCurve(dark);
  LevelGains bright = FlatGains();
  bright[250] = 3;
  curves.SetBrighteningCurve(bright);
  // (100 - 255.5 + 212.5) x 1.2 + 0.5 = 68.9, and three times that clips at 255.
  EXPECT_EQ(curves.ApplyToPixel(0, 9, 100), 68u);
  // The darkened value goes on unrounded: 68.4 x 3 = 205.2 gives 205, while the truncated 68 would
  // give 204.
  EXPECT_EQ(curves.ApplyToPixel(250, 9, 100), 205u);
  EXPECT_EQ(curves.ApplyToPixel(250, 0, 200), 255u);
  // Darkening black gives a negative value, which is clamped to 0.
  EXPECT_EQ(curves.ApplyToPixel(0, 9, 0), 0u);
  // Zero is a valid pixel, as the line above shows, so an index outside 0 to 255 yields an empty
  // result instead.
  EXPECT_FALSE(curves.ApplyToPixel(256, 0, 100));
  EXPECT_FALSE(curves.ApplyToPixel(0, -1, 100));

  // The second level lies above the first here, and the negative gap of -20 counts as 0. A gap of
  // 128 gives 2.
  EXPECT_EQ(CLCELightCurve::GetLevelGapRatio(100, 120), 0);
  EXPECT_EQ(CLCELightCurve::GetLevelGapRatio(200, 72), 2);
  // The weights are linear in the level and mirror each other: 2 x (256 - 64) / 128 = 3 for
  // shadows and 2 x 64 / 128 = 1 for highlights.
  EXPECT_EQ(CLCELightCurve::GetShadowLevelWeight(2, 64), 3);
  EXPECT_EQ(CLCELightCurve::GetHighlightLevelWeight(2, 64), 1);
}

TEST(LightCurveBuilders, CentreWeightedMeanOfTwoGreyImages) {
  // 5 x 3: u = 0, 0.5, 1, 0.5, 0 across and v = 0, 1, 0 down give weights summing to 11.375. (A + B) / 2 is 50
  // everywhere but 100 at (3, 1), of weight 1.5625: the mean is 56.868 / 255.
  const DIBHandle a = MakeImage<Grey8>(5, 3, [](int x, int y) { return x == 3 && y == 1 ? 200 : 100; });
  const DIBHandle b = MakeFlat<Grey8>(5, 3, 0);
  const std::optional<WeightedMean> mean = CLCELightCurve::ComputeCenterWeightedMean(a, b);
  ASSERT_TRUE(mean);
  EXPECT_NEAR(mean->Mean, 0.2230123, 1e-7);
  EXPECT_NEAR(mean->Inverse, 1 - 0.2230123, 1e-7);

  // Refused in turn are images of different heights, an empty handle, and a width of 1, where
  // there is no distance between edge and centre to scale u by.
  EXPECT_FALSE(CLCELightCurve::ComputeCenterWeightedMean(a, MakeFlat<Grey8>(5, 2, 0)));
  EXPECT_FALSE(CLCELightCurve::ComputeCenterWeightedMean(a, {}));
  EXPECT_FALSE(CLCELightCurve::ComputeCenterWeightedMean(MakeFlat<Grey8>(1, 3, 0), MakeFlat<Grey8>(1, 3, 0)));
  // The sizes agree here, so equal dimensions alone are not enough.
  EXPECT_FALSE(CLCELightCurve::ComputeCenterWeightedMean(MakeScene(5, 3), MakeScene(5, 3)));
}

}  // namespace
}  // namespace qor
