#include "imaging/resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "image/packed_indices.h"
#include "platform/wide_kernels.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using enum ResampleMethod;

DIBHandle NewTarget(int width, int height, int bitCount) {
  return NewDIB({width, height, bitCount, {}, bitCount == 16});
}

DIBHandle Resampled(const DIBHandle& source, int width, int height, int bitCount, ResampleMethod method,
                    const Progress& progress = {}) {
  DIBHandle target = NewTarget(width, height, bitCount);
  return IP_Resample(*source, *target, method, progress) ? target : DIBHandle{};
}

// An image of 1, 4 or 8 bits with these indices (rows from the top) and colour table.
DIBHandle MakeIndexed(int bitCount, const Rows<int>& rows, std::span<const RGBQUAD> table) {
  const int width = static_cast<int>(rows[0].size());
  const int height = static_cast<int>(rows.size());
  DIBHandle image = NewDIB({width, height, bitCount, table});
  const auto bytes = WriteBytes(*image).Flipped();
  for (int y = 0; y < height; ++y) {
    std::ranges::fill(bytes.Row(y), std::uint8_t{0});
    for (int x = 0; x < width; ++x) SetIndex(bytes.Row(y), bitCount, x, rows[y][x]);
  }
  return image;
}

TEST(ResampleKernels, HaveTheirWeightsAndSupports) {
  struct Case {
    ResampleMethod Method;
    double Support;
    std::vector<std::pair<double, double>> Weights;  // (distance, weight)
  };
  const double sixOverPiSquared = 6 / (std::numbers::pi * std::numbers::pi);  // sinc(1/2) sinc(1/6)
  const Case cases[] = {
      {Box, 0.5, {{-0.5, 0}, {-0.49, 1}, {0.5, 1}, {0.51, 0}}},
      {Triangle, 1, {{0, 1}, {-0.25, 0.75}, {1, 0}}},
      {Hermite, 1, {{0.25, 0.84375}, {-0.5, 0.5}, {1, 0}}},
      {Bell, 1.5, {{0, 0.75}, {0.25, 0.6875}, {-1, 0.125}, {1.5, 0}}},
      {BSpline, 2, {{0, 2.0 / 3}, {1, 1.0 / 6}, {-1.5, 1.0 / 48}, {2, 0}}},
      {Lanczos3, 3, {{0, 1}, {0.5, sixOverPiSquared}, {-0.5, sixOverPiSquared}, {1, 0}, {3, 0}}},
      {Mitchell, 2, {{0, 8.0 / 9}, {-1, 1.0 / 18}, {2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Method));
    const std::optional<ResampleKernel> kernel = GetResampleKernel(c.Method);
    ASSERT_TRUE(kernel);
    EXPECT_EQ(kernel->Support, c.Support);
    for (const auto& [distance, weight] : c.Weights) EXPECT_NEAR(kernel->Function(distance), weight, 1e-12) << distance;
  }
  EXPECT_FALSE(GetResampleKernel(EdgeAdaptive));
  EXPECT_FALSE(GetResampleKernel(static_cast<ResampleMethod>(-1)));
}

TEST(ResampleKernels, ListTheirTapsMirroredAtTheEdges) {
  struct Case {
    double Scale;
    ResampleMethod Method;
    int SourceSize;
    int Index;
    ContributionList Taps;
  };
  const Case cases[] = {
      // Reducing 4 to 2 with the box: reach 1, centres 0 and 2; -1 reads pixel 1 and the far tap weighs nothing.
      {0.5, Box, 4, 0, {{1, 32768}, {0, 32768}, {1, 0}}},
      {0.5, Box, 4, 1, {{1, 32768}, {2, 32768}, {3, 0}}},
      // Enlarging 2 to 4: centres -0.25, 0.25, 0.75, 1.25; position 2 reads pixel 1.
      {2, Triangle, 2, 0, {{1, 16384}, {0, 49152}}},
      {2, Triangle, 2, 2, {{0, 16384}, {1, 49152}}},
      {2, Triangle, 2, 3, {{1, 49152}, {1, 16384}}},
      // Weights of 0.2 and 0.8 round to 13107 and 52429.
      {5.0 / 3, Triangle, 3, 0, {{1, 13107}, {0, 52429}}},
      // One pixel under a wide kernel: the mirror alone would leave it.
      {5, Lanczos3, 1, 2, {{0, 0}, {0, 0}, {0, 0}, {0, 65536}, {0, 0}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Scale << " " << c.Index);
    const ResampleKernel kernel = *GetResampleKernel(c.Method);
    EXPECT_EQ(BuildContributionList(c.Scale, kernel.Support, c.SourceSize, kernel.Function, c.Index), c.Taps);
  }
}

TEST(Resample, FiltersARampThroughEachKernel) {
  // The same lopsided ramp with a hard edge in every row; rows of the target therefore only copy it. Its levels are
  // raw indices of a colour table, which an 8-bit target filters as they are.
  const std::vector<int> ramp = {10, 10, 255, 255, 90, 30, 200};
  std::array<RGBQUAD, 256> table;
  for (int i = 0; i < 256; ++i) table[i] = {static_cast<BYTE>(255 - i), 0, static_cast<BYTE>(i / 2), 0};
  const DIBHandle source = MakeIndexed(8, {ramp, ramp, ramp}, table);

  struct Case {
    ResampleMethod Method;
    std::vector<Grey8> Enlarged;  // to 11
    std::vector<Grey8> Reduced;   // to 3
  };
  // Worked from the kernels in double precision with the weights rounded to 16.16; Lanczos-3 and Mitchell go below
  // 0 and above 255 next to the edge and are held there.
  const Case cases[] = {
      {Box, {10, 10, 10, 255, 255, 255, 90, 90, 30, 200, 200}, {10, 255, 60}},
      {Triangle, {10, 10, 32, 188, 255, 255, 149, 73, 35, 122, 200}, {38, 188, 108}},
      {Hermite, {10, 10, 15, 210, 255, 255, 139, 79, 31, 126, 200}, {21, 199, 98}},
      {Bell, {10, 10, 52, 181, 252, 234, 150, 76, 54, 122, 191}, {58, 168, 123}},
      {BSpline, {10, 13, 62, 173, 243, 227, 153, 81, 64, 121, 184}, {74, 154, 131}},
      {Lanczos3, {5, 0, 25, 192, 255, 255, 154, 46, 22, 117, 223}, {8, 202, 115}},
      {Mitchell, {7, 2, 36, 190, 255, 245, 150, 66, 39, 121, 203}, {35, 185, 114}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Method));
    const DIBHandle enlarged = Resampled(source, 11, 3, 8, c.Method);
    EXPECT_EQ(RowsOf<Grey8>(enlarged), Rows<Grey8>(3, c.Enlarged));
    EXPECT_EQ(RowsOf<Grey8>(Resampled(source, 3, 3, 8, c.Method)), Rows<Grey8>(3, c.Reduced));
    ASSERT_TRUE(enlarged);
    EXPECT_TRUE(IsGreyPalette(&enlarged->GetBitmapInfo()->bmiHeader));
    EXPECT_EQ(enlarged->GetColorCount(), 256);
    EXPECT_EQ(enlarged->GetColorTable()[200].rgbRed, 200);
  }
}

TEST(Resample, WorksEachOutputFormOutInTwoDimensions) {
  // 3 x 2 to 5 x 3 with the triangle: columns from the centres -0.2, 0.4, 1, 1.6, 2.2 and rows from -1/6, 0.5, 7/6,
  // the horizontal step floored or clamped before the vertical one.
  const DIBHandle grey = MakeImage<Grey8>({{7, 250, 31}, {140, 0, 99}});
  EXPECT_EQ(RowsOf<Grey8>(Resampled(grey, 5, 3, 8, Triangle)),
            (Rows<Grey8>{{55, 104, 250, 118, 31}, {83, 94, 125, 88, 65}, {102, 87, 41, 68, 87}}));

  const DIBHandle colour = MakeImage<Bgr24>({{Rgb8(255, 0, 10), Rgb8(30, 60, 90), Rgb8(0, 200, 255)},
                                             {Rgb8(5, 250, 128), Rgb8(99, 1, 77), Rgb8(160, 160, 20)}});
  EXPECT_EQ(
      RowsOf<Bgr24>(Resampled(colour, 5, 3, 24, Triangle)),
      (Rows<Bgr24>{{Rgb8(210, 11, 25), Rgb8(165, 23, 41), Rgb8(30, 60, 90), Rgb8(11, 144, 189), Rgb8(0, 200, 255)},
                   {Rgb8(116, 105, 71), Rgb8(103, 86, 74), Rgb8(64, 30, 83), Rgb8(73, 120, 115), Rgb8(80, 180, 137)},
                   {Rgb8(54, 168, 101), Rgb8(62, 128, 95), Rgb8(87, 10, 79), Rgb8(114, 104, 66), Rgb8(133, 166, 59)}}));

  const DIBHandle words = MakeImage<Grey16>({{0, 65535, 1000}, {40000, 12345, 65535}});
  EXPECT_EQ(RowsOf<Grey16>(Resampled(words, 5, 3, 16, Triangle)), (Rows<Grey16>{{13106, 26213, 65535, 26813, 1000},
                                                                                {23787, 27575, 38940, 35536, 33267},
                                                                                {30908, 28483, 21210, 41351, 54778}}));

  // Lanczos-3 sums of about -5112, 78866 and -8817 next to the edges are held within the words.
  const std::vector<Grey16> edge = {0, 0, 65535, 65535, 1000, 30, 40000};
  EXPECT_EQ(RowsOf<Grey16>(Resampled(MakeImage<Grey16>({edge, edge, edge}), 11, 3, 16, Lanczos3)),
            Rows<Grey16>(3, {0, 0, 4134, 48187, 65535, 65535, 23069, 0, 0, 22419, 45160}));
}

TEST(Resample, SumsDeepImagesInIntegersOrFloats) {
  const DIBHandle source = MakeImage<Rgba64>({{{65535, 0, 2, 7}, {0, 65535, 3, 9}, {300, 301, 65535, 65535}},
                                              {{1, 2, 3, 4}, {60000, 50000, 40000, 30000}, {65535, 65535, 0, 0}}});
  const auto zoomed = [&](DeepArithmetic arithmetic) {
    DIBHandle target = NewTarget(5, 3, 64);
    const ResampleKernel triangle = *GetResampleKernel(Triangle);
    return ZoomBits(*source, *target, triangle, arithmetic) ? RowsOf<Rgba64>(target) : Rows<Rgba64>{};
  };
  // All four words are filtered. The float sums are divided by 65535, which lifts them by up to two levels.
  EXPECT_EQ(zoomed(DeepArithmetic::Integer), (Rows<Rgba64>{{{52428, 13106, 2, 7},
                                                            {39321, 26213, 2, 7},
                                                            {0, 65535, 3, 9},
                                                            {180, 26394, 39322, 39324},
                                                            {300, 301, 65535, 65535}},
                                                           {{32214, 11553, 4002, 3005},
                                                            {31660, 23106, 8001, 6004},
                                                            {30000, 57767, 20001, 15004},
                                                            {31750, 42857, 27660, 25661},
                                                            {32917, 32918, 32767, 32767}},
                                                           {{18738, 10518, 6668, 5003},
                                                            {26553, 21035, 13334, 10002},
                                                            {49999, 52589, 33333, 25001},
                                                            {52797, 53832, 19886, 16553},
                                                            {54662, 54662, 10922, 10922}}}));
  EXPECT_EQ(zoomed(DeepArithmetic::Float), (Rows<Rgba64>{{{52429, 13107, 2, 7},
                                                          {39322, 26214, 2, 8},
                                                          {0, 65535, 3, 9},
                                                          {180, 26395, 39323, 39326},
                                                          {300, 301, 65535, 65535}},
                                                         {{32215, 11555, 4002, 3005},
                                                          {31662, 23108, 8002, 6005},
                                                          {30001, 57769, 20002, 15005},
                                                          {31751, 42859, 27662, 25663},
                                                          {32918, 32919, 32768, 32768}},
                                                         {{18739, 10520, 6669, 5004},
                                                          {26555, 21037, 13335, 10003},
                                                          {50001, 52591, 33335, 25002},
                                                          {52799, 53835, 19888, 16555},
                                                          {54663, 54663, 10923, 10923}}}));
}

TEST(Resample, ReadsPalettesAndFiveBitColoursAsTheColoursTheyStandFor) {
  // Each source resampled must give what a 24-bit (or grey 8-bit) picture of its colours gives.
  const auto colours = [](const DIBHandle& image, auto colourAt) {
    return MakeImage<Bgr24>(image->GetWidth(), image->GetHeight(), colourAt);
  };
  for (const PixelFormatCode format : {PF_Indexed1, PF_Indexed4, PF_Indexed8, PF_RGB555}) {
    SCOPED_TRACE(format);
    const DIBHandle source = MakeNoise(7, 5, format, 3);
    DIBHandle asColours;
    if (format == PF_RGB555) {
      asColours = colours(source, [&](int x, int y) {
        const int word = PixelAt<Rgb555>(source, x, y).Bits;
        return Rgb8((word >> 10 & 31) << 3, (word >> 5 & 31) << 3, (word & 31) << 3);
      });
    } else {
      asColours = colours(source, [&](int x, int y) { return source->GetPixel(x, y); });
    }
    EXPECT_TRUE(SameImage(Resampled(source, 11, 4, 24, Lanczos3), Resampled(asColours, 11, 4, 24, Lanczos3)));
    if (format == PF_Indexed1 || format == PF_Indexed4) {
      const DIBHandle greens = MakeImage<Grey8>(7, 5, [&](int x, int y) { return source->GetPixel(x, y).G; });
      EXPECT_TRUE(SameImage(Resampled(source, 11, 4, 8, Mitchell), Resampled(greens, 11, 4, 8, Mitchell)));
    }
  }
}

TEST(Resample, TakesTheLastEntryForIndicesBeyondAShortTable) {
  const RGBQUAD three[] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {70, 80, 90, 0}};
  const Bgr24 last = Rgb8(90, 80, 70);
  EXPECT_EQ(RowsOf<Bgr24>(Resampled(MakeIndexed(8, {{2, 200, 255}}, three), 3, 1, 24, Triangle)),
            (Rows<Bgr24>{{last, last, last}}));
  const DIBHandle fourBits = MakeIndexed(4, {{15, 2, 9}}, std::span(three).first(2));
  EXPECT_EQ(RowsOf<Grey8>(Resampled(fourBits, 3, 1, 8, Triangle)), (Rows<Grey8>{{5, 5, 5}}));
}

