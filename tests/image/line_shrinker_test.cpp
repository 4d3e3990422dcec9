#include "image/line_shrinker.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qor {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<RGBQUAD, 2> kBlackWhite{{{0, 0, 0, 0}, {255, 255, 255, 0}}};
// Green differs from blue and red, so that grey output shows which byte it took.
constexpr std::array<RGBQUAD, 3> kOddTable{{{1, 2, 3, 0}, {40, 50, 60, 0}, {200, 150, 100, 0}}};

std::vector<RGBQUAD> GreyRamp() {
  std::vector<RGBQUAD> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
  return ramp;
}

// Pushes `rows` in order, then the last row again, until the destination is complete; the rows it wrote.
std::vector<Bytes> Shrink(CLineShrinker& shrinker, const std::vector<Bytes>& rows, int destinationHeight) {
  std::vector<Bytes> out;
  Bytes row(shrinker.DestinationStride(), 0xEE);
  for (std::size_t pushed = 0; std::ssize(out) < destinationHeight && pushed < rows.size() + 20000; ++pushed) {
    std::fill(row.begin(), row.end(), 0xEE);
    const LineResult result = shrinker.PutLine(rows[std::min(pushed, rows.size() - 1)], row);
    EXPECT_NE(result, LineResult::Refused);
    if (result == LineResult::Written) out.push_back(row);
  }
  return out;
}

TEST(LineShrinker, AveragesHalfRowsInTwelveBitFixedPoint) {
  // 5 to 2 values: step 1638. Value 0 takes 1638 of v0 and 410 of v1 over 2048; value 1 the 1228 rest of v1, v2
  // whole and 1230 of v3, plus 2048 rounding, over 4096: (24580 >> 11, 124948 >> 12).
  CLineShrinker shrinker;
  ASSERT_TRUE(shrinker.Setup({5, 1}, {2, 1}, 24, false, {}, false));
  const Bytes bgr = {10, 1, 200, 20, 2, 200, 30, 3, 200, 40, 4, 200, 50, 5, 200, 0xAA};
  Bytes out(8, 0xEE);
  ASSERT_TRUE(shrinker.ShrinkLine(bgr, out));
  // Green: (1638 + 820) >> 11 = 1 and (2048 + 2456 + 4914 + 4920) >> 12 = 3; the padding is cleared.
  EXPECT_EQ(out, (Bytes{12, 1, 200, 30, 3, 200, 0, 0}));

  // 4 rows to 2 of 7 columns (kept): row 0 itself, then (row 1 + row 2 + 1) / 2; row 3 adds nothing.
  ASSERT_TRUE(shrinker.Setup({7, 4}, {7, 2}, 8, true, GreyRamp(), false));
  const std::vector<Bytes> rows = {{9, 8, 7, 6, 5, 4, 3, 0},
                                   {10, 20, 30, 40, 50, 60, 70, 0},
                                   {11, 20, 31, 41, 0, 255, 1, 0},
                                   {99, 99, 99, 99, 99, 99, 99, 0}};
  EXPECT_EQ(Shrink(shrinker, rows, 2),
            (std::vector<Bytes>{{9, 8, 7, 6, 5, 4, 3, 0}, {11, 20, 31, 41, 25, 158, 36, 0}}));
}

