/*
 * Checks filling, copying, region transfer and mean levels across pixel formats. Targets start as
 * noise or as a flat colour unlike the expected result, so pixels left unwritten or wrongly
 * written show up. Input of an unsuitable depth or size is refused with false, or with -1 where
 * the result is a level. The region tests count rows from the bottom, both in their rectangles and
 * in the views that read the result.
 */
#include "imaging/fill.h"

#include "support/images.h"

namespace qor {
namespace {

TEST(FillColor, EachDepthTakesItsShareOfTheColour) {
  // Three different levels, so that swapped channels would show.
  const COLORREF colour = MakeColorRef(0x12, 0x34, 0x56);
  const DIBHandle colour24 = MakeNoise(7, 3, PF_BGR24);
  ASSERT_TRUE(IP_FillColor(colour24, colour, 9));
  EXPECT_EQ(RowsOf<Bgr24>(colour24), Rows<Bgr24>(3, std::vector(7, Rgb8(0x12, 0x34, 0x56))));

  // Words red x 256, green x 256, blue x 256 and the fourth as given; images in strips too.
  const DIBHandle deep = InStrips(MakeNoise(7, 3, PF_RGBA64));
  // Full blue becomes 255 x 256 = 65280, not 65535, because the level is only shifted up.
  ASSERT_TRUE(IP_FillColor(deep, MakeColorRef(0, 0, 0xFF), 1234));
  EXPECT_EQ(RowsOf<Rgba64>(deep), Rows<Rgba64>(3, std::vector(7, Rgb16(0, 0, 65280, 1234))));

  const DIBHandle grey = MakeNoise(7, 3, PF_Grey8);
  ASSERT_TRUE(IP_FillColor(grey, colour, 0));
  // Grey takes the red level alone, not a weighted mix of the three.
  EXPECT_EQ(RowsOf<Grey8>(grey), Rows<Grey8>(3, std::vector<Grey8>(7, 0x12)));
  const DIBHandle grey16 = MakeNoise(7, 3, PF_Grey16);
  ASSERT_TRUE(IP_FillColor(grey16, colour, 0));
  EXPECT_EQ(RowsOf<Grey16>(grey16), Rows<Grey16>(3, std::vector<Grey16>(7, 0x1200)));

  EXPECT_FALSE(IP_FillColor(MakeNoise(7, 3, PF_BGRA32), colour, 0));
  EXPECT_FALSE(IP_FillColor(MakeNoise(7, 3, PF_Grey4), colour, 0));
  EXPECT_FALSE(IP_FillColor({}, colour, 0));

  const DIBHandle level = MakeNoise(5, 2, PF_Grey16);
  ASSERT_TRUE(IP_FillGrey16(level, 40000));
  EXPECT_EQ(RowsOf<Grey16>(level), Rows<Grey16>(2, std::vector<Grey16>(5, 40000)));
  EXPECT_FALSE(IP_FillGrey16(MakeNoise(5, 2, PF_BGR24), 1));
}

TEST(CopyPixels, OnlyBetweenLikeImages) {
  const DIBHandle source = MakeScene(9, 5, PF_RGBA64);
  const DIBHandle target = MakeNoise(9, 5, PF_RGBA64, 3);
  ASSERT_TRUE(IP_CopyPixels(source, target));
  EXPECT_TRUE(SameImage(target, source));

  const DIBHandle other = MakeNoise(9, 5, PF_BGR24, 4);
  const DIBHandle before = CopyDIB(other);
  // The sizes agree and only the depth differs; a refusal must leave the target untouched.
  EXPECT_FALSE(IP_CopyPixels(source, other));
  EXPECT_TRUE(SameImage(other, before));
  EXPECT_FALSE(IP_CopyPixels(source, MakeNoise(9, 4, PF_RGBA64)));
  EXPECT_FALSE(IP_CopyPixels({}, target));
}

TEST(Regions, PasteAndCopyWithRowsFromTheBottom) {
  // Source pixel (x, y from the bottom) is (x, y, 7).
  const DIBHandle source = MakeImage<Bgr24>(5, 3, [](int x, int y) { return Rgb8(x, 2 - y, 7); });
  const DIBHandle destination = MakeFlat<Bgr24>(9, 7, Rgb8(0, 0, 0));
  // Rows 5, 6 and 7 from the bottom (7 is beyond the image), columns 6 .. 10 (9 and 10 beyond).
  ASSERT_TRUE(IP_PasteRegion24(source, destination, RECT{6, 8, 11, 5}));
  const auto out = ReadView<Bgr24>(*destination);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) {
      const bool pasted = x >= 6 && y >= 5;
      // Pixels beyond the edge are dropped without shifting the rest: column 8, row 6 shows source
      // pixel (2, 1).
      EXPECT_EQ(out(x, y), pasted ? Rgb8(x - 6, y - 5, 7) : Rgb8(0, 0, 0)) << x << ", " << y;
    }
  }

