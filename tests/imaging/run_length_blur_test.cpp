#include "imaging/run_length_blur.h"

#include <cmath>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(GaussianTable255, HoldsTheTruncatedWeightsOutToWhereTheyFallBelowOne) {
  // sigma 1: q = 2, radius ceil(sqrt(2 ln 255)) = ceil(3.33) = 4; 255 e^-0.5 = 154.7, 255 e^-2 = 34.5,
  // 255 e^-4.5 = 2.8, 255 e^-8 = 0.09.
  const GaussianTable table = GaussianTable255(1.0);
  EXPECT_EQ(table.Radius, 4);
  EXPECT_EQ(table.Values, (std::vector<std::int32_t>{0, 2, 34, 154, 255, 154, 34, 2, 0}));
  EXPECT_EQ(table.At(-1), 154);

  // q = 2 sigma^2 is the same for -1.
  EXPECT_EQ(GaussianTable255(-1.0).Values, table.Values);
  EXPECT_EQ(GaussianTable255(0.0).Values, std::vector<std::int32_t>{255});
  EXPECT_EQ(GaussianTable255(std::nan("")).Values, std::vector<std::int32_t>{255});
  EXPECT_EQ(GaussianTable255(1e12).Radius, -1);
}

TEST(RunTable, CountsWhatIsLeftOfEachRunAlongTheStep) {
  // With step 2 the elements are 1, 1, 2, 2, 2.
  const std::uint8_t line[] = {1, 9, 1, 8, 2, 9, 2, 7, 2};
  std::vector<RunEntry> runs(6);
  ASSERT_EQ(BuildRunTable8(line, runs, 6, 2), 5);
  const std::pair<int, int> expected[] = {{2, 1}, {1, 1}, {3, 2}, {2, 2}, {1, 2}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(runs[i].Remaining, expected[i].first) << i;
    EXPECT_EQ(runs[i].Value, expected[i].second) << i;
  }
  // The count, the table and the line all limit the entries.
  const std::uint16_t words[] = {7, 7, 7, 300};
  EXPECT_EQ(BuildRunTable16(words, runs, 2, 1), 2);
  EXPECT_EQ(runs[0].Remaining, 2);
  EXPECT_EQ(BuildRunTable16(words, std::span(runs).first(3), 9, 1), 3);
  EXPECT_EQ(runs[0].Remaining, 3);
  EXPECT_EQ(BuildRunTable16(words, runs, 9, 0), 0);
}

// The blur as it is defined, one weight at a time: the window -R..R - 1 with the edge values repeated, down the
// columns first and then along the rows, each step truncated.
template <class Sample>
std::vector<std::vector<Sample>> DirectBlur(const std::vector<std::vector<Sample>>& samples, int channels, int radius) {
  const double sigma = std::sqrt(-(static_cast<double>(radius) * radius) / (std::log(1.0 / 255.0) * 2.0));
  const GaussianTable table = GaussianTable255(sigma);
  const int r = table.Radius;
  std::int64_t total = 0;
  for (int k = -r; k < r; ++k) total += table.At(k);
  const int height = static_cast<int>(samples.size());
  const int width = static_cast<int>(samples[0].size());
  auto down = samples;
  for (int i = 0; i < width; ++i) {
    for (int y = 0; y < height; ++y) {
      std::int64_t sum = 0;
      for (int k = -r; k < r; ++k) sum += table.At(k) * samples[std::clamp(y + k, 0, height - 1)][i];
      down[y][i] = static_cast<Sample>(sum / total);
    }
  }
  auto result = down;
  const int pixels = width / channels;
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width; ++i) {
      const int x = i / channels;
      std::int64_t sum = 0;
      for (int k = -r; k < r; ++k)
        sum += table.At(k) * down[y][std::clamp(x + k, 0, pixels - 1) * channels + i % channels];
      result[y][i] = static_cast<Sample>(sum / total);
    }
  }
  return result;
}

// The samples of each row in memory order, bottom row first, as the blur walks them.
template <class Sample>
std::vector<std::vector<Sample>> SamplesOf(ImageView<const Sample> rows) {
  std::vector<std::vector<Sample>> samples;
  samples.reserve(static_cast<std::size_t>(rows.Height()));
  for (int y = 0; y < rows.Height(); ++y) samples.emplace_back(rows.Row(y).begin(), rows.Row(y).end());
  return samples;
}

