/*
 * Runs colours through CAdvancedColorProcessor and checks the results against identities,
 * inequalities or values worked out by hand. Each processor test fills an AdvancedColorParams and
 * passes it to SetParameters with the bit depth, the working space and a flag for the table with a
 * fourth, saturation axis. That call has to succeed before a colour is mapped, and a later call
 * replaces its settings. Colours then go through small wrappers around the three in-place mapping
 * methods. Two further tests check the curves by hue, HueBandCurve and CColorCurveSet, without a
 * processor.
 */
#include "develop/stages/advanced_colour.h"

#include "develop/stages/colour_appearance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace qor {
namespace {

using Rgb = std::array<int, 3>;

constexpr int kSrgb = 0;
constexpr int kProPhoto = 1;

// ApplyLUT overwrites its three arguments, so the colour is taken by value and the copy returned:
// callers can still compare the result with their input.
Rgb MapLUT(const CAdvancedColorProcessor& processor, Rgb rgb) {
  processor.ApplyLUT(rgb[0], rgb[1], rgb[2]);
  return rgb;
}

Rgb MapWithSaturation(const CAdvancedColorProcessor& processor, Rgb rgb, int saturation) {
  processor.ApplyLUTWithSaturation(rgb[0], rgb[1], rgb[2], saturation);
  return rgb;
}

Rgb MapHSL(const CAdvancedColorProcessor& processor, Rgb rgb, int saturationPercent = 0) {
  processor.ApplyHSLCurves(rgb[0], rgb[1], rgb[2], saturationPercent);
  return rgb;
}

// Largest channel minus smallest: 0 for a grey, and used below as a rough measure of saturation
// that needs no colour model.
int Spread(const Rgb& rgb) { return *std::ranges::max_element(rgb) - *std::ranges::min_element(rgb); }

TEST(AdvancedColorProcessor, ANeutralColourTableIsTheIdentityWithinOneLevel) {
  // Either working space gives the sRGB table.
  for (const int space : {kSrgb, kProPhoto}) {
    for (const bool is16 : {false, true}) {
      CAdvancedColorProcessor processor;
      ASSERT_TRUE(processor.SetParameters(AdvancedColorParams{}, is16, space, true));
      const int top = is16 ? 65535 : 255;
      // One 8-bit level is 65535 / 255 = 257 units at 16 bits, so both depths get the same
      // relative tolerance. The same whole ratio makes the scaled inputs below exact.
      const int tolerance = is16 ? 257 : 1;
      int worst = 0;
      for (int r = 0; r <= 255; r += 15) {
        for (int g = 0; g <= 255; g += 15) {
          for (int b = 0; b <= 255; b += 15) {
            const Rgb in = {r * top / 255, g * top / 255, b * top / 255};
            const Rgb out = MapLUT(processor, in);
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(out[c] - in[c]));
            // A local saturation of 0 must match the plain lookup exactly, not just within the
            // tolerance, so pixels with and without a local adjustment meet without a step.
            EXPECT_EQ(MapWithSaturation(processor, in, 0), out);
          }
        }
      }
      EXPECT_LE(worst, tolerance) << "space " << space << (is16 ? ", 16 bits" : ", 8 bits");
    }
  }
}

TEST(AdvancedColorProcessor, RemovingAllSaturationGivesGreys) {
  AdvancedColorParams noSaturation;
  // Saturation is a fraction here, with -1 for the removal of all colour, while the per-pixel
  // saturation of ApplyLUTWithSaturation runs from -100 to 100.
  noSaturation.Saturation = -1;
  AdvancedColorParams blackAndWhite;
  blackAndWhite.Mode = AdvancedColorMode::BlackAndWhite;
  blackAndWhite.TintAmount = 0;
  // With a tint amount of 0 this hue must have no effect; a hue that leaked through would make the
  // channels differ.
  blackAndWhite.TintHue = 40;
  for (const AdvancedColorParams& params : {noSaturation, blackAndWhite}) {
    CAdvancedColorProcessor processor;
    ASSERT_TRUE(processor.SetParameters(params, false, kSrgb, false));
    for (const Rgb& in : {Rgb{200, 40, 90}, Rgb{10, 250, 30}, Rgb{0, 0, 255}, Rgb{255, 255, 0}}) {
      const Rgb out = MapLUT(processor, in);
      // The channels must agree exactly: a difference of even one level would be a colour cast.
      EXPECT_EQ(out[0], out[1]) << in[0] << " " << in[1] << " " << in[2];
      EXPECT_EQ(out[2], out[1]) << in[0] << " " << in[1] << " " << in[2];
    }
    // A grey has no saturation to lose, and keeps its lightness.
    for (const int level : {0, 30, 128, 255}) {
      const Rgb out = MapLUT(processor, {level, level, level});
      for (const int c : out) EXPECT_NEAR(c, level, 1);
    }
  }
}

