/*
 * Checks the functions that collect masks and values from the overlay lists of a parameter set,
 * and the lookup of the one mask to display. A gatherer walks one list and fills an OverlayMaskSet
 * with a mask and, for value gatherers, a number per selected record. It selects by mask and the
 * record's Active flag, without asking for the list's own Active. The display lookup is stricter:
 * it also needs the list to be Active and, for a record without adjustment, ShowMask.
 */
#include "develop/settings/overlay_masks.h"

#include "support/images.h"

namespace qor {
namespace {

DIBHandle Mask(int width) { return MakeFlat<Grey8>(width, 3, Grey8{200}); }

TEST(OverlayMaskGatherers, TakeMaskedActiveRecordsInOrderWhetherOrNotEnabled) {
  CDevelopParams params;
  OverlayList& list = params.TuningRadialGradients;
  // Record 1 is Active but not Enabled and is still taken, so the result holds records 1 and 6, in
  // that order.
  list.SetRecord(1, Mask(5), {.Exposure = 0.5, .FillLight = 0.1, .Contrast = 1, .Saturation = 2, .Clarity = 3}, 0, 1);
  list.SetRecord(3, Mask(7), {.Exposure = -1.0}, 1, 0);  // not Active
  list.SetRecord(4, {}, {.Exposure = 2.0}, 1, 1);        // no mask
  list.SetRecord(6, Mask(9), {.Exposure = 0.25, .Saturation = -4}, 1, 1);

  OverlayMaskSet masks;
  EXPECT_TRUE(GetTuningRadialGradientMasks(nullptr, &params, &masks));
  ASSERT_EQ(masks.Count, 2);
  EXPECT_EQ(masks.Masks, (std::vector<DIBHandle>{list.Records[1].Mask, list.Records[6].Mask}));

  OverlayMaskSet exposures;
  GetTuningRadialGradientExposures(nullptr, &params, &exposures);
  EXPECT_EQ(exposures.Values, (std::vector<double>{0.5, 0.25}));
  // Masks and values run in parallel: 0.5 belongs to the mask of record 1 and 0.25 to that of
  // record 6.
  EXPECT_EQ(exposures.Masks, masks.Masks);

  OverlayMaskSet saturations;
  GetTuningRadialGradientSaturations(nullptr, &params, &saturations);
  // Whole-number settings go to IntValues and fractional ones to Values; a gatherer leaves the
  // other vector empty.
  EXPECT_EQ(saturations.IntValues, (std::vector<int>{2, -4}));
  EXPECT_TRUE(saturations.Values.empty());
}

TEST(OverlayMaskGatherers, GatherEachValueFromItsOwnList) {
  CDevelopParams params;
  params.TuningBrushes.SetRecord(0, Mask(3), {.FillLight = 0.7, .Contrast = 11, .Clarity = 13}, 1, 1);
  params.TuningGradients.SetRecord(2, Mask(3), {.Exposure = 1.5}, 1, 1);
  params.DetailBrushes.SetRecord(5, Mask(3), {.Sharpness = -20, .ExtraAmount = 6}, 1, 1);
  params.DetailGradients.SetRecord(0, Mask(3), {.Sharpness = 30}, 1, 1);
  params.DetailRadialGradients.SetRecord(1, Mask(3), {.ExtraAmount = -2}, 1, 1);

  // Each call gets a fresh set, so the returned values come from one gatherer alone.
  const auto doubles = [&](OverlayValueGatherer gather) {
    OverlayMaskSet set;
    gather(nullptr, &params, &set);
    return set.Values;
  };
  const auto ints = [&](OverlayValueGatherer gather) {
    OverlayMaskSet set;
    gather(nullptr, &params, &set);
    return set.IntValues;
  };
  EXPECT_EQ(doubles(GetTuningBrushFillLights), std::vector<double>{0.7});
  EXPECT_EQ(doubles(GetTuningGradientExposures), std::vector<double>{1.5});
  // The record is selected for its mask and Active flag, so its untouched exposure of 0.0 is
  // listed too. Neutral values are not skipped.
  EXPECT_TRUE(doubles(GetTuningBrushExposures) == std::vector<double>{0.0});
  EXPECT_EQ(ints(GetTuningBrushContrasts), std::vector<int>{11});
  EXPECT_EQ(ints(GetTuningBrushClarities), std::vector<int>{13});
  // The sign is not filtered here: -20 comes out of both the sharpen and the blur gatherer, and
  // telling the two apart is left to the caller.
  EXPECT_EQ(ints(GetDetailBrushSharpnessForSharpen), std::vector<int>{-20});
  EXPECT_EQ(ints(GetDetailBrushSharpnessForBlur), std::vector<int>{-20});
  EXPECT_EQ(ints(GetDetailGradientSharpnessForBlur), std::vector<int>{30});
  EXPECT_EQ(ints(GetDetailBrushExtraAmounts), std::vector<int>{6});
  EXPECT_EQ(ints(GetDetailRadialGradientExtraAmounts), std::vector<int>{-2});
  EXPECT_TRUE(ints(GetTuningRadialGradientClarities).empty());
}

TEST(OverlayMaskGatherers, LeaveTheSetEmptyWhenNothingIsSelectedOrAnArgumentIsMissing) {
  CDevelopParams params;
  // Active and with a value, but without a mask, so nothing is selected and the set must stay
  // empty through the calls below.
  params.DetailBrushes.SetRecord(0, {}, {.Sharpness = 5}, 1, 1);
  OverlayMaskSet set;
  EXPECT_FALSE(GetDetailBrushMasks(nullptr, &params, &set));
  GetDetailBrushSharpnessForSharpen(nullptr, &params, &set);
  EXPECT_EQ(set.Count, 0);
  EXPECT_TRUE(set.Masks.empty());
  EXPECT_TRUE(set.IntValues.empty());
  EXPECT_FALSE(GetDetailBrushMasks(nullptr, nullptr, &set));
  EXPECT_FALSE(GetDetailBrushMasks(nullptr, &params, nullptr));
  // Nothing is compared afterwards; the call only has to return with the parameters missing.
  GetTuningBrushExposures(nullptr, nullptr, &set);
}

TEST(SelectedMask, TakesTheShownRecordOfTheLastChosenListAndItsColour) {
  CDevelopParams params;
  for (OverlayList* list : {&params.TuningBrushes, &params.TuningGradients, &params.TuningRadialGradients}) {
    list->Active = 1;
  }
  params.TuningBrushes.SetRecord(0, Mask(3), {.ShowMask = 1}, 1, 1);
  params.TuningGradients.SetRecord(4, Mask(5), {.ShowMask = 1}, 1, 1);
  params.TuningRadialGradients.SetRecord(2, Mask(7), {.ShowMask = 1}, 1, 1);
  // The colour comes from the brush list even when the mask belongs to another list: the radial
  // gradients hold 0, yet 0x12, 0x34, 0x56 is expected. The byte buffer gets it as blue, green,
  // red. The word buffer gets red, green, blue shifted up by eight bits, so 0x12 becomes 0x1200,
  // and a fourth word of 0.
  params.TuningBrushes.OverlayColor = MakeColorRef(0x12, 0x34, 0x56);
  params.TuningRadialGradients.OverlayColor = 0;

  BYTE colour8[3]{};
  WORD colour16[4] = {1, 1, 1, 1};
  EXPECT_EQ(params.GetSelectedTuningMask(true, true, true, colour8, colour16),
            params.TuningRadialGradients.Records[2].Mask);
  EXPECT_THAT(colour8, testing::ElementsAre(0x56, 0x34, 0x12));
  EXPECT_THAT(colour16, testing::ElementsAre(0x1200, 0x3400, 0x5600, 0));
  EXPECT_EQ(params.GetSelectedTuningMask(true, true, false), params.TuningGradients.Records[4].Mask);
  EXPECT_EQ(params.GetSelectedTuningMask(true, false, false), params.TuningBrushes.Records[0].Mask);

  // With its record no longer shown, the radial gradient list drops out and the lookup falls back
  // to the gradients, the next list before it.
  params.TuningRadialGradients.Records[2].ShowMask = 0;
  EXPECT_EQ(params.GetSelectedTuningMask(true, true, true), params.TuningGradients.Records[4].Mask);
}

TEST(SelectedMask, LeavesTheColoursAloneWithoutAMask) {
  CDevelopParams params;
  params.DetailGradients.Active = 1;
  params.DetailGradients.SetRecord(1, Mask(3), {.ShowMask = 1}, 1, 1);
  params.DetailRadialGradients.SetRecord(1, Mask(5), {.ShowMask = 1}, 1, 1);  // the list is not Active
  params.DetailBrushes.OverlayColor = MakeColorRef(1, 2, 3);
  BYTE colour8[3] = {9, 9, 9};
  WORD colour16[4] = {9, 9, 9, 9};
  EXPECT_EQ(params.GetSelectedDetailMask(true, true, true, colour8, colour16), params.DetailGradients.Records[1].Mask);
  EXPECT_THAT(colour8, testing::ElementsAre(3, 2, 1));
  // Puts back a value that a write of the brush colour would replace with 3. The gradients are not
  // asked for in the next call, the brushes have no mask and the radial gradient list is not
  // Active, so no mask is found and the 9 must remain.
  colour8[0] = 9;
  EXPECT_FALSE(params.GetSelectedDetailMask(true, false, true, colour8, colour16));
  EXPECT_EQ(colour8[0], 9);
}

}  // namespace
}  // namespace qor