TEST(Resample, KeepsFlatPicturesExactlyFlat) {
  // Without the all-equal shortcut the weights, which add up to a little less or more than 1, would move the levels.
  const Rgba64 deep = Rgb16(1000, 40000, 65535, 12345);
  EXPECT_EQ(RowsOf<Rgba64>(Resampled(MakeFlat(9, 7, deep), 13, 4, 64, Lanczos3)),
            Rows<Rgba64>(4, std::vector(13, deep)));
  EXPECT_EQ(RowsOf<Bgr24>(Resampled(MakeFlat(9, 7, Rgb8(3, 128, 251)), 4, 13, 24, Mitchell)),
            Rows<Bgr24>(13, std::vector(4, Rgb8(3, 128, 251))));
  // One pixel under the widest kernel: every tap reads it.
  EXPECT_EQ(RowsOf<Grey16>(Resampled(MakeFlat<Grey16>(1, 1, 777), 5, 4, 16, Lanczos3)),
            Rows<Grey16>(4, std::vector<Grey16>(5, 777)));
}

TEST(Resample, UsesTheBoxWhenTheTargetIsNarrowerThanTheSupport) {
  const DIBHandle source = MakeScene(9, 20, PF_BGR24);
  EXPECT_TRUE(SameImage(Resampled(source, 1, 100, 24, Lanczos3), Resampled(source, 1, 100, 24, Box)));
  EXPECT_TRUE(SameImage(Resampled(source, 7, 1, 24, BSpline), Resampled(source, 7, 1, 24, Box)));
  EXPECT_FALSE(SameImage(Resampled(source, 7, 2, 24, BSpline), Resampled(source, 7, 2, 24, Box)));
}

