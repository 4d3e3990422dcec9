/*
 * Fixes the defaults of the raw processor parameters, what a clone carries over, and which fields
 * each comparer looks at. The comparers for stages A to D, the curve, the unsharp mask and the
 * crop words see different, partly overlapping sets of fields, and some fields are seen by none of
 * them. The stage A, B and C comparers take a flag that chooses between comparing the tables in
 * full and only their start. A new field therefore needs a decision for each comparer and for
 * Clone.
 */
#include "develop/settings/raw_processor_params.h"

#include <gtest/gtest.h>

#include <functional>

namespace qor {
namespace {

TEST(RawProcessorParams, StartsFromTheStatedDefaultsWithZeroTables) {
  const CRawProcessorParams params;
  // Radius and Detail are held against the defaults of their own class, so a change there does not
  // break this test.
  const CUnsharpMaskParams unsharp;
  EXPECT_EQ(params.Unsharp.Amount, 0);
  EXPECT_EQ(params.Unsharp.Radius, unsharp.Radius);
  EXPECT_EQ(params.Unsharp.Detail, unsharp.Detail);
  EXPECT_EQ(params.CurveCount, 5);
  EXPECT_EQ(params.Settings, (std::array<int, 12>{0, 0, 0, 0, 0, 100, 1, 0, 0, 2, 0, 0}));
  EXPECT_EQ(params.Words, (std::array<int, 5>{0, 0, 1, 0, 0}));
  EXPECT_EQ(params.Factors[5], 1.0);
  EXPECT_EQ(params.Demosaic.Quality, 1);
  EXPECT_EQ(params.Crop.Scale, 1.0);
  // The reference wrappers keep the braced list from copying the tables, which have at least 65536
  // entries of four bytes.
  for (const auto& tables : {std::cref(params.TablesA), std::cref(params.TablesB)}) {
    for (const RawProcessorTable& table : tables.get()) {
      EXPECT_TRUE(std::ranges::all_of(table.Get(), [](std::uint32_t entry) { return entry == 0; }));
    }
  }
  // Two fresh records agree in full, tables included.
  EXPECT_TRUE(params.IsEqualStageA(CRawProcessorParams(), true));
}

TEST(RawProcessorParams, CloneCopiesTheSettingsButNotTheBaseOrTheImage) {
  CRawProcessorParams source;
  source.TablesA[2][65535] = 7;
  source.TablesB[0][1000] = 9;
  source.Name = "camera";
  source.Gains[1] = 2.5;
  source.HasCurve = 1;
  source.CurveY[255] = 0.75;
  source.Unsharp.Threshold = 3;
  source.Crop.Corners[3] = 0.5;
  source.Demosaic.CFAPattern = 0xB4B4B4B4;
  source.EndWords[1] = 4;
  // These two members are set only to show that Clone leaves them behind: the copy must hold an
  // empty rectangle and row 0.
  source.ImageRect = {1, 2, 3, 4};
  source.m_nEndRow = 17;

  const std::unique_ptr<CFilterParams> clone = source.Clone();
  const auto* copy = dynamic_cast<const CRawProcessorParams*>(clone.get());
  ASSERT_NE(copy, nullptr);
  source.TablesA[2][65535] = 8;  // The tables are the clone's own.
  EXPECT_EQ(copy->TablesA[2][65535], 7u);
  // Goes back to 7 because the comparisons for stages A, B and C below read TablesA in full and
  // would otherwise see the 8.
  source.TablesA[2][65535] = 7;

  EXPECT_TRUE(copy->IsEqualStageA(source, true));
  EXPECT_TRUE(copy->IsEqualStageB(source, true));
  EXPECT_TRUE(copy->IsEqualStageC(source, true));
  EXPECT_TRUE(copy->IsEqualStageD(source));
  EXPECT_TRUE(copy->IsEqualCurve(source));
  EXPECT_TRUE(copy->IsEqualUnsharp(source));
  EXPECT_TRUE(copy->IsEqualCropWords(source));
  // None of the comparers sees TablesB, so equality above says nothing about it and the entry is
  // checked directly.
  EXPECT_EQ(copy->TablesB[0][1000], 9u);
  EXPECT_EQ(copy->Crop.Corners[3], 0.5);
  EXPECT_EQ(copy->Demosaic.CFAPattern, 0xB4B4B4B4u);
  EXPECT_EQ(copy->EndWords[1], 4);
  EXPECT_EQ(copy->ImageRect, (RECT{0, 0, 0, 0}));
  EXPECT_EQ(copy->m_nEndRow, 0);
}

TEST(RawProcessorParams, EachComparerSeesItsOwnFields) {
  using Change = std::function<void(CRawProcessorParams&)>;
  struct Case {
    const char* field;
    Change change;
    // Stage A, B, C, D, curve, unsharp, crop words: true where the change is seen.
    std::array<bool, 7> seen;
  };
  // Takes a number counted from 1, so Setting(3) changes Settings[2].
  auto Setting = [](int number) { return [number](CRawProcessorParams& p) { p.Settings[number - 1] += 1; }; };
  // Rows where nothing is seen matter as much as the others: they fix what a comparer must ignore.
  // CurveCount starts at 5, so CurveListB[4] is in use and seen while CurveListA[5] lies past the
  // end and is not. CurveX is ignored here because it counts only once HasCurve is set. Factors is
  // seen because Mode is not 1.
  const Case cases[] = {
      {"Settings 1", Setting(1), {1, 1, 1, 0, 0, 0, 0}},
      {"Settings 2", Setting(2), {1, 0, 0, 0, 0, 0, 0}},
      {"Settings 3", Setting(3), {0, 0, 0, 0, 0, 0, 1}},
      {"Settings 5", Setting(5), {0, 0, 0, 0, 0, 0, 1}},
      {"Settings 6", Setting(6), {0, 0, 0, 0, 0, 0, 0}},
      {"Settings 7", Setting(7), {1, 1, 0, 1, 0, 0, 0}},
      {"Settings 11", Setting(11), {1, 1, 1, 0, 0, 0, 0}},
      {"Settings 12", Setting(12), {0, 0, 0, 0, 0, 0, 0}},
      {"Gains", [](auto& p) { p.Gains[3] = 2; }, {1, 1, 1, 0, 0, 0, 0}},
      {"Words 1", [](auto& p) { p.Words[0] = 1; }, {1, 1, 0, 1, 0, 0, 0}},
      {"Words 2", [](auto& p) { p.Words[1] = 1; }, {1, 1, 1, 1, 0, 0, 0}},
      {"Mode", [](auto& p) { p.Mode = 2; }, {1, 1, 0, 1, 0, 0, 0}},
      {"Factors", [](auto& p) { p.Factors[5] = 2; }, {1, 1, 0, 1, 0, 0, 0}},
      {"TablesA", [](auto& p) { p.TablesA[3][0] = 1; }, {1, 1, 1, 0, 0, 0, 0}},
      {"TablesB", [](auto& p) { p.TablesB[0][0] = 1; }, {0, 0, 0, 0, 0, 0, 0}},
      {"TailWords 1", [](auto& p) { p.TailWords[0] = 1; }, {0, 1, 0, 1, 0, 0, 0}},
      {"TailWords 2", [](auto& p) { p.TailWords[1] = 1; }, {0, 0, 0, 0, 0, 0, 0}},
      {"Name", [](auto& p) { p.Name = "x"; }, {0, 1, 0, 1, 0, 0, 0}},
      {"Scales", [](auto& p) { p.Scales[0] = 2; }, {0, 0, 0, 0, 0, 0, 0}},
      {"CurveWordC", [](auto& p) { p.CurveWordC = 1; }, {0, 0, 0, 0, 1, 0, 0}},
      {"CurveCount", [](auto& p) { p.CurveCount = 6; }, {0, 0, 0, 0, 1, 0, 0}},
      {"CurveListB in use", [](auto& p) { p.CurveListB[4] = 1; }, {0, 0, 0, 0, 1, 0, 0}},
      {"CurveListA unused", [](auto& p) { p.CurveListA[5] = 1; }, {0, 0, 0, 0, 0, 0, 0}},
      {"CurveX unused", [](auto& p) { p.CurveX[9] = 1; }, {0, 0, 0, 0, 0, 0, 0}},
      {"Unsharp radius", [](auto& p) { p.Unsharp.Radius += 1; }, {0, 0, 0, 0, 0, 1, 0}},
      {"Unsharp detail", [](auto& p) { p.Unsharp.Detail += 1; }, {0, 0, 0, 0, 0, 1, 0}},
      {"Unsharp mask amount", [](auto& p) { p.Unsharp.MaskAmount += 1; }, {0, 0, 0, 0, 0, 0, 0}},
  };
  const CRawProcessorParams base;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    CRawProcessorParams changed;
    c.change(changed);
    const std::array<bool, 7> equal = {base.IsEqualStageA(changed, true), base.IsEqualStageB(changed, true),
                                       base.IsEqualStageC(changed, true), base.IsEqualStageD(changed),
                                       base.IsEqualCurve(changed),        base.IsEqualUnsharp(changed),
                                       base.IsEqualCropWords(changed)};
    // The table states where a change is seen, while a comparer returns true for equal, hence the
    // negation.
    for (std::size_t i = 0; i < equal.size(); ++i) EXPECT_EQ(equal[i], !c.seen[i]) << "comparer " << i;
  }
}

TEST(RawProcessorParams, ModeOneIgnoresFactorsAndShortComparesStopAt1024Bytes) {
  CRawProcessorParams a;
  CRawProcessorParams b;
  // Mode is set alike in both records so that only Factors[0] can make them differ. It does so in
  // mode 0 but not in mode 1.
  a.Mode = b.Mode = 1;
  b.Factors[0] = 3;
  EXPECT_TRUE(a.IsEqualStageA(b, true));
  EXPECT_TRUE(a.IsEqualStageD(b));
  a.Mode = b.Mode = 0;
  EXPECT_FALSE(a.IsEqualStageA(b, true));

  CRawProcessorParams c;
  // Entry 300 starts at byte 1200, past the 1024 bytes of a short compare, so only the full
  // compare notices it. Entry 255 covers bytes 1020 to 1023 and is noticed by both.
  c.TablesA[0][300] = 1;
  EXPECT_TRUE(c.IsEqualStageC(CRawProcessorParams(), false));
  EXPECT_FALSE(c.IsEqualStageC(CRawProcessorParams(), true));
  c.TablesA[0][300] = 0;
  c.TablesA[0][255] = 1;  // The last entry of the first 1024 bytes.
  EXPECT_FALSE(c.IsEqualStageC(CRawProcessorParams(), false));
}

TEST(RawProcessorParams, CurveCountsOutsideTheListsAreLimited) {
  CRawProcessorParams a;
  CRawProcessorParams b;
  // A count of 1000 is cut to 16 and -3 acts as an empty list. The difference in entry 15 is thus
  // seen for 1000 and 16 but not for -3, which is what count < 16 expresses.
  for (const int count : {1000, -3, 16}) {
    a.CurveCount = b.CurveCount = count;
    b.CurveListA[15] = 1;
    EXPECT_EQ(a.IsEqualCurve(b), count < 16) << count;  // Reads no entry past the 16th.
    b.CurveListA[15] = 0;
    EXPECT_TRUE(a.IsEqualCurve(b)) << count;
  }
  // The lists agree again at this point, so the difference found next can come only from CurveX,
  // which HasCurve brings into the comparison.
  a.HasCurve = b.HasCurve = 1;
  b.CurveX[255] = 1;
  EXPECT_FALSE(a.IsEqualCurve(b));
}

}  // namespace
}  // namespace qor
