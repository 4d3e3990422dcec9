#include "image/quantize.h"

#include <gtest/gtest.h>

#include "image/palette.h"
#include "support/images.h"

#include <cstdint>
#include <vector>

namespace qor {
namespace {

using Row = std::vector<std::uint8_t>;

/// Blue, green, red bytes of `n` pixels of one colour.
Row Flat(int n, int blue, int green, int red) {
  Row row;
  for (int i = 0; i < n; ++i) row.insert(row.end(), {std::uint8_t(blue), std::uint8_t(green), std::uint8_t(red)});
  return row;
}

TEST(OnePassQuantizer, SizesItsCubeAndRefusesTooFewColours) {
  struct Case {
    int Colours;
    std::array<int, 3> Levels;  // Blue, green, red.
  };
  for (const Case& c : {Case{240, {5, 8, 6}}, Case{256, {6, 7, 6}}, Case{8, {2, 2, 2}}, Case{27, {3, 3, 3}},
                        Case{7, {0, 0, 0}}, Case{2, {0, 0, 0}},
                        // 1290^3 = 2146689000 fits; one more green level would be 2148353100.
                        Case{INT32_MAX, {1290, 1290, 1290}}}) {
    SCOPED_TRACE(c.Colours);
    EXPECT_EQ(COnePassQuantizer::CubeLevels(c.Colours), c.Levels);
    if (c.Colours > 256) continue;
    const auto quantizer = COnePassQuantizer::Create(c.Colours, OnePassMode::Nearest, 4, 24);
    EXPECT_EQ(quantizer != nullptr, c.Colours >= 8);
  }
  EXPECT_FALSE(COnePassQuantizer::Create(300, OnePassMode::OrderedDither, 4, 24));
  EXPECT_FALSE(COnePassQuantizer::Create(256, OnePassMode::Nearest, 4, 8));  // Indices without a palette.
  EXPECT_FALSE(COnePassQuantizer::Create(256, OnePassMode::Nearest, 4, 12));

  std::array<RGBQUAD, 256> palette{};
  EXPECT_EQ(COnePassQuantizer::Create(8, OnePassMode::Nearest, 1, 24)->GetPalette(palette), 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(palette[i].rgbBlue, i & 4 ? 255 : 0);
    EXPECT_EQ(palette[i].rgbGreen, i & 2 ? 255 : 0);
    EXPECT_EQ(palette[i].rgbRed, i & 1 ? 255 : 0);
  }
}

TEST(OnePassQuantizer, MapsToTheNearestCubeColourFromAnySourceDepth) {
  const auto cube = COnePassQuantizer::Create(240, OnePassMode::Nearest, 3, 24);
  Row out(3);
  // White is the last colour; (51, 36, 64) in red, green, blue is level 1 of each: 48 + 6 + 1 = 55.
  cube->ConvertRow(Row{255, 255, 255, 0, 0, 0, 64, 36, 51}, out, 0);
  EXPECT_EQ(out, (Row{239, 0, 55}));

  // Four-bit indices are looked up in the palette first, not read as colour bytes.
  const RGBQUAD palette[16] = {{255, 255, 255, 0}, {64, 36, 51, 0}};
  const auto indexed = COnePassQuantizer::Create(240, OnePassMode::Nearest, 3, 4, palette);
  indexed->ConvertRow(Row{0x01, 0x00}, out, 0);
  EXPECT_EQ(out, (Row{239, 55, 239}));

  // Above 256 colours the nearest mode writes 5-5-5 words, the low bits dropped.
  const auto words = COnePassQuantizer::Create(32768, OnePassMode::Nearest, 2, 24);
  Row packed(4);
  words->ConvertRow(Row{0xFF, 0x07, 0x80, 0x00, 0x00, 0x00}, packed, 0);
  EXPECT_EQ(packed, (Row{0x1F, 0x40, 0x00, 0x00}));
}

TEST(OnePassQuantizer, DithersByTheCellOfEachPixel) {
  // 2 levels a channel. At cell (0, 0) blue's pattern value 0 lifts 128 by 16575 / 130 = 127 to level 1 (index 4);
  // green (51) and red (44) lower it by 72 and 45 to level 0.
  const auto ordered = COnePassQuantizer::Create(8, OnePassMode::OrderedDither, 1, 24);
  Row out(1);
  ordered->ConvertRow(Flat(1, 128, 128, 128), out, 0);
  EXPECT_EQ(out, Row{4});
  // Row 8 has the pattern of row 0.
  ordered->ConvertRow(Flat(1, 128, 128, 128), out, 8);
  EXPECT_EQ(out, Row{4});
  // Five bits a channel by the same rule as 5-5-5 output: level 4 at pattern row 1 (y + 1) is blue 48, green 15,
  // red 4, so green and red rise to 8.
  Row bytes(3);
  COnePassQuantizer::Create(0, OnePassMode::Dither24, 1, 24)->ConvertRow(Flat(1, 4, 4, 4), bytes, 0);
  EXPECT_EQ(bytes, (Row{0, 8, 8}));
  // The rule lifts when (v & 7) x 63 > (m - 1) x 7, so a multiple of 8 rises where the pattern is 0 (blue at row 7,
  // pattern row 0; green there is 51 and red 44), and 7 rises even where it is 63 (blue at row 6, pattern row 7).
  const auto fiveBit = COnePassQuantizer::Create(0, OnePassMode::Dither24, 1, 24);
  fiveBit->ConvertRow(Flat(1, 8, 8, 8), bytes, 7);
  EXPECT_EQ(bytes, (Row{16, 8, 8}));
  fiveBit->ConvertRow(Flat(1, 7, 7, 7), bytes, 6);
  EXPECT_EQ(bytes, (Row{8, 8, 8}));
  // Only pixels first..last are written.
  Row part(3, 99);
  COnePassQuantizer::Create(8, OnePassMode::OrderedDither, 3, 24)->ConvertRow(Flat(3, 255, 255, 255), part, 0, 1, 1);
  EXPECT_EQ(part, (Row{99, 7, 99}));
}

TEST(OnePassQuantizer, DiffusesErrorsAlongTheRow) {
  // 128 falls to level 0 with error 128; the next pixel gets (7 x 128 + 8) >> 4 = 56, 184 rises to 255 with
  // error -71; the third gets (7 x -71 + 8) >> 4 = -31, 97 falls to 0. Each channel alike.
  const auto diffusing = COnePassQuantizer::Create(8, OnePassMode::FloydSteinberg, 3, 24);
  Row out(3);
  diffusing->ConvertRow(Flat(3, 128, 128, 128), out, 0);
  EXPECT_EQ(out, (Row{0, 7, 0}));

  // An odd row runs right to left, so its rightmost pixel is the first one.
  const auto backwards = COnePassQuantizer::Create(8, OnePassMode::FloydSteinberg, 3, 24);
  backwards->ConvertRow(Flat(3, 128, 128, 128), out, 1);
  EXPECT_EQ(out, (Row{0, 7, 0}));
  backwards->ConvertRow(Flat(3, 200, 200, 200), out, 1);
  EXPECT_EQ(out[2], 7);
}

TEST(TwoPassQuantizer, CountsSaturatingCellsAndAveragesOneBox) {
  CTwoPassQuantizer counter(1, false, 70000);
  counter.CountRow(Flat(70000, 9, 9, 9));
  EXPECT_EQ(counter.HistogramCell(1, 2, 1), 65535);

  // One colour from cell centres (4, 2, 4) once and (252, 254, 252) three times:
  // blue (4 + 3 x 252 + 2) / 4 = 190, green (2 + 3 x 254 + 2) / 4 = 191.
  CTwoPassQuantizer single(1, false, 4);
  Row row = Flat(1, 4, 2, 4);
  const Row bright = Flat(3, 252, 254, 252);
  row.insert(row.end(), bright.begin(), bright.end());
  single.CountRow(row);
  single.SelectColors();
  std::array<RGBQUAD, 256> palette{};
  ASSERT_EQ(single.GetPalette(palette), 1);
  EXPECT_EQ(palette[0].rgbBlue, 190);
  EXPECT_EQ(palette[0].rgbGreen, 191);
  EXPECT_EQ(palette[0].rgbRed, 190);
  EXPECT_EQ(single.HistogramCell(0, 0, 0), 0);  // Cleared for use as the inverse map.

  // Nothing counted gives black instead of a division by zero.
  CTwoPassQuantizer empty(4, true, 3);
  empty.SelectColors();
  ASSERT_EQ(empty.GetPalette(palette), 1);
  EXPECT_EQ(palette[0].rgbGreen, 0);
}

TEST(TwoPassQuantizer, SplitsTheLongestWeightedAxisFirst) {
  // Two colours differing only in red (weighted length 31 x 16) and two in blue (31 x 8) ask for two boxes:
  // the first cut is through red, so each colour is the mean of a pair with equal red.
  CTwoPassQuantizer quantizer(2, false, 4);
  quantizer.CountRow(Row{4, 2, 4, 252, 2, 4, 4, 2, 252, 252, 2, 252});
  quantizer.SelectColors();
  std::array<RGBQUAD, 256> palette{};
  ASSERT_EQ(quantizer.GetPalette(palette), 2);
  EXPECT_EQ(palette[0].rgbRed, 4);
  EXPECT_EQ(palette[0].rgbBlue, 128);
  EXPECT_EQ(palette[1].rgbRed, 252);

  // Mapping goes to the nearest colour by blue, 3 x green and 2 x red.
  Row out(4);
  quantizer.ConvertRow(Row{0, 0, 0, 255, 255, 255, 100, 0, 200, 200, 0, 100}, out, 4);
  EXPECT_EQ(out, (Row{0, 1, 1, 0}));
}

TEST(TwoPassQuantizer, DiffusesTheLimitedError) {
  // Onto black and white. 128 goes to white (its cell centre is nearer) with error -127. The next pixel sees
  // (7 x -127 + 8) >> 4 = -56, which the limit caps at -32: 170 - 32 = 138 is white. Unlimited, 114 would be black.
  const RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  CTwoPassQuantizer quantizer(2, true, 2);
  quantizer.SetPalette(blackWhite);
  Row row = Flat(1, 128, 128, 128);
  const Row next = Flat(1, 170, 170, 170);
  row.insert(row.end(), next.begin(), next.end());
  Row out(2);
  quantizer.ConvertRow(row, out, 2);
  EXPECT_EQ(out, (Row{1, 1}));
  // The next row runs right to left.
  quantizer.ConvertRow(Flat(2, 0, 0, 0), out, 2);
  EXPECT_EQ(out, (Row{0, 0}));
}

TEST(HalftonePalette, IsTheCubeInIndexOrderThroughTheGamma) {
  const std::array<RGBQUAD, 240> plain = GetHalftonePalette();
  EXPECT_EQ(plain[239].rgbBlue + plain[239].rgbGreen + plain[239].rgbRed, 3 * 255);
  // Index = blue x 48 + green x 6 + red: level 1 is 51 in red, 36 in green, 64 in blue.
  EXPECT_EQ(plain[1].rgbRed, 51);
  EXPECT_EQ(plain[6].rgbGreen, 36);
  EXPECT_EQ(plain[48].rgbBlue, 64);
  EXPECT_EQ(plain[48].rgbRed, 0);
  // 255 x (51 / 255)^0.5 = 114.04.
  EXPECT_EQ(GetHalftonePalette(2.0)[1].rgbRed, 114);
}

TEST(PaletteColours, AreTheColourTableThroughTheGamma) {
  const DIBHandle grey = NewDIB(3, 2, PF_Grey4);
  const std::vector<RGBQUAD> entries = GetPaletteColours(*grey, 2.0);
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_EQ(entries[1].rgbRed, 65);  // 255 x (17 / 255)^0.5 = 65.8
  EXPECT_EQ(GetPaletteColours(*grey)[1].rgbRed, 17);
  EXPECT_TRUE(GetPaletteColours(*MakeScene(3, 2)).empty());
}

}  // namespace
}  // namespace qor