TEST(Resample, RefusesWhatItCannotDoWithoutWriting) {
  const DIBHandle grey = MakeScene(5, 4, PF_Grey8);
  const DIBHandle target = NewTarget(3, 3, 8);
  const RGBQUAD before = target->GetColorTable()[1];
  EXPECT_FALSE(IP_Resample(*grey, *target, EdgeAdaptive));
  EXPECT_FALSE(IP_Resample(*grey, *target, static_cast<ResampleMethod>(-1)));
  EXPECT_FALSE(IP_Resample(*target, *target, Box));
  EXPECT_EQ(target->GetColorTable()[1].rgbGreen, before.rgbGreen);

  struct Pair {
    PixelFormatCode From;
    int To;
  };
  for (const Pair pair : {Pair{PF_BGRA32, 24},
                          {PF_BGR24, 8},
                          {PF_RGBA64, 24},
                          {PF_Grey16, 8},
                          {PF_Grey8, 16},
                          {PF_BGR24, 64},
                          {PF_BGR24, 32}}) {
    SCOPED_TRACE(testing::Message() << pair.From << " to " << pair.To);
    EXPECT_FALSE(Resampled(MakeNoise(5, 4, pair.From), 3, 3, pair.To, Box));
  }
}

TEST(Resample, ReportsWholePercentsOfColumnsAndStopsWhenCancelled) {
  const DIBHandle source = MakeScene(5, 4, PF_BGR24);
  ProgressLog log;
  EXPECT_TRUE(WithThreads(1, [&] { return Resampled(source, 3, 6, 24, Bell, log.Get()); }));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{33, 100}, {67, 100}, {100, 100}}));

  for (const int threads : {1, 4}) {
    ProgressLog cancelled(0);
    EXPECT_FALSE(WithThreads(threads, [&] { return Resampled(source, 400, 6, 24, Bell, cancelled.Get()); }));
    EXPECT_EQ(cancelled.Calls().size(), 1u);
  }

  // Alone, the first report (1 %) comes after column 1, and the columns after it stay as they were.
  const DIBHandle target = NewTarget(400, 6, 24);
  FillPixels(WriteView<Bgr24>(*target), Rgb8(1, 2, 3));
  ProgressLog cancelled(0);
  EXPECT_FALSE(WithThreads(1, [&] { return IP_Resample(*source, *target, Bell, cancelled.Get()); }));
  EXPECT_EQ(cancelled.Calls(), (std::vector<ProgressLog::Call>{{1, 100}}));
  EXPECT_NE(PixelAt<Bgr24>(target, 1, 0), Rgb8(1, 2, 3));
  EXPECT_EQ(PixelAt<Bgr24>(target, 2, 0), Rgb8(1, 2, 3));
}

