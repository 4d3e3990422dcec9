#include "image/row_convert.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/gamma_table.h"

namespace qor {
namespace {

using Row = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;

TEST(GammaTable, BuildsTruncatedCurvesAndAppliesThemToRows) {
  CGammaTable gamma;
  gamma.SetGamma(0.0);
  EXPECT_EQ(gamma.GetGamma(), 1.0);
  EXPECT_EQ(gamma.Map8(128), 128);
  gamma.SetGamma(2.0);
  EXPECT_EQ(gamma.Map8(255), 255);
  EXPECT_EQ(gamma.Map8(128), 180);  // 255 x (128 / 255)^0.5 = 180.7
  EXPECT_EQ(gamma.Map5(8), 15);     // 31 x (8 / 31)^0.5 = 15.7

  Row pixels{0, 64, 128, 7, 255, 255, 255, 9};
  gamma.ApplyRow32InPlace(pixels, 2);
  EXPECT_EQ(pixels, (Row{0, 127, 180, 7, 255, 255, 255, 9}));  // 255 x (64 / 255)^0.5 = 127.7
  Words words{0xFFFF, 0x0008};
  gamma.ApplyRow555(Words(words), words, 2);
  EXPECT_EQ(words, (Words{0x7FFF, 0x000F}));
}

TEST(JfifYCbCr, ConvertsBothWaysAtBothDepths) {
  const CRGBToYCbCr forward;
  Row y(2), cb(2), cr(2);
  forward.ConvertRow(Row{255, 255, 255, 0, 0, 255}, y, cb, cr, 2);
  // Red: Y = (4899 x 255 + 8192) >> 14 = 76, Cb = (-2765 x 255 + 2105343) >> 14 = 85, Cr = 4194303 >> 14 = 255.
  EXPECT_EQ(y, (Row{255, 76}));
  EXPECT_EQ(cb, (Row{128, 85}));
  EXPECT_EQ(cr, (Row{128, 255}));

  const CYCbCrToRGB back;
  Row bgr(6);
  back.ConvertRow(Row{255, 0}, Row{128, 128}, Row{128, 255}, bgr, 2);
  // Cr 255: red 0 + (22970 x 127 + 8192) >> 14 = 178, green (8192 - 11700 x 127) >> 14 = -91, clamped.
  EXPECT_EQ(bgr, (Row{255, 255, 255, 0, 0, 178}));

  Words y16(1), cb16(1), cr16(1);
  CRGBToYCbCr16().ConvertRow(Words{65535, 65535, 65535, 0}, y16, cb16, cr16, 1);
  EXPECT_EQ(y16[0], 65535);
  EXPECT_EQ(cb16[0], 32768);
  Words rgba{1, 1, 1, 1};
  CYCbCrToRGB16().ConvertRow(y16, cb16, Words{65535}, rgba, 1);
  // d = 32767: red 65535 + 45938 clamps; green 65535 + floor(-23398.8) = 42136; the fourth word becomes 0.
  EXPECT_EQ(rgba, (Words{65535, 42136, 65535, 0}));
}

TEST(PhotoYcc, ClampsSumsBeyondTheTable) {
  const CPhotoYCCToRGB ycc;
  Row bgr(6);
  // Luma 255 is 345 and chroma 2 of 255 adds 214 to red: 559 is clamped. Luma 100 (135) with neutral chroma is grey.
  ycc.ConvertPlanar(Row{255, 100}, Row{156}, Row{255}, bgr, 2);
  EXPECT_EQ(bgr[2], 255);
  EXPECT_EQ(bgr[3], 135 + 0);
  EXPECT_EQ(bgr[4], 135 - 109);  // Chroma 2 is shared: trunc(-0.92725 x 118) = -109.
  ycc.ConvertInterleaved(Row{137, 156, 100}, bgr, 1);
  EXPECT_EQ(bgr, (Row{135, 135, 135, 135, 26, 255}));
}

TEST(Cmyk, ConvertsInterleavedPlanarAndDeep) {
  const CCMYKToRGB cmyk;
  Row bgr(9);
  // White, full ink (255 - 254 = 1), and C 255 with K 0: red 255 - 254 = 1.
  cmyk.ConvertRow(Row{0, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0}, bgr, 3, false, false);
  EXPECT_EQ(bgr, (Row{255, 255, 255, 1, 1, 1, 255, 255, 1}));
  cmyk.ConvertRow(Row{0, 255, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0}, bgr, 3, false, true);
  EXPECT_EQ(bgr, (Row{255, 255, 255, 1, 1, 1, 255, 255, 1}));
  // A target of two pixels takes the first two of each plane of three.
  Row two(6);
  cmyk.ConvertRow(Row{0, 255, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0}, two, 3, false, true);
  EXPECT_EQ(two, (Row{255, 255, 255, 1, 1, 1}));
  cmyk.ConvertRow(Row{255, 255, 255, 255}, bgr, 1, true, false);
  EXPECT_EQ(bgr[0], 255);
  // K 128, v 100: t = 127 x 100 / 255 + 128 = 177, so 255 - 176 = 79.
  Row three(3);
  cmyk.ConvertRowWithBlack(Row{100, 0, 255}, Row{128}, three, 1, false);
  EXPECT_EQ(three, (Row{79, 127 + 1, 1}));

  Words rgba{0, 0, 0, 7};
  CCMYKToRGB::ConvertRow16(Row{0x80, 0x00, 0, 0, 0xFF, 0xFF, 9, 9}, Row{0x40, 0x00}, rgba, 1, false);
  // K 16384: 65535 - 16384 - v x 49151 / 65535 for v 32768 (24575.9, truncated), 0 and 65535.
  EXPECT_EQ(rgba, (Words{65535 - 16384 - 24575, 65535 - 16384, 0, 7}));
}

TEST(WeightedYCbCr, UsesThousandthsAndClampsTheChroma) {
  Row out(6);
  ConvertBgr24ToWeightedYCbCrRow(Row{255, 255, 255, 255, 0, 0}, out, 2, 0.114f, 0.587f, 0.299f);
  // White: Y 255, both chroma 127. Blue: Y = 255 x 114 / 1000 = 29; Cb = 226 x 1000 / 1772 + 127 = 254;
  // Cr = -29 x 1000 / 1402 + 127 = 107.
  EXPECT_EQ(out, (Row{255, 127, 127, 29, 254, 107}));
  ConvertBgr24ToWeightedYCbCrRow(Row{255, 0, 0}, out, 1, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(out[1], 127);
}

TEST(DepthConverters, WidenAndNarrowByTheirLayouts) {
  Row bgr(6);
  Convert32To24Row(Row{1, 2, 3, 4, 5, 6, 7, 8}, bgr, 2);
  EXPECT_EQ(bgr, (Row{1, 2, 3, 5, 6, 7}));
  Convert32To24SwappedRow(Row{1, 2, 3, 4, 5, 6, 7, 8}, bgr, 2);
  EXPECT_EQ(bgr, (Row{3, 2, 1, 7, 6, 5}));
  Convert444ToBgr24Row(Row{0xAB, 0xCD}, bgr, 1);
  EXPECT_EQ((Row(bgr.begin(), bgr.begin() + 3)), (Row{0xC0, 0xB0, 0xA0}));
  Convert565ToBgr24Row(Words{0xFFFF, 0x07E0}, bgr, 2);
  EXPECT_EQ(bgr, (Row{0xF8, 0xFC, 0xF8, 0x00, 0xFC, 0x00}));
  Words words(2);
  ConvertBgr24To555Row(Row{0xFF, 0x07, 0x80, 8, 8, 8}, words, 2);
  EXPECT_EQ(words, (Words{0x401F, 0x0421}));
  Row bytes(2);
  ConvertGrey16To8Row(Words{0x1234, 0xFF00}, bytes, 2, true, true);
  EXPECT_EQ(bytes, (Row{0xED, 0x00}));
  ConvertGrey16To8Row(Words{0x1234, 0xFF00}, bytes, 2, false, false);
  EXPECT_EQ(bytes, (Row{0x34, 0x00}));
  // Samples 0xFFF and 0x018: min((4095 + 7) >> 4, 255) = 255 and (24 + 7) >> 4 = 1.
  Row three(3);
  Convert12To8Row(Row{0xFF, 0xF0, 0x18}, bytes, 2, false);
  EXPECT_EQ(bytes, (Row{255, 1}));
  Convert12To8Row(Row{0xFF, 0xF0, 0x18, 0x00, 0x10}, three, 3, true);
  EXPECT_EQ(three, (Row{0, 254, 255}));
}

TEST(PackedRows, PackAndUnpackRowsThatEndMidByte) {
  Row packed(2, 0x55);
  Pack8To1Row(Row(9, 1), packed, 9);
  EXPECT_EQ(packed, (Row{0xFF, 0x80}));
  Pack8To4Row(Row{1, 2, 3}, packed, 3);
  EXPECT_EQ(packed, (Row{0x12, 0x30}));

  // In place: the unpacked bytes overwrite the packed ones from the end.
  Row row{0xA5, 0x80, 0, 0, 0, 0, 0, 0, 0};
  Unpack1To8Row(row, row, 9, 10, 20);
  EXPECT_EQ(row, (Row{20, 10, 20, 10, 10, 20, 10, 20, 20}));
  Row nibbles{0x1F, 0xA0, 0, 0, 0};
  Unpack4To8Row(nibbles, nibbles, 3);
  EXPECT_EQ((Row(nibbles.begin(), nibbles.begin() + 3)), (Row{1, 15, 10}));
  Row twos{0x1B, 0xC0, 0, 0, 0};
  Unpack2To8Row(twos, twos, 5);
  EXPECT_EQ(twos, (Row{0, 1, 2, 3, 3}));
  Row wide(3, 0xFF);
  Unpack2To4Row(Row{0x1B, 0xC0}, wide, 5);
  EXPECT_EQ(wide, (Row{0x01, 0x23, 0x30}));
  Unpack1To4Row(Row{0xA0}, wide, 3);
  EXPECT_EQ(wide, (Row{0x10, 0x10, 0x30}));
  // In place, one pixel's spare nibble shares the byte that holds the pixel.
  Row single{0x80};
  Unpack1To4Row(single, single, 1);
  EXPECT_EQ(single, Row{0x10});
}

TEST(PackedRows, LooksUpThresholdsAndMirrors) {
  const RGBQUAD palette[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  Row bgr(9);
  ExpandIndicesToBgr24Row(Row{0x40}, 1, palette, bgr, 3);
  EXPECT_EQ(bgr, (Row{1, 2, 3, 4, 5, 6, 1, 2, 3}));
  ExpandIndicesToRgb24Row(Row{0, 1, 7}, 8, palette, bgr, 3);
  EXPECT_EQ(bgr, (Row{3, 2, 1, 6, 5, 4, 0, 0, 0}));  // An index beyond the palette is black.

  std::array<std::array<std::uint8_t, 2>, 256> pairs{};
  for (int i = 0; i < 256; ++i) pairs[i] = {0, static_cast<std::uint8_t>(255 - i)};
  Row mapped(2);
  MapThroughPairTable8Row(Row{0, 200}, pairs, mapped, 2);
  EXPECT_EQ(mapped, (Row{255, 55}));
  MapThroughPairTable4Row(Row{0x0F}, std::span(pairs).first<16>(), mapped, 2);
  EXPECT_EQ(mapped[0], 0xFF);  // (255 & 0xF0) | 240 >> 4

  // 299 x 0 + 587 x 217 + 114 x 0 = 127379 is light; green 216 is dark (126792).
  Row bits(1);
  ThresholdBgr24To1Row(Row{0, 217, 0, 0, 216, 0, 0, 0, 0}, bits, 3);
  EXPECT_EQ(bits, Row{0x60});
  std::array<std::uint32_t, 256> entries{};
  entries[1] = 0x00FFFFFF;
  ThresholdIndicesTo1Row(Row{1, 0}, entries, bits, 2);
  EXPECT_EQ(bits, Row{0x40});

  Row inverted(2);
  InvertRow(Row{0, 200}, inverted, 2);
  EXPECT_EQ(inverted, (Row{255, 55}));
  Row swapped(4);
  SwapRedBlue32Row(Row{1, 2, 3, 4}, swapped, 1);
  EXPECT_EQ(swapped, (Row{3, 2, 1, 4}));
  SwapRedBlue24Row(Row{1, 2, 3}, swapped, 1);
  EXPECT_EQ(swapped, (Row{3, 2, 1, 4}));

  Row oneBit{0xC8, 0x80};  // 1 1 0 0 1 0 0 0 1 -> 1 0 0 0 1 0 0 1 1
  EXPECT_TRUE(MirrorRowInPlace(oneBit, 1, 9));
  EXPECT_EQ(oneBit, (Row{0x89, 0x80}));
  Row pixels{1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_TRUE(MirrorRowInPlace(pixels, 24, 3));
  EXPECT_EQ(pixels, (Row{7, 8, 9, 4, 5, 6, 1, 2, 3}));
  EXPECT_FALSE(MirrorRowInPlace(pixels, 4, 3));
}

TEST(StretchRow, RepeatsOrSkipsPixelsAtEveryDepth) {
  Row out(6);
  EXPECT_TRUE(IP_StretchRow(Row{'a', 'b', 'c'}, 3, out, 6, 8));
  EXPECT_EQ(out, (Row{'a', 'a', 'a', 'b', 'b', 'c'}));
  EXPECT_TRUE(IP_StretchRow(Row{'a', 'b', 'c'}, 3, out, 2, 8));
  EXPECT_EQ((Row(out.begin(), out.begin() + 2)), (Row{'a', 'b'}));
  // Equal widths are no copy: the source moves on only once the sum 3, 6, 6 passes 3.
  EXPECT_TRUE(IP_StretchRow(Row{'a', 'b', 'c'}, 3, out, 3, 8));
  EXPECT_EQ((Row(out.begin(), out.begin() + 3)), (Row{'a', 'a', 'b'}));
  // The source advances only once the accumulated width passes the target's: 2 to 3 gives p0 p0 p1.
  Row wide(24);
  EXPECT_TRUE(IP_StretchRow64(Row{1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}, 2, wide, 3));
  EXPECT_EQ(wide, (Row{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}));
  Row bgr(9);
  EXPECT_TRUE(IP_StretchRow555To24(Row{0x00, 0x7C, 0x1F, 0x00}, 2, bgr, 3));
  EXPECT_EQ(bgr, (Row{0, 0, 248, 0, 0, 248, 248, 0, 0}));

  // The target of nibbles is cleared before the pixels go in.
  Row nibbles(3, 0xFF);
  EXPECT_TRUE(IP_StretchRow4(Row{0x12, 0x30}, 3, nibbles, 5));
  EXPECT_EQ(nibbles, (Row{0x11, 0x22, 0x30}));
  Row bits(1, 0xFF);
  EXPECT_TRUE(IP_StretchRow1(Row{0xA5}, 8, bits, 4));  // Keeps source bits 1, 3, 5, 7: 0 0 1 1.
  EXPECT_EQ(bits, Row{0x30});

  EXPECT_FALSE(IP_StretchRow(Row{1}, 1, out, 1, 12));
  EXPECT_FALSE(IP_StretchRow(Row{1, 2}, 3, out, 1, 8));  // The source is shorter than its width.
}

}  // namespace
}  // namespace qor
