#include "display/draw_dib.h"

#include <cmath>

#include "display/default_display_transform.h"
#include "support/images.h"
#include "support/probes.h"
#include "test_profiles.h"

namespace qor {
namespace {

// An image whose pixel at (x, memory row y) is pixelAt(x, y): the scalers count rows as they lie in memory.
template <class Pixel, class PixelAt>
DIBHandle ByMemoryRows(int width, int height, const PixelAt& pixelAt) {
  return MakeImage<Pixel>(width, height, [&](int x, int top) { return pixelAt(x, height - 1 - top); });
}

DrawSource SourceOf(const DIBHandle& image) {
  return {&image->GetBitmapInfo()->bmiHeader, image->GetBits(), image->GetColorTable()};
}

Bgr24 Blue(int blue) { return {static_cast<std::uint8_t>(blue), 7, 99}; }

// Blue of each pixel of the block, row 0 being the first source row read.
std::vector<std::vector<int>> BlueRows(const DrawBlock& block) {
  std::vector<std::vector<int>> rows;
  for (int y = 0; y < block.Rows().Height(); ++y) {
    std::vector<int>& row = rows.emplace_back();
    for (const Bgr24 pixel : block.Rows().Row(y)) row.push_back(pixel.B);
  }
  return rows;
}

TEST(DrawDIB, ChoosesThePathBySizes) {
  EXPECT_EQ(ChooseDrawPath({7, 5}, {7, 5}), DrawPath::Unscaled);
  EXPECT_EQ(ChooseDrawPath({7, 5}, {9, 5}), DrawPath::Enlarge);
  EXPECT_EQ(ChooseDrawPath({7, 5}, {7, 2}), DrawPath::Shrink);
  EXPECT_EQ(ChooseDrawPath({7, 5}, {9, 4}), DrawPath::None);
}

TEST(DrawDIB, PartsMustLieInsideTheImage) {
  BITMAPINFOHEADER header{};
  header.biWidth = 9;
  header.biHeight = 6;
  header.biBitCount = 24;
  struct Case {
    SourceRect Part;
    std::optional<int> FirstRow;
  };
  const Case cases[] = {
      {{2, 1, 5, 4, false}, 1},
      {{2, 1, 5, 4, true}, 1},  // 6 - 1 - 4.
      {{0, 0, 9, 6, true}, 0},
      {{5, 0, 5, 1, false}, std::nullopt},  // Past the last column.
      {{0, 3, 1, 4, false}, std::nullopt},  // Past the last row.
      {{0, 3, 1, 4, true}, std::nullopt},   // From the top: below the first row.
      {{-1, 0, 2, 2, false}, std::nullopt},
      {{0, 0, -2, 2, false}, std::nullopt},
      {{0, 0, 2, 0, false}, std::nullopt},
      {{0, 0x7FFFFFFF, 2, 0x7FFFFFFF, false}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PartFirstRow(header, c.Part), c.FirstRow) << c.Part.X << ", " << c.Part.Y << ", " << c.Part.FromTop;
  }
}

TEST(DrawDIB, ShrinkAveragesTheEightByEightBlocksOfThePart) {
  // The part at column 3, memory row 2, 16 x 16, of a 21 x 18 image into 2 x 2: blue x + 10 y averages over the
  // block at (c, r) to c + 10 r + 38.5, truncated, for c in 3, 11 and r in 2, 10.
  const DIBHandle image = ByMemoryRows<Bgr24>(21, 18, [](int x, int y) { return Blue(x + 10 * y); });
  for (const bool fromTop : {false, true}) {
    SCOPED_TRACE(fromTop);
    const SourceRect part{3, fromTop ? 0 : 2, 16, 16, fromTop};
    const std::optional<DrawBlock> block = ComposeShrink(SourceOf(image), part, {2, 2}, {}, {});
    ASSERT_TRUE(block);
    EXPECT_EQ(BlueRows(*block), (std::vector<std::vector<int>>{{61, 69}, {141, 149}}));
    EXPECT_EQ(block->Rows()(1, 1), Blue(149));
    // The first source row read is the block's last in memory; the header's sign keeps the picture upright.
    EXPECT_EQ(block->Bits()[block->Stride() + 3], 69);
    EXPECT_EQ(block->Header().biHeight, fromTop ? -2 : 2);
    EXPECT_EQ(block->Header().biBitCount, 24);
    EXPECT_EQ(block->Header().biSize, 40u);
    EXPECT_EQ(block->Stride(), 8);
    EXPECT_EQ(block->Bits()[6] | block->Bits()[7] | block->Bits()[14] | block->Bits()[15], 0);  // Padding.
  }
}

TEST(DrawDIB, ShrinkBelowTwoSamplesByDepth) {
  // The part (2, 1, 5, 4) of a 9 x 6 image into 4 x 3. Pixel (1, 1) covers one column and one row and lies at
  // (3.25, 2.33): a 24-bit source is sampled there at quarter (1, 1), (9 A + 3 B + 3 C + D) / 16; with blue 16 x and
  // green 16 y that is 52 and 36. The other depths take the pixel at the cell's origin (3, 2).
  const DIBHandle colour = ByMemoryRows<Bgr24>(9, 6, [](int x, int y) {
    return Bgr24{static_cast<std::uint8_t>(16 * x), static_cast<std::uint8_t>(16 * y), 50};
  });
  RGBQUAD table[256] = {};
  for (int i = 0; i < 256; ++i) table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 3, 0};
  const DIBHandle indexed = MakeFromBytes(9, 8, {{}, {}, {}, {0, 0, 0, 41}, {}, {}}, table);
  const DIBHandle rgb555 = ByMemoryRows<Rgb555>(9, 6, [](int x, int y) {
    return Rgb555{static_cast<std::uint16_t>(x == 3 && y == 2 ? (20 << 10 | 9 << 5 | 1) : 0)};
  });
  const DIBHandle grey16 = ByMemoryRows<Grey16>(9, 6, [](int x, int y) { return x == 3 && y == 2 ? 0xAB12 : 0; });
  struct Case {
    const char* Name;
    DIBHandle Image;
    Bgr24 Expected;
  };
  const Case cases[] = {
      {"24 bits", colour, {52, 36, 50}},
      {"8 bits", indexed, {41, 214, 3}},
      {"5-5-5", rgb555, {8, 72, 160}},
      {"16-bit grey", grey16, {0xAB, 0xAB, 0xAB}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::optional<DrawBlock> block = ComposeShrink(SourceOf(c.Image), {2, 1, 5, 4, false}, {4, 3}, {}, {});
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Rows()(1, 1), c.Expected);
  }
}

TEST(DrawDIB, OneBitBlocksAtTheLastRowAndColumnHoldThemTwice) {
  // 5 x 3 at its own size: every pixel averages the 2 x 2 block at its origin. Memory rows, bottom first:
  // 1 0 0 0 0, 1 1 0 0 0, 0 0 0 1 1. The last column and the last row are read twice, never the padding bits past
  // them, which are 0: the corner is white.
  const RGBQUAD blackWhite[] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  const DIBHandle image = MakeFromBytes(5, 1, {{0b0001'1000}, {0b1100'0000}, {0b1000'0000}}, blackWhite);
  const std::optional<DrawBlock> block = ComposeShrink(SourceOf(image), {0, 0, 5, 3, false}, {5, 3}, {}, {});
  ASSERT_TRUE(block);
  const std::vector<std::vector<int>> expected = {{191, 63, 0, 0, 0},       // (1 + 0 + 1 + 1) x 255 / 4, truncated.
                                                  {127, 63, 63, 127, 127},  // Rows 1 and 2.
                                                  {0, 0, 127, 255, 255}};   // Row 2 twice.
  EXPECT_EQ(BlueRows(*block), expected);
}

TEST(DrawDIB, EnlargeStepsInFixedPointTowardsTheNextPixelOfTheImage) {
  // Blue of a 3 x 2 image, memory rows: 10 200 50 / 40 100 250. By 3 both ways a band steps by
  // floor(2^23 / 3) = 2796202 per pixel: 10 towards 200 gives 73 and 136, and 10 towards 40 gives 19, not 20.
  const int blues[2][3] = {{10, 200, 50}, {40, 100, 250}};
  const DIBHandle image = ByMemoryRows<Bgr24>(3, 2, [&](int x, int y) { return Blue(blues[y][x]); });
  const std::optional<DrawBlock> whole = ComposeEnlarge(SourceOf(image), {0, 0, 3, 2, false}, {9, 6}, {});
  ASSERT_TRUE(whole);
  const std::vector<std::vector<int>> rows = BlueRows(*whole);
  EXPECT_EQ(rows[0], (std::vector<int>{10, 73, 136, 200, 150, 100, 50, 50, 50}));
  EXPECT_EQ(rows[1][0], 19);
  EXPECT_EQ(rows[3][0], 40);
  // The last column and row of the image: nine copies.
  for (int y = 3; y < 6; ++y)
    EXPECT_EQ((std::vector<int>(rows[y].begin() + 6, rows[y].end())), (std::vector<int>(3, 250)));
  // Two thirds of the way down from 150 to 149, which is 100 a third of the way towards 250. G and R stay.
  EXPECT_EQ(whole->Rows()(4, 2), Blue(149));

  // The part (1, 0, 2, 1) leans towards column 2 and row 1, which lie outside it: 200 towards 100 gives 166.
  const std::optional<DrawBlock> part = ComposeEnlarge(SourceOf(image), {1, 0, 2, 1, false}, {6, 3}, {});
  ASSERT_TRUE(part);
  EXPECT_EQ(BlueRows(*part)[0], (std::vector<int>{200, 150, 100, 50, 50, 50}));
  EXPECT_EQ(BlueRows(*part)[1][0], 166);
}

TEST(DrawDIB, PixelZoomRepeatsEachPixelOverItsCounts) {
  // 3 x 2 into 7 x 5: columns take 2, 2 and 3 pixels, rows 2 and 3.
  const int blues[2][3] = {{1, 2, 3}, {4, 5, 6}};
  const DIBHandle image = ByMemoryRows<Bgr24>(3, 2, [&](int x, int y) { return Blue(blues[y][x]); });
  const std::optional<DrawBlock> block = ComposePixelZoom(SourceOf(image), {0, 0, 3, 2, false}, {7, 5}, {}, {});
  ASSERT_TRUE(block);
  const std::vector<int> first = {1, 1, 2, 2, 3, 3, 3};
  const std::vector<int> second = {4, 4, 5, 5, 6, 6, 6};
  EXPECT_EQ(BlueRows(*block), (std::vector<std::vector<int>>{first, first, second, second, second}));
}

TEST(DrawDIB, ClippingWarningTintsTowardsRedOrGreen) {
  const ClippingWarning warning{true, false, 1, 254};
  struct Case {
    Bgr24 In, Out;
  };
  const Case cases[] = {
      {Rgb8(255, 254, 255), Rgb8(255, 0, 0)},    // All high: pure red.
      {Rgb8(0, 1, 0), Rgb8(0, 255, 0)},          // All low: pure green.
      {Rgb8(100, 255, 31), Rgb8(151, 170, 20)},  // One high: a third of the way.
      {Rgb8(0, 100, 200), Rgb8(0, 151, 133)},    // One low.
      {Rgb8(1, 100, 255), Rgb8(85, 66, 170)},    // High wins over low.
      {Rgb8(2, 128, 253), Rgb8(2, 128, 253)},
  };
  for (const Case& c : cases) EXPECT_EQ(warning.Tint(c.In), c.Out);
  EXPECT_FALSE(ClippingWarning{}.IsOn());
  EXPECT_TRUE((ClippingWarning{false, true, 1, 254}.IsOn()));

  // Both scalers that warn do so, and only when it is on.
  const DIBHandle image = MakeFlat<Bgr24>(3, 3, Rgb8(255, 255, 255));
  for (const bool on : {false, true}) {
    const ClippingWarning chosen{on, false, 1, 254};
    const Bgr24 expected = on ? Rgb8(255, 0, 0) : Rgb8(255, 255, 255);
    EXPECT_EQ(ComposeShrink(SourceOf(image), {0, 0, 3, 3, false}, {2, 2}, chosen, {})->Rows()(1, 1), expected);
    EXPECT_EQ(ComposePixelZoom(SourceOf(image), {0, 0, 3, 3, false}, {5, 4}, chosen, {})->Rows()(4, 3), expected);
  }
}

TEST(DrawDIB, ThreadsDoNotChangeTheBlock) {
  // The enlarger's second pass reads rows that its first pass wrote: a race would show here.
  const DIBHandle scene = MakeScene(37, 23);
  const auto bytes = [&](int threads, auto compose) {
    const std::optional<DrawBlock> block = WithThreads(threads, compose);
    return block ? std::vector<std::uint8_t>(block->Bits(), block->Bits() + block->Stride() * block->Height())
                 : std::vector<std::uint8_t>();
  };
  const auto enlarge = [&] { return ComposeEnlarge(SourceOf(scene), {3, 2, 31, 19, true}, {211, 97}, {}); };
  const auto shrink = [&] { return ComposeShrink(SourceOf(scene), {1, 0, 35, 23, false}, {9, 4}, {}, {}); };
  EXPECT_FALSE(bytes(1, enlarge).empty());
  EXPECT_EQ(bytes(1, enlarge), bytes(8, enlarge));
  EXPECT_EQ(bytes(1, shrink), bytes(8, shrink));
}

class DrawDIBFinish : public TestProfiles {};

TEST_F(DrawDIBFinish, MapsTheBytesThenTransformsTheRows) {
  const std::vector<std::uint8_t> pixels = {10, 200, 30, 90, 60, 220, 255, 128, 0};
  const DIBHandle image = MakeImage<Bgr24>(3, 1, [&](int x, int) {
    return Bgr24{pixels[3 * x], pixels[3 * x + 1], pixels[3 * x + 2]};
  });
  CGammaTable table;
  table.SetGamma(2.2);
  std::vector<std::uint8_t> mapped;
  mapped.reserve(pixels.size());
  for (const std::uint8_t byte : pixels)
    mapped.push_back(static_cast<std::uint8_t>(255 * std::pow(byte / 255.0, 1 / 2.2)));
  const std::vector<std::uint8_t> expected = Reference(Srgb(), Wide(), mapped);

  DisplayProfileChoice choice;
  choice.MonitorProfileName = Wide();
  auto transform = std::make_shared<CDefaultDisplayColorTransform>(choice);
  transform->SetDefaultSourceProfileName(Srgb());
  const DisplayTransformHandle handle(transform);
  const std::optional<DrawBlock> block =
      ComposePixelZoom(SourceOf(image), {0, 0, 3, 1, false}, {3, 1}, {}, {&table, handle});
  ASSERT_TRUE(block);
  EXPECT_EQ(std::vector<std::uint8_t>(block->Bits(), block->Bits() + 9), expected);
  EXPECT_EQ(block->Bits()[9] | block->Bits()[10] | block->Bits()[11], 0);
  EXPECT_EQ(handle.GetUseCount(), 2);  // The finish's copy has gone.

  // Without either the colours stay.
  const std::optional<DrawBlock> plain = ComposeEnlarge(SourceOf(image), {0, 0, 3, 1, false}, {3, 1}, {});
  EXPECT_EQ(std::vector<std::uint8_t>(plain->Bits(), plain->Bits() + 9), pixels);
}

TEST(DrawDIB, RefusesWhatItCannotDraw) {
  const DIBHandle colour = MakeFlat<Bgr24>(9, 6, Rgb8(1, 2, 3));
  const DIBHandle indexed = MakeFlat<Grey8>(9, 6, 4);
  const DIBHandle bgra = MakeFlat<Bgra32>(9, 6, {});
  const DrawSource good = SourceOf(colour);
  struct Case {
    const char* Name;
    DrawSource Source;
    SourceRect Part;
    SIZE Destination;
  };
  const Case cases[] = {
      {"no header", {nullptr, good.Bits, {}}, {0, 0, 4, 4, false}, {2, 2}},
      {"no bits", {good.Header, nullptr, {}}, {0, 0, 4, 4, false}, {2, 2}},
      {"32 bits", SourceOf(bgra), {0, 0, 4, 4, false}, {2, 2}},
      {"indices without colours", {SourceOf(indexed).Header, indexed->GetBits(), {}}, {0, 0, 4, 4, false}, {2, 2}},
      {"part outside", good, {6, 0, 4, 4, false}, {2, 2}},
      {"part below the first row", good, {0, 4, 4, 4, true}, {2, 2}},
      {"negative part", good, {4, 4, -4, -4, false}, {2, 2}},
      {"negative destination", good, {0, 0, 4, 4, false}, {-2, -2}},
      {"empty destination", good, {0, 0, 4, 4, false}, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(ComposeShrink(c.Source, c.Part, c.Destination, {}, {}));
    EXPECT_FALSE(ComposeEnlarge(c.Source, c.Part, c.Destination, {}));
    EXPECT_FALSE(ComposePixelZoom(c.Source, c.Part, c.Destination, {}, {}));
  }
  EXPECT_TRUE(ComposeShrink(SourceOf(indexed), {0, 0, 4, 4, false}, {2, 2}, {}, {}));
  EXPECT_FALSE(DrawBlock::Make(50000, 50000, false));  // Over 2^31 bytes.
}

}  // namespace
}  // namespace qor