TEST(Resample, GivesTheSameBytesOnAnyNumberOfThreadsAndInStrips) {
  struct Pair {
    PixelFormatCode From;
    int To;
  };
  for (const Pair pair : {Pair{PF_Indexed1, 8},
                          {PF_Grey4, 24},
                          {PF_Indexed8, 24},
                          {PF_Grey8, 8},
                          {PF_RGB555, 24},
                          {PF_Grey16, 16},
                          {PF_BGR24, 24},
                          {PF_RGBA64, 64}}) {
    SCOPED_TRACE(testing::Message() << pair.From << " to " << pair.To);
    const DIBHandle source = MakeNoise(23, 17, pair.From, 5);
    const DIBHandle alone = WithThreads(1, [&] { return Resampled(source, 31, 9, pair.To, Lanczos3); });
    ASSERT_TRUE(alone);
    EXPECT_TRUE(SameImage(WithThreads(5, [&] { return Resampled(source, 31, 9, pair.To, Lanczos3); }), alone));

    DIBHandle stripTarget = CDIBFactory::GetInstance()->GetStripDIB(NewTarget(31, 9, pair.To)->GetLayout());
    ASSERT_TRUE(stripTarget && stripTarget->IsInStrips());
    EXPECT_TRUE(IP_Resample(*InStrips(source), *stripTarget, Lanczos3));
    EXPECT_TRUE(SameImage(stripTarget, alone));
  }
}