TEST(AdvancedColorProcessor, LocalSaturationRunsAlongTheFourthAxis) {
  CAdvancedColorProcessor processor;
  ASSERT_TRUE(processor.SetParameters(AdvancedColorParams{}, false, kSrgb, true));
  ASSERT_NE(processor.GetColorTable4D(), nullptr);
  const Rgb in = {180, 90, 60};
  const Rgb less = MapWithSaturation(processor, in, -100);
  EXPECT_EQ(less[0], less[1]);
  EXPECT_EQ(less[2], less[1]);
  // The margin of 10 levels keeps rounding in the table from passing as a gain in saturation.
  EXPECT_GT(Spread(MapWithSaturation(processor, in, 100)), Spread(MapLUT(processor, in)) + 10);
  EXPECT_GT(Spread(MapWithSaturation(processor, in, 50)), Spread(in));
  EXPECT_LT(Spread(MapWithSaturation(processor, in, -50)), Spread(in));
  // Values beyond the ends of the axis are held at -100 and 100, so they give the same pixels as
  // the ends themselves.
  EXPECT_EQ(MapWithSaturation(processor, in, 250), MapWithSaturation(processor, in, 100));
  EXPECT_EQ(MapWithSaturation(processor, in, -250), MapWithSaturation(processor, in, -100));

  // A later call without the fourth axis leaves such pixels alone, though the table stays.
  ASSERT_TRUE(processor.SetParameters(AdvancedColorParams{}, false, kSrgb, false));
  // Only a non-zero saturation needs the fourth axis, so this pixel comes back exactly as it went
  // in. The call with 0 still goes through the three-input table, hence its tolerance of one
  // level.
  EXPECT_EQ(MapWithSaturation(processor, in, 40), in);
  EXPECT_NEAR(MapWithSaturation(processor, in, 0)[0], 180, 1);
}

TEST(AdvancedColorProcessor, HueBandsChangeColoursButNotGreys) {
  AdvancedColorParams params;
  // Both changes must vanish for greys. Saturation is scaled, and zero stays zero; the lightness
  // change grows with the square of the saturation, so it is zero there too.
  params.SaturationBands.fill(0.6f);
  params.LightnessBands.fill(0.5f);
  CAdvancedColorProcessor processor;
  ASSERT_TRUE(processor.SetParameters(params, false, kSrgb, false));
  const Rgb in = {150, 110, 90};
  EXPECT_GT(Spread(MapLUT(processor, in)), Spread(in) + 5);
  for (const int level : {20, 128, 240}) {
    for (const int c : MapLUT(processor, {level, level, level})) EXPECT_NEAR(c, level, 1);
  }
}

TEST(AdvancedColorProcessor, AModeWithoutBandsKeepsOnlyTheGlobalChanges) {
  AdvancedColorParams params;
  params.HueShiftBands.fill(1.0f);  // 45 degrees round the circle
  // Both processors get the same hue shifts and differ only in the mode, so any difference between
  // their results comes from whether the mode reads the bands.
  params.Mode = static_cast<AdvancedColorMode>(3);
  CAdvancedColorProcessor unbanded;
  ASSERT_TRUE(unbanded.SetParameters(params, false, kSrgb, false));
  params.Mode = AdvancedColorMode::HueBands;
  CAdvancedColorProcessor banded;
  ASSERT_TRUE(banded.SetParameters(params, false, kSrgb, false));
  for (const Rgb& in : {Rgb{200, 40, 90}, Rgb{10, 250, 30}, Rgb{40, 60, 220}}) {
    const Rgb same = MapLUT(unbanded, in);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(same[c], in[c], 1);
    const Rgb turned = MapLUT(banded, in);
    // The unbanded result may be off by at most 3 summed over the channels, so a sum above 30
    // can't come from rounding.
    EXPECT_GT(std::abs(turned[0] - in[0]) + std::abs(turned[1] - in[1]) + std::abs(turned[2] - in[2]), 30);
  }
}