  // Copying back out from column 3, row 1: pixel (i, j) takes (3 + i, 1 + j); what lies beyond the source stays.
  const DIBHandle back = MakeFlat<Bgr24>(5, 3, Rgb8(9, 9, 9));
  ASSERT_TRUE(IP_CopyRegion24(source, back, RECT{3, 4, 8, 1}));
  const auto in = ReadView<Bgr24>(*back);
  // Pixel (1, 1) takes source (4, 2), the last one inside. Pixel (2, 0) would need column 5 and
  // (0, 2) row 3, so both keep their 9s.
  EXPECT_EQ(in(0, 0), Rgb8(3, 1, 7));
  EXPECT_EQ(in(1, 1), Rgb8(4, 2, 7));
  EXPECT_EQ(in(2, 0), Rgb8(9, 9, 9));
  EXPECT_EQ(in(0, 2), Rgb8(9, 9, 9));

  // A rectangle wholly outside the image is not an error; there is just nothing to paste.
  EXPECT_TRUE(IP_PasteRegion24(source, destination, RECT{-100, 2, -90, 0}));
  EXPECT_FALSE(IP_PasteRegion24(MakeScene(5, 3, PF_RGBA64), destination, RECT{0, 3, 5, 0}));
}

TEST(MeanLevel, OverThePixelsThatTheMaskLetsIn) {
  // Levels (30 + 60 + 90) / 3 = 60, (3 + 3 + 4) / 3 = 3 and (255 + 255 + 254) / 3 = 254.
  const DIBHandle image = MakeImage<Bgr24>(3, 1, [](int x, int) {
    const Bgr24 pixels[] = {Rgb8(30, 60, 90), Rgb8(3, 3, 4), Rgb8(255, 255, 254)};
    return pixels[x];
  });
  // Each pixel's mean is cut to a whole number before the pixels are averaged: 317 / 3 gives 105,
  // whereas averaging all nine channels at once would give 954 / 9 = 106.
  EXPECT_EQ(IP_MeanLevel24(image, {}), (60 + 3 + 254) / 3);
  // The mask only selects: 5 counts a pixel as fully as 255 would.
  EXPECT_EQ(IP_MeanLevel24(image, MakeImage<Grey8>(3, 1, [](int x, int) { return x == 1 ? 0 : 5; })), (60 + 254) / 2);
  // With no pixel let in there is nothing to divide by, and the answer is 0, distinct from the -1
  // of refused input.
  EXPECT_EQ(IP_MeanLevel24(image, MakeFlat<Grey8>(3, 1, 0)), 0);
  EXPECT_EQ(IP_MeanLevel24({}, {}), -1);
  EXPECT_EQ(IP_MeanLevel24(MakeScene(3, 1, PF_RGBA64), {}), -1);
  EXPECT_EQ(IP_MeanLevel24(image, MakeFlat<Grey8>(2, 1, 1)), -1);

  const DIBHandle deep = MakeImage<Rgba64>(3, 1, [](int x, int) {
    const Rgba64 pixels[] = {Rgb16(30000, 60000, 3, 0), Rgb16(1, 2, 3, 65535), Rgb16(65535, 65535, 65532, 0)};
    return pixels[x];
  });
  // 90003 / 3 = 30001, 6 / 3 = 2, 196602 / 3 = 65534; the fourth word plays no part.
  EXPECT_EQ(IP_MeanLevel64(deep, {}), (30001 + 2 + 65534) / 3);
  // The mask level 256 has a zero low byte, so the pixel counts only if the whole word is tested.
  EXPECT_EQ(IP_MeanLevel64(deep, MakeImage<Grey16>(3, 1, [](int x, int) { return x == 2 ? 0 : 256; })),
            (30001 + 2) / 2);
  EXPECT_EQ(IP_MeanLevel64(deep, MakeImage<Grey8>(3, 1, [](int x, int) { return x == 0 ? 1 : 0; })), 30001);
  // A mask of another depth counts every pixel, whatever its size.
  EXPECT_EQ(IP_MeanLevel64(deep, MakeNoise(2, 2, PF_Grey1)), (30001 + 2 + 65534) / 3);
  EXPECT_EQ(IP_MeanLevel64(image, {}), -1);
  EXPECT_EQ(IP_MeanLevel64(InStrips(deep), {}), (30001 + 2 + 65534) / 3);
}

}  // namespace
}  // namespace qor