// The two passes worked out tap by tap from the lists, as the resampler's contract states them: each pass copies a
// pixel whose taps all read one value, and otherwise floors the weighted sum / 65536 into 0..255.
DIBHandle TapByTap24(const DIBHandle& source, int width, int height, const ResampleKernel& kernel) {
  const auto in = ReadView<Bgr24>(*source);
  const auto pass = [](const std::vector<Bgr24>& line, const ContributionList& taps) {
    const Bgr24 first = line[taps.front().Index];
    if (std::ranges::all_of(taps, [&](const ResampleContribution& t) { return line[t.Index] == first; })) return first;
    std::array<std::int64_t, 3> sums{};
    for (const ResampleContribution& t : taps) {
      for (int c = 0; c < 3; ++c) sums[c] += std::int64_t{t.Weight} * Channel(line[t.Index], c);
    }
    Bgr24 level;
    for (int c = 0; c < 3; ++c)
      Channel(level, c) = static_cast<std::uint8_t>(std::clamp<std::int64_t>(sums[c] >> 16, 0, 255));
    return level;
  };
  const double xScale = double(width) / in.Width();
  const double yScale = double(height) / in.Height();
  // Horizontally into columns of the source's height, then each column vertically.
  std::vector<ContributionList> columnTaps;
  for (int x = 0; x < width; ++x) {
    columnTaps.push_back(BuildContributionList(xScale, kernel.Support, in.Width(), kernel.Function, x));
  }
  std::vector<std::vector<Bgr24>> columns(width, std::vector<Bgr24>(in.Height()));
  for (int y = 0; y < in.Height(); ++y) {
    const std::vector<Bgr24> line(in.Row(y).begin(), in.Row(y).end());
    for (int x = 0; x < width; ++x) columns[x][y] = pass(line, columnTaps[x]);
  }
  DIBHandle target = NewTarget(width, height, 24);
  const auto out = WriteView<Bgr24>(*target);
  for (int y = 0; y < height; ++y) {
    const ContributionList taps = BuildContributionList(yScale, kernel.Support, in.Height(), kernel.Function, y);
    for (int x = 0; x < width; ++x) out(x, y) = pass(columns[x], taps);
  }
  return target;
}