TEST(LineShrinker, ReadsEachDepthThroughItsTable) {
  struct Case {
    int BitCount;
    bool Grey;
    std::vector<RGBQUAD> Table;
    Bytes Row;       // 11 pixels.
    Bytes Expected;  // The same 11 pixels: equal sizes pass the values through.
  };
  const std::vector<Case> cases = {
      // The last partial byte of a 1-bit row counts: pixels 8 and 10 are set.
      {1,
       true,
       {kBlackWhite.begin(), kBlackWhite.end()},
       {0b10110010, 0b10100000},
       {255, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255}},
      // Grey output takes the green byte; index 3 lies beyond the given table and reads black.
      {4,
       true,
       {kOddTable.begin(), kOddTable.end()},
       {0x01, 0x23, 0x10, 0x22, 0x11, 0x00},
       {2, 50, 150, 0, 50, 2, 150, 150, 50, 50, 2}},
      {8,
       true,
       {kOddTable.begin(), kOddTable.end()},
       {2, 1, 0, 2, 2, 1, 0, 0, 1, 2, 1},
       {150, 50, 2, 150, 150, 50, 2, 2, 50, 150, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.BitCount);
    CLineShrinker shrinker;
    ASSERT_TRUE(shrinker.Setup({11, 1}, {11, 1}, c.BitCount, c.Grey, c.Table, false));
    EXPECT_EQ(Shrink(shrinker, {c.Row}, 1), (std::vector<Bytes>{[&] {
                Bytes padded = c.Expected;
                padded.resize(12, 0);
                return padded;
              }()}));
  }

  // 5-5-5 fields widen to (c x 255 + 16) / 31: red 31 -> 255, green 16 -> 132, blue 1 -> 8; bit 15 is ignored.
  CLineShrinker shrinker;
  ASSERT_TRUE(shrinker.Setup({3, 1}, {3, 1}, 16, false, {}, false));
  const std::uint16_t word = 31 << 10 | 16 << 5 | 1;
  const Bytes row = {word & 0xFF, word >> 8, 0, 0x80, 0xFF, 0x7F};
  EXPECT_EQ(Shrink(shrinker, {row}, 1), (std::vector<Bytes>{{8, 132, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0}}));
  // Colour output of an indexed source keeps blue, green and red apart.
  ASSERT_TRUE(shrinker.Setup({3, 1}, {3, 1}, 8, false, kOddTable, false));
  EXPECT_EQ(Shrink(shrinker, {{2, 0, 1, 0}}, 1), (std::vector<Bytes>{{200, 150, 100, 1, 2, 3, 40, 50, 60, 0, 0, 0}}));
}

TEST(LineShrinker, WritesTheLastPixelAndEndsAtExtremeReductions) {
  // 6000 to 320: the step 218 sums to 1308000, short of the 1308672 that the last pixel needs; it is finished with
  // the last source value. Value k is complete after (2048 + 4096 k) / 218 source pixels: 317 after 5965.5 and 318
  // after 5984.3, so with the last 16 source pixels 250 and the rest 100, value 317 is 100 and value 319 is 250.
  Bytes wide(6000, 100);
  std::fill(wide.end() - 16, wide.end(), 250);
  CLineShrinker shrinker;
  ASSERT_TRUE(shrinker.Setup({6000, 1}, {320, 1}, 8, true, GreyRamp(), false));
  Bytes out(320, 0xEE);
  ASSERT_TRUE(shrinker.ShrinkLine(wide, out));
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[317], 100);
  EXPECT_EQ(out[319], 250);

  // Beyond 8192:1 the rounded step would be 0 and no value would ever fill; it is at least 1.
  ASSERT_TRUE(shrinker.Setup({9001, 1}, {1, 1}, 8, true, GreyRamp(), false));
  EXPECT_EQ(Shrink(shrinker, {Bytes(9004, 77)}, 1), (std::vector<Bytes>{{77, 0, 0, 0}}));
  ASSERT_TRUE(shrinker.Setup({3, 9001}, {3, 1}, 24, false, {}, false));
  const std::vector<Bytes> tall(1, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0});
  EXPECT_EQ(Shrink(shrinker, tall, 1), (std::vector<Bytes>{{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}}));
}

TEST(LineShrinker, RefusesWhatItCannotRead) {
  CLineShrinker shrinker;
  EXPECT_FALSE(shrinker.Setup({5, 5}, {6, 5}, 24, false, {}, false));  // Wider.
  EXPECT_FALSE(shrinker.Setup({5, 5}, {5, 0}, 24, false, {}, false));  // Empty.
  EXPECT_FALSE(shrinker.Setup({5, 5}, {2, 2}, 24, true, {}, false));   // Grey from colour.
  EXPECT_FALSE(shrinker.Setup({5, 5}, {2, 2}, 32, false, {}, false));  // No such depth.
  EXPECT_FALSE(shrinker.Setup({5, 5}, {2, 2}, 8, false, {}, false));   // No table.
  Bytes out(8);
  EXPECT_EQ(shrinker.PutLine(Bytes(15), out), LineResult::Refused);  // Not set up.
  ASSERT_TRUE(shrinker.Setup({5, 5}, {2, 2}, 24, false, {}, false));
  EXPECT_EQ(shrinker.PutLine(Bytes(14), out), LineResult::Refused);  // Row too short.
  Bytes shortOut(5);
  EXPECT_EQ(shrinker.PutLine(Bytes(15), shortOut), LineResult::Refused);  // Destination too short.
}

