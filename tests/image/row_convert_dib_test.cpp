#include "image/row_convert_dib.h"

#include "support/images.h"

namespace qor {
namespace {

using Bytes = ByteRows;

DIBHandle MakeBits(int width, const Bytes& rows) { return MakeFromBytes(width, 1, rows); }

TEST(RotateRightAngle, TurnsEachWayAndRefusesOtherAngles) {
  const DIBHandle source = MakeImage<Grey8>({{1, 2, 3}, {4, 5, 6}});
  // 90 is clockwise: the left column, read upwards, becomes the top row.
  EXPECT_EQ(RowsOf<Grey8>(IP_RotateRightAngle(*source, 90)), (Rows<Grey8>{{4, 1}, {5, 2}, {6, 3}}));
  EXPECT_EQ(RowsOf<Grey8>(IP_RotateRightAngle(*source, -90)), (Rows<Grey8>{{3, 6}, {2, 5}, {1, 4}}));
  EXPECT_EQ(RowsOf<Grey8>(IP_RotateRightAngle(*source, 270)), (Rows<Grey8>{{3, 6}, {2, 5}, {1, 4}}));
  EXPECT_EQ(RowsOf<Grey8>(IP_RotateRightAngle(*source, 180)), (Rows<Grey8>{{6, 5, 4}, {3, 2, 1}}));
  EXPECT_FALSE(IP_RotateRightAngle(*source, 0));
  EXPECT_FALSE(IP_RotateRightAngle(*source, 45));

  const DIBHandle colour = MakeImage<Bgr24>({{Rgb8(1, 2, 3), Rgb8(4, 5, 6)}});
  EXPECT_EQ(RowsOf<Bgr24>(IP_RotateRightAngle(*colour, 90)), (Rows<Bgr24>{{Rgb8(1, 2, 3)}, {Rgb8(4, 5, 6)}}));

  // Nine bits 1 0 1 1 0 0 0 1 1: half a turn ends mid-byte with the spare bits clear.
  const DIBHandle bits = MakeBits(9, {{0xB1, 0x80}});
  EXPECT_EQ(BytesOf(IP_RotateRightAngle(*bits, 180)), (Bytes{{0xC6, 0x80}}));
  // A quarter turn makes a column of them, the leftmost on top, each the high bit of its row.
  EXPECT_EQ(BytesOf(IP_RotateRightAngle(*bits, 90)),
            (Bytes{{0x80}, {0x00}, {0x80}, {0x80}, {0x00}, {0x00}, {0x00}, {0x80}, {0x80}}));
}

TEST(ShrinkBitsToGrey, CountsSetSamplesInEachBox) {
  // Five columns to two: boxes 0..1 and 2..4 (scale 2.5), three levels.
  const DIBHandle odd = MakeBits(5, {{0xB8}});  // 1 0 1 1 1
  EXPECT_EQ(RowsOf<Grey8>(IP_ShrinkBitsToGrey(*odd, {2, 1}, 3, false)), (Rows<Grey8>{{1, 2}}));
  EXPECT_EQ(RowsOf<Grey8>(IP_ShrinkBitsToGrey(*odd, {2, 1}, 3, true)), (Rows<Grey8>{{1, 0}}));
  EXPECT_EQ(IP_ShrinkBitsToGrey(*odd, {2, 1}, 3, false)->GetColorCount(), 3);

  // Thirty columns to one: every second column is sampled, starting at column 1.
  const DIBHandle stripes = MakeBits(30, {{0x55, 0x55, 0x55, 0x54}});
  EXPECT_EQ(RowsOf<Grey8>(IP_ShrinkBitsToGrey(*stripes, {1, 1}, 16, false)), (Rows<Grey8>{{15}}));
  const DIBHandle shifted = MakeBits(30, {{0xAA, 0xAA, 0xAA, 0xA8}});
  EXPECT_EQ(RowsOf<Grey8>(IP_ShrinkBitsToGrey(*shifted, {1, 1}, 16, false)), (Rows<Grey8>{{0}}));

  EXPECT_FALSE(IP_ShrinkBitsToGrey(*odd, {6, 1}, 3, false));
  EXPECT_FALSE(IP_ShrinkBitsToGrey(*odd, {0, 1}, 3, false));
  EXPECT_FALSE(IP_ShrinkBitsToGrey(*MakeFlat(3, 1, Grey8{0}), {1, 1}, 3, false));
}

}  // namespace
}  // namespace qor