TEST(Resample, GivesWhatTheTapsGiveAcrossManyStrips) {
  // Noise with a flat block, so that both passes meet taps that all agree; wide enough for strips of every kind.
  const DIBHandle source = MakeImage<Bgr24>(37, 11, [](int x, int y) {
    if (x > 20 && y > 3) return Rgb8(40, 200, 90);
    return Rgb8((x * 97 + y * 31) % 256, (x * x + 7 * y) % 256, (x * 13 + y * y * 5) % 256);
  });
  // Wider noise with flat runs of a few pixels, for reductions: by 2/3 as a 1080p frame to 720p, by 0.3 (a block of
  // eight columns spans some 43 pixels) and by 1/19 (it would span hundreds, so its columns go one by one).
  const DIBHandle wide = MakeImage<Bgr24>(247, 9, [](int x, int y) {
    if ((x / 5) % 3 == 1) return Rgb8(x / 15 * 11, 77, y * 9);
    return Rgb8((x * 131 + y * 17) % 256, (x * 7 + y * y) % 256, (x * x * 3 + y) % 256);
  });
  // So tall that the levels of all 45 target columns would pass the few megabytes that a strip may hold: without
  // reports the target is cut into strips of some 24 columns, each shared by the threads. Its right columns are flat
  // in its lower rows, which the lowest target rows' taps all read.
  const DIBHandle tall = MakeImage<Bgr24>(9, 50001, [](int x, int y) {
    if (x >= 3 && y < 30000) return Rgb8(12, 34, 250);
    return Rgb8((x * 71 + y * 13) % 256, (x * 5 + y % 181 * (y % 97)) % 256, (x * x * 29 + y * 3) % 256);
  });
  struct Case {
    const DIBHandle& Source;
    SIZE Size;
    ResampleMethod Method;
  };
  for (const Case c :
       {Case{source, {203, 7}, Lanczos3}, Case{source, {1501, 4}, Mitchell}, Case{source, {19, 23}, Lanczos3},
        Case{source, {67, 11}, Bell}, Case{wide, {165, 5}, Lanczos3}, Case{wide, {74, 9}, Lanczos3},
        Case{wide, {13, 3}, Lanczos3}, Case{wide, {165, 5}, Triangle}, Case{tall, {45, 7}, Lanczos3}}) {
    SCOPED_TRACE(testing::Message() << c.Size.cx << " x " << c.Size.cy << " by " << static_cast<int>(c.Method));
    const DIBHandle expected = TapByTap24(c.Source, c.Size.cx, c.Size.cy, *GetResampleKernel(c.Method));
    for (const bool plain : {false, true}) {
      std::optional<PlainKernelsOnly> only;
      if (plain) only.emplace();
      EXPECT_TRUE(SameImage(Resampled(c.Source, c.Size.cx, c.Size.cy, 24, c.Method), expected)) << plain;
      // With reports the strips follow the percentages of columns, and start anywhere between two blocks.
      ProgressLog log;
      EXPECT_TRUE(SameImage(Resampled(c.Source, c.Size.cx, c.Size.cy, 24, c.Method, log.Get()), expected)) << plain;
    }
  }
}

