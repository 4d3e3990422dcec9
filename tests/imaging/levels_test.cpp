#include "imaging/levels.h"

#include <cmath>
#include <cstdint>

#include "imaging/tone_adjust.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

std::vector<std::uint32_t> CountsAt(const std::vector<std::pair<int, std::uint32_t>>& occupied, int bins = 256) {
  std::vector<std::uint32_t> counts(bins);
  for (const auto& [level, count] : occupied) counts[level] = count;
  return counts;
}

TEST(LevelPoints, SearchesFromBothEndsPastTheClipLimits) {
  struct Case {
    const char* Name;
    std::vector<std::uint32_t> Counts;
    std::int64_t Low, High;
    LevelPoints Expected;
  };
  const Case cases[] = {
      {"levels 20 to 230", CountsAt({{20, 1}, {100, 7}, {230, 1}}), 0, 0, {21, 229}},
      // More than 5 below 12 (5 + 3), more than 2 above 99 (3).
      {"limits", CountsAt({{10, 5}, {11, 3}, {60, 9}, {100, 2}, {101, 1}}), 5, 2, {12, 99}},
      {"one level", CountsAt({{50, 40}}), 0, 0, {51, 49}},
      {"nothing", CountsAt({}), 0, 0, {256, -1}},
      {"ends", CountsAt({{0, 1}, {255, 1}}), 0, 0, {1, 254}},
      {"negative limits", CountsAt({{100, 1}}), -1, -1, {1, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FindLevelPoints(c.Counts, c.Low, c.High), c.Expected);
  }
  EXPECT_EQ(ClipLimit(1, 10000), 100);
  EXPECT_EQ(ClipLimit(0.5, 300), 2);  // 1.5 rounds up.
  EXPECT_EQ(ClipLimit(0, 1 << 30), 0);
  EXPECT_EQ(ClipLimit(1e300, 5), INT64_MAX);
  EXPECT_EQ(ClipLimit(std::nan(""), 5), 0);

  const auto red = CountsAt({{3, 1}, {9, 1}});
  const auto green = CountsAt({{40, 2}});
  const auto blue = CountsAt({{0, 1}, {200, 1}});
  EXPECT_EQ(FindLevelPointsRGB(red, green, blue, 256, 0, 0),
            (ChannelLevelPoints{.Red = {4, 8}, .Green = {41, 39}, .Blue = {1, 199}}));
  // Fewer bins leave the blue peak at 200 out: nothing lies above any level.
  EXPECT_EQ(FindLevelPointsRGB(red, green, blue, 100, 0, 0).Blue, (LevelPoints{1, -1}));
}

TEST(LevelPoints, ComeFromTheImageOrTheCallersHistogram) {
  // Greys 5 wide: luminance is the level. Red, green and blue differ in the last column.
  const DIBHandle image =
      MakeImage<Bgr24>({{Rgb8(20, 20, 20), Rgb8(40, 40, 40), Rgb8(60, 60, 60), Rgb8(80, 80, 80), Rgb8(250, 10, 130)},
                        {Rgb8(30, 30, 30), Rgb8(50, 50, 50), Rgb8(70, 70, 70), Rgb8(90, 90, 90), Rgb8(100, 100, 100)}});
  // The luminance of (250, 10, 130) is (76500 + 6010 + 15210) >> 10 = 95.
  EXPECT_EQ(IP_ComputeAutoLevelPoints(*image, 0, 0), (LevelPoints{21, 99}));
  EXPECT_EQ(IP_ComputeAutoLevelPointsRGB(*image, 0, 0),
            (ChannelLevelPoints{.Red = {21, 249}, .Green = {11, 99}, .Blue = {21, 129}}));
  // 10 % of 10 pixels: one may lie beyond each point.
  EXPECT_EQ(IP_ComputeAutoLevelPoints(*image, 10, 10), (LevelPoints{31, 94}));

  CHistogram histogram;
  ASSERT_TRUE(histogram.Compute(image));
  EXPECT_EQ(IP_AutoLevelPoints(*image, histogram, 0, 0), (LevelPoints{21, 99}));
  EXPECT_EQ(IP_AutoLevelPointsRGB(*image, histogram, 0, 0)->Red, (LevelPoints{21, 249}));

  // At 16 bits the search runs over 65536 levels.
  const DIBHandle deep = InStrips(MakeImage<Rgba64>({{Rgb16(1000, 2000, 3000), Rgb16(60000, 50000, 40000)}}));
  CHistogram wide;
  ASSERT_TRUE(wide.Compute(deep));
  EXPECT_EQ(IP_AutoLevelPointsRGB(*deep, wide, 0, 0),
            (ChannelLevelPoints{.Red = {1001, 59999}, .Green = {2001, 49999}, .Blue = {3001, 39999}}));
  // A histogram of 256 levels cannot serve a 64-bit image, nor an unallocated one any image.
  EXPECT_FALSE(IP_AutoLevelPoints(*deep, histogram, 0, 0));
  EXPECT_FALSE(IP_AutoLevelPointsRGB(*image, CHistogram(), 0, 0));
  EXPECT_FALSE(IP_AutoLevelPoints(*MakeScene(3, 2, PF_Grey16), wide, 0, 0));
  EXPECT_FALSE(IP_ComputeAutoLevelPoints(*deep, 0, 0));
  EXPECT_FALSE(IP_ComputeAutoLevelPointsRGB(*MakeScene(3, 2, PF_Grey16), 0, 0));
}

TEST(LevelPoints, ReportTheCountThenOnceMoreAndStopWhenCancelled) {
  const DIBHandle image = MakeScene(5, 3);
  ProgressLog log;
  ASSERT_TRUE(IP_ComputeAutoLevelPoints(*image, 1, 1, log.Get()));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{33, 100}, {66, 100}, {100, 100}, {0, 1}}));
  for (int at = 0; at < 4; ++at) {
    ProgressLog cancelling(at);
    EXPECT_FALSE(IP_ComputeAutoLevelPointsRGB(*image, 1, 1, cancelling.Get()));
  }
  CHistogram histogram;
  ASSERT_TRUE(histogram.Compute(image));
  EXPECT_FALSE(IP_AutoLevelPoints(*image, histogram, 1, 1, CancelAtOnce()));
}