// Blocks of flat colour with a few hard steps, so that runs are long, over a lopsided scene.
DIBHandle Blocks(PixelFormatCode format) {
  DIBHandle scene = MakeScene(13, 9, format);
  const auto bytes = WriteBytes(*scene);
  for (int y = 0; y < 4; ++y) std::ranges::fill(bytes.Row(y).first(bytes.Width() / 2), std::uint8_t{200});
  return scene;
}

TEST(RunGaussianBlur, AgreesWithTheWeightsAppliedOneByOne) {
  struct Case {
    const char* Name;
    DIBHandle Source;
    int Radius;
  };
  const Case cases[] = {
      {"grey", Blocks(PF_Grey8), 3},
      {"24 bits", Blocks(PF_BGR24), 2},
      {"32 bits", MakeNoise(7, 6, PF_BGRA32), 4},
      {"64 bits", Blocks(PF_RGBA64), 5},
      {"64 bits in strips", InStrips(Blocks(PF_RGBA64)), 3},
      {"negative radius", Blocks(PF_BGR24), -2},
      {"radius far beyond the image", Blocks(PF_BGR24), 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const CDIB& source = *c.Source;
    const DIBHandle target = NewDIBLike(source);
    if (source.GetBitCount() == 64) {
      ASSERT_TRUE(IP_RunGaussianBlur64(source, *target, c.Radius));
      EXPECT_EQ(SamplesOf(ReadView<Rgba64>(*target).Samples()),
                DirectBlur(SamplesOf(ReadView<Rgba64>(source).Samples()), 4, c.Radius));
    } else {
      const int channels = source.GetBitCount() / 8;
      ASSERT_TRUE(IP_RunGaussianBlur8(source, *target, c.Radius));
      EXPECT_EQ(SamplesOf(ReadBytes(*target)), DirectBlur(SamplesOf(ReadBytes(source)), channels, c.Radius));
    }
  }
}

TEST(RunGaussianBlur, KeepsRunsWiderThanTheWindowAndFlatImages) {
  // Radius 2 gives a window of at most -3..2, which at either end lies within one run.
  DIBHandle column = MakeImage<Grey8>(1, 12, [](int, int y) { return y < 6 ? 0 : 255; });
  ASSERT_TRUE(IP_RunGaussianBlur8(*column, *column, 2));
  EXPECT_EQ(PixelAt<Grey8>(column, 0, 0), 0);
  EXPECT_EQ(PixelAt<Grey8>(column, 0, 11), 255);

  // 16-bit values under a wide window pass 2^31 in their sums; a window far wider than the image sums its edges.
  for (const int radius : {200, 1 << 30}) {
    const DIBHandle white = MakeFlat<Rgba64>(9, 4, Rgb16(65535, 65535, 1, 65535));
    ASSERT_TRUE(IP_RunGaussianBlur64(*white, *white, radius));
    EXPECT_TRUE(SameImage(white, MakeFlat<Rgba64>(9, 4, Rgb16(65535, 65535, 1, 65535))));
  }

  const DIBHandle scene = MakeScene(7, 3);
  const DIBHandle copy = NewDIBLike(*scene);
  ASSERT_TRUE(IP_RunGaussianBlur8(*scene, *copy, 0));
  EXPECT_TRUE(SameImage(copy, scene));
}

TEST(RunGaussianBlur, ReportsColumnsThenRowsAndRefusesWhatItCannotRead) {
  const DIBHandle scene = MakeScene(3, 2);
  const DIBHandle target = NewDIBLike(*scene);
  ProgressLog log;
  ASSERT_TRUE(WithThreads(1, [&] { return IP_RunGaussianBlur8(*scene, *target, 2, log.Get()); }));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{0, 6}, {1, 6}, {2, 6}, {2, 4}, {3, 4}}));
  EXPECT_FALSE(IP_RunGaussianBlur8(*scene, *target, 2, CancelAtOnce()));

  EXPECT_FALSE(IP_RunGaussianBlur8(*scene, *NewDIB(3, 3, PF_BGR24), 2));
  EXPECT_FALSE(IP_RunGaussianBlur8(*scene, *NewDIB(3, 2, PF_Grey8), 2));
  const DIBHandle words = MakeNoise(3, 2, PF_RGB555);
  EXPECT_FALSE(IP_RunGaussianBlur8(*words, *NewDIBLike(*words), 2));
  EXPECT_FALSE(IP_RunGaussianBlur64(*scene, *target, 2));
}

}  // namespace
}  // namespace qor