// A kernel whose negative lobes all but cancel its centre: normalised, its weights reach hundreds of millions, so that
// a sum of levels up to 255 over them needs more than 32 bits and the 64-bit sums must take over.
double NearlyCancellingKernel(double x) {
  x = std::abs(x);
  return x < 0.5 ? 1.0 : x < 1.5 ? -0.4999 : 0.0;
}

TEST(Resample, SumsInSixtyFourBitsWhereTheWeightsWouldOverflowThirtyTwo) {
  const ResampleKernel kernel{NearlyCancellingKernel, 1.5};
  const DIBHandle source = MakeNoise(23, 9, PF_BGR24, 5);
  const SIZE size{47, 19};
  // The lists really are beyond 32 bits: some list's |weight| x 255 passes 2^31.
  std::int64_t widest = 0;
  for (int x = 0; x < size.cx; ++x) {
    std::int64_t reach = 0;
    for (const ResampleContribution& tap :
         BuildContributionList(double(size.cx) / 23, kernel.Support, 23, kernel.Function, x)) {
      reach += std::abs(std::int64_t{tap.Weight});
    }
    widest = std::max(widest, reach);
  }
  ASSERT_GT(widest * 255, std::int64_t{1} << 31);

  const DIBHandle expected = TapByTap24(source, size.cx, size.cy, kernel);
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "picked");
    std::optional<PlainKernelsOnly> only;
    if (plain) only.emplace();
    DIBHandle target = NewTarget(size.cx, size.cy, 24);
    ASSERT_TRUE(ZoomBits(*source, *target, kernel, DeepArithmetic::Integer));
    EXPECT_TRUE(SameImage(target, expected));
  }
}

TEST(Resample, WideAndPlainKernelsGiveTheSameBytes) {
  struct Pair {
    PixelFormatCode From;
    int To;
  };
  for (const Pair pair : {Pair{PF_Grey8, 8}, {PF_Grey16, 16}, {PF_BGR24, 24}, {PF_RGBA64, 64}}) {
    SCOPED_TRACE(testing::Message() << pair.From << " to " << pair.To);
    const DIBHandle source = MakeNoise(45, 19, pair.From, 9);
    for (const SIZE size : {SIZE{131, 7}, SIZE{29, 33}}) {
      for (const bool allowFloat : {false, true}) {
        DIBHandle wide = NewTarget(size.cx, size.cy, pair.To);
        DIBHandle plain = NewTarget(size.cx, size.cy, pair.To);
        ASSERT_TRUE(IP_Resample(*source, *wide, Lanczos3, allowFloat, {}));
        PlainKernelsOnly plainOnly;
        ASSERT_TRUE(IP_Resample(*source, *plain, Lanczos3, allowFloat, {}));
        EXPECT_TRUE(SameImage(wide, plain));
      }
    }
  }
}

// The old way to a window: the whole picture resampled, then its window cut out by bytes (any depth of whole bytes).
DIBHandle CutOfWhole(const DIBHandle& whole, POINT origin, SIZE size) {
  if (!whole) return {};
  const int bytes = whole->GetBitCount() / 8;
  DIBHandle cut = NewTarget(size.cx, size.cy, whole->GetBitCount());
  if (whole->GetBitCount() == 8) cut->SetColorTable(whole->GetColorTable());
  CopyPixels(ReadBytes(*whole).Window(origin.x * bytes, origin.y, size.cx * bytes, size.cy), WriteBytes(*cut));
  return cut;
}

ZoomOptions InWindow(const ZoomWindow& window) {
  ZoomOptions options;
  options.Window = window;
  return options;
}

DIBHandle ResampledWindow(const DIBHandle& source, const ZoomWindow& window, SIZE size, int bitCount,
                          ResampleMethod method) {
  DIBHandle target = NewTarget(size.cx, size.cy, bitCount);
  return IP_Resample(*source, *target, method, true, InWindow(window)) ? target : DIBHandle{};
}