/// The appearance (J, C, h, Q, M, s) of a 16-bit sRGB colour under the colour table's viewing conditions: decoded,
/// taken to XYZ by the sRGB primaries, and seen with a D65 white of Y = 100.
CamCorrelates AppearanceOf(const Rgb& rgb) {
  const auto linear = [](int level) {
    const double v = level / 65535.0;
    return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
  };
  const double r = linear(rgb[0]);
  const double g = linear(rgb[1]);
  const double b = linear(rgb[2]);
  // The weights of Y add up to 1, so Y runs from 0 to 1 and goes to the model on that scale. The
  // lightness formula tested below isn't linear in J, so its expected values depend on this scale.
  const Xyz xyz = {0.4124 * r + 0.3576 * g + 0.1805 * b, 0.2126 * r + 0.7152 * g + 0.0722 * b,
                   0.0193 * r + 0.1192 * g + 0.9505 * b};
  return CieCam02Model::Create(CamViewingConditions{})->Forward(xyz);
}

// The channels are multiples of 65535 / 7 to within one unit: 18724 is 2/7, 28087 is 3/7, 37449 is
// 4/7 and 46811 is 5/7. At a node interpolation adds next to nothing, so the tight tolerances test
// the node's own value. A colour between nodes would also bring in its neighbours.
TEST(AdvancedColorProcessor, BandsAndTintMoveTheAppearanceOfEachNode) {
  // Colours on (or a third of a level from) nodes of the table, moderate enough to stay inside sRGB when changed.
  const std::array<Rgb, 3> colours = {Rgb{46811, 28087, 18724}, Rgb{18724, 37449, 28087}, Rgb{28087, 28087, 46811}};
  struct Case {
    const char* Name;
    AdvancedColorParams Params;
    // The expected lightness, saturation and hue from those of the colour.
    double (*Lightness)(double J, double s);
    // Plain function pointers suffice because the lambdas in the table capture nothing. Lightness
    // also takes s, since the lightness bands act more strongly on saturated colours.
    double (*Saturation)(double s);
    double (*Hue)(double h);
  };
  AdvancedColorParams turn;
  turn.HueShiftBands.fill(1.0f);  // 45 degrees
  AdvancedColorParams lighter;
  lighter.LightnessBands.fill(0.5f);
  AdvancedColorParams paler;
  paler.SaturationBands.fill(-0.5f);
  AdvancedColorParams tinted;
  tinted.Mode = AdvancedColorMode::BlackAndWhite;
  tinted.TintAmount = 0.5f;
  tinted.TintHue = 100.0f;
  const Case cases[] = {
      {"hue shift", turn, [](double J, double) { return J; }, [](double s) { return s; },
       [](double h) { return std::fmod(h + 45.0, 360.0); }},
      // a = s^2 / 10000 x 0.5, J' = 10 (J / 10)^(1 - 0.6 a) 2^(1.2 a).
      {"lightness", lighter,
       [](double J, double s) {
         // For J = 5 and s = 40, a is 0.08 and J' = 10 x 0.5^0.952 x 2^0.096, about 5.52. At s =
         // 0, a is 0 and J' = J.
         const double a = s * s * 0.0001 * 0.5;
         return 10 * std::pow(J / 10, 1 - 0.6 * a) * std::pow(2.0, 1.2 * a);
       },
       [](double s) { return s; }, [](double h) { return h; }},
      {"saturation", paler, [](double J, double) { return J; }, [](double s) { return 0.5 * s; },
       [](double h) { return h; }},
      // The tint takes half the colour's saturation at the tint hue plus 32 degrees.
      {"tint", tinted, [](double J, double) { return J; }, [](double s) { return 0.5 * s; },
       [](double) { return 132.0; }},
  };
  for (const Case& row : cases) {
    CAdvancedColorProcessor processor;
    ASSERT_TRUE(processor.SetParameters(row.Params, true, kSrgb, false)) << row.Name;
    for (const Rgb& in : colours) {
      const CamCorrelates before = AppearanceOf(in);
      const CamCorrelates after = AppearanceOf(MapLUT(processor, in));
      SCOPED_TRACE(testing::Message() << row.Name << " " << in[0] << " " << in[1] << " " << in[2]);
      EXPECT_NEAR(after[0], row.Lightness(before[0], before[5]), 0.05);
      EXPECT_NEAR(after[5], row.Saturation(before[5]), 0.05);
      // The hues are compared as plain numbers, without wrapping: a new colour whose expected hue
      // lies close to 0 or 360 could miss by almost a full circle.
      EXPECT_NEAR(after[2], row.Hue(before[2]), 0.1);
    }
  }
}