TEST(AutoLevels, StretchesEachChannelOfColourImagesAndTheLuminanceOfOthers) {
  // Red 20..110 and green 20..200 find (21, 109) and (21, 199); blue 0 and 255 only, so (1, 254).
  const DIBHandle image = MakeImage<Bgr24>(5, 2, [](int x, int y) {
    const int i = 5 * y + x;
    return Rgb8(20 + 10 * i, 20 + 20 * i, i % 2 ? 255 : 0);
  });
  const DIBHandle result = IP_AutoLevelsDIB(image, 0, 0);
  // Red 60: 39 x 255 / 88 = 113.01; green 100: 79 x 255 / 178 = 113.17; blue 0 and 255: clipped.
  EXPECT_EQ(PixelAt<Bgr24>(result, 4, 0), Rgb8(113, 113, 0));
  EXPECT_EQ(PixelAt<Bgr24>(result, 0, 0), Rgb8(0, 0, 0));
  EXPECT_EQ(PixelAt<Bgr24>(result, 4, 1), Rgb8(255, 255, 255));

  // An 8-bit image is stretched by the points of its indices, through the greens of its colour table.
  const DIBHandle grey = MakeFromBytes(3, 8, {{10, 50, 90}});
  EXPECT_EQ(BytesOf(IP_AutoLevelsDIB(grey, 0, 0)), (ByteRows{{0, 128, 255}}));  // 39 x 255 / 78 = 127.5.
  EXPECT_EQ(BytesOf(IP_AutoLevelsLuminanceDIB(grey, 0, 0)), (ByteRows{{0, 128, 255}}));

  // Luminance points are shared by all channels: here 21 and 109 from greys.
  const DIBHandle greys = MakeImage<Bgr24>(5, 2, [](int x, int y) {
    const int level = 20 + 10 * (5 * y + x);
    return Rgb8(level, level, level);
  });
  EXPECT_EQ(PixelAt<Bgr24>(IP_AutoLevelsLuminanceDIB(greys, 0, 0), 4, 0), Rgb8(113, 113, 113));
}