TEST(Resample, GivesAWindowTheBytesOfTheWholePicturesCut) {
  struct Case {
    SIZE from, whole;
    POINT origin;  // Of the window in the whole, from its bottom row.
    SIZE size;
  };
  const Case cases[] = {
      {{9, 5}, {8, 5}, {1, 0}, {5, 5}},             // Reduced across, unchanged down: a frame filled to a square.
      {{7, 3}, {12, 6}, {4, 0}, {4, 6}},            // Enlarged both ways.
      {{23, 17}, {41, 29}, {0, 0}, {41, 29}},       // The window is the whole picture.
      {{23, 17}, {11, 31}, {10, 30}, {1, 1}},       // The top right pixel alone.
      {{1, 17}, {257, 4369}, {0, 2184}, {257, 1}},  // A column covering a wide line: one row of a tall picture.
      {{31, 1}, {1023, 33}, {511, 0}, {1, 33}},     // A line covering a tall column.
      {{9, 5}, {2, 31}, {1, 13}, {1, 5}},           // Narrower than the kernels' reach: the box on both axes.
      {{9, 5}, {31, 2}, {0, 1}, {31, 1}},
  };
  for (const Case& c : cases) {
    for (const ResampleMethod method : {Box, Triangle, Hermite, Bell, BSpline, Lanczos3, Mitchell}) {
      SCOPED_TRACE(testing::Message() << c.from.cx << " x " << c.from.cy << " by " << static_cast<int>(method) << " to "
                                      << c.whole.cx << " x " << c.whole.cy << ", window at "
                                      << testing::PrintToString(c.origin));
      const DIBHandle source = MakeScene(c.from.cx, c.from.cy, PF_BGR24);
      EXPECT_TRUE(SameImage(ResampledWindow(source, {c.whole, c.origin}, c.size, 24, method),
                            CutOfWhole(Resampled(source, c.whole.cx, c.whole.cy, 24, method), c.origin, c.size)));
    }
  }

  // The other depths share the driver; one lopsided window each, 64 bits in floats and in integers too.
  struct Pair {
    PixelFormatCode From;
    int To;
  };
  for (const Pair pair : {Pair{PF_Indexed8, 8}, {PF_Grey16, 16}, {PF_RGB555, 24}, {PF_RGBA64, 64}}) {
    SCOPED_TRACE(testing::Message() << pair.From << " to " << pair.To);
    const DIBHandle source = MakeNoise(13, 7, pair.From, 3);
    const ZoomWindow window{{29, 11}, {6, 3}};
    EXPECT_TRUE(SameImage(ResampledWindow(source, window, {9, 5}, pair.To, Mitchell),
                          CutOfWhole(Resampled(source, 29, 11, pair.To, Mitchell), window.Origin, {9, 5})));
    if (pair.To == 64) {
      const DIBHandle whole = NewTarget(29, 11, 64);
      const DIBHandle part = NewTarget(9, 5, 64);
      const std::optional<ResampleKernel> kernel = GetResampleKernel(Mitchell);
      ASSERT_TRUE(ZoomBits(*source, *whole, *kernel, DeepArithmetic::Integer));
      ASSERT_TRUE(IP_Zoom(*source, *part, *kernel, DeepArithmetic::Integer, InWindow(window)));
      EXPECT_TRUE(SameImage(part, CutOfWhole(whole, window.Origin, {9, 5})));
    }
  }
}

TEST(Resample, RefusesAWindowOutsideItsPictureOrInABand) {
  const DIBHandle source = MakeScene(9, 5, PF_BGR24);
  const DIBHandle target = NewTarget(4, 3, 24);
  FillPixels(WriteView<Bgr24>(*target), Rgb8(1, 2, 3));
  for (const ZoomWindow window : {ZoomWindow{{20, 10}, {17, 0}}, ZoomWindow{{20, 10}, {0, 8}},
                                  ZoomWindow{{20, 10}, {-1, 0}}, ZoomWindow{{3, 3}, {0, 0}}}) {
    SCOPED_TRACE(testing::PrintToString(window.Whole) + " at " + testing::PrintToString(window.Origin));
    EXPECT_FALSE(IP_Resample(*source, *target, Lanczos3, true, InWindow(window)));
  }
  ZoomOptions inBand = InWindow({{20, 10}, {0, 0}});
  inBand.Band = RowRange(0, 2);
  EXPECT_FALSE(IP_Resample(*source, *target, Lanczos3, true, inBand));
  EXPECT_EQ(PixelAt<Bgr24>(target, 3, 2), Rgb8(1, 2, 3));
}

}  // namespace
}  // namespace qor
