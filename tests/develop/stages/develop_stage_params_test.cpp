/*
 * Checks the parameter records handed to the develop stages through what a caller can observe:
 * cloning, resetting and default values. Each clone is made through the virtual Clone of the
 * filter base and brought back to its own class by CloneOf, so losing the derived type fails the
 * test. Sources are then altered or compared by pointer to tell a copied member from a shared one.
 */
#include "develop/stages/develop_stage_params.h"

#include <gtest/gtest.h>

#include <memory>

#include "effects/framework/params/demosaik_params.h"
#include "support/images.h"

namespace qor {
namespace {

// On a class mismatch this records a failure and returns null while the first pointer still owns
// and frees the clone. Callers therefore assert the result before they dereference it.
template <class Record>
std::unique_ptr<Record> CloneOf(const Record& record) {
  std::unique_ptr<CFilterParams> clone = record.Clone();
  Record* const typed = dynamic_cast<Record*>(clone.get());
  EXPECT_NE(typed, nullptr) << "a clone of another class";
  if (typed == nullptr) return nullptr;
  // The dynamic type is Record, so the static cast lands on the same object.
  return std::unique_ptr<Record>(static_cast<Record*>(clone.release()));
}

TEST(DevelopStageParams, ClonesOwnTheirListsAndShareTheirImages) {
  CRedEyeParams eyes;
  eyes.EyePositions = {{0.25, 0.5}, {0.75, 0.5}};
  eyes.EyeSizes = {0.01, 0.02};
  eyes.EyeDarkeningAmounts = {0.5, 1.0};
  const std::unique_ptr<CRedEyeParams> eyesClone = CloneOf(eyes);
  // Emptying the source after cloning exposes shared lists: the clone must still hold both eyes.
  eyes.EyePositions.clear();
  eyes.EyeSizes.clear();
  eyes.EyeDarkeningAmounts.clear();
  ASSERT_TRUE(eyesClone);
  ASSERT_EQ(eyesClone->EyePositions.size(), 2u);
  EXPECT_EQ(eyesClone->EyePositions[1].X, 0.75);
  EXPECT_EQ(eyesClone->EyeSizes, (std::vector<double>{0.01, 0.02}));
  EXPECT_EQ(eyesClone->EyeDarkeningAmounts, (std::vector<double>{0.5, 1.0}));

  const RECT affected{1, 2, 3, 4};
  const POINT offset{5, -6};
  CRepairBrushParams brush;
  brush.MaskImage = MakeFlat<std::uint8_t>(3, 2, 255);
  // The record holds plain pointers to these locals, and the clone must hold the same two
  // addresses, so the locals have to outlive both.
  brush.AffectedRect = &affected;
  brush.SourceOffset = &offset;
  brush.StrokePoints = {{1, 1}, {2, 1}};
  brush.m_bInPlace = true;
  const std::unique_ptr<CRepairBrushParams> brushClone = CloneOf(brush);
  brush.StrokePoints.clear();
  ASSERT_TRUE(brushClone);
  EXPECT_EQ(brushClone->MaskImage, brush.MaskImage.Get());
  EXPECT_EQ(brushClone->AffectedRect, &affected);
  EXPECT_EQ(brushClone->SourceOffset, &offset);
  EXPECT_EQ(brushClone->StrokePoints.size(), 2u);
  EXPECT_TRUE(brushClone->m_bInPlace);

  CRepairParams repair;
  repair.Texture = MakeFlat<std::uint8_t>(3, 2, 128);
  const std::unique_ptr<CRepairParams> repairClone = CloneOf(repair);
  ASSERT_TRUE(repairClone);
  EXPECT_EQ(repairClone->Texture, repair.Texture.Get());
  EXPECT_FALSE(repairClone->Fill);
}

TEST(DevelopStageParams, VignetteDefaultsComeBackWithoutTouchingTheBase) {
  CVignetteCorrectionParams vignette;
  // Every value set here differs from the default expected below, so a reset that skipped one of
  // the checked fields would show.
  vignette.Radius = 10;
  vignette.Strength = -100;
  vignette.WhiteLevel = 4095;
  vignette.DirectGain = true;
  vignette.Region = {1, 2, 3, 4};
  vignette.FullSize = {7, 9};
  vignette.m_bInPlace = true;
  vignette.m_nEndRow = 12;
  vignette.SetDefaults();
  const CVignetteCorrectionParams fresh;
  EXPECT_EQ(vignette.Radius, 50);
  EXPECT_EQ(vignette.Strength, 0);
  EXPECT_EQ(vignette.WhiteLevel, 65535);
  EXPECT_FALSE(vignette.DirectGain);
  EXPECT_EQ(vignette.Region.right, 0);
  EXPECT_EQ(vignette.FullSize.cy, 0);
  EXPECT_EQ(fresh.Radius, 50);
  EXPECT_EQ(fresh.WhiteLevel, 65535);
  // The reset stops at the record's own fields: the row limit and the in-place flag survive it.
  EXPECT_TRUE(vignette.m_bInPlace);
  EXPECT_EQ(vignette.m_nEndRow, 12);
}

TEST(DevelopStageParams, TheTwoSubImageDemosaicCarriesADefaultDemosaic) {
  CDemosaikAndCombineFujiEXRParams combine;
  EXPECT_EQ(combine.Demosaic.Quality, 1);
  EXPECT_EQ(combine.Demosaic.CFAPattern, 0u);
  EXPECT_EQ(combine.SubImageCount, 2);
  EXPECT_EQ(combine.CombinePercent, 100);
  EXPECT_EQ(combine.Colours, 3);
  EXPECT_EQ(combine.ChannelScales[3], 1.0f);

  // Assignment takes the base and every field.
  CDemosaikParams demosaic;
  demosaic.CFAPattern = 0x94949494;
  demosaic.WhiteBalance = {2.0, 1.0, 1.5, 1.0};
  demosaic.ColourBalance = false;
  demosaic.m_nEndRow = 33;
  combine.Demosaic = demosaic;
  const std::unique_ptr<CDemosaikAndCombineFujiEXRParams> clone = CloneOf(combine);
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->Demosaic.CFAPattern, 0x94949494u);
  EXPECT_EQ(clone->Demosaic.WhiteBalance[2], 1.5);
  EXPECT_FALSE(clone->Demosaic.ColourBalance);
  // This value has passed through two copies, the assignment into combine and then the clone.
  EXPECT_EQ(clone->Demosaic.m_nEndRow, 33);
}

}  // namespace
}  // namespace qor
