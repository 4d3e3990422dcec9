/*
 * Checks how a format code is derived from a bitmap header and its colour table, and how
 * conversions between formats are ranked. A cost of 0 is the format itself, higher costs are worse
 * choices, and -1 marks a pair with no conversion; FindNearestFormat picks the lowest cost among
 * the formats offered. The header tests pass only a header pointer, so the colours must lie
 * directly behind it in memory.
 */
#include "image/pixel_format.h"

#include <algorithm>
#include <vector>

#include "support/images.h"

namespace qor {
namespace {

struct CostCase {
  PixelFormatCode From, To;
  int Cost;
  bool Lossy;
};

TEST(PixelFormat, CostsAndLossesAreThoseOfTheTable) {
  const CostCase cases[] = {
      {PF_RGB555, PF_BGR24, 1, false},
      {PF_BGR24, PF_RGB555, 2, true},
      {PF_RGBA64, PF_BGR24, 1, true},
      {PF_RGBA64, PF_Grey8, 6, true},
      {PF_Grey1, PF_RGB555, 7, false},
      {PF_Grey4, PF_Grey1, 9, true},
      {PF_Grey8, PF_BGR24, 3, false},
      {PF_Grey16, PF_RGBA64, 1, false},
      {PF_Grey16, PF_Grey8, 2, true},
      {PF_Indexed1, PF_Grey4, 8, true},
      {PF_Indexed4, PF_RGB555, 4, true},
      {PF_Indexed8, PF_Indexed4, 6, true},
      {PF_Indexed8, PF_Indexed8, 0, false},
      {PF_BGRA32, PF_BGRA32, 0, false},
      {PF_BGRA32, PF_BGR24, -1, false},
      {PF_BGR24, PF_BGRA32, -1, false},
      {PF_None, PF_BGR24, -1, false},
      {PF_BGR24, PF_None, -1, false},
      {PixelFormatCode(38), PF_BGR24, -1, false},
  };
  for (const CostCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.From << " to " << c.To);
    // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
    // fails, also for the pairs that cost -1.
    bool lossy = !c.Lossy;
    EXPECT_EQ(GetFormatConversionCost(c.From, c.To, &lossy), c.Cost);
    EXPECT_EQ(lossy, c.Lossy);
  }
}

TEST(PixelFormat, EveryRowOfTheTableRanksAllTenTargets) {
  for (const PixelFormatCode from : kConvertibleFormats) {
    std::vector<int> costs;
    for (const PixelFormatCode to : kConvertibleFormats) costs.push_back(GetFormatConversionCost(from, to));
    std::ranges::sort(costs);
    // No two targets of a source share a cost, so the nearest format does not depend on the order
    // of the candidates.
    EXPECT_EQ(costs, (std::vector{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << from;
  }
}

TEST(PixelFormat, NearestFormatIsTheCheapestReachable) {
  using Codes = std::vector<PixelFormatCode>;
  EXPECT_EQ(FindNearestFormat(PF_BGR24, Codes{PF_Grey8, PF_Indexed8, PF_BGR24}), PF_BGR24);
  // Cost 1 for BGR24 against 6 for Grey8, as in the cases above.
  EXPECT_EQ(FindNearestFormat(PF_RGBA64, Codes{PF_BGR24, PF_Grey8}), PF_BGR24);
  EXPECT_EQ(FindNearestFormat(PF_Grey16, Codes{PF_RGB555, PF_BGR24}), PF_BGR24);
  EXPECT_EQ(FindNearestFormat(PF_Grey1, Codes{PF_BGR24, PF_BGR24, PF_Grey4}), PF_Grey4);
  EXPECT_EQ(FindNearestFormat(PF_BGRA32, Codes{PF_BGR24}), PF_Unreachable);
  EXPECT_EQ(FindNearestFormat(PF_BGR24, Codes{PF_BGRA32}), PF_Unreachable);
  EXPECT_EQ(FindNearestFormat(PF_BGR24, Codes{}), PF_Unreachable);
}

// A header with its table, as a bitmap lays them out.
struct HeaderWithTable {
  // Must stay directly before Table: the 40-byte header is followed by the first colour with no
  // gap.
  BITMAPINFOHEADER Header{};
  RGBQUAD Table[256]{};

  HeaderWithTable(int bitCount, DWORD compression = 0, DWORD used = 0) {
    Header.biSize = sizeof Header;
    Header.biBitCount = static_cast<WORD>(bitCount);
    Header.biCompression = compression;
    Header.biClrUsed = used;
  }
  // On a temporary, the pointer is valid until the end of the full expression, which covers the
  // call it is passed to.
  const BITMAPINFOHEADER* Get() const { return &Header; }
};

TEST(PixelFormat, CodesFollowTheDepthTheCompressionAndTheTable) {
  HeaderWithTable grey8(8);
  for (int i = 0; i < 256; ++i) grey8.Table[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
  EXPECT_EQ(GetPixelFormat(&grey8.Header), PF_Grey8);
  grey8.Table[77] = {3, 2, 1, 0};
  EXPECT_EQ(GetPixelFormat(&grey8.Header), PF_Indexed8);
  // Entries 0 to 76 count now, so the coloured entry 77 is just outside.
  grey8.Header.biClrUsed = 77;  // The odd entry is no longer in use.
  EXPECT_EQ(GetPixelFormat(&grey8.Header), PF_Grey8);

  HeaderWithTable blackAndWhite(1);
  blackAndWhite.Table[1] = {255, 255, 255, 0};
  EXPECT_EQ(GetPixelFormat(&blackAndWhite.Header), PF_Grey1);
  // With three entries in use, the red one at index 2 is the last that counts.
  HeaderWithTable colour4(4, 0, 3);
  colour4.Table[2] = {0, 0, 200, 0};
  EXPECT_EQ(GetPixelFormat(&colour4.Header), PF_Indexed4);

  EXPECT_EQ(GetPixelFormat(HeaderWithTable(16, BI_GREY16).Get()), PF_Grey16);
  // The compression decides here, whatever the depth says.
  EXPECT_EQ(GetPixelFormat(HeaderWithTable(8, BI_GREY16).Get()), PF_Grey16);
  EXPECT_EQ(GetPixelFormat(HeaderWithTable(16).Get()), PF_RGB555);
  EXPECT_EQ(GetPixelFormat(HeaderWithTable(24).Get()), PF_BGR24);
  EXPECT_EQ(GetPixelFormat(HeaderWithTable(32).Get()), PF_BGRA32);
  EXPECT_EQ(GetPixelFormat(HeaderWithTable(64, BI_DEEP).Get()), PF_RGBA64);
  EXPECT_EQ(GetPixelFormat(HeaderWithTable(48, BI_DEEP).Get()), PF_None);
  EXPECT_EQ(GetPixelFormat(nullptr), PF_None);
}

TEST(PixelFormat, GreyPaletteNeedsATableOfGreys) {
  EXPECT_FALSE(IsGreyPalette(nullptr));
  EXPECT_FALSE(IsGreyPalette(HeaderWithTable(24).Get()));
  HeaderWithTable twoGreys(8, 0, 2);
  twoGreys.Table[0] = {9, 9, 9, 0};
  twoGreys.Table[1] = {200, 200, 200, 77};  // The fourth byte is no colour.
  // Coloured, but beyond the two entries in use, so it must not affect the answer.
  twoGreys.Table[2] = {1, 2, 3, 0};
  EXPECT_TRUE(IsGreyPalette(&twoGreys.Header));
  twoGreys.Table[1].rgbGreen = 201;
  EXPECT_FALSE(IsGreyPalette(&twoGreys.Header));
}

}  // namespace
}  // namespace qor
