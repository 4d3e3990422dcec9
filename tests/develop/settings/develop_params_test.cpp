/*
 * Pins down the behaviour of the develop settings record: its defaults, what Reset restores, how
 * copies share data, and when two records count as equal. Equality is about the rendered result,
 * so some fields count only while another field makes them matter. The tests mostly start from a
 * default record, change a single field and compare, which ties each outcome to that field. Tests
 * of raw records use a fixture without stored defaults, because these would otherwise flow into
 * the record.
 */
#include "develop/settings/develop_params.h"

#include <cmath>
#include <functional>
#include <limits>

#include "develop/settings/no_stored_raw_defaults.h"
#include "support/images.h"

namespace qor {
namespace {

using Change = std::function<void(CDevelopParams&)>;

// Puts the unchanged record on the left. The side matters, because the lighting comparison takes
// its decisions from one particular side.
bool EqualAfter(const Change& change, const CDevelopParams& base = CDevelopParams()) {
  CDevelopParams changed = base;
  change(changed);
  return base == changed;
}

TEST(IsNearlyEqual, AllowsARelativeDifferenceOfOneHundredThousandthAndTinyAbsoluteOnes) {
  struct Case {
    double A, B;
    bool Equal;
  };
  // 1.000001 is off by a millionth and passes, 1.0001 by a ten-thousandth and fails. Next to 0 a
  // relative limit accepts nothing, so 1e-38 passes only through the absolute one, which 1e-30
  // already exceeds. NaN equals nothing.
  const Case cases[] = {
      {1.0, 1.000001, true},  {1.0, 1.0001, false},   {0.0, 1e-38, true},         {0.0, 1e-30, false},
      {-2.0, -2.00002, true}, {1e300, -1e300, false}, {std::nan(""), 1.0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNearlyEqual(c.A, c.B), c.Equal) << c.A << " " << c.B;
    // Repeats each case with the sides swapped, since the limit must not depend on which value is
    // taken as reference.
    EXPECT_EQ(IsNearlyEqual(c.B, c.A), c.Equal) << c.B << " " << c.A;
  }
}

TEST(DevelopParams, StartsWithEveryGroupOffAtItsDefaults) {
  const CDevelopParams params;
  EXPECT_EQ(params.Platform, 1);
  EXPECT_EQ(params.Exposure.HighLevel, 255);
  EXPECT_EQ(params.Exposure.MidValue, 50);
  EXPECT_EQ(params.WhiteBalance.AsShot, 1);
  EXPECT_EQ(params.WhiteBalance.Temperature, 4990);
  EXPECT_EQ(params.AdvancedHSL.Mode, -1);
  EXPECT_EQ(params.AdvancedHSL.HueNodesY[1], 0.5);
  EXPECT_EQ(params.AdvancedHSL.HueNodesX[2], 0.0);
  EXPECT_EQ(params.Lighting.Mode, -1);
  // The curves are in force by default, although Mode is still -1. The comparison tests below
  // build on this pair of values.
  EXPECT_EQ(params.Lighting.HasCurves, 1);
  EXPECT_EQ(params.Lighting.DarkeningCurve[255], 1.0);
  EXPECT_EQ(params.Lighting.Advanced.DarkeningAmp, 1.0);
  // A tone curve starts with two nodes, the brightness and contrast curves below with none.
  EXPECT_EQ(params.ToneCurves[ToneChannel::B].NodeCount, 2);
  EXPECT_EQ(params.ToneCurves[ToneChannel::B].NodesY[1], 1.0);
  EXPECT_EQ(params.ToneCurves[ToneChannel::B].WhitePoint, 255);
  EXPECT_EQ(params.BrightnessContrastCurves[ToneChannel::RGB].NodeCount, 0);
  EXPECT_EQ(params.BrightnessContrastCurves[ToneChannel::RGB].Gamma, 1.0);
  EXPECT_EQ(params.Sharpening.Radius, 2);
  EXPECT_EQ(params.Sharpening.Detail, 50);
  EXPECT_EQ(params.NoiseReduction.LumaStrength, 1.0);
  EXPECT_EQ(params.NoiseReduction.Pyramid.LumaAmountFactor, 0.5);
  EXPECT_EQ(params.NoiseReduction.Pyramid.LumaLevels[1].Threshold, 50.0);
  EXPECT_EQ(params.NoiseReduction.Pyramid.ChromaLevels[3].RangeWidth, 0.2);
  EXPECT_EQ(params.ChromaticAberration.nDefringeRadius, 1);
  EXPECT_EQ(params.ChromaticAberration.nDefringeColor, 50);
  EXPECT_EQ(params.Vignette.Radius, 50);
  EXPECT_EQ(params.PostCropVignette.Feathering, 0.5);
  EXPECT_EQ(params.SoftFocus.TonalWidth, 0.5);
  EXPECT_EQ(params.Crop.Automatic, 1);
  EXPECT_EQ(params.Crop.Right, 1.0);
  EXPECT_EQ(params.Crop.ProportionOrientation, 2);
  EXPECT_EQ(params.SplitTone.Version, 7);
  // The flags are 0 or 1, so a sum of 0 means that all three are off.
  EXPECT_EQ(params.Sharpening.Active + params.Exposure.Active + params.SplitTone.Active, 0);
}

using RawDevelopParams = NoStoredRawDefaults;

TEST_F(RawDevelopParams, DifferInSharpeningAloneWhenNoDefaultsAreStored) {
  const CDevelopParams raw(true);
  EXPECT_EQ(raw.Sharpening.Active, 1);
  EXPECT_EQ(raw.Sharpening.Amount, 75);
  EXPECT_FALSE(raw == CDevelopParams());
  CDevelopParams same = raw;
  // Putting back the plain Sharpening group has to remove the whole difference, which proves that
  // no other compared field deviates in a raw record.
  same.Sharpening = CDevelopParams().Sharpening;
  EXPECT_EQ(same, CDevelopParams());
}

TEST(DevelopParams, ResetReturnsEveryVersionToSevenButKeepsWhatItAlwaysKept) {
  // Everything set below differs from its default, so each check after Reset tells a restored
  // field from a kept one.
  CDevelopParams params;
  params.Exposure.Version = 3;
  params.Style.Version = 3;
  params.SplitTone.Version = 3;
  params.ChromaticAberration.Version = 3;
  params.TuningBrushes.Version = 3;
  params.Lighting.Mode = 2;
  params.WhiteBalance.Temperature = 6000;
  params.ChromaticAberration.Spare = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const DIBHandle image = MakeFlat<Grey8>(3, 2, Grey8{1});
  params.CloneHeal.Image = image;
  params.CloneHeal.Strokes = {"stroke"};
  params.CloneHeal.Offset1 = {4, 5};
  params.RedEye.EyeSizes = {1.0};
  params.DetailBrushes.Records[2].Sharpness = -20;
  params.DetailBrushes.TransformPending = 1;
  params.m_nFirstRow = 9;

  params.Reset();
  // Three versions of 7 add up to 21, and the two in the next line to 14.
  EXPECT_EQ(params.Exposure.Version + params.Style.Version + params.SplitTone.Version, 21);
  EXPECT_EQ(params.ChromaticAberration.Version + params.TuningBrushes.Version, 14);
  EXPECT_EQ(params.Lighting.Mode, -1);
  EXPECT_EQ(params.WhiteBalance.Temperature, 4990);
  // Only the first of the nine entries is cleared. The others survive a reset, so do not count on
  // a clean array afterwards.
  EXPECT_EQ(params.ChromaticAberration.Spare, (std::array<int, 9>{0, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The image handle stays while strokes and offset of the same group are cleared.
  EXPECT_EQ(params.CloneHeal.Image, image);
  EXPECT_TRUE(params.CloneHeal.Strokes.empty());
  EXPECT_EQ(params.CloneHeal.Offset1, (POINT{0, 0}));
  EXPECT_TRUE(params.RedEye.EyeSizes.empty());
  // Records in the brush list and the pending flag also outlive the reset, as does the row field
  // below.
  EXPECT_EQ(params.DetailBrushes.Records[2].Sharpness, -20);
  EXPECT_EQ(params.DetailBrushes.TransformPending, 1);
  EXPECT_EQ(params.m_nFirstRow, 9);
}

TEST(DevelopParams, CopiesEveryFieldAndSharesTheImages) {
  CDevelopParams params;
  params.ChromaticAberration.Spare[8] = 5;
  params.ToneCurves[ToneChannel::G].NodesX[200] = 0.7;
  params.RedEye.EyePositions = {{1.0, 2.0}};
  params.TuningGradients.Records[6].Mask = MakeFlat<Grey8>(5, 3, Grey8{7});
  params.TuningGradients.Records[6].Strokes = {"a"};
  params.CloneHeal.Image = MakeFlat<Grey8>(3, 1, Grey8{7});

  CDevelopParams copy;
  copy = params;
  // Changing the source after the assignment shows that vectors were really duplicated: the copy
  // keeps 1.0 and "a".
  params.RedEye.EyePositions[0].X = 9.0;
  params.TuningGradients.Records[6].Strokes[0] = "b";
  EXPECT_EQ(copy.ChromaticAberration.Spare[8], 5);
  EXPECT_EQ(copy.ToneCurves[ToneChannel::G].NodesX[200], 0.7);
  EXPECT_EQ(copy.RedEye.EyePositions[0].X, 1.0);
  EXPECT_EQ(copy.TuningGradients.Records[6].Strokes[0], "a");
  // Images are the exception: both records hold the same handle, so a change to the pixels would
  // be visible through either.
  EXPECT_EQ(copy.TuningGradients.Records[6].Mask, params.TuningGradients.Records[6].Mask);
  EXPECT_EQ(copy.CloneHeal.Image, params.CloneHeal.Image);

  const std::unique_ptr<CFilterParams> clone = copy.Clone();
  // Clone returns the base type. The cast makes sure that the whole derived record was cloned and
  // not merely its base part.
  const auto* developClone = dynamic_cast<const CDevelopParams*>(clone.get());
  ASSERT_NE(developClone, nullptr);
  EXPECT_EQ(developClone->ChromaticAberration.Spare[8], 5);
  EXPECT_EQ(*developClone, copy);
}

TEST(DevelopParams, ComparesOnlyWhatARenderWouldSeeDifferently) {
  // Most of these go unnoticed because of the defaults around them: Temperature and Tint while
  // AsShot is 1, sliders while HasCurves is 1, NodesX[2] because the curve has two nodes,
  // ProportionNum while ProportionConstrainedOriginal is 1. Changing such a default moves entries
  // from this list to the other.
  const Change ignored[] = {
      [](CDevelopParams& p) { p.Exposure.Exposure = 1e-38; },
      [](CDevelopParams& p) { p.WhiteBalance.Temperature = 6500; },
      [](CDevelopParams& p) { p.WhiteBalance.Tint = 10; },
      [](CDevelopParams& p) { p.AdvancedHSL.SaturationCurve[10] = 5; },
      [](CDevelopParams& p) { p.AdvancedHSL.Mode = 2; },
      [](CDevelopParams& p) { p.AdvancedHSL.HueNodesY[2] = 0.3; },
      [](CDevelopParams& p) { p.Lighting.Mode = 2; },
      [](CDevelopParams& p) { p.Lighting.Vexlo.Brightening = 3.0; },
      [](CDevelopParams& p) { p.Lighting.Vexlo.BrighteningEQPoints[0] = 3.0; },
      [](CDevelopParams& p) { p.Lighting.Advanced.DarkeningAmp = 3.0; },
      [](CDevelopParams& p) { p.Lighting.Simple.Shadows = 3.0; },
      [](CDevelopParams& p) { p.BrightnessContrastCurves.UseLegacyCameraCurve = 1; },
      [](CDevelopParams& p) { p.ToneCurves[ToneChannel::R].NodesX[2] = 0.5; },
      [](CDevelopParams& p) { p.NoiseReduction.Pyramid.LumaLevels[0].Amount = 0.1; },
      [](CDevelopParams& p) { p.ChromaticAberration.Spare[0] = 1; },
      [](CDevelopParams& p) { p.Crop.ProportionNum = 3; },
      [](CDevelopParams& p) { p.CloneHeal.Version = 3; },
      [](CDevelopParams& p) { p.CloneHeal.Image = MakeFlat<Grey8>(1, 1, Grey8{0}); },
      [](CDevelopParams& p) { p.m_nEndRow = 5; },
  };
  // The index in the message is the only hint at the failing entry, as a lambda has no readable
  // form.
  for (std::size_t i = 0; i < std::size(ignored); ++i) EXPECT_TRUE(EqualAfter(ignored[i])) << "change " << i;

  // The groups are switched off in the default record, yet their fields count. Equality does not
  // skip a group because its Active is 0. 1e-4 is seen against 0, in contrast to the 1e-38 above.
  const Change seen[] = {
      [](CDevelopParams& p) { p.Platform = 0; },
      [](CDevelopParams& p) { p.Exposure.Exposure = 1e-4; },
      [](CDevelopParams& p) { p.Exposure.MidValue = 51; },
      [](CDevelopParams& p) { p.Exposure.LowLevel = 1; },
      [](CDevelopParams& p) { p.WhiteBalance.Strength = 99; },
      [](CDevelopParams& p) { p.ColorProfile.ProfileName = "srgb"; },
      [](CDevelopParams& p) { p.ToneCurves[ToneChannel::B].Gamma = 1.1; },
      [](CDevelopParams& p) { p.ToneCurves[ToneChannel::B].NodesY[1] = 0.9; },
      [](CDevelopParams& p) { p.BrightnessContrastCurves[ToneChannel::R].NodeCount = 1; },
      [](CDevelopParams& p) { p.Lighting.DarkeningCurve[128] = 1.5; },
      [](CDevelopParams& p) { p.Lighting.UseResponseCurves = 1; },
      [](CDevelopParams& p) { p.Sharpening.MaskAmount = 1; },
      [](CDevelopParams& p) { p.NoiseReduction.LumaStrength = 0.5; },
      [](CDevelopParams& p) { p.ChromaticAberration.nDefringeColor = 5; },
      [](CDevelopParams& p) { p.LensDistortion.bLegacyScaleCalculation = 1; },
      [](CDevelopParams& p) { p.Rotation.StraightenAngle = 0.5; },
      [](CDevelopParams& p) { p.Perspective.TrapezoidV = 1; },
      [](CDevelopParams& p) { p.Vignette.Strength = 1; },
      [](CDevelopParams& p) { p.Crop.Bottom = 0.9; },
      [](CDevelopParams& p) { p.Crop.ProportionOrientation = 1; },
      [](CDevelopParams& p) { p.AdvancedHSL.VerticalHue = 1; },
      [](CDevelopParams& p) { p.AdvancedHSL.BrightnessSliders[7] = 1; },
      [](CDevelopParams& p) { p.AdvancedHSL.SaturationNodesX[1] = 0.9; },
      [](CDevelopParams& p) { p.AdvancedBlackAndWhite.TintHue = 1; },
      [](CDevelopParams& p) { p.RedEye.Version = 1; },
      [](CDevelopParams& p) { p.CloneHeal.Strokes = {"x"}; },
      [](CDevelopParams& p) { p.SplitTone.Balance = 1; },
      [](CDevelopParams& p) { p.DetailRadialGradients.Active = 1; },
      [](CDevelopParams& p) { p.PostCropVignette.Roundness = 0.1; },
      [](CDevelopParams& p) { p.SoftFocus.Contrast = 0.1; },
      [](CDevelopParams& p) { p.Style.CrossProcessStrength = 0.1; },
  };
  for (std::size_t i = 0; i < std::size(seen); ++i) EXPECT_FALSE(EqualAfter(seen[i])) << "change " << i;
}

TEST(DevelopParams, ComparesConditionalFieldsOnlyWhenTheyCount) {
  CDevelopParams manual;
  // Once AsShot is 0 the Temperature counts, which the default record ignores.
  manual.WhiteBalance.AsShot = 0;
  EXPECT_FALSE(EqualAfter([](CDevelopParams& p) { p.WhiteBalance.Temperature = 6500; }, manual));

  CDevelopParams ownProportion;
  ownProportion.Crop.ProportionConstrainedOriginal = 0;
  EXPECT_FALSE(EqualAfter([](CDevelopParams& p) { p.Crop.ProportionNum = 3; }, ownProportion));

  CDevelopParams hslMode;
  // Mode 1 against 2 is a difference, whereas -1 against 2 was not: a left side without a chosen
  // mode does not compare it.
  hslMode.AdvancedHSL.Mode = 1;
  EXPECT_FALSE(EqualAfter([](CDevelopParams& p) { p.AdvancedHSL.Mode = 2; }, hslMode));

  CDevelopParams sliders;
  // Turns the choice around: now the sliders are compared and a changed curve goes unnoticed.
  sliders.Lighting.HasCurves = 0;
  EXPECT_FALSE(EqualAfter([](CDevelopParams& p) { p.Lighting.Simple.Highlights = 0.2; }, sliders));
  EXPECT_TRUE(EqualAfter([](CDevelopParams& p) { p.Lighting.BrighteningCurve[0] = 2.0; }, sliders));
}

// The comparison is not symmetric. HasCurves itself is compared only if the right record's Mode is
// not -1, and the left record's HasCurves decides whether curves or sliders are looked at.
// Swapping the arguments can therefore change the result.
TEST(DevelopParams, LightingCurvesFlagCountsOnlyWhenTheRightRecordHasChosenAMode) {
  LightingGroup curves;
  LightingGroup sliders;
  sliders.HasCurves = 0;
  EXPECT_TRUE(CDevelopParams::IsEqualLighting(curves, sliders));
  EXPECT_TRUE(CDevelopParams::IsEqualLighting(sliders, curves));
  sliders.Mode = 1;
  EXPECT_FALSE(CDevelopParams::IsEqualLighting(curves, sliders));
  // Here the right record is the one with Mode -1, so the differing flags are not even compared.
  EXPECT_TRUE(CDevelopParams::IsEqualLighting(sliders, curves));
  // With its own HasCurves at 0, the left record compares the sliders, which the right one has too.
  sliders.Mode = -1;
  sliders.Simple.Midtones = 0.5;
  // The left record has curves in force and the curves agree, so the changed slider is not seen;
  // the swapped call sees it.
  EXPECT_TRUE(CDevelopParams::IsEqualLighting(curves, sliders));
  EXPECT_FALSE(CDevelopParams::IsEqualLighting(sliders, curves));
}

TEST(DevelopParams, ComparesEyePositionsWithinAThousandthAndSizesExactly) {
  RedEyeGroup a;
  a.EyePositions = {{10.0, 10.0}};
  a.EyeSizes = {5.0};
  a.EyeDarkeningAmounts = {0.5};
  RedEyeGroup b = a;
  // Both coordinates are off by 0.0009, just inside the tolerance of 0.001.
  b.EyePositions = {{10.0009, 9.9991}};
  EXPECT_TRUE(CDevelopParams::IsEqualRedEye(a, b));
  // A difference of exactly the tolerance, as the text writes it, is not within it.
  b.EyePositions = {{10.001, 10.0}};
  EXPECT_FALSE(CDevelopParams::IsEqualRedEye(a, b));
  b.EyePositions = {{10.0, 9.999}};
  EXPECT_FALSE(CDevelopParams::IsEqualRedEye(a, b));
  // Far from the origin the rounding error outgrows the tolerance; the same position still matches itself.
  a.EyePositions = {{1e14, -1e14}};
  b.EyePositions = a.EyePositions;
  EXPECT_TRUE(CDevelopParams::IsEqualRedEye(a, b));
  a.EyePositions = {{10.0, 10.0}};
  b = a;
  // Relative to 5 this is a difference of 0.00000002, which IsNearlyEqual would let pass. Sizes
  // get no such tolerance.
  b.EyeSizes = {5.0000001};
  EXPECT_FALSE(CDevelopParams::IsEqualRedEye(a, b));
  b = a;
  // Lists of different length are unequal, even though the positions they share agree.
  b.EyePositions.push_back({1.0, 1.0});
  EXPECT_FALSE(CDevelopParams::IsEqualRedEye(a, b));
}

TEST(DevelopParams, ComparesAChannelCurveUpToItsNodeCount) {
  ChannelToneCurve a = CDevelopParams().ToneCurves[ToneChannel::RGB];
  ChannelToneCurve b = a;
  // NodeCount is 2, so valid nodes have the indices 0 and 1; entries 2 and 255 lie behind them and
  // do not count.
  b.NodesX[2] = 0.3;
  b.NodesY[255] = 0.3;
  EXPECT_TRUE(CDevelopParams::IsEqualToneCurve(a, b));
  // Off by two hundred-thousandths, twice the relative limit, and inside the counted nodes.
  b.NodesY[1] = 1.00002;
  EXPECT_FALSE(CDevelopParams::IsEqualToneCurve(a, b));
  // A count beyond the arrays, as code may set, compares the whole arrays.
  a.NodeCount = b.NodeCount = 1000;
  // Drops the differences made above, which would now count because the whole arrays are compared.
  b = a;
  EXPECT_TRUE(CDevelopParams::IsEqualToneCurve(a, b));
}

TEST(DevelopParams, ResetCropRestoresTheWholeImage) {
  CropGroup crop{.Active = 1,
                 .Version = 3,
                 .Automatic = 0,
                 .Left = 0.1,
                 .Top = 0.2,
                 .Right = 0.3,
                 .Bottom = 0.4,
                 .ProportionConstrained = 0,
                 .ProportionConstrainedOriginal = 0,
                 .ProportionOrientation = 0,
                 .ProportionNum = 3,
                 .ProportionDen = 2};
  CDevelopParams::ResetCrop(crop);
  // Listed in the order of the members: off, version 7, automatic, then the full image from 0 to
  // 1.
  const CropGroup expected{0, 7, 1, 0.0, 0.0, 1.0, 1.0, 1, 1, 2, 0, 0};
  EXPECT_TRUE(CDevelopParams::IsEqualCrop(crop, expected));
  // Checked one by one, because IsEqualCrop skips the proportion while
  // ProportionConstrainedOriginal is 1, as it is after the reset.
  EXPECT_EQ(crop.ProportionNum, 0);
  EXPECT_EQ(crop.ProportionDen, 0);
}

}  // namespace
}  // namespace qor
