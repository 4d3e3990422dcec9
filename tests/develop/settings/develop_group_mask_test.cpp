/*
 * Tests the mask that selects develop groups, and the copying steered by it. The mask holds one
 * number per flag and packs into 64 bits, where the positions differ from the flag order: some
 * bits are unused, and the six flags for local edit lists share a single bit. The set operations
 * work on the same flags, and CopyDevelopGroups then uses a mask to decide which parts of one
 * record reach another.
 */
#include "develop/settings/develop_group_mask.h"

#include "develop/settings/develop_params.h"
#include "support/images.h"

namespace qor {
namespace {

DevelopGroupMask Only(std::initializer_list<DevelopGroup> groups) {
  DevelopGroupMask mask;
  for (const DevelopGroup group : groups) mask.Set(group);
  return mask;
}

TEST(DevelopGroupMask, PacksEveryFlagIntoItsBit) {
  DevelopGroupMask all;
  all.SetAll();
  // Bits 0 to 32 without 5, 6 and 13.
  EXPECT_EQ(all.Pack(), 0x1'FFFF'FFFFull & ~(1ull << 5 | 1ull << 6 | 1ull << 13));

  struct Case {
    DevelopGroup Flag;
    int Bit;
  };
  using enum DevelopGroup;
  // Samples on either side of the gaps and of the shared bit, where a shifted position would show
  // first.
  const Case cases[] = {{ExposureFillLight, 4},
                        {ExposureSaturation, 7},
                        {BrightnessContrastCurves, 12},
                        {Lighting, 14},
                        {Perspective, 20},
                        {Crop, 21},
                        {AdvancedBlackAndWhite, 23},
                        {Vignette, 24},
                        {SplitTone, 25},
                        {ExposureClarityStrength, 27},
                        {DetailGradients, 28},
                        {PostCropVignette, 29},
                        {CloneHeal, 32}};
  for (const Case& c : cases) EXPECT_EQ(Only({c.Flag}).Pack(), 1ull << c.Bit) << static_cast<int>(c.Flag);
}

TEST(DevelopGroupMask, UnpacksTheListBitIntoAllSixListsAndIgnoresBitsWithoutFlags) {
  DevelopGroupMask mask;
  // Only bit 28 has flags here. Bits 5, 13 and 40 must leave no trace, so that reading a mask with
  // unknown bits does no harm.
  mask.Unpack(1ull << 28 | 1ull << 5 | 1ull << 13 | 1ull << 40);
  for (int flag = 0; flag < DevelopGroupMask::kFlagCount; ++flag) {
    EXPECT_EQ(mask.Flags[flag], flag >= 25 && flag <= 30 ? 1u : 0u) << flag;
  }
}

TEST(DevelopGroupMask, SetOperationsGiveOnesAndZerosOnly) {
  DevelopGroupMask all;
  all.SetAll();
  // Not has to work logically: a bitwise inversion of a flag holding 1 would leave a nonzero
  // number, which counts as set.
  all.Not();
  EXPECT_EQ(all.Pack(), 0u);

  DevelopGroupMask five;
  five.Fill(0);
  // Written directly, since Set is not the only way into Flags. Pack must turn any nonzero value
  // into exactly one bit; 5 shifted as it is would spill into a neighbour.
  five.Flags[static_cast<int>(DevelopGroup::Sharpening)] = 5;
  EXPECT_EQ(five.Pack(), 1ull << 15);
  // Even an Or with an empty mask normalises the 5 to 1.
  five.Or(Only({}));
  EXPECT_EQ(five.Flags[static_cast<int>(DevelopGroup::Sharpening)], 1u);

  // The operands name two different lists, yet a third one is on after the And, because the list
  // flags act as one group.
  DevelopGroupMask lists = Only({DevelopGroup::TuningBrushes});
  lists.And(Only({DevelopGroup::DetailGradients}));
  EXPECT_TRUE(lists.Has(DevelopGroup::TuningRadialGradients));

  DevelopGroupMask toggled = Only({DevelopGroup::Crop, DevelopGroup::Rotation});
  toggled.Xor(Only({DevelopGroup::Crop}));
  EXPECT_EQ(toggled.Pack(), Only({DevelopGroup::Rotation}).Pack());
}

TEST(DevelopGroupMask, ClearsLocalEditsAndSetsGeometry) {
  DevelopGroupMask mask;
  mask.SetAll();
  mask.ClearLocalEdits();
  EXPECT_FALSE(mask.Has(DevelopGroup::RedEye));
  EXPECT_FALSE(mask.Has(DevelopGroup::DetailRadialGradients));
  // Clone and heal strokes are not among the cleared edits, unlike red eye and the lists.
  EXPECT_TRUE(mask.Has(DevelopGroup::CloneHeal));
  EXPECT_TRUE(mask.Has(DevelopGroup::SplitTone));

  DevelopGroupMask geometry;
  geometry.SetGeometry();
  EXPECT_EQ(geometry.Pack(),
            Only({DevelopGroup::LensDistortion, DevelopGroup::Rotation, DevelopGroup::Perspective, DevelopGroup::Crop})
                .Pack());
}

TEST(CopyDevelopGroups, CopiesAnExposureFieldWithItsActiveAndVersionAndNothingElse) {
  CDevelopParams from;
  from.Platform = 0;
  // Sets every field away from its default, so that anything copied beyond the selected one makes
  // the comparison fail.
  from.Exposure = {.Active = 1,
                   .Version = 5,
                   .Treatment = 2,
                   .Exposure = 1.5,
                   .HighlightRecovery = 0.5,
                   .FillLight = 0.5,
                   .Contrast = 3,
                   .LowLevel = 9,
                   .HighLevel = 200,
                   .Saturation = 4,
                   .Vibrance = 5,
                   .ClarityStrength = 0.5,
                   .MidValue = 40};
  from.WhiteBalance.Tint = 5;
  CDevelopParams to;
  const DevelopGroupMask mask = Only({DevelopGroup::ExposureExposure});
  CopyDevelopGroups(&from, &to, &mask);

  // One exposure flag brings along Active and Version of the whole group; without them the copied
  // value would arrive in a group that is still switched off.
  CDevelopParams expected;
  expected.Exposure.Active = 1;
  expected.Exposure.Version = 5;
  expected.Exposure.Exposure = 1.5;
  EXPECT_EQ(to, expected);
  EXPECT_EQ(to.Exposure.LowLevel, 0);
  // Platform belongs to no group and keeps the target's default.
  EXPECT_EQ(to.Platform, 1);
}

TEST(CopyDevelopGroups, CopiesChosenGroupsWholeAndLeavesTheOthers) {
  CDevelopParams from;
  from.NoiseReduction.Luma = 2.0;
  from.NoiseReduction.Pyramid.LumaLevels[2].Radius = 9;
  from.ChromaticAberration.Spare[4] = 4;
  from.Lighting.Mode = 2;
  from.RedEye.EyeSizes = {3.0};
  from.RedEye.Active = 1;
  from.DetailBrushes.Records[1].Sharpness = 7;
  from.CloneHeal.Strokes = {"s"};
  // Changed but not selected, so it has to stay at 0 in the target.
  from.SoftFocus.Strength = 1.0;

  CDevelopParams to;
  const DevelopGroupMask mask =
      Only({DevelopGroup::NoiseReduction, DevelopGroup::ChromaticAberration, DevelopGroup::Lighting,
            DevelopGroup::RedEye, DevelopGroup::DetailBrushes, DevelopGroup::CloneHeal});
  CopyDevelopGroups(&from, &to, &mask);
  EXPECT_EQ(to.NoiseReduction.Luma, 2.0);
  EXPECT_EQ(to.NoiseReduction.Pyramid.LumaLevels[2].Radius, 9);
  EXPECT_EQ(to.ChromaticAberration.Spare[4], 4);
  EXPECT_EQ(to.Lighting.Mode, 2);
  EXPECT_EQ(to.RedEye.EyeSizes, std::vector<double>{3.0});
  EXPECT_EQ(to.RedEye.Active, 1);
  EXPECT_EQ(to.DetailBrushes.Records[1].Sharpness, 7);
  EXPECT_EQ(to.CloneHeal.Strokes, std::vector<std::string>{"s"});
  EXPECT_EQ(to.SoftFocus.Strength, 0.0);

  // A null source or mask makes the call do nothing. The test passes if both calls return.
  CopyDevelopGroups(nullptr, &to, &mask);
  CopyDevelopGroups(&from, &to, nullptr);
}

}  // namespace
}  // namespace qor
