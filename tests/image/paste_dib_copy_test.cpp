#include "image/paste_dib_copy.h"

#include "support/images.h"

namespace qor {
namespace {

TEST(PasteDIBCopy, ConvertsTheSourceAndLeavesTheDestinationAlone) {
  const DIBHandle destination = MakeFlat<Bgr24>(5, 3, Rgb8(1, 2, 3));
  const DIBHandle source = MakeImage<Rgba64>(
      Rows<Rgba64>{{Rgb16(0x1000, 0x2000, 0x3000), Rgb16(0xFF00, 0, 0)}, {Rgb16(0, 0xEE00, 0), Rgb16(0, 0, 0xDD00)}});
  // The top-left corner at column 3, row 2 from the top: the bottom row and the last column are cut off.
  const DIBHandle pasted = IP_PasteDIBCopy(destination, source, {3, 2, 0, 0});
  const Bgr24 o = Rgb8(1, 2, 3);
  EXPECT_EQ(RowsOf<Bgr24>(pasted),
            (Rows<Bgr24>{{o, o, o, o, o}, {o, o, o, o, o}, {o, o, o, Rgb8(0x10, 0x20, 0x30), Rgb8(0xFF, 0, 0)}}));
  EXPECT_TRUE(SameImage(destination, MakeFlat<Bgr24>(5, 3, Rgb8(1, 2, 3))));

  EXPECT_FALSE(IP_PasteDIBCopy({}, source, {}));
  EXPECT_FALSE(IP_PasteDIBCopy(destination, {}, {}));
  EXPECT_FALSE(IP_PasteDIBCopy(MakeNoise(5, 3, PF_BGRA32), source, {}));
}

TEST(PasteDIBCopy, KeepsTheColoursOfIndicesUnderAnotherColourTable) {
  const RGBQUAD redBlue[] = {{0, 0, 255, 0}, {255, 0, 0, 0}};
  const RGBQUAD blueRed[] = {{255, 0, 0, 0}, {0, 0, 255, 0}};
  const DIBHandle destination = MakeFromBytes(3, 8, {{0, 0, 0}, {0, 0, 0}}, redBlue);
  const DIBHandle source = MakeFromBytes(2, 8, {{0, 1}}, blueRed);
  // Source index 0 is blue, which is index 1 of the destination's table.
  EXPECT_EQ(BytesOf(IP_PasteDIBCopy(destination, source, {1, 1, 0, 0})), (ByteRows{{0, 0, 0}, {0, 1, 0}}));
}

}  // namespace
}  // namespace qor
