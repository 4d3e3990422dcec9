/*
 * Builds settings texts in the old XML format, reads them through ReadDevelopSettings and compares
 * the resulting CDevelopParams and group mask with values worked out by hand. Small helpers write
 * single elements, and Import wraps them with the exposure key that makes the reader treat the
 * text as old. The fixture swaps in an empty store of RAW defaults, so values that a text leaves
 * out do not depend on the machine. The geometry and fraction helpers behind the crop are also
 * called directly, with inputs that are awkward to reach through a text.
 */
#include "develop/settings/old_settings_import.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "develop/settings/develop_settings_text.h"
#include "develop/settings/no_stored_raw_defaults.h"
#include "support/images.h"

namespace qor {
namespace {

// Key and value are pasted in without XML escaping, here and in the three helpers below, so
// neither may hold markup characters such as & or <.
std::string I(std::string_view key, int value) {
  return "<int id=\"" + std::string(key) + "\">" + std::to_string(value) + "</int>";
}
// Takes the number as text so that a test controls its exact spelling, for example "1e300".
std::string F(std::string_view key, std::string_view text) {
  return "<float id=\"" + std::string(key) + "\">" + std::string(text) + "</float>";
}
std::string S(std::string_view key, std::string_view text) {
  return "<string id=\"" + std::string(key) + "\">" + std::string(text) + "</string>";
}
// The text is a list of numbers separated by spaces that starts with the count of the values after
// it.
std::string FA(std::string_view key, std::string_view text) {
  return "<float-array id=\"" + std::string(key) + "\">" + std::string(text) + "</float-array>";
}

/// Imports an old text, its keys given without the exposure key that marks the format.
CDevelopParams Import(const std::string& values, DevelopGroupMask* groups = nullptr, int exposure = 0) {
  // The exposure key is written even when a test does not care about it, because without it as an
  // integer the text would not be read as old. The default of 0 leaves the exposure group off
  // unless another key turns it on.
  const std::string text = R"(<?xml version="1.0"?><command><name>Settings</name><parameters>)" +
                           I("ExposureCompensationAmount", exposure) + values + "</parameters></command>";
  CDevelopParams params;
  DevelopGroupMask mask;
  // The mask goes in full, so a group that the import drops shows up as a missing bit.
  mask.SetAll();
  // EXPECT rather than ASSERT, since the fatal macros return without a value and do not compile in
  // a function that returns one. After a failure the caller's own checks still run.
  EXPECT_TRUE(ReadDevelopSettings(text, params, mask));
  if (groups != nullptr) *groups = mask;
  return params;
}

// Takes x and y of points 0, 2, 4 and 6 in turn, going round the rectangle, as fractions of the
// image with y counted upwards from the bottom. std::to_string keeps six decimals, so corners need
// to be exact within that.
std::string Corners(const double (&points)[8]) {
  std::string text = I("IsCropAreaDefined", 1);
  const char* names[] = {"Point0_X", "Point0_Y", "Point2_X", "Point2_Y",
                         "Point4_X", "Point4_Y", "Point6_X", "Point6_Y"};
  for (int i = 0; i < 8; ++i) text += F(names[i], std::to_string(points[i]));
  return text;
}

using OldSettingsImport = NoStoredRawDefaults;

// Exposure, fill light and highlight recovery are stored as hundredths, so 50 becomes 0.5, while
// contrast and saturation are taken unchanged. A tint without a temperature still switches to a
// custom white balance, at 5000.
TEST_F(OldSettingsImport, TranslatesThePercentagesOfExposureAndWhiteBalance) {
  CDevelopParams params = Import(I("FillLight", 25) + I("HighlightRecovery", 10) + I("ContrastCompensationAmount", 7) +
                                     I("Saturation", -3) + I("WBTint", 4),
                                 nullptr, 50);
  EXPECT_EQ(params.Exposure.Exposure, 0.5);
  EXPECT_EQ(params.Exposure.FillLight, 0.25);
  EXPECT_EQ(params.Exposure.HighlightRecovery, 0.1);
  EXPECT_EQ(params.Exposure.Contrast, 7);
  EXPECT_EQ(params.Exposure.Saturation, -3);
  EXPECT_EQ(params.Exposure.Active, 1);
  EXPECT_EQ(params.WhiteBalance.AsShot, 0);
  EXPECT_EQ(params.WhiteBalance.Temperature, 5000);
  EXPECT_EQ(params.WhiteBalance.Tint, 4);
  EXPECT_EQ(params.WhiteBalance.Active, 1);

  // With the as-shot multipliers in use, the temperature of 6000 and tint of 4 must be ignored,
  // which the results 4990 and 0 show. Exposure is 0 here and no other exposure key is given, so
  // that group stays off.
  params = Import(I("UseMultipliersForAsShotWhiteBalance", 1) + I("WBTemperature", 6000) + I("WBTint", 4));
  EXPECT_EQ(params.Exposure.Active, 0);
  EXPECT_EQ(params.WhiteBalance.Temperature, 4990);
  EXPECT_EQ(params.WhiteBalance.Tint, 0);
  EXPECT_EQ(params.WhiteBalance.Active, 0);
}

// Noise values are not plain percentages: 100 becomes 0.5 and 35 becomes 0.2. A rotation of 45 is
// no quarter turn and is dropped instead of being rounded to one.
TEST_F(OldSettingsImport, TranslatesSharpeningNoiseAndQuarterTurns) {
  CDevelopParams params = Import(I("NRAmount", 100) + I("NRColor", 35) + I("Rotation", 45));
  EXPECT_EQ(params.NoiseReduction.Luma, 0.5);
  EXPECT_EQ(params.NoiseReduction.Color, 0.2);
  EXPECT_EQ(params.NoiseReduction.LumaStrength, 0.5);
  EXPECT_EQ(params.NoiseReduction.Active, 1);
  EXPECT_EQ(params.Sharpening.Amount, 75);  // the RAW default stays
  EXPECT_EQ(params.Sharpening.Active, 1);
  EXPECT_EQ(params.Rotation.Rotate90, 0);
  EXPECT_EQ(params.Rotation.Active, 0);

  // An amount of 0 turns sharpening off, yet radius and threshold are still taken. Quarter turns
  // are kept in the range -1 to 2, so 270 becomes -1 and not 3.
  params = Import(I("USMAmount", 0) + I("USMRadius", 3) + I("USMThreshold", 4) + I("Rotation", 270));
  EXPECT_EQ(params.Sharpening.Active, 0);
  EXPECT_EQ(params.Sharpening.Radius, 3);
  EXPECT_EQ(params.Sharpening.Threshold, 4);
  EXPECT_EQ(params.NoiseReduction.Active, 0);
  EXPECT_EQ(params.Rotation.Rotate90, -1);
  EXPECT_EQ(params.Rotation.Active, 1);
  EXPECT_EQ(Import(I("Rotation", 90)).Rotation.Rotate90, 1);
  EXPECT_EQ(Import(I("Rotation", 180)).Rotation.Rotate90, 2);
}

TEST_F(OldSettingsImport, TakesTheCropOfAnUprightRectangleAndItsProportion) {
  const CDevelopParams params = Import(Corners({0.1, 0.9, 0.6, 0.9, 0.6, 0.2, 0.1, 0.2}) +
                                       F("CroppingProportion", "1.5") + I("UseOriginalCroppingProportion", 0));
  const CropGroup& crop = params.Crop;
  // The old y runs upwards and the crop's runs downwards, so the top is 1 - 0.9 = 0.1 and the
  // bottom 1 - 0.2 = 0.8. The subtraction is not exact in binary, hence the comparison that allows
  // a few units in the last place.
  EXPECT_DOUBLE_EQ(crop.Left, 0.1);
  EXPECT_DOUBLE_EQ(crop.Top, 0.1);
  EXPECT_DOUBLE_EQ(crop.Right, 0.6);
  EXPECT_DOUBLE_EQ(crop.Bottom, 0.8);
  EXPECT_EQ(params.Rotation.StraightenAngle, 0.0);
  EXPECT_EQ(crop.Active, 1);
  EXPECT_EQ(crop.Automatic, 0);
  EXPECT_EQ(crop.ProportionNum, 3);
  EXPECT_EQ(crop.ProportionDen, 2);
  EXPECT_EQ(crop.ProportionConstrained, 1);
  EXPECT_EQ(crop.ProportionConstrainedOriginal, 0);

  // The same corners without a proportion give the crop but no constraint, and both parts of the
  // ratio stay 0.
  const CropGroup unconstrained = Import(Corners({0.1, 0.9, 0.6, 0.9, 0.6, 0.2, 0.1, 0.2})).Crop;
  EXPECT_EQ(unconstrained.ProportionConstrained, 0);
  EXPECT_EQ(unconstrained.ProportionNum + unconstrained.ProportionDen, 0);
}

TEST_F(OldSettingsImport, StraightensATurnedCrop) {
  // A 0.6 x 0.4 rectangle about the centre of a square image, turned by atan(3/4) anticlockwise. Turned back, the
  // image's bounding box is 1.4 on each side, and the rectangle spans 0.4 to 1.0 across and 0.5 to 0.9 down it.
  const CDevelopParams params = Import(Corners({0.14, 0.48, 0.62, 0.84, 0.86, 0.52, 0.38, 0.16}));
  // The side from point 0 to point 2 runs 0.48 across and 0.36 up, so it is 0.6 long with a slope
  // of 0.75, about 36.87 degrees. Anticlockwise counts as positive.
  EXPECT_NEAR(params.Rotation.StraightenAngle, std::atan(0.75) * 180 / std::numbers::pi, 1e-9);
  EXPECT_EQ(params.Rotation.Active, 1);
  const CropGroup& crop = params.Crop;
  EXPECT_NEAR(crop.Left, 0.4 / 1.4, 1e-9);
  EXPECT_NEAR(crop.Right, 1.0 / 1.4, 1e-9);
  // The crop is a fraction of the turned image's bounding box, not of the image, and is flipped
  // vertically: the top is 1 - 0.9 / 1.4, about 0.357, and the bottom about 0.643.
  EXPECT_NEAR(crop.Top, 1 - 0.9 / 1.4, 1e-9);
  EXPECT_NEAR(crop.Bottom, 1 - 0.5 / 1.4, 1e-9);
  EXPECT_EQ(crop.Active, 1);

  // The same rectangle turned the other way.
  const CDevelopParams mirrored = Import(Corners({0.38, 0.84, 0.86, 0.48, 0.62, 0.16, 0.14, 0.52}));
  // Here the first side falls by 0.36 over 0.48, so the angle is negative. The rectangle is
  // centred, so turning it back gives the same crop as before.
  EXPECT_NEAR(mirrored.Rotation.StraightenAngle, -std::atan(0.75) * 180 / std::numbers::pi, 1e-9);
  EXPECT_NEAR(mirrored.Crop.Left, 0.4 / 1.4, 1e-9);
  EXPECT_NEAR(mirrored.Crop.Bottom, 1 - 0.5 / 1.4, 1e-9);
}

// The diagonals of a rectangle share a midpoint. Here they have (0.2, 0.1) and (0.3, 0.25), so the
// corners are refused and neither crop nor angle is set.
TEST_F(OldSettingsImport, KeepsTheWholeImageForCornersThatMakeNoRectangle) {
  const CDevelopParams params = Import(Corners({0.1, 0.1, 0.2, 0.2, 0.3, 0.1, 0.4, 0.3}) + I("Rotation", 0));
  EXPECT_EQ(params.Rotation.StraightenAngle, 0.0);
  EXPECT_EQ(params.Rotation.Active, 0);
  EXPECT_TRUE(CDevelopParams::IsEqualCrop(params.Crop, {.ProportionConstrained = 0}));
  EXPECT_EQ(CornersToCropAndStraighten(std::array{0.1, 0.1, 0.2, 0.2, 0.3, 0.1, 0.4, 0.3}), std::nullopt);
}

TEST_F(OldSettingsImport, ApproximatesFractionsByContinuedFractions) {
  struct Case {
    double Value;
    int Numerator, Denominator;
  };
  // The expansion stops before a denominator passes 200: 0.618034 runs through 1/2, 2/3, 3/5 up to
  // 89/144, as the next step would be 144/233. For -0.0000125 the first step after 0/1 would need
  // a denominator of 80000, so 0/1 remains.
  const Case cases[] = {{1.5, 3, 2},
                        {1.333333, 4, 3},
                        {0.618034, 89, 144},
                        {0.0, 0, 1},
                        {7.0, 7, 1},
                        // The limit holds for the magnitude: 0.381966 runs 0/1, 1/2, 1/3, 2/5, ..., 55/144, 89/233.
                        {-1.5, -3, 2},
                        {-0.381966, -55, 144},
                        {-0.0000125, 0, 1}};
  for (const Case& c : cases) {
    const std::optional<Fraction> fraction = ApproximateFraction(c.Value, 200);
    // Fatal, because the next lines dereference the result.
    ASSERT_TRUE(fraction) << c.Value;
    EXPECT_EQ(fraction->Numerator, c.Numerator) << c.Value;
    EXPECT_EQ(fraction->Denominator, c.Denominator) << c.Value;
  }
  // The whole part has to fit an int: 2147483648 is one more than the largest 32-bit value. NaN
  // and infinity have no fraction at all.
  for (const double huge : {1e300, -3e9, 2147483648.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(ApproximateFraction(huge, 200), std::nullopt) << huge;
  }
  // A proportion that cannot be approximated counts as absent.
  const CropGroup crop =
      Import(Corners({0.1, 0.9, 0.6, 0.9, 0.6, 0.2, 0.1, 0.2}) + F("CroppingProportion", "1e300")).Crop;
  EXPECT_EQ(crop.ProportionConstrained, 0);
  EXPECT_EQ(crop.ProportionNum, 0);
}

TEST_F(OldSettingsImport, MeasuresTurnedBoxesAndLines) {
  const Extent upright = GetRotatedExtent(2.0, 1.0, 90.0);
  EXPECT_NEAR(upright.Width, 1.0, 1e-12);
  EXPECT_NEAR(upright.Height, 2.0, 1e-12);
  // The width is 2 cos 30 + 1 sin 30, about 2.232, and the height 2 sin 30 + 1 cos 30, about
  // 1.866. The sign of the angle makes no difference to the box.
  const Extent turned = GetRotatedExtent(2.0, 1.0, -30.0);  // folded to 30 degrees
  EXPECT_NEAR(turned.Width, std::sqrt(3.0) + 0.5, 1e-12);
  EXPECT_NEAR(turned.Height, 1.0 + std::sqrt(3.0) / 2, 1e-12);
  EXPECT_NEAR(GetLineAngle({0, 0}, {1, 1}), std::numbers::pi / 4, 1e-12);
  // Swapping the ends gives -pi/4, not the -3 pi/4 that atan2 of the differences (-1, -1) would
  // return.
  EXPECT_NEAR(GetLineAngle({1, 1}, {0, 0}), -std::numbers::pi / 4, 1e-12);
}

TEST_F(OldSettingsImport, ReadsCurvesDrawnInTheCurveControl) {
  // Nodes are in pixels of a control 200 wide and 100 high, with y counted downwards. Node 0 at
  // (50, 25) becomes 50 / 200 = 0.25 and 1 - 25 / 100 = 0.75. The unequal sides would reveal a
  // mix-up of the axes.
  const std::string drawn = I("CurveControlWidth", 200) + I("CurveControlHeight", 100) + I("NumRGBNodes", 2) +
                            I("RGBNodesX0", 50) + I("RGBNodesY0", 25) + I("RGBNodesX1", 200) + I("RGBNodesY1", 0) +
                            I("NumRedNodes", 300) + I("NumGreenNodes", 2) + I("NumBlueNodes", 2) +
                            F("LuminanceGamma", "1.5") + I("RedBlack", 3) + I("BlueWhite", 250);
  CDevelopParams params = Import(drawn + I("CurveMode", 1));
  const ToneCurveGroup& tone = params.ToneCurves;
  EXPECT_EQ(tone.Active, 1);
  EXPECT_EQ(tone[ToneChannel::RGB].NodesX[0], 0.25);
  EXPECT_EQ(tone[ToneChannel::RGB].NodesY[0], 0.75);
  EXPECT_EQ(tone[ToneChannel::RGB].NodesX[1], 1.0);
  EXPECT_EQ(tone[ToneChannel::RGB].NodesY[1], 1.0);
  EXPECT_EQ(tone[ToneChannel::RGB].Gamma, 1.5);
  EXPECT_EQ(tone[ToneChannel::R].BlackPoint, 3);
  EXPECT_EQ(tone[ToneChannel::B].WhitePoint, 250);
  EXPECT_EQ(tone[ToneChannel::R].NodeCount, 2);  // 300 nodes do not fit: the curve stays
  EXPECT_EQ(tone[ToneChannel::R].NodesY[1], 1.0);
  EXPECT_EQ(tone[ToneChannel::G].NodesX[1], 0.0);  // absent nodes read as 0
  EXPECT_EQ(params.BrightnessContrastCurves.Active, 0);

  // Without a curve mode the drawn curves become the camera curves.
  params = Import(drawn);
  // The tone curves must stay at their defaults, so that the drawn curves are not applied twice.
  EXPECT_EQ(params.ToneCurves.Active, 0);
  EXPECT_TRUE(CDevelopParams::IsEqualCurveSet(params.ToneCurves, CDevelopParams().ToneCurves));
  const ToneCurveGroup& camera = params.BrightnessContrastCurves;
  EXPECT_EQ(camera.Active, 1);
  EXPECT_EQ(camera.UseLegacyCameraCurve, 1);
  EXPECT_EQ(camera[ToneChannel::RGB].NodesX[0], 0.25);
  EXPECT_EQ(camera[ToneChannel::RGB].Gamma, 1.5);
}

// Node positions are divided by the control's size, so a zero on one side is enough to rule the
// curves out. Both the plain and the Ex control have a zero width and a valid height here.
TEST_F(OldSettingsImport, CurvesOfAControlWithoutASizeAreNotTaken) {
  const CDevelopParams params =
      Import(I("CurveMode", 1) + I("CurveControlWidth", 0) + I("CurveControlHeight", 100) + I("NumRGBNodes", 3) +
             I("RGBNodesX2", 40) + I("NumRedNodes", 2) + I("CurveControlWidthEx", 0) + I("CurveControlHeightEx", 50) +
             I("NumRGBNodesEx", 2) + I("NumRedNodesEx", 2) + I("NumGreenNodesEx", 2) + I("NumBlueNodesEx", 2));
  // The tone curves stay straight, so nothing turns them on.
  const ToneCurveGroup straight = CDevelopParams().ToneCurves;
  // The text asks for 3 RGB nodes, so a count taken without its positions would show here.
  EXPECT_EQ(params.ToneCurves[ToneChannel::RGB].NodeCount, straight[ToneChannel::RGB].NodeCount);
  EXPECT_TRUE(CDevelopParams::IsEqualCurveSet(params.ToneCurves, straight));
  EXPECT_EQ(params.ToneCurves.Active, 0);
  // The camera curves keep their counts but stay off.
  const ToneCurveGroup& camera = params.BrightnessContrastCurves;
  EXPECT_EQ(camera[ToneChannel::B].NodeCount, 2);
  EXPECT_EQ(camera.Active, 0);
  EXPECT_EQ(camera.UseLegacyCameraCurve, 0);
}

TEST_F(OldSettingsImport, ReadsTheCameraCurvesOnlyWhenAllFourHaveNodes) {
  // Without a curve mode the drawn curves would go to the camera curves, so the mode is set to
  // leave the Ex keys as their source.
  std::string ex = I("CurveControlWidthEx", 100) + I("CurveControlHeightEx", 50) + I("CurveMode", 1);
  for (const char* name : {"RGB", "Red", "Green", "Blue"}) {
    ex += I(std::string("Num") + name + "NodesEx", 2) + I(std::string(name) + "NodesExX1", 100) +
          I(std::string(name) + "NodesExY0", 25);
  }
  const ToneCurveGroup camera = Import(ex).BrightnessContrastCurves;
  EXPECT_EQ(camera.Active, 1);
  EXPECT_EQ(camera.UseLegacyCameraCurve, 1);
  EXPECT_EQ(camera[ToneChannel::B].NodeCount, 2);
  EXPECT_EQ(camera[ToneChannel::B].NodesX[1], 1.0);
  EXPECT_EQ(camera[ToneChannel::B].NodesY[0], 0.5);

  // Red has one node, and green and blue have none given. The counts are still stored, but the
  // group as a whole stays off.
  const ToneCurveGroup partial = Import(I("NumRGBNodesEx", 2) + I("NumRedNodesEx", 1) + I("CurveMode", 1) +
                                        I("CurveControlWidthEx", 100) + I("CurveControlHeightEx", 50))
                                     .BrightnessContrastCurves;
  EXPECT_EQ(partial.Active, 0);
  EXPECT_EQ(partial[ToneChannel::RGB].NodeCount, 2);
  EXPECT_EQ(partial[ToneChannel::R].NodeCount, 1);
}

TEST_F(OldSettingsImport, TakesResponseCurvesOfLocalContrast) {
  // The flag alone turns the group on. With no curve given, the mode is -1 and the brightening
  // curve is left automatic.
  CDevelopParams params = Import(I("LCE-UseResponseCurves", 1));
  EXPECT_EQ(params.Lighting.Active, 1);
  EXPECT_EQ(params.Lighting.UseResponseCurves, 1);
  EXPECT_EQ(params.Lighting.Mode, -1);
  EXPECT_EQ(params.Lighting.Advanced.IsAutoBrightenCurve, 1);

  // The leading 256 is the count; 1.5 and then 255 ones make up the values, so entry 0 of the
  // curve must be 1.5.
  std::string curve = "256 1.5 ";
  for (int i = 1; i < 256; ++i) curve += "1 ";
  params = Import(I("LCE-UseResponseCurves", 1) + FA("LCE-BrighteningResponseCurve", curve));
  EXPECT_EQ(params.Lighting.Mode, 2);
  EXPECT_EQ(params.Lighting.HasCurves, 1);
  EXPECT_EQ(params.Lighting.BrighteningCurve[0], 1.5);
  EXPECT_EQ(params.Lighting.Advanced.IsAutoBrightenCurve, 0);
  EXPECT_EQ(params.Lighting.Advanced.IsAutoDarkenCurve, 1);

  // A curve without the flag does not turn the group on.
  EXPECT_EQ(Import(FA("LCE-BrighteningResponseCurve", curve)).Lighting.Active, 0);
}

TEST_F(OldSettingsImport, KeepsOnlyAKnownColourSpaceAndOtherwiseDropsItsFlag) {
  DevelopGroupMask groups;
  // The profile is recognised by its file name, and the folder in front of it is dropped.
  CDevelopParams params = Import(
      I("UseColorSpace", 1) + S("ColorSpace", R"(C:\Windows\System32\spool\drivers\color\AdobeRGB1998.icc)"), &groups);
  EXPECT_EQ(params.ColorProfile.ProfileName, "AdobeRGB1998.icc");
  EXPECT_EQ(params.ColorProfile.Active, 1);
  DevelopGroupMask all;
  all.SetAll();
  EXPECT_EQ(groups.Flags, all.Flags);

  // An unknown profile clears the name and its bit in the mask, while the bits of other groups,
  // such as CloneHeal, stay set.
  params = Import(I("UseColorSpace", 1) + S("ColorSpace", R"(C:\Profiles\Custom.icc)"), &groups);
  EXPECT_EQ(params.ColorProfile.ProfileName, "");
  EXPECT_EQ(params.ColorProfile.Active, 0);
  EXPECT_FALSE(groups.Has(DevelopGroup::ColorProfile));
  EXPECT_TRUE(groups.Has(DevelopGroup::CloneHeal));

  // Without a colour space the text names none, even where the stored RAW defaults hold a known one.
  CDevelopParams stored;
  stored.ColorProfile = {1, 7, "ProPhoto.icm"};
  DevelopGroupMask profile;
  profile.Set(DevelopGroup::ColorProfile);
  // Goes into the fixture's own store, and TearDown drops the cache afterwards, so later tests do
  // not see this profile.
  ASSERT_TRUE(SaveDefaultRawSettings(profile, stored));
  // Confirms that RAW defaults now carry the profile. Otherwise the empty name below would prove
  // nothing.
  ASSERT_EQ(CDevelopParams(true).ColorProfile.ProfileName, "ProPhoto.icm");
  params = Import(I("UseColorSpace", 1), &groups);
  EXPECT_EQ(params.ColorProfile.ProfileName, "");
  EXPECT_EQ(params.ColorProfile.Active, 0);
  EXPECT_FALSE(groups.Has(DevelopGroup::ColorProfile));
}

TEST_F(OldSettingsImport, NeedsTheExposureKeyAsAnInteger) {
  CVARNOXMLParser document;
  document.NewDocument("Settings");
  document.SetInt("NRAmount", 100);
  CDevelopParams params;
  DevelopGroupMask groups;
  // Calls the importer directly, since the refusal has to come from it and not from the reader
  // around it.
  EXPECT_FALSE(ImportOldDevelopSettings(document, params, groups));

  // As a float the key is no mark of the format.
  document.SetFloat("ExposureCompensationAmount", 50);
  // The reader still accepts the text, but no longer as the old format: NRAmount 100, which turns
  // noise reduction on in an old text, has no effect here.
  ASSERT_TRUE(ReadDevelopSettings(document.Write(), params, groups));
  EXPECT_EQ(params.NoiseReduction.Active, 0);
}

}  // namespace
}  // namespace qor
