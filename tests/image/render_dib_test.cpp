/*
 * Checks which images IP_ForDeviceDIB hands back as they are and which it turns into a new one.
 */
#include "image/render_dib.h"

#include "support/images.h"

namespace qor {
namespace {

TEST(ForDevice, NarrowsPrivateFormatsAndJoinsStrips) {
  const DIBHandle colour = MakeScene(7, 3);
  EXPECT_EQ(IP_ForDeviceDIB(colour), colour);
  const DIBHandle words = MakeNoise(7, 3, PF_RGB555);
  EXPECT_EQ(IP_ForDeviceDIB(words), words);
  EXPECT_FALSE(IP_ForDeviceDIB({}));

  // The low bytes are chosen to show truncation: 0x34FF gives 0x34, where rounding would give
  // 0x35.
  const DIBHandle deep = MakeImage<Rgba64>(Rows<Rgba64>{{Rgb16(0x1280, 0x34FF, 0x5600), Rgb16(0xFF01, 0, 0x0100)}});
  const DIBHandle grey = MakeImage<Grey16>(Rows<Grey16>{{0x12FF, 0xAB00, 0x0001}});
  EXPECT_EQ(RowsOf<Bgr24>(IP_ForDeviceDIB(deep)), (Rows<Bgr24>{{Rgb8(0x12, 0x34, 0x56), Rgb8(0xFF, 0, 1)}}));
  EXPECT_EQ(RowsOf<Bgr24>(IP_ForDeviceDIB(InStrips(grey))),
            (Rows<Bgr24>{{Rgb8(0x12, 0x12, 0x12), Rgb8(0xAB, 0xAB, 0xAB), Rgb8(0, 0, 0)}}));

  // Held whole, this image came back unchanged, so the strips alone call for a new one, with its
  // rows in a single buffer.
  const DIBHandle joined = IP_ForDeviceDIB(InStrips(colour));
  ASSERT_TRUE(joined);
  EXPECT_FALSE(joined->IsInStrips());
  EXPECT_NE(joined->GetBits(), nullptr);
  EXPECT_TRUE(SameImage(joined, colour));
}

}  // namespace
}  // namespace qor
