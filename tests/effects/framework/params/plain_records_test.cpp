// The records that no effect runs: their defaults, the kernels that they embed, and what their copies share.
#include <gtest/gtest.h>

#include "effects/framework/params/blur_records.h"
#include "effects/framework/params/colour_records.h"
#include "effects/framework/params/dng_lens_correction_params.h"
#include "effects/framework/params/stylise_records.h"
#include "support/images.h"

namespace qor {
namespace {

TEST(PlainRecords, StartWithTheirDefaults) {
  const CAutoColorParams autoColor;
  // The comparison is exact. It holds for a double set from the same literal, but a float member
  // would fail, as 0.1 rounds differently there.
  EXPECT_EQ(autoColor.DarkClip, 0.1);
  EXPECT_EQ(autoColor.LightClip, 0.1);
  const CVibranceParams vibrance;
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(vibrance.Limits, (std::array<int, 4>{50, 50, 85, 85}));
  EXPECT_EQ(CColorSwapParams().Strength, 500);
  EXPECT_EQ(COrtonParams().Blend, 0.2);
  EXPECT_EQ(CDifferenceFilterParams().Factors, (std::array<int, 4>{1, 1, 1, 1}));
  EXPECT_EQ(CClarityFilterParams().Amount, 50);
  EXPECT_EQ(CRainParams().Colour, 0xC8C8C8u);
  EXPECT_EQ(CFurryEdgesParams().Colour, 0xFFFFFFu);
  EXPECT_EQ(CWaterParams().Waves, (std::array<int, 7>{5, 7, 5, 7, 5, 7, 7}));
  EXPECT_EQ(CBorderParams().Enabled, 1);
  EXPECT_TRUE(CDNGLensCorrectionParams().WarpParams.IsNOPAll());
}

TEST(PlainRecords, EmbedTheirKernelPresets) {
  const CColoredEdgesParams coloured;
  // The presets are dereferenced unchecked, so the indices used here must stay inside the table.
  EXPECT_EQ(coloured.FirstKernel, *GetKernelPreset(8));
  EXPECT_EQ(coloured.SecondKernel, *GetKernelPreset(0));
  EXPECT_EQ(CFurryEdgesParams().Kernel.PresetIndex, 8);
  EXPECT_EQ(CWindParams().Kernel, *GetKernelPreset(3));
}

// Clone returns the base type, and the cast to a reference throws if the object behind it is of
// another class, which fails the test.
TEST(PlainRecords, ShareTheirImagesAndCopyTheirTextsAndKernels) {
  CBorderParams border;
  border.Text1 = "top";
  border.Image1 = MakeFlat(3, 2, Rgb8(1, 2, 3));
  const std::unique_ptr<CFilterParams> clone = border.Clone();
  auto& copy = dynamic_cast<CBorderParams&>(*clone);
  // Equal pointers mean that both records refer to one image, with no pixels copied.
  EXPECT_EQ(copy.Image1.Get(), border.Image1.Get());
  EXPECT_FALSE(copy.Image2);
  // The copy's text is changed after cloning, so a text shared between the two would show up as
  // "top!" in the original.
  copy.Text1 += "!";
  EXPECT_EQ(border.Text1, "top");

  CWindParams wind;
  // Moves the kernel away from its preset, so that a clone which merely started from the defaults
  // would not match.
  wind.Kernel.Coefficients[0] = 99;
  const std::unique_ptr<CFilterParams> windClone = wind.Clone();
  EXPECT_EQ(dynamic_cast<CWindParams&>(*windClone).Kernel, wind.Kernel);

  CDNGLensCorrectionParams lens;
  lens.WarpParams.Center = {0.25, 0.75};
  lens.Area = {1, 2, 3, 4};
  const std::unique_ptr<CFilterParams> lensClone = lens.Clone();
  const auto& lensCopy = dynamic_cast<const CDNGLensCorrectionParams&>(*lensClone);
  // H is the second of the two values given to Center.
  EXPECT_EQ(lensCopy.WarpParams.Center.H, 0.75);
  EXPECT_EQ(lensCopy.Area.bottom, 4);
}

TEST(PlainRecords, BlurRecordsStartWithTheirDefaults) {
  const CLensBlurParams lens;
  EXPECT_EQ(lens.Radius, 8);
  EXPECT_EQ(lens.Shape, 0);
  EXPECT_EQ(lens.HighlightThreshold, 0.2);
  EXPECT_EQ(lens.Blades, 5);
  EXPECT_EQ(lens.HighlightGain, 20);
  EXPECT_FALSE(lens.DepthMap);
  EXPECT_EQ(lens.Enabled, 1);

  const CTiltShiftParams tilt;
  EXPECT_EQ(tilt.Mode, 0);
  EXPECT_EQ(tilt.Strength, 50);
  EXPECT_EQ(tilt.Transition, 20);
  // Taken in pairs, the first value stays 0.5 while the second rises through 0.1, 0.4, 0.6 and
  // 0.9, evenly placed about the middle.
  EXPECT_EQ(tilt.BandEdges, (std::array<double, 8>{0.5, 0.1, 0.5, 0.4, 0.5, 0.6, 0.5, 0.9}));
  // The embedded lens record must start with the same values as one that stands alone.
  EXPECT_EQ(tilt.Lens.Radius, 8);
  EXPECT_EQ(tilt.Lens.Enabled, 1);

  EXPECT_EQ(CSmartBlurParams().Strength, 80);
  EXPECT_EQ(CSmartBlurParams().Threshold, 40);
  EXPECT_EQ(CLinearBlurParams().Angle, 0);
  EXPECT_EQ(CLinearBlurParams().Distance, 50);
  EXPECT_EQ(CWaveletParams().Levels, 1);
  EXPECT_EQ(CWaveletParams().Mode, 0);
}

TEST(PlainRecords, TiltShiftCopiesShareTheLensDepthMap) {
  CTiltShiftParams tilt;
  tilt.Lens.DepthMap = MakeFlat(5, 2, Rgb8(7, 8, 9));
  // Radius 3 and a last edge of 0.75 differ from the defaults 8 and 0.9, so only a real copy can
  // carry them over.
  tilt.Lens.Radius = 3;
  tilt.BandEdges[7] = 0.75;
  const std::unique_ptr<CFilterParams> clone = tilt.Clone();
  auto& copy = dynamic_cast<CTiltShiftParams&>(*clone);
  EXPECT_EQ(copy.Lens.DepthMap.Get(), tilt.Lens.DepthMap.Get());
  EXPECT_EQ(copy.Lens.Radius, 3);
  EXPECT_EQ(copy.BandEdges[7], 0.75);
  // Sharing stops at the depth map: the lens record around it belongs to each copy, so the
  // original's radius stays 3.
  copy.Lens.Radius = 9;
  EXPECT_EQ(tilt.Lens.Radius, 3);
}

}  // namespace
}  // namespace qor