TEST(AutoLevels, FromAHistogramAlsoServeDeepImagesAndShowClipping) {
  const DIBHandle deep =
      MakeImage<Rgba64>({{Rgb16(1000, 1000, 1000, 5), Rgb16(33000, 33000, 33000, 6), Rgb16(65000, 65000, 65000, 7)}});
  CHistogram histogram;
  ASSERT_TRUE(histogram.Compute(deep));
  // Points 1001 and 64999 in every channel: (33000 - 1001) x 65535 / 63998 = 32767.5 becomes 32768.
  const Rows<Rgba64> expected{{Rgb16(0, 0, 0, 5), Rgb16(32768, 32768, 32768, 6), Rgb16(65535, 65535, 65535, 7)}};
  EXPECT_EQ(RowsOf<Rgba64>(IP_AutoLevelsFromHistogramDIB(deep, 0, 0, histogram)), expected);
  EXPECT_EQ(RowsOf<Rgba64>(IP_AutoLevelsLuminanceFromHistogramDIB(deep, 0, 0, histogram)), expected);
  // With clipping shown, the ends lie beyond the points: red above white, green below black.
  EXPECT_EQ(RowsOf<Rgba64>(IP_AutoLevelsFromHistogramDIB(deep, 0, 0, histogram, true)),
            (Rows<Rgba64>{{Rgb16(0, 65535, 0, 5), Rgb16(32768, 32768, 32768, 6), Rgb16(65535, 0, 0, 7)}}));

  const DIBHandle grey = MakeFromBytes(3, 8, {{10, 50, 90}});
  CHistogram greyCounts;
  ASSERT_TRUE(greyCounts.Compute(grey));
  EXPECT_EQ(BytesOf(IP_AutoLevelsFromHistogramDIB(grey, 0, 0, greyCounts)), (ByteRows{{0, 128, 255}}));
}

TEST(AutoLevels, GiveNothingForOneLevelOtherDepthsOrACancel) {
  EXPECT_FALSE(IP_AutoLevelsDIB(MakeFlat(5, 3, Rgb8(90, 90, 90)), 0, 0));
  EXPECT_FALSE(IP_AutoLevelsLuminanceDIB(MakeFlat(5, 3, Grey8{4}), 0, 0));
  EXPECT_FALSE(IP_AutoLevelsDIB(MakeScene(5, 3, PF_RGBA64), 0, 0));
  EXPECT_FALSE(IP_AutoLevelsLuminanceDIB(MakeScene(5, 3, PF_Grey16), 0, 0));
  EXPECT_FALSE(IP_AutoLevelsDIB({}, 0, 0));
  CHistogram histogram;
  EXPECT_FALSE(IP_AutoLevelsFromHistogramDIB(MakeScene(5, 3), 1, 1, histogram));

  // The count reports 33, 66, 100 and (0, 1); the stretch runs again from the start. Cancelling either step fails.
  const DIBHandle scene = MakeScene(5, 3);
  ProgressLog log;
  ASSERT_TRUE(WithThreads(1, [&] { return IP_AutoLevelsDIB(scene, 1, 1, log.Get()); }));
  EXPECT_EQ(log.Calls().size(), 7u);
  EXPECT_EQ(log.Calls().back(), (ProgressLog::Call{100, 100}));
  EXPECT_FALSE(IP_AutoLevelsDIB(scene, 1, 1, ProgressLog(0).Get()));
  ProgressLog late(5);
  EXPECT_FALSE(WithThreads(1, [&] { return IP_AutoLevelsDIB(scene, 1, 1, late.Get()); }));
}