TEST(HueBandCurve, PlateausAndFlanksHeldBetweenNeighbouringBands) {
  HueBands same;
  same.fill(0.3f);
  // With equal bands the curve must be flat: a flank may not dip where one band hands over to the
  // next.
  for (const float v : HueBandCurve(same)) EXPECT_FLOAT_EQ(v, 0.3f);

  HueBands third{};
  third[3] = 1;  // 80 to 143 degrees: a plateau from 90 to 133.
  // Entry i stands for i x 360 / 256 degrees. Entry 98 is at 137.8125, which is 4.8125 past the
  // plateau's end at 133, and the flank falls as e^(-0.005 d^2) with that distance d.
  const std::array<float, 256> curve = HueBandCurve(third);
  EXPECT_FLOAT_EQ(curve[80], 1.0f);                                  // 112.5 degrees
  EXPECT_NEAR(curve[98], std::exp(-0.005 * 4.8125 * 4.8125), 1e-6);  // 137.8, past the plateau
  EXPECT_NEAR(curve[60], std::exp(-0.005 * 5.625 * 5.625), 1e-6);    // 84.4, before it
  EXPECT_FLOAT_EQ(curve[200], 0.0f);                                 // 281.25, far away

  HueBands first{};
  first[0] = 1;  // 327 to 360: its plateau is drawn at both ends of the circle.
  const std::array<float, 256> wrapped = HueBandCurve(first);
  // Entry 0 is on a flank, at e^-0.5 or about 0.607, while entry 250, near the other end of the
  // array, has the full height.
  EXPECT_NEAR(wrapped[0], std::exp(-0.005 * 100), 1e-6);
  EXPECT_FLOAT_EQ(wrapped[250], 1.0f);
  EXPECT_FLOAT_EQ(wrapped[128], 0.0f);
}

TEST(ColorCurveSet, BumpsAtSkinAndRed) {
  CColorCurveSet set;
  EXPECT_FALSE(set.IsComplete());
  ASSERT_TRUE(set.BuildCurves(CColorCurveSet::kDefaultControl, 256));
  ASSERT_TRUE(set.IsComplete());
  // Widths 10 entries, amplitudes 0.85; the bumps sit at 13.824 and at 0.256 and 255.744.
  const auto bump = [](double i, double mu, double a) { return a * std::exp(-(i - mu) * (i - mu) / 200.0); };
  const std::span<const float> curve1 = set.Curve(1);
  const std::span<const float> curve3 = set.Curve(3);
  const std::span<const float> curve6 = set.Curve(6);
  ASSERT_EQ(curve3.size(), 256u);
  EXPECT_NEAR(curve1[20], bump(20, 13.824, 0.85), 1e-6);
  EXPECT_NEAR(curve3[0], 1 - bump(0, 0.256, 0.85), 1e-6);
  // Bumps that overlap don't add up. At entry 14 the red bump alone would still be worth about
  // 0.33, yet only the skin bump, the stronger one here, is taken off; at entry 0 it is the other
  // way round.
  EXPECT_NEAR(curve3[14], 1 - bump(14, 13.824, 0.85), 1e-6);
  EXPECT_NEAR(curve3[250], 1 - bump(250, 255.744, 0.85), 1e-6);
  EXPECT_NEAR(curve3[128], 1.0, 1e-6);
  EXPECT_NEAR(curve6[0], 1 - bump(0, 0.256, 0.85 / 3), 1e-6);
  // Curves are numbered from 1 to 6; an index on either side gives an empty span.
  EXPECT_TRUE(set.Curve(0).empty());
  EXPECT_TRUE(set.Curve(7).empty());

  // A failed build also drops the curves of the earlier one, so the set is no longer complete. The
  // spans taken above aren't read after this point.
  EXPECT_FALSE(set.BuildCurves(CColorCurveSet::kDefaultControl, 0));
  EXPECT_FALSE(set.IsComplete());
  ASSERT_TRUE(set.BuildCurves({100, 50, 50, 85}, 64));
  EXPECT_EQ(set.Curve(4).size(), 64u);
  // Width 20 entries and amplitude 0.5 for the first bump, at 0.054 x 64 = 3.456.
  EXPECT_NEAR(set.Curve(4)[3], 0.5 / 3 * std::exp(-(3 - 3.456) * (3 - 3.456) / 800.0), 1e-6);
}

