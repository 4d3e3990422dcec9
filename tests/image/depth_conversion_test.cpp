/*
 * Checks the conversions between 8 and 16 bits per channel against values worked out by hand.
 * Small pictures go through a converter and come out as a new image, or as an empty handle when
 * the source has another depth or the work is cancelled. IP_ReduceTo8BitsPerChannel differs: it
 * picks the conversion from the image's format and swaps the result into the caller's own handle.
 */
#include "image/depth_conversion.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(DepthConversion, WeighsGreyAndWidensByHand) {
  // (0.59 G + 0.11 B + 0.3 R) / 255 x 65535, truncated.
  const DIBHandle colours = MakeImage<Bgr24>(
      {{Rgb8(255, 255, 255), Rgb8(255, 0, 0), Rgb8(0, 255, 0)}, {Rgb8(128, 128, 128), Rgb8(0, 0, 255), Rgb8(1, 2, 3)}});
  // Pure red gives 0.3 x 65535 = 19660.5, cut to 19660; (1, 2, 3) gives 1.81 x 257 = 465.17, cut
  // to 465.
  EXPECT_EQ(RowsOf<Grey16>(IP_Convert24ToGrey16DIB(colours)),
            (Rows<Grey16>{{65535, 19660, 38665}, {32896, 7208, 465}}));
  // Widening to 64 bits makes the old value the high byte, so 1 becomes 256 and not 257.
  EXPECT_EQ(RowsOf<Rgba64>(IP_Convert24To64DIB(colours))[1][2], Rgb16(256, 512, 768));

  const DIBHandle deep = MakeImage<Rgba64>({{Rgb16(1000, 2000, 3000, 7), Rgb16(65535, 0, 0x1234, 0)}});
  // Only the high bytes are kept, 1000 / 256 = 3.9 giving 3, and the fourth channel is dropped.
  EXPECT_EQ(RowsOf<Bgr24>(IP_Convert64To24DIB(deep)), (Rows<Bgr24>{{Rgb8(3, 7, 11), Rgb8(255, 0, 0x12)}}));
  // 0.59 x 2000 + 0.3 x 1000 + 0.11 x 3000 = 1810.
  EXPECT_EQ(RowsOf<Grey16>(IP_Convert64ToGrey16DIB(deep))[0][0], 1810);
  EXPECT_EQ(RowsOf<Grey16>(IP_Convert64RedToGrey16DIB(deep)), (Rows<Grey16>{{1000, 65535}}));

  const DIBHandle grey = MakeImage<Grey16>({{0x1234, 0xFFFF, 0x00FF}});
  EXPECT_EQ(RowsOf<Grey8>(IP_ConvertGrey16ToGrey8DIB(grey)), (Rows<Grey8>{{0x12, 0xFF, 0x00}}));
  EXPECT_EQ(RowsOf<Bgr24>(IP_ConvertGrey16To24DIB(grey))[0][0], Rgb8(0x12, 0x12, 0x12));
  // The grey goes whole into three channels and the fourth is filled with 65535.
  EXPECT_EQ(RowsOf<Rgba64>(IP_ConvertGrey16To64DIB(grey))[0][2], Rgb16(0xFF, 0xFF, 0xFF, 65535));
  EXPECT_EQ(RowsOf<Grey16>(IP_ConvertGrey8ToGrey16DIB(MakeImage<Grey8>({{0, 1, 255}}))),
            (Rows<Grey16>{{0, 256, 65280}}));
}

TEST(DepthConversion, SixteenBitGreyComesBackFromSixtyFourBitsWhole) {
  // Every level once, in a picture of odd width: 65,536 levels and 17 more that start again from 0.
  const DIBHandle grey =
      MakeImage<Grey16>(257, 255, [](int x, int y) { return static_cast<Grey16>((y * 257 + x) & 0xFFFF); });
  // With equal channels the weights 59 + 30 + 11 make exactly 100, so the grey must return
  // unchanged. A floating-point sum that falls just short would lose one when truncated.
  const DIBHandle back = IP_Convert64ToGrey16DIB(IP_ConvertGrey16To64DIB(grey));
  ASSERT_TRUE(back);
  EXPECT_EQ(RowsOf<Grey16>(back), RowsOf<Grey16>(grey));
  // Colours keep the truncation: (59 x 3 + 30 x 2 + 11 x 1) / 100 = 2.48 gives 2; white stays white.
  EXPECT_EQ(
      RowsOf<Grey16>(IP_Convert64ToGrey16DIB(MakeImage<Rgba64>({{Rgb16(2, 3, 1, 0), Rgb16(65535, 65535, 65535, 0)}}))),
      (Rows<Grey16>{{2, 65535}}));
}

TEST(DepthConversion, RefusesOtherDepthsAndStopsWhenCancelled) {
  EXPECT_FALSE(IP_Convert64To24DIB(MakeScene(3, 2)));
  // Also 16 bits a pixel, so the depth alone must not pass it as grey.
  EXPECT_FALSE(IP_ConvertGrey16ToGrey8DIB(MakeNoise(3, 2, PF_RGB555)));
  EXPECT_FALSE(IP_Convert24To64DIB(MakeScene(3, 2), CancelAtOnce()));
  EXPECT_FALSE(IP_Convert64To24DIB(MakeScene(3, 2, PF_RGBA64), CancelAtOnce()));
}

TEST(DepthConversion, ReducesOnlySixteenBitsPerChannelAndKeepsTheFlags) {
  DIBHandle deep = MakeScene(5, 3, PF_RGBA64);
  deep->AddFlags(0x40);
  ASSERT_TRUE(IP_ReduceTo8BitsPerChannel(deep));
  EXPECT_EQ(deep->GetPixelFormat(), PF_BGR24);
  EXPECT_EQ(deep->GetFlags(), 0x40u);

  DIBHandle grey = MakeScene(5, 3, PF_Grey16);
  ASSERT_TRUE(IP_ReduceTo8BitsPerChannel(grey));
  EXPECT_EQ(grey->GetPixelFormat(), PF_Grey8);

  DIBHandle plain = MakeScene(5, 3);
  const CDIB* before = plain.Get();
  ASSERT_TRUE(IP_ReduceTo8BitsPerChannel(plain));
  // Already 8 bits per channel, so the handle keeps the very same image.
  EXPECT_EQ(plain.Get(), before);

  DIBHandle cancelled = MakeScene(5, 3, PF_RGBA64);
  const CDIB* kept = cancelled.Get();
  EXPECT_FALSE(IP_ReduceTo8BitsPerChannel(cancelled, CancelAtOnce()));
  // A cancelled conversion must leave the original in the handle.
  EXPECT_EQ(cancelled.Get(), kept);
  DIBHandle empty;
  EXPECT_FALSE(IP_ReduceTo8BitsPerChannel(empty));
}

}  // namespace
}  // namespace qor
