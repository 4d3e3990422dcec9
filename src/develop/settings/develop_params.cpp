/*
 * Fills the settings record with its defaults and decides when two records are equal. The
 * constructor goes through Reset, which assigns the groups one after another, puts back the few
 * values that survive a reset and finishes with the stored RAW defaults. Most comparers hand their
 * group to IsEqualGroup with that group's field table, so their rules live in the table; red eye
 * and clone/heal are compared by hand. operator== chains the group comparers and the overlay
 * lists, so a new group needs a line in Reset and one there.
 */
#include "develop/settings/develop_params.h"

#include <algorithm>
#include <cmath>

#include "develop/settings/decimal_tolerance.h"
#include "develop/settings/develop_fields.h"

namespace qor {

// With the default tolerances 1000.0 and 1000.005 are equal, since 0.005 / 1000.005 is about 5e-6,
// while 1000.0 and 1000.05 give about 5e-5 and differ.
bool IsNearlyEqual(double a, double b, double relTol, double absTol) {
  const double difference = a - b;
  // Must come before the division: two zeros leave here, where the quotient below would be 0 / 0.
  if (std::fabs(difference) < absTol) return true;
  // The larger magnitude keeps its sign; the sign drops out when fabs is taken of the quotient.
  const double scale = std::fabs(b) > std::fabs(a) ? b : a;
  return std::fabs(difference / scale) <= relTol;
}

// The node arrays start as zeros, so node 0 is already (0, 0) and only node 1 has to be written in
// each channel.
ToneCurveGroup ToneCurveGroup::Straight() {
  ToneCurveGroup group;
  for (ChannelToneCurve& channel : group.Channels) {
    channel.NodeCount = 2;
    channel.NodesX[1] = 1.0;
    channel.NodesY[1] = 1.0;
  }
  return group;
}

// The values are matched by position, so their order must stay that of the members of
// PyramidNoiseSettings.
PyramidNoiseSettings PyramidNoiseSettings::Of(const CPyramidNoiseRemovalParams& params) {
  return {params.LumaAmountFactor, params.LumaLevels, params.ChromaLevels};
}

CDevelopParams::CDevelopParams(bool forRaw) { Reset(forRaw); }

void CDevelopParams::ResetCrop(CropGroup& crop) { crop = CropGroup(); }

void CDevelopParams::Reset(bool forRaw) {
  // Platform is no group, so it needs its own line here, with the same value as its member
  // initializer.
  Platform = static_cast<int>(SettingsPlatform::Windows);
  Exposure = {};
  WhiteBalance = {};
  AdvancedHSL = {};
  AdvancedBlackAndWhite = {};
  ColorProfile = {};
  ToneCurves = ToneCurveGroup::Straight();
  BrightnessContrastCurves = {};
  Lighting = {};
  Sharpening = {};
  // Comes after the group was cleared; the other sharpening values stay at their defaults, such as
  // radius 2 and detail 50.
  if (forRaw) {
    Sharpening.Active = 1;
    Sharpening.Amount = 75;
  }
  NoiseReduction = {};

  // Only the first spare word is reset; the others keep what they had, as they always have.
  const auto spares = ChromaticAberration.Spare;
  ChromaticAberration = {};
  std::copy(spares.begin() + 1, spares.end(), ChromaticAberration.Spare.begin() + 1);

  LensDistortion = {};
  Rotation = {};
  Perspective = {};
  Vignette = {};
  PostCropVignette = {};
  SoftFocus = {};
  Style = {};
  ResetCrop(Crop);
  RedEye = {};
  // The handle is taken out before the group is overwritten, because assigning a new group would
  // drop this record's hold on the image. The stroke rectangle and the two offsets are not saved
  // and go back to zero.
  DIBHandle cloneImage = std::move(CloneHeal.Image);
  CloneHeal = {};
  CloneHeal.Image = std::move(cloneImage);
  SplitTone = {};
  // The lists are reset in place instead of being assigned anew, since part of their contents
  // outlives a reset.
  for (const ListDescription& list : ListDescriptions()) (this->*list.Member).Reset();

  // Has to be last: run any earlier, the stored values would be overwritten by the group defaults
  // assigned above.
  if (forRaw) ApplyStoredRawDefaults(*this);
}

// Which fields count, and how, is decided by the table of ExposureFields; the comparers below work
// the same way with their own tables.
bool CDevelopParams::IsEqualExposure(const ExposureGroup& a, const ExposureGroup& b) {
  return IsEqualGroup(ExposureFields(), a, b);
}
bool CDevelopParams::IsEqualWhiteBalance(const WhiteBalanceGroup& a, const WhiteBalanceGroup& b) {
  return IsEqualGroup(WhiteBalanceFields(), a, b);
}
bool CDevelopParams::IsEqualAdvancedHSL(const AdvancedHSLGroup& a, const AdvancedHSLGroup& b) {
  return IsEqualGroup(AdvancedHSLFields(), a, b);
}
bool CDevelopParams::IsEqualBlackAndWhite(const AdvancedBlackAndWhiteGroup& a, const AdvancedBlackAndWhiteGroup& b) {
  return IsEqualGroup(AdvancedBlackAndWhiteFields(), a, b);
}
bool CDevelopParams::IsEqualColorProfile(const ColorProfileGroup& a, const ColorProfileGroup& b) {
  return IsEqualGroup(ColorProfileFields(), a, b);
}
bool CDevelopParams::IsEqualCurveSet(const ToneCurveGroup& a, const ToneCurveGroup& b) {
  // Both curve groups share one description; UseLegacyCameraCurve is never compared.
  return IsEqualGroup(BrightnessContrastCurveFields(), a, b);
}
// Puts both curves into channel 0 of two default groups. The other three channels are then alike,
// so the answer depends on these curves alone and follows the same rules as a whole set. Each
// temporary group holds 4 x 512 doubles, about 16 KB.
bool CDevelopParams::IsEqualToneCurve(const ChannelToneCurve& a, const ChannelToneCurve& b) {
  ToneCurveGroup left;
  ToneCurveGroup right;
  left.Channels[0] = a;
  right.Channels[0] = b;
  return IsEqualCurveSet(left, right);
}
// The order of a and b is passed on as given, because swapping them can change the result.
bool CDevelopParams::IsEqualLighting(const LightingGroup& a, const LightingGroup& b) {
  return IsEqualGroup(LightingFields(), a, b);
}
bool CDevelopParams::IsEqualSharpening(const SharpeningGroup& a, const SharpeningGroup& b) {
  return IsEqualGroup(SharpeningFields(), a, b);
}
bool CDevelopParams::IsEqualNoiseReduction(const NoiseReductionGroup& a, const NoiseReductionGroup& b) {
  return IsEqualGroup(NoiseReductionFields(), a, b);
}
bool CDevelopParams::IsEqualChromaticAberration(const ChromaticAberrationGroup& a, const ChromaticAberrationGroup& b) {
  return IsEqualGroup(ChromaticAberrationFields(), a, b);
}
bool CDevelopParams::IsEqualLensDistortion(const LensDistortionGroup& a, const LensDistortionGroup& b) {
  return IsEqualGroup(LensDistortionFields(), a, b);
}
bool CDevelopParams::IsEqualRotation(const RotationGroup& a, const RotationGroup& b) {
  return IsEqualGroup(RotationFields(), a, b);
}
bool CDevelopParams::IsEqualPerspective(const PerspectiveGroup& a, const PerspectiveGroup& b) {
  return IsEqualGroup(PerspectiveFields(), a, b);
}
bool CDevelopParams::IsEqualVignette(const VignetteGroup& a, const VignetteGroup& b) {
  return IsEqualGroup(VignetteFields(), a, b);
}
bool CDevelopParams::IsEqualPostCropVignette(const PostCropVignetteGroup& a, const PostCropVignetteGroup& b) {
  return IsEqualGroup(PostCropVignetteFields(), a, b);
}
bool CDevelopParams::IsEqualSoftFocus(const SoftFocusGroup& a, const SoftFocusGroup& b) {
  return IsEqualGroup(SoftFocusFields(), a, b);
}
bool CDevelopParams::IsEqualStyle(const StyleGroup& a, const StyleGroup& b) {
  return IsEqualGroup(StyleFields(), a, b);
}
bool CDevelopParams::IsEqualCrop(const CropGroup& a, const CropGroup& b) { return IsEqualGroup(CropFields(), a, b); }
bool CDevelopParams::IsEqualSplitTone(const SplitToneGroup& a, const SplitToneGroup& b) {
  return IsEqualGroup(SplitToneFields(), a, b);
}

// A different number of eyes makes the records unequal before any position is compared. Version
// counts here, so records read from texts need the common number that SetGroupVersions gives them.
bool CDevelopParams::IsEqualRedEye(const RedEyeGroup& a, const RedEyeGroup& b) {
  const auto isClose = [](double x, double y) { return IsWithinDecimalTolerance(x, y, 0.001); };
  return a.Active == b.Active &&
         std::ranges::equal(
             a.EyePositions, b.EyePositions,
             [&](const DoublePoint& p, const DoublePoint& q) { return isClose(p.X, q.X) && isClose(p.Y, q.Y); }) &&
         a.EyeDarkeningAmounts == b.EyeDarkeningAmounts && a.EyeSizes == b.EyeSizes && a.Version == b.Version;
}

// A change to the pending stroke alone, meaning its image, rectangle or offsets, leaves two
// settings equal, and so does a different Version.
bool CDevelopParams::IsEqualCloneHeal(const CloneHealSettings& a, const CloneHealSettings& b) {
  return a.Active == b.Active && a.Strokes == b.Strokes;
}

// Stops at the first difference. a is the left argument throughout, which matters for Lighting, so
// a == b and b == a may disagree there.
bool operator==(const CDevelopParams& a, const CDevelopParams& b) {
  using P = CDevelopParams;
  return a.Platform == b.Platform && P::IsEqualExposure(a.Exposure, b.Exposure) &&
         P::IsEqualWhiteBalance(a.WhiteBalance, b.WhiteBalance) &&
         P::IsEqualColorProfile(a.ColorProfile, b.ColorProfile) && P::IsEqualCurveSet(a.ToneCurves, b.ToneCurves) &&
         P::IsEqualCurveSet(a.BrightnessContrastCurves, b.BrightnessContrastCurves) &&
         P::IsEqualLighting(a.Lighting, b.Lighting) && P::IsEqualSharpening(a.Sharpening, b.Sharpening) &&
         P::IsEqualNoiseReduction(a.NoiseReduction, b.NoiseReduction) &&
         P::IsEqualChromaticAberration(a.ChromaticAberration, b.ChromaticAberration) &&
         P::IsEqualLensDistortion(a.LensDistortion, b.LensDistortion) && P::IsEqualRotation(a.Rotation, b.Rotation) &&
         P::IsEqualPerspective(a.Perspective, b.Perspective) && P::IsEqualVignette(a.Vignette, b.Vignette) &&
         P::IsEqualCrop(a.Crop, b.Crop) && P::IsEqualAdvancedHSL(a.AdvancedHSL, b.AdvancedHSL) &&
         P::IsEqualBlackAndWhite(a.AdvancedBlackAndWhite, b.AdvancedBlackAndWhite) &&
         P::IsEqualRedEye(a.RedEye, b.RedEye) && P::IsEqualCloneHeal(a.CloneHeal, b.CloneHeal) &&
         P::IsEqualSplitTone(a.SplitTone, b.SplitTone) &&
         std::ranges::all_of(ListDescriptions(),
                             [&](const ListDescription& list) { return a.*list.Member == b.*list.Member; }) &&
         P::IsEqualPostCropVignette(a.PostCropVignette, b.PostCropVignette) &&
         P::IsEqualSoftFocus(a.SoftFocus, b.SoftFocus) && P::IsEqualStyle(a.Style, b.Style);
}

}  // namespace qor
