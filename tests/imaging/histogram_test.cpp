#include "imaging/histogram.h"

#include <map>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using Counted = std::map<int, std::uint32_t>;

/// The levels that have a count, with their counts.
Counted Occupied(std::span<const std::uint32_t> counts) {
  Counted occupied;
  for (std::size_t level = 0; level < counts.size(); ++level) {
    if (counts[level] != 0) occupied[static_cast<int>(level)] = counts[level];
  }
  return occupied;
}

struct Arrays {
  explicit Arrays(int levels) : Red(levels), Green(levels), Blue(levels), Luminance(levels) {}
  bool Count(const CDIB& image, const Progress& progress = {}) {
    return IP_HistogramRGBL(image, Red, Green, Blue, Luminance, progress);
  }
  std::vector<std::uint32_t> Red, Green, Blue, Luminance;
};

TEST(Histogram, CountsColourPixelsWithTheLuminanceWeights) {
  // From the top: white, black, pure red; then B 10, G 20, R 200 twice. Five wide, so rows carry padding.
  const DIBHandle colour =
      MakeImage<Bgr24>({{Rgb8(255, 255, 255), Rgb8(0, 0, 0), Rgb8(255, 0, 0), Rgb8(200, 20, 10), Rgb8(200, 20, 10)}});
  Arrays arrays(256);
  ASSERT_TRUE(arrays.Count(*colour));
  EXPECT_EQ(Occupied(arrays.Red), (Counted{{0, 1}, {200, 2}, {255, 2}}));
  EXPECT_EQ(Occupied(arrays.Green), (Counted{{0, 2}, {20, 2}, {255, 1}}));
  EXPECT_EQ(Occupied(arrays.Blue), (Counted{{0, 2}, {10, 2}, {255, 1}}));
  // (306 x 255) >> 10 = 76; (306 x 200 + 601 x 20 + 117 x 10) >> 10 = 74390 >> 10 = 72.
  EXPECT_EQ(Occupied(arrays.Luminance), (Counted{{0, 1}, {72, 2}, {76, 1}, {255, 1}}));

  // (299 x 1000 + 587 x 2000 + 114 x 3000) / 1000 = 1815; white stays 65535.
  const DIBHandle deep = MakeImage<Rgba64>(
      {{Rgb16(65535, 65535, 65535), Rgb16(1000, 2000, 3000, 0)}, {Rgb16(1000, 2000, 3000), Rgb16(7, 0, 0)}});
  Arrays wide(65536);
  ASSERT_TRUE(wide.Count(*InStrips(deep)));
  EXPECT_EQ(Occupied(wide.Luminance), (Counted{{2, 1}, {1815, 2}, {65535, 1}}));
  EXPECT_EQ(Occupied(wide.Red), (Counted{{7, 1}, {1000, 2}, {65535, 1}}));
  EXPECT_EQ(Occupied(wide.Blue), (Counted{{0, 1}, {3000, 2}, {65535, 1}}));
}