TEST(LineSharpener, SharpensTheMiddleRowOneRowBehind) {
  // 3 x 3 pixels of 24 bits: only the centre pixel is sharpened, each channel on its own case.
  // Blue: 28 x 100 - 2 (10 + 20) = 2740 -> (2740 + 7) >> 4 = 171.
  // Green: 2800 - 2 (8 + 20) = 2744 -> 171 (rounding with 8 would give 172).
  // Red: 28 x 147 = 4116 > 4080 -> 255; a corner of 1 under a dark centre gives -1 -> 0 (in the blue of row 2).
  const std::vector<Bytes> rows = {{0, 0, 0, 10, 8, 0, 0, 0, 0, 0, 0, 0},
                                   {0, 0, 0, 100, 100, 147, 0, 0, 0, 0, 0, 0},
                                   {0, 0, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0}};
  CLineSharpener sharpener;
  ASSERT_TRUE(sharpener.Setup({3, 3}, 24));
  Bytes out(12, 0xEE);
  const std::vector<LineResult> expected = {LineResult::Held, LineResult::Written, LineResult::Written,
                                            LineResult::Written, LineResult::Held};
  std::vector<Bytes> written;
  for (int call = 0; call < 5; ++call) {
    EXPECT_EQ(sharpener.PutLine(rows[std::min(call, 2)], out), expected[call]) << call;
    if (expected[call] == LineResult::Written) written.push_back(out);
  }
  EXPECT_EQ(written, (std::vector<Bytes>{rows[0], {0, 0, 0, 171, 171, 255, 0, 0, 0, 0, 0, 0}, rows[2]}));

  // 4073 rounds to 255 and a corner sum of 1 under a dark centre gives 0; grey rows have neighbours 1 byte apart.
  ASSERT_TRUE(sharpener.Setup({4, 3}, 8));
  const std::vector<Bytes> grey = {{15, 0, 0, 1}, {0, 146, 0, 0}, {0, 0, 0, 0}};
  written.clear();
  for (int call = 0; call < 4; ++call) {
    if (sharpener.PutLine(grey[std::min(call, 2)], out) == LineResult::Written)
      written.push_back({out.begin(), out.begin() + 4});
  }
  // Centre 1: 4088 - 15 = 4073 -> 255. Centre 2: 0 - 2 x 146 - 1 = -293 -> 0.
  EXPECT_EQ(written, (std::vector<Bytes>{grey[0], {0, 255, 0, 0}, grey[2]}));
}

TEST(LineSharpener, PassesNarrowImagesAndConstantsThrough) {
  CLineSharpener sharpener;
  Bytes out(8, 0xEE);
  ASSERT_TRUE(sharpener.Setup({5, 2}, 8));
  EXPECT_EQ(sharpener.PutLine(Bytes{1, 200, 3, 4, 5}, out), LineResult::Written);  // No delay.
  EXPECT_EQ(out, (Bytes{1, 200, 3, 4, 5, 0, 0, 0}));
  ASSERT_TRUE(sharpener.Setup({2, 9}, 24));
  EXPECT_EQ(sharpener.PutLine(Bytes{9, 8, 7, 6, 5, 4}, out), LineResult::Written);
  EXPECT_EQ(out, (Bytes{9, 8, 7, 6, 5, 4, 0, 0}));
  EXPECT_FALSE(sharpener.Setup({5, 5}, 16));

  // The kernel sums to 16: a constant image stays constant, shrunk and sharpened, the held row flushed last.
  CLineShrinker shrinker;
  ASSERT_TRUE(shrinker.Setup({9, 7}, {5, 3}, 24, false, {}, true));
  Bytes row(28, 0);
  for (int x = 0; x < 9; ++x) std::copy_n(std::array<std::uint8_t, 3>{30, 140, 250}.begin(), 3, row.begin() + 3 * x);
  const std::vector<Bytes> expected(3, {30, 140, 250, 30, 140, 250, 30, 140, 250, 30, 140, 250, 30, 140, 250, 0});
  EXPECT_EQ(Shrink(shrinker, std::vector<Bytes>(7, row), 3), expected);
}

}  // namespace
}  // namespace qor
