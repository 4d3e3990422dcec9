#include "imaging/box_shrink.h"

#include "support/images.h"

namespace qor {
namespace {

// An image whose pixel at (x, memory row y) is pixelAt(x, y): the shrinkers count rows as they lie in memory.
template <class Pixel, class PixelAt>
DIBHandle ByMemoryRows(int width, int height, const PixelAt& pixelAt) {
  return MakeImage<Pixel>(width, height, [&](int x, int top) { return pixelAt(x, height - 1 - top); });
}

template <class Pixel>
Pixel InMemory(const DIBHandle& image, int x, int y) {
  return ReadView<Pixel>(*image)(x, y);
}

TEST(BresenhamCounts, SpreadTheLongSideOverTheShort) {
  EXPECT_EQ(BresenhamCounts(3, 10), (std::vector<int>{3, 3, 4, 0}));
  EXPECT_EQ(BresenhamCounts(2, 17), (std::vector<int>{8, 9, 0}));
  EXPECT_EQ(BresenhamCounts(4, 2), (std::vector<int>{0, 1, 0, 1, 0}));
  EXPECT_TRUE(BresenhamCounts(0, 5).empty());
}

TEST(ShrinkBox, AveragesTheEightByEightBlockAtTheCellsOrigin) {
  // 17 x 16 to 2 x 2: the columns split 8 + 9 and the rows 8 + 8. Only 8 x 8 of each cell is read, so column 16
  // (white) is ignored. Blue is x + 10 y: over a block at (c, r) the mean is c + 10 r + 38.5, truncated.
  const DIBHandle source = ByMemoryRows<Bgr24>(17, 16, [](int x, int y) {
    return x == 16 ? Rgb8(255, 255, 255) : Bgr24{static_cast<std::uint8_t>(x + 10 * y), 7, 200};
  });
  DIBHandle target = NewDIB({2, 2, 24});
  ASSERT_TRUE(IP_ShrinkBox(*source, *target, true));
  EXPECT_EQ(InMemory<Bgr24>(target, 0, 0), (Bgr24{38, 7, 200}));
  EXPECT_EQ(InMemory<Bgr24>(target, 1, 0), (Bgr24{46, 7, 200}));
  EXPECT_EQ(InMemory<Bgr24>(target, 0, 1), (Bgr24{118, 7, 200}));
  EXPECT_EQ(InMemory<Bgr24>(target, 1, 1), (Bgr24{126, 7, 200}));
}

TEST(ShrinkByBoxes, ReadsThePartAtItsOrigin) {
  // The 8 x 8 part at column 4, row 2 into one pixel: blue x + 10 y averages 4 + 3.5 + 10 x (2 + 3.5) = 62.5.
  const DIBHandle source = ByMemoryRows<Bgr24>(17, 16, [](int x, int y) {
    return Bgr24{static_cast<std::uint8_t>(x + 10 * y), 7, 200};
  });
  const std::optional<BgrPixelReader> read = BgrPixelReader::For(*source);
  ASSERT_TRUE(read);
  Bgr24 pixel{};
  ShrinkByBoxes(ShrinkSource{4, 2, 8, 8}, 16, ImageView<Bgr24>(&pixel, 1, 1, sizeof pixel), true, SmallCells::Single,
                *read, [](int, int, double, double) { return Bgr24{}; });
  EXPECT_EQ(pixel, (Bgr24{62, 7, 200}));
}

TEST(ShrinkBox, MirroredRowsStartAtTheLastRowWithSingleSamples) {
  // 21 x 20 to 5 x 5: blue is the column and green the memory row. Cells are 4 x 4 (the first column cell 4 wide),
  // averaging to (c + 1.5, r + 1.5), truncated. Mirrored, target row j samples from row 19 - 4j: row 19 cannot hold
  // a block and takes the quarter-pixel sample at (4i, 19), which is the pixel itself.
  const DIBHandle source = ByMemoryRows<Bgr24>(21, 20, [](int x, int y) {
    return Bgr24{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9};
  });
  DIBHandle kept = NewDIB({5, 5, 24});
  DIBHandle mirrored = NewDIB({5, 5, 24});
  ASSERT_TRUE(IP_ShrinkBox(*source, *kept, true));
  ASSERT_TRUE(IP_ShrinkBox(*source, *mirrored, false));
  const int columnStarts[] = {0, 4, 8, 12, 16};
  const int keptGreen[] = {1, 5, 9, 13, 17};
  const int mirroredGreen[] = {19, 16, 12, 8, 4};
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(testing::Message() << i << ", " << j);
      EXPECT_EQ(InMemory<Bgr24>(kept, i, j),
                (Bgr24{static_cast<std::uint8_t>(columnStarts[i] + 1), static_cast<std::uint8_t>(keptGreen[j]), 9}));
      const int blue = j == 0 ? 4 * i : columnStarts[i] + 1;
      EXPECT_EQ(InMemory<Bgr24>(mirrored, i, j),
                (Bgr24{static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(mirroredGreen[j]), 9}));
    }
  }
}