TEST(Histogram, CountsPaletteEntriesAtEveryShallowDepth) {
  std::vector<RGBQUAD> palette(16);
  for (int i = 0; i < 16; ++i) palette[i] = {BYTE(i), BYTE(2 * i), BYTE(100 + i), 0};
  palette[7] = {10, 20, 200, 0};
  struct Case {
    int BitCount;
    ByteRows Rows;
    Counted Red;  // 100 + index, or 200 for entry 7.
  };
  const Case cases[] = {
      // 0x1F: entry 1 left of entry 15; the third pixel is entry 2.
      {4, {{0x1F, 0x20}}, {{101, 1}, {102, 1}, {115, 1}}},
      // 0x80: entry 1, then entry 0 for pixels 1 and 2 (the rest of the byte is not in the picture).
      {1, {{0x80}}, {{100, 2}, {101, 1}}},
      // A short table of 16 entries: index 200 counts its last entry.
      {8, {{7, 200, 3}}, {{103, 1}, {115, 1}, {200, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.BitCount);
    const auto table = std::span(palette).first(c.BitCount == 1 ? 2 : 16);
    const DIBHandle image = MakeFromBytes(3, c.BitCount, c.Rows, table);
    Arrays arrays(256);
    ASSERT_TRUE(arrays.Count(*image));
    EXPECT_EQ(Occupied(arrays.Red), c.Red);
  }
  const DIBHandle indexed = MakeFromBytes(3, 8, {{7, 7, 7}}, palette);
  Arrays arrays(256);
  ASSERT_TRUE(arrays.Count(*indexed));
  EXPECT_EQ(Occupied(arrays.Green), (Counted{{20, 3}}));
  EXPECT_EQ(Occupied(arrays.Blue), (Counted{{10, 3}}));
  EXPECT_EQ(Occupied(arrays.Luminance), (Counted{{72, 3}}));
}

TEST(Histogram, CountsGreyImagesByTheirStoredLevels) {
  // Width 3: each 16-bit row ends in 2 bytes of padding, which must not be counted.
  std::vector<std::uint32_t> levels(256);
  ASSERT_TRUE(IP_HistogramGrey16(*MakeImage<Grey16>({{0x1234, 0x12FF, 0xFF00}, {0, 1, 0x0100}}), levels));
  EXPECT_EQ(Occupied(levels), (Counted{{0x00, 2}, {0x01, 1}, {0x12, 2}, {0xFF, 1}}));

  // An 8-bit grey image counts its bytes, not what its (inverted) colour table makes of them.
  std::vector<RGBQUAD> inverted(256);
  for (int i = 0; i < 256; ++i) inverted[i] = {BYTE(255 - i), BYTE(255 - i), BYTE(255 - i), 0};
  const DIBHandle grey = MakeFromBytes(3, 8, {{10, 10, 0}}, inverted);
  CHistogram histogram;
  ASSERT_TRUE(histogram.Compute(grey));
  EXPECT_EQ(Occupied(histogram.Luminance()), (Counted{{0, 1}, {10, 2}}));
  EXPECT_TRUE(Occupied(histogram.Red()).empty());
  EXPECT_EQ(histogram.GetWidth(), 3);
  EXPECT_EQ(histogram.GetHeight(), 1);

  // At 1 bit the indices are no levels: the grey table gives them.
  ASSERT_TRUE(histogram.Compute(MakeFromBytes(3, 1, {{0xA0}})));
  EXPECT_EQ(Occupied(histogram.Luminance()), (Counted{{0, 1}, {255, 2}}));

  ASSERT_TRUE(IP_HistogramGrey8(*MakeImage<Bgr24>({{Rgb8(255, 0, 0)}}), levels));
  EXPECT_EQ(Occupied(levels), (Counted{{76, 1}}));
}

TEST(Histogram, RefusesDepthsWithoutCountsAndShortArrays) {
  Arrays arrays(256);
  EXPECT_FALSE(arrays.Count(*MakeNoise(3, 2, PF_RGB555)));
  EXPECT_FALSE(arrays.Count(*MakeScene(3, 2, PF_Grey16)));
  EXPECT_FALSE(arrays.Count(*NewDIB(3, 2, PF_BGRA32)));
  // 256 entries cannot hold the levels of a 64-bit image.
  EXPECT_FALSE(arrays.Count(*MakeScene(3, 2, PF_RGBA64)));
  EXPECT_FALSE(IP_HistogramGrey8(*MakeScene(3, 2, PF_Grey16), arrays.Luminance));
  EXPECT_FALSE(IP_HistogramGrey8(*MakeScene(3, 2, PF_Grey8), std::span(arrays.Luminance).first(255)));
  EXPECT_FALSE(IP_HistogramGrey16(*MakeScene(3, 2), arrays.Luminance));

  CHistogram histogram;
  EXPECT_FALSE(histogram.Compute({}));
  EXPECT_FALSE(histogram.Compute(MakeNoise(3, 2, PF_RGB555)));
  EXPECT_FALSE(histogram.Allocate(0));
  EXPECT_FALSE(CHistogram().IsValidFor(0, 0, true));
}

TEST(Histogram, CountsALargePictureInParallelAsOneThreadWould) {
  // Large enough that every thread counts a run of rows of its own. Red is x & 0xFF, green y & 0xFF and blue a level
  // for each quarter of the rows, so each count is known: a full 256-column band of red gives each level once per row.
  constexpr int kWidth = 1537, kHeight = 1001;  // 6 x 256 + 1 columns: level 0 once more per row.
  const DIBHandle image =
      MakeImage<Bgr24>(kWidth, kHeight, [](int x, int y) { return Rgb8(x & 0xFF, y & 0xFF, 40 * (y / 251)); });
  Arrays arrays(256);
  ASSERT_TRUE(WithThreads(8, [&] { return arrays.Count(*image); }));
  EXPECT_EQ(arrays.Red[0], 7u * kHeight);
  EXPECT_EQ(arrays.Red[255], 6u * kHeight);
  EXPECT_EQ(arrays.Green[0], 4u * kWidth);    // Rows 0, 256, 512 and 768.
  EXPECT_EQ(arrays.Green[250], 3u * kWidth);  // Rows 250, 506, 762; 1018 lies past the top.
  EXPECT_EQ(Occupied(arrays.Blue),
            (Counted{{0, 251u * kWidth}, {40, 251u * kWidth}, {80, 251u * kWidth}, {120, 248u * kWidth}}));
  std::uint64_t total = 0;
  for (const std::uint32_t count : arrays.Luminance) total += count;
  EXPECT_EQ(total, std::uint64_t{kWidth} * kHeight);
}

TEST(Histogram, ReportsEachNewPercentAndStopsWhenCancelled) {
  const DIBHandle image = MakeScene(5, 3);
  ProgressLog log;
  Arrays arrays(256);
  ASSERT_TRUE(arrays.Count(*image, log.Get()));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{33, 100}, {66, 100}, {100, 100}}));

  // 250 rows: each percent from 1 to 100 once, two or three rows apart.
  ProgressLog tall;
  std::vector<std::uint32_t> levels(256);
  ASSERT_TRUE(IP_HistogramGrey16(*MakeScene(1, 250, PF_Grey16), levels, tall.Get()));
  ASSERT_EQ(tall.Calls().size(), 100u);
  EXPECT_EQ(tall.Calls()[0], (ProgressLog::Call{1, 100}));
  EXPECT_EQ(tall.Calls()[99], (ProgressLog::Call{100, 100}));

  EXPECT_FALSE(arrays.Count(*image, CancelAtOnce()));
  CHistogram histogram;
  EXPECT_FALSE(histogram.Compute(MakeScene(5, 3, PF_Grey8), CancelAtOnce()));
}

