/*
 * Pins down how an overlay list of seven records answers whether an adjustment is present, which
 * record is shown and how large the mask is. The tests fill records through SetRecord or direct
 * writes, then query the list, varying the list's own switch and the record's flags one at a time.
 * Further tests fix which fields equality and Reset touch, and how close two values must be to
 * count as equal.
 */
#include "develop/settings/overlay_list.h"

#include "support/images.h"

namespace qor {
namespace {

DIBHandle Mask(int width = 3, int height = 2) { return MakeFlat<Grey8>(width, height, Grey8{255}); }

// Adjustment and shown-overlay queries answer no while the list's own Active is 0, whatever its
// records hold, so tests of the record conditions start from here.
OverlayList ActiveList() {
  OverlayList list;
  list.Active = 1;
  return list;
}

TEST(OverlayList, StartsWithSevenUnusedRecords) {
  const OverlayList list;
  ASSERT_EQ(list.Records.size(), 7u);
  EXPECT_EQ(list.Version, 7);
  EXPECT_EQ(list.OverlayColor, 255u);
  EXPECT_EQ(list.SelectedIndex, -1);
  EXPECT_EQ(list.Records[6].Feathering, 30);
  EXPECT_FALSE(list.Records[6].Mask);
}

TEST(OverlayList, CountsAnAdjustmentOfAnActiveRecordThatIsNotEnabledButNeverShowsIt) {
  OverlayList list = ActiveList();
  // HasOverlayAdjustment does not ask for Enabled while GetActiveOverlayIndex does, so the first
  // finds the exposure of record 2 and the second gives -1.
  list.SetRecord(2, Mask(), {.Exposure = 0.5, .ShowMask = 1}, /*enabled=*/0, /*active=*/1);
  EXPECT_TRUE(list.HasOverlayAdjustment(OverlayAdjustment::Exposure));
  EXPECT_EQ(list.GetActiveOverlayIndex(), -1);
  EXPECT_FALSE(list.HasActiveOverlay());

  list.Records[2].Enabled = 1;
  EXPECT_EQ(list.GetActiveOverlayIndex(), 2);
  EXPECT_TRUE(list.HasActiveOverlay());

  list.Active = 0;
  EXPECT_FALSE(list.HasOverlayAdjustment(OverlayAdjustment::Any));
  EXPECT_EQ(list.GetActiveOverlayIndex(), -1);
  EXPECT_FALSE(list.HasActiveOverlay());
}

TEST(OverlayList, TellsEachAdjustmentApart) {
  // Present names the codes that must answer yes for Values; the loop expects no for the others.
  // The sign of Sharpness picks the kind: -20 is Blurring, 5 is Sharpening. Feathering and
  // ShowMask are no adjustments, so the last row gives no even for Any.
  struct Case {
    OverlayValues Values;
    std::vector<OverlayAdjustment> Present;
  };
  using enum OverlayAdjustment;
  const Case cases[] = {
      {{.Sharpness = -20}, {Any, Sharpness, Blurring}}, {{.Sharpness = 5}, {Any, Sharpness, Sharpening}},
      {{.FillLight = 0.1}, {Any, FillLight}},           {{.Contrast = 1}, {Any, Contrast}},
      {{.Saturation = -1}, {Any, Saturation}},          {{.Clarity = 3}, {Any, Clarity}},
      {{.ExtraAmount = 2}, {Any, ExtraAmount}},         {{.Feathering = 80, .ShowMask = 1}, {}},
  };
  for (const Case& c : cases) {
    OverlayList list = ActiveList();
    list.SetRecord(4, Mask(), c.Values, 1, 1);
    for (int code = 0; code <= 10; ++code) {
      const auto adjustment = static_cast<OverlayAdjustment>(code);
      SCOPED_TRACE(code);
      EXPECT_EQ(list.HasOverlayAdjustment(adjustment), std::ranges::find(c.Present, adjustment) != c.Present.end());
    }
  }
}

TEST(OverlayList, NeedsAMaskForEveryQueryButTheMaskSizeNeedsNothingElse) {
  OverlayList list = ActiveList();
  list.SetRecord(1, {}, {.Exposure = 1.0, .ShowMask = 1}, 1, 1);
  EXPECT_FALSE(list.HasOverlayAdjustment(OverlayAdjustment::Any));
  EXPECT_FALSE(list.HasActiveOverlay());
  EXPECT_EQ(list.GetOverlayMaskSize(), std::nullopt);

  // Neither record is Enabled or Active, yet their masks count for the size. The later record
  // decides: 80 by 40 from record 5, not 100 by 50 from record 2.
  list.SetRecord(2, Mask(100, 50), {}, 0, 0);
  list.SetRecord(5, Mask(80, 40), {}, 0, 0);
  EXPECT_EQ(list.GetOverlayMaskSize(), (SIZE{80, 40}));
}

TEST(OverlayList, ShowsAMaskWithoutAdjustmentOnlyWhenItsShowFlagIsSet) {
  OverlayList list = ActiveList();
  list.SetRecord(0, Mask(), {}, 1, 1);
  EXPECT_FALSE(list.HasActiveOverlay());
  list.Records[0].ShowMask = 1;
  EXPECT_TRUE(list.HasActiveOverlay());
}

TEST(OverlayList, IgnoresRecordsAndStrokesThatDoNotExist) {
  OverlayList list;
  list.AddStroke(6, "last");
  // One below the first index, one past the last, and one so far out that a byte offset computed
  // from it in 32 bits would wrap.
  for (const int record : {-1, 7, 1 << 30}) {
    list.AddStroke(record, "x");
    list.SetRecord(record, Mask(), {.Exposure = 1}, 1, 1);
    EXPECT_EQ(list.GetStroke(record, 0), "");
  }
  EXPECT_EQ(list.GetStroke(6, 0), "last");
  EXPECT_EQ(list.GetStroke(6, 1), "");
  EXPECT_EQ(list.GetStroke(6, -1), "");
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(list.Records[i].Strokes.empty());
  EXPECT_EQ(list.Records.size(), 7u);
}

TEST(OverlayList, ComparesFlagsValuesAndStrokesButNotMasksOrPlacement) {
  OverlayList a;
  a.Records[3].Strokes = {"s1", "s2"};
  a.Records[3].Exposure = 0.25;
  OverlayList b = a;
  // A gap of 9e-6 stays under the tolerance and counts as equal; the step of 1e-5 further down
  // does not.
  b.Records[3].Exposure = 0.25 + 9e-6;
  b.Records[3].Mask = Mask();
  b.Records[3].Enabled = 1;
  b.Records[3].Feathering = 1;
  b.Records[3].ShowMask = 1;
  b.MaskRect = {1, 2, 3, 4};
  b.AffectedArea = {1, 2, 3, 4};
  b.SelectedIndex = 3;
  b.TransformPending = 1;
  EXPECT_EQ(a, b);

  // Changes one thing in a copy of a, so a result of true can come only from that change.
  const auto differs = [&](auto change) {
    OverlayList c = a;
    change(c);
    return !(a == c);
  };
  EXPECT_TRUE(differs([](OverlayList& c) { c.Records[3].Exposure += 1e-5; }));
  EXPECT_TRUE(differs([](OverlayList& c) { c.Records[3].ExtraAmount = 1; }));
  EXPECT_TRUE(differs([](OverlayList& c) { c.Records[3].Active = 1; }));
  EXPECT_TRUE(differs([](OverlayList& c) { c.Records[3].Strokes[1] = "S2"; }));
  EXPECT_TRUE(differs([](OverlayList& c) { c.Records[3].Strokes.pop_back(); }));
  EXPECT_TRUE(differs([](OverlayList& c) { c.OverlayColor = 0xFF00; }));
  EXPECT_TRUE(differs([](OverlayList& c) { c.Version = 6; }));
}

TEST(OverlayRecord, CountsExposureOrFillLightAHundredThousandthApartAsWrittenAsDifferent) {
  struct Case {
    double A, B;
    bool Different;
  };
  // 0.69999 lies a hundred-thousandth below 0.7 in decimal, a rounding error less in binary.
  const Case cases[] = {{0.7, 0.69999, true}, {0.7, 0.700009, false}, {-2.0, -2.00001, true}, {1.5, 1.5, false}};
  for (const Case& c : cases) {
    OverlayRecord a;
    OverlayRecord b;
    a.Exposure = c.A;
    b.Exposure = c.B;
    EXPECT_EQ(OverlayRecord::IsDifferent(a, b), c.Different) << c.A << " " << c.B;
    // Moves the values to FillLight and leaves both Exposures at the same default, so the second
    // check rests on FillLight alone. Its arguments are swapped too, to show that their order does
    // not matter.
    std::swap(a.Exposure, a.FillLight);
    std::swap(b.Exposure, b.FillLight);
    EXPECT_EQ(OverlayRecord::IsDifferent(b, a), c.Different) << c.B << " " << c.A;
  }
}

TEST(OverlayList, ResetKeepsValuesShowFlagsAndThePendingTransform) {
  OverlayList list = ActiveList();
  list.SetRecord(3, Mask(), {.Contrast = 9, .ShowMask = 1}, 1, 1);
  list.AddStroke(3, "stroke");
  list.TransformPending = 1;
  list.FastGain = 1;
  list.SelectedIndex = 3;
  list.OverlayColor = 1;
  // Record 3 loses its mask, flags and strokes but keeps Contrast and ShowMask, so a caller that
  // needs neutral values must set them itself after Reset.
  list.Reset();
  EXPECT_EQ(list.Active, 0);
  EXPECT_EQ(list.FastGain, 0);
  EXPECT_EQ(list.SelectedIndex, -1);
  EXPECT_EQ(list.OverlayColor, 255u);
  EXPECT_EQ(list.TransformPending, 1);
  const OverlayRecord& record = list.Records[3];
  EXPECT_FALSE(record.Mask);
  EXPECT_EQ(record.Enabled + record.Active, 0);
  EXPECT_TRUE(record.Strokes.empty());
  EXPECT_EQ(record.Contrast, 9);
  EXPECT_EQ(record.ShowMask, 1);
}

}  // namespace
}  // namespace qor