TEST(ShrinkBox, SamplesAtQuarterPixelsBelowAReductionOfTwo) {
  // 5 x 4 to 4 x 3: pixel (1, 1) sits at (1.25, 1.33), quarters (1, 1): (9 A + 3 B + 3 C + D) / 16 with blue 16 x
  // and green 16 y gives 20 and 20.
  const DIBHandle source = ByMemoryRows<Bgr24>(5, 4, [](int x, int y) {
    return Bgr24{static_cast<std::uint8_t>(16 * x), static_cast<std::uint8_t>(16 * y), 50};
  });
  DIBHandle target = NewDIB({4, 3, 24});
  ASSERT_TRUE(IP_ShrinkBox(*source, *target, true));
  EXPECT_EQ(InMemory<Bgr24>(target, 1, 1), (Bgr24{20, 20, 50}));
  // Pixel (3, 2) covers two columns and two rows: the 2 x 2 block at (3, 2).
  EXPECT_EQ(InMemory<Bgr24>(target, 3, 2), (Bgr24{56, 40, 50}));
}

TEST(ShrinkBox, ReadsEveryDepthAsItsColours) {
  const RGBQUAD twoColours[] = {{10, 20, 30, 0}, {200, 100, 50, 0}};
  const RGBQUAD sixteen[16] = {{1, 2, 3, 0}, {40, 50, 60, 0}};
  struct Case {
    const char* Name;
    DIBHandle Source;  // 3 x 2, shrunk to 1 x 1: the 2 x 2 block at (0, 0).
    Bgr24 Expected;
  };
  const Case cases[] = {
      // Memory row 0 is the bottom: 1 0 1 under 1 1 0; the block holds three of colour 1 and one of colour 0.
      {"1 bit", MakeFromBytes(3, 1, {{0b1100'0000}, {0b1010'0000}}, twoColours), {152, 80, 45}},
      // Index 1 once and index 0 three times.
      {"4 bits", MakeFromBytes(3, 4, {{0x00, 0x00}, {0x10, 0x00}}, sixteen), {10, 14, 17}},
      // Red 31, green 15, blue 3, each times 8.
      {"5-5-5", MakeFlat<Rgb555>(3, 2, {0x7C00 | 15 << 5 | 3}), {24, 120, 248}},
      {"16-bit grey", MakeFlat<Grey16>(3, 2, 0x12AB), {0x12, 0x12, 0x12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DIBHandle target = NewDIB({1, 1, 24});
    ASSERT_TRUE(IP_ShrinkBox(*c.Source, *target, true));
    EXPECT_EQ(InMemory<Bgr24>(target, 0, 0), c.Expected);
  }
}

TEST(ShrinkBox, OneBitBlocksStayInsideAtTheLastColumn) {
  // At equal size a 1-bit source still averages 2 x 2 blocks; the block of the last column holds that column twice.
  const RGBQUAD blackWhite[] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  const DIBHandle source =
      MakeFromBytes(5, 1, {{0b0000'0000}, {0b0000'0000}, {0b0000'1000}, {0b1000'1000}}, blackWhite);
  DIBHandle target = NewDIB({5, 4, 24});
  ASSERT_TRUE(IP_ShrinkBox(*source, *target, true));
  EXPECT_EQ(InMemory<Bgr24>(target, 4, 0), Rgb8(255, 255, 255));
  EXPECT_EQ(InMemory<Bgr24>(target, 0, 0), Rgb8(63, 63, 63));
  EXPECT_EQ(InMemory<Bgr24>(target, 3, 0), Rgb8(127, 127, 127));
  EXPECT_EQ(InMemory<Bgr24>(target, 4, 3), Rgb8(0, 0, 0));  // The last row: the pixel alone.
}

TEST(ShrinkBoxGrey, AveragesTheRedBytesOfTheEntries) {
  RGBQUAD table[256];
  for (int i = 0; i < 256; ++i) table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 0};
  const DIBHandle source =
      MakeFromBytes(5, 8, {{0, 0, 0, 0, 9}, {0, 0, 0, 0, 9}, {10, 20, 3, 3, 9}, {30, 41, 3, 3, 9}}, table);
  DIBHandle target = NewDIB({2, 2, 8});
  ASSERT_TRUE(IP_ShrinkBoxGrey(*source, *target, true));
  // Cell (0, 0) is the 2 x 2 block of 10, 20, 30, 41: red bytes 245, 235, 225, 214 average 229.75.
  EXPECT_EQ(InMemory<std::uint8_t>(target, 0, 0), 229);
  EXPECT_EQ(InMemory<std::uint8_t>(target, 1, 0), 252);
}

TEST(ShrinkBox64, TakesTheHighBytesInColourOrder) {
  const DIBHandle source = MakeFlat<Rgba64>(7, 5, Rgb16(0x1234, 0x5678, 0x9ABC, 0xFFFF));
  DIBHandle target = NewDIB({3, 2, 24});
  ASSERT_TRUE(IP_ShrinkBox64(*InStrips(source), *target, false));
  EXPECT_THAT(RowsOf<Bgr24>(target), testing::Each(testing::Each(Rgb8(0x12, 0x56, 0x9A))));
}

TEST(ShrinkBox, RefusesOtherDepthsAndLeavesTheTarget) {
  const DIBHandle colour = MakeFlat<Bgr24>(9, 9, Rgb8(1, 2, 3));
  const DIBHandle deep = MakeFlat<Rgba64>(9, 9, Rgb16(1, 2, 3));
  DIBHandle grey = MakeFlat<Grey8>(3, 3, 77);
  DIBHandle colourTarget = MakeFlat<Bgr24>(3, 3, Rgb8(9, 9, 9));
  EXPECT_FALSE(IP_ShrinkBox(*colour, *grey, true));
  EXPECT_FALSE(IP_ShrinkBox(*deep, *colourTarget, true));
  EXPECT_FALSE(IP_ShrinkBoxGrey(*colour, *grey, true));
  EXPECT_FALSE(IP_ShrinkBox64(*colour, *colourTarget, true));
  EXPECT_FALSE(IP_ShrinkBox64(*deep, *grey, true));
  EXPECT_THAT(RowsOf<Grey8>(grey), testing::Each(testing::Each(Grey8{77})));
  EXPECT_THAT(RowsOf<Bgr24>(colourTarget), testing::Each(testing::Each(Rgb8(9, 9, 9))));
}

TEST(PeekPixelBGR, ReadsOneRowOfEachDepth) {
  // Lopsided entries: B, G and R all differ, so an order fault shows.
  const RGBQUAD table[] = {{0, 0, 0, 0}, {10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
  const std::uint16_t word = 20 << 10 | 9 << 5 | 1 | 1 << 15;  // Bit 15 is ignored.
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    int BitCount;
    Bytes Row;
    int Column;
    std::optional<Bgr24> Expected;
  };
  const Case cases[] = {
      {1, {0b0100'0000, 0b0000'0001}, 1, Bgr24{10, 20, 30}},
      {1, {0b0100'0000, 0b0000'0001}, 15, Bgr24{10, 20, 30}},  // The last bit of the second byte.
      {1, {0b0100'0000, 0b0000'0001}, 14, Bgr24{0, 0, 0}},
      {4, {0x2A}, 0, Bgr24{40, 50, 60}},  // High nibble first.
      {4, {0x2A}, 1, Bgr24{70, 80, 90}},  // Index 10 lies past the table: its last entry.
      {8, {3, 2, 1}, 1, Bgr24{40, 50, 60}},
      {16, {word & 0xFF, word >> 8}, 0, Bgr24{8, 72, 160}},  // Each field times 8.
      {24, {1, 2, 3, 4, 5, 6}, 1, Bgr24{4, 5, 6}},
      {24, {1, 2, 3, 4, 5, 6}, 2, std::nullopt},  // Past the row.
      {24, {1, 2, 3}, -1, std::nullopt},
      {32, {1, 2, 3, 4}, 0, std::nullopt},
      {15, {1, 2}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.BitCount << " bits, column " << c.Column);
    EXPECT_EQ(IP_PeekPixelBGR(c.BitCount, table, c.Row, c.Column), c.Expected);
  }
  EXPECT_EQ(IP_PeekPixelBGR(8, {}, Bytes{1}, 0), std::nullopt);  // Indices without colours.
}

TEST(SampleQuarterPel, WeighsTheFourNeighboursByQuarters) {
  // Blue of a 2 x 2 picture, memory rows 0 160 / 80 240. At (0.5, 0.25): weights 6, 6, 2, 2 give 1600 / 16 = 100;
  // at (0.75, 0.75): 1, 3, 3, 9 give 2880 / 16 = 180; at the last column the right neighbour is the pixel itself.
  const Bgr24 pixels[] = {{0, 1, 2}, {160, 1, 2}, {80, 1, 2}, {240, 1, 2}};
  const ImageView<const Bgr24> image(pixels, 2, 2, 2 * sizeof(Bgr24));
  EXPECT_EQ(IP_SampleQuarterPel(image, 0.5, 0.25), (Bgr24{100, 1, 2}));
  EXPECT_EQ(IP_SampleQuarterPel(image, 0.75, 0.75), (Bgr24{180, 1, 2}));
  EXPECT_EQ(IP_SampleQuarterPel(image, 1.5, 0), (Bgr24{160, 1, 2}));
  EXPECT_EQ(IP_SampleQuarterPel(ImageView<const Bgr24>(), 0, 0), Bgr24{});
}

TEST(SumPixelRun, AddsTheChannelsOfARunInsideTheRow) {
  const RGBQUAD table[] = {{0, 0, 0, 0}, {1, 2, 3, 0}};
  const auto word = [](int value) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
  };
  std::vector<std::uint8_t> rgb555;
  for (const int value : {31 << 10, 31 << 5, 1 | 1 << 15}) std::ranges::copy(word(value), std::back_inserter(rgb555));
  const std::vector<std::uint8_t> bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    int BitCount;
    std::vector<std::uint8_t> Row;
    int Column, Count;
    PixelRunSums Expected;  // Red, green, blue.
  };
  const Case cases[] = {
      {1, {0b1011'0000}, 0, 4, {9, 6, 3}},  // Pixels 1 0 1 1.
      {15, rgb555, 0, 3, {248, 248, 8}},
      {16, rgb555, 1, 5, {0, 248, 8}},  // The run stops at the row's end.
      {24, bgr, 1, 2, {15, 13, 11}},
      {24, bgr, -2, 3, {3, 2, 1}},  // Only column 0 lies inside.
      {24, bgr, 0, -1, {}},
      {32, {1, 2, 3, 4}, 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.BitCount << " bits from " << c.Column);
    EXPECT_EQ(IP_SumPixelRun(c.BitCount, table, c.Row, c.Column, c.Count), c.Expected);
  }

  // Grey runs add the red bytes of the entries; 64-bit runs the high bytes of R, G and B.
  const RGBQUAD greys[] = {{99, 99, 10, 0}, {99, 99, 20, 0}, {99, 99, 30, 0}};
  EXPECT_EQ(IP_SumGreyRun(greys, std::vector<std::uint8_t>{0, 1, 2, 5}, 1, 3), 20 + 30 + 30);
  EXPECT_EQ(IP_SumGreyRun({}, std::vector<std::uint8_t>{0, 1}, 0, 2), 0);
  const Rgba64 deep[] = {Rgb16(0x1280, 0x3400, 0x56FF), Rgb16(0xFF00, 0x0100, 0x00FF)};
  EXPECT_EQ(IP_SumPixelRun64(deep, 0, 2), (PixelRunSums{0x12 + 0xFF, 0x34 + 0x01, 0x56}));
  EXPECT_EQ(IP_SumPixelRun64(deep, 1, 9), (PixelRunSums{0xFF, 0x01, 0x00}));
}

TEST(IsLargerGrey, WantsAGreyImageLargerBothWays) {
  const DIBHandle grey = MakeFlat<Grey8>(10, 6, 5);
  EXPECT_TRUE(IP_IsLargerGrey(grey, {9, 5}));
  EXPECT_FALSE(IP_IsLargerGrey(grey, {10, 5}));
  EXPECT_FALSE(IP_IsLargerGrey(grey, {9, 6}));
  EXPECT_FALSE(IP_IsLargerGrey(MakeFlat<Bgr24>(10, 6, {}), {2, 2}));
  EXPECT_FALSE(IP_IsLargerGrey({}, {2, 2}));
}

}  // namespace
}  // namespace qor