TEST(BlackWhiteColors, AverageTheDarkestAndBrightestPixelsPastTheClips) {
  // Sums: 60 twice, 62, 630, 765.
  const DIBHandle image = MakeImage<Bgr24>(
      {{Rgb8(10, 20, 30), Rgb8(30, 20, 10), Rgb8(12, 20, 30), Rgb8(200, 210, 220), Rgb8(255, 255, 255)}});
  EXPECT_EQ(IP_FindBlackWhiteColors(*image, 0, 0),
            (ChannelLevelPoints{.Red = {20, 255}, .Green = {20, 255}, .Blue = {20, 255}}));
  // 40 % of 5 pixels is 2: the two of sum 60 must lie below black; 20 % is 1 above white.
  EXPECT_EQ(IP_FindBlackWhiteColors(*image, 40, 20),
            (ChannelLevelPoints{.Red = {12, 200}, .Green = {20, 210}, .Blue = {30, 220}}));
  EXPECT_FALSE(IP_FindBlackWhiteColors(*image, 101, 0));
  EXPECT_FALSE(IP_FindBlackWhiteColors(*MakeScene(5, 3, PF_Grey16), 0, 0));

  // An index counts as its grey. Means round half up: red and green of sum 1 are 0.5 each.
  EXPECT_EQ(IP_FindBlackWhiteColors(*MakeFromBytes(3, 8, {{3, 4, 9}}), 0, 0)->Red, (LevelPoints{3, 9}));
  EXPECT_EQ(IP_FindBlackWhiteColors(*MakeImage<Bgr24>({{Rgb8(1, 0, 0), Rgb8(0, 1, 0), Rgb8(9, 9, 9)}}), 0, 0),
            (ChannelLevelPoints{.Red = {1, 9}, .Green = {1, 9}, .Blue = {0, 9}}));

  // 70 247 white pixels sum to more than 2^32 in each channel.
  const DIBHandle white = InStrips(MakeFlat(353, 199, Rgb16(65535, 65534, 1, 0)));
  EXPECT_EQ(IP_FindBlackWhiteColors(*white, 0, 0),
            (ChannelLevelPoints{.Red = {65535, 65535}, .Green = {65534, 65534}, .Blue = {1, 1}}));
}

TEST(EstimateExposure, DecodesTheClippedTopLevelFromSrgb) {
  // Grey, top level 129: the level with samples above it is 128, f = 0.5, linear ((0.5 + 0.055) / 1.055)^2.4 =
  // 0.21404, 2.22404 stops.
  const DIBHandle grey = MakeFromBytes(5, 8, {{0, 129, 129, 40, 129}});
  const auto estimate = IP_EstimateExposure(grey, nullptr, 0);
  ASSERT_TRUE(estimate);
  EXPECT_NEAR(estimate->Stops, 2.2240400, 1e-6);
  EXPECT_EQ(estimate->Flag, 0);

  // Colour counts red, green and blue together: 15 samples, 5 of them at 201. Those are more than a clip of 10 %, so
  // the level is 200: f = 200 / 256, 0.80457 stops. At 70 % only the levels below 10 have enough above them, and
  // 9 / 256 lies on the linear part of the curve.
  const DIBHandle colour = MakeFlat(5, 1, Rgb8(10, 30, 201));
  CHistogram histogram;
  ASSERT_TRUE(histogram.Compute(colour));
  EXPECT_NEAR(IP_EstimateExposure(colour, &histogram, 10)->Stops, 0.8045683, 1e-6);
  EXPECT_NEAR(IP_EstimateExposure(colour, &histogram, 70)->Stops, std::log2(12.92 * 256 / 9), 1e-9);

  // All black: no level qualifies, and level 1 bounds the estimate at 1 / 256 or 1 / 65536.
  EXPECT_NEAR(IP_EstimateExposure(MakeFlat(3, 3, Rgb8(0, 0, 0)), nullptr, 0)->Stops, std::log2(12.92 * 256), 1e-9);
  EXPECT_NEAR(IP_EstimateExposure(MakeFlat(3, 3, Rgb16(0, 0, 0)), nullptr, 0)->Stops, std::log2(12.92 * 65536), 1e-9);

  EXPECT_FALSE(IP_EstimateExposure({}, nullptr, 0));
  EXPECT_FALSE(IP_EstimateExposure(MakeFlat(3, 3, Rgb16(0, 0, 0)), &histogram, 0));
  EXPECT_FALSE(IP_EstimateExposure(grey, nullptr, 0, CancelAtOnce()));
}

}  // namespace
}  // namespace qor