TEST(AdvancedColorProcessor, HSLCurvesAdjustByHue) {
  struct Case {
    const char* Name;
    Rgb In;
    int SaturationPercent;
    int Hue, Saturation, Brightness;  // the same value at every hue index
    float Vibrance;
    Rgb Expected;
    int Tolerance;
  };
  // (200, 50, 120) has S 0.6, L 0.49; desaturating mixes it towards (79 R + 156 G + 21 B) >> 8 in 256ths.
  for (const Case& row : {
           Case{"grey only clamps", {300, 300, 300}, 40, 0, 0, 0, 0.0f, {255, 255, 255}, 0},
           Case{"nothing set", {200, 50, 120}, 0, 0, 0, 0, 0.0f, {200, 50, 120}, 1},
           Case{"all saturation removed", {200, 50, 120}, -100, 0, 0, 0, 0.0f, {102, 102, 102}, 0},
           Case{"half the saturation", {200, 50, 120}, -30, 0, -20, 0, 0.0f, {151, 76, 111}, 0},
           Case{"brightness", {200, 50, 120}, 0, 0, 0, 10, 0.0f, {210, 60, 130}, 1},
           Case{"a third round the circle", {255, 0, 0}, 0, 85, 0, 0, 0.0f, {2, 0, 255}, 1},
           Case{"vibrance", {150, 100, 200}, 0, 0, 0, 0, 0.5f, {150, 74, 226}, 1},
       }) {
    AdvancedColorParams params;
    params.Mode = AdvancedColorMode::HSLCurves;
    params.HueCurve.fill(row.Hue);
    params.SaturationCurve.fill(row.Saturation);
    params.BrightnessCurve.fill(row.Brightness);
    params.Vibrance = row.Vibrance;
    CAdvancedColorProcessor processor;
    ASSERT_TRUE(processor.SetParameters(params, false, kSrgb, false)) << row.Name;
    const Rgb out = MapHSL(processor, row.In, row.SaturationPercent);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], row.Expected[c], row.Tolerance) << row.Name << " channel " << c;

    // The same at 16 bits, with brightness offsets in 8-bit levels.
    ASSERT_TRUE(processor.SetParameters(params, true, kSrgb, false));
    const Rgb deep = MapHSL(processor, {row.In[0] * 257, row.In[1] * 257, row.In[2] * 257}, row.SaturationPercent);
    for (int c = 0; c < 3; ++c) {
      // One more 8-bit level is allowed than in the 8-bit run, since the expected values are
      // themselves rounded to whole 8-bit levels.
      EXPECT_NEAR(deep[c], row.Expected[c] * 257, 257 * row.Tolerance + 257) << row.Name << " channel " << c;
    }
  }
}

TEST(AdvancedColorProcessor, SaturationPercentIsRoundedHalfUp) {
  AdvancedColorParams params;
  params.Mode = AdvancedColorMode::HSLCurves;
  CAdvancedColorProcessor processor;
  params.Saturation = 0.236f;
  ASSERT_TRUE(processor.SetParameters(params, false, kSrgb, false));
  EXPECT_EQ(processor.GetSaturationPercent(), 24);
  // -23.6 gives -23, not -24: this fits adding 0.5 and cutting the fraction towards zero, as -23.1
  // becomes -23. For 23.6 the same steps give 24.
  params.Saturation = -0.236f;
  ASSERT_TRUE(processor.SetParameters(params, false, kSrgb, false));
  EXPECT_EQ(processor.GetSaturationPercent(), -23);
  EXPECT_EQ(processor.GetMode(), AdvancedColorMode::HSLCurves);
}

}  // namespace
}  // namespace qor
