/*
 * Checks that a rectangle can be cut out of an image, and an image pasted into another, without
 * converting pixels. Small pictures with known values are made by hand, one call moves them, and
 * the target's rows are read back from the top. Copying is strict, wanting the rectangle inside
 * the source and of the target's size, whereas pasting cuts off what falls outside and still
 * succeeds.
 */
#include "image/copy_rect.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

/// The used bytes of each row, top row first.
TEST(CopyRect, CopiesFromTheTopAtEveryDepth) {
  // The last channel spells the position, so 31 must come from column 3, row 1.
  const DIBHandle wide = MakeImage<Bgra32>(5, 3, [](int x, int y) {
    return Bgra32{std::uint8_t(x), std::uint8_t(y), 7, std::uint8_t(10 * x + y)};
  });
  const DIBHandle part = NewDIB(2, 2, PF_BGRA32);
  // Right and bottom are exclusive: 5 - 3 by 3 - 1 gives the 2 x 2 of the target.
  ASSERT_TRUE(IP_CopyRect(*wide, *part, {3, 1, 5, 3}));
  EXPECT_EQ(RowsOf<Bgra32>(part), (Rows<Bgra32>{{{3, 1, 7, 31}, {4, 1, 7, 41}}, {{3, 2, 7, 32}, {4, 2, 7, 42}}}));

  // Nine 1-bit pixels 1 0 1 1 0 0 0 1 1 in the top row; columns 3 to 8 start mid-byte and end mid-byte.
  DIBHandle bits = NewDIB(9, 2, PF_Grey1);
  const auto rows = WriteBytes(*bits).Flipped();
  std::ranges::copy(std::vector<std::uint8_t>{0xB1, 0x80}, rows.Row(0).begin());
  std::ranges::copy(std::vector<std::uint8_t>{0xFF, 0x80}, rows.Row(1).begin());
  const DIBHandle bitPart = NewDIB(6, 1, PF_Grey1);
  // Starts as all ones, so the zeros expected below must really be written.
  WriteBytes(*bitPart).Row(0)[0] = 0xFF;
  ASSERT_TRUE(IP_CopyRect(*bits, *bitPart, {3, 0, 9, 1}));
  EXPECT_EQ(BytesOf(*bitPart), (std::vector<std::vector<std::uint8_t>>{{0x8C}}));  // 1 0 0 0 1 1

  const DIBHandle nibbles = MakeNoise(7, 2, PF_Indexed4);
  const DIBHandle nibblePart = NewDIBLike(*nibbles, 3, 1);
  ASSERT_TRUE(IP_CopyRect(*nibbles, *nibblePart, {1, 1, 4, 2}));
  for (int x = 0; x < 3; ++x) EXPECT_EQ(nibblePart->GetPixel(x, 0), nibbles->GetPixel(x + 1, 1));
}

TEST(CopyRect, RefusesEmptyOrOutsideRectanglesAndStopsWhenCancelled) {
  const DIBHandle source = MakeScene(5, 4);
  const DIBHandle target = NewDIB(2, 2, PF_BGR24);
  // The first two are 0 wide and 0 high. The other three are 2 x 2 like the target, so only their
  // place can refuse them: left -1, right 6 of 5, bottom 5 of 4.
  for (const RECT& rect : {RECT{1, 1, 1, 3}, RECT{1, 2, 3, 2}, RECT{-1, 0, 1, 2}, RECT{4, 0, 6, 2}, RECT{0, 3, 2, 5}}) {
    EXPECT_FALSE(IP_CopyRect(*source, *target, rect)) << testing::PrintToString(rect);
  }
  EXPECT_FALSE(IP_CopyRect(*source, *NewDIB(3, 2, PF_BGR24), {0, 0, 2, 2}));  // Not the rectangle's size.
  EXPECT_FALSE(IP_CopyRect(*source, *target, {0, 0, 2, 2}, CancelAtOnce()));

  // Percent of the source's height, each new one once: rows 1 and 2 of 4 are 25 and 50.
  ProgressLog log;
  ASSERT_TRUE(IP_CopyRect(*source, *target, {0, 0, 2, 2}, log.Get()));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{25, 100}, {50, 100}}));
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

TEST(PasteDIB, SkipsWhatFallsOutsideAtEveryCorner) {
  const auto paste = [](POINT at) {
    const DIBHandle target = MakeFlat(4, 3, Grey8{0});
    EXPECT_TRUE(IP_PasteDIBAt(*target, *MakeImage<Grey8>({{1, 2, 3}, {4, 5, 6}}), at));
    return RowsOf<Grey8>(target);
  };
  EXPECT_EQ(paste({2, 1}), (Rows<Grey8>{{0, 0, 0, 0}, {0, 0, 1, 2}, {0, 0, 4, 5}}));
  EXPECT_EQ(paste({-2, -1}), (Rows<Grey8>{{6, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
  // Nothing overlaps here, yet the call still has to return true.
  EXPECT_EQ(paste({4, 0}), paste({-3, 0}));
  // INT32_MIN has no 32-bit negative, so the number of skipped pixels cannot be had by negating it
  // as an int.
  EXPECT_EQ(paste({0, 3}), paste({INT32_MIN, INT32_MIN}));

  // Packed pixels land mid-byte, and a negative left skips the first ones; the neighbours stay.
  DIBHandle bits = NewDIB(9, 1, PF_Grey1);
  std::ranges::fill(WriteBytes(*bits).Row(0), std::uint8_t{0});
  DIBHandle ones = NewDIB(3, 1, PF_Grey1);
  WriteBytes(*ones).Row(0)[0] = 0xA0;  // 1 0 1
  ASSERT_TRUE(IP_PasteDIBAt(*bits, *ones, {7, 0}));
  ASSERT_TRUE(IP_PasteDIBAt(*bits, *ones, {-1, 0}));
  EXPECT_EQ(BytesOf(*bits), (std::vector<std::vector<std::uint8_t>>{{0x41, 0x00}}));  // 0 1 0 0 0 0 0 1 | 0

  // An 8-bit image is not converted to fit a 1-bit target but refused.
  EXPECT_FALSE(IP_PasteDIBAt(*bits, *MakeFlat(1, 1, Grey8{0}), {0, 0}));
}

}  // namespace
}  // namespace qor