TEST(Histogram, KeepsItsArraysAndResizesThemForTheOtherDepth) {
  CHistogram histogram;
  ASSERT_TRUE(histogram.Allocate(10));
  ASSERT_TRUE(histogram.Allocate(20));
  EXPECT_EQ(histogram.Red().size(), 10u);
  EXPECT_TRUE(histogram.IsValidFor(0, 0, false));
  EXPECT_FALSE(histogram.IsValidFor(5, 3, false));
  EXPECT_TRUE(histogram.IsValidFor(5, 3, true));

  ASSERT_TRUE(histogram.Compute(MakeFlat(5, 3, Rgb8(1, 2, 3))));
  EXPECT_EQ(histogram.Luminance().size(), 256u);
  EXPECT_TRUE(histogram.IsValidFor(5, 3, false));
  ASSERT_TRUE(histogram.Compute(MakeFlat(2, 2, Rgb16(65535, 0, 0))));
  EXPECT_EQ(Occupied(histogram.Red()), (Counted{{65535, 4}}));
  ASSERT_TRUE(histogram.Compute(MakeFlat(5, 3, Rgb8(1, 2, 3))));
  EXPECT_EQ(Occupied(histogram.Blue()), (Counted{{3, 15}}));

  histogram.Free();
  EXPECT_TRUE(histogram.Red().empty());
}

}  // namespace
}  // namespace qor
