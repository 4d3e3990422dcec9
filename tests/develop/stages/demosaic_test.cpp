#include "develop/stages/demosaic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "develop/stages/mosaic.h"
#include "platform/wide_kernels.h"
#include "support/images.h"

namespace qor {
namespace {

CDemosaikParams ParamsFor(std::uint32_t pattern, int height, int quality = 1) {
  CDemosaikParams params;
  params.CFAPattern = pattern;
  params.Quality = quality;
  params.m_nEndRow = height;
  params.m_bConvertFormat = false;
  return params;
}

DIBHandle Demosaic(const DIBHandle& mosaic, const CDemosaikParams& params) { return CDemosaik().Apply(mosaic, params); }

// A picture of one colour comes back unchanged: every colour difference is the same, so every estimate, median and
// border average gives the colour itself, but for the rounding of the refined green. A white balance of (2, 1, 1, 1)
// halves green and blue on the way (gains 1, 0.5, 0.5, 0.5) and doubles them again; the fourth word is the balanced
// green.
TEST(Demosaic, OneColourSurvivesEveryPhaseQualityAndPath) {
  struct Path {
    int Width, Height, SubImagesAcross;
  };
  // Also pictures too small for any interpolation, where the border averages do all the work.
  const Path paths[] = {{23, 17, 1}, {23, 17, 2}, {13, 171, 2}, {2, 2, 1}, {9, 4, 1}, {4, 9, 2}};
  const Rgba64 colour = Rgb16(40000, 20000, 9000);
  for (const Path& path : paths) {
    for (const Cell& cell : kPhases) {
      for (int quality = 0; quality <= 2; ++quality) {
        SCOPED_TRACE(testing::Message() << path.Height << " rows, across " << path.SubImagesAcross << ", phase "
                                        << cell[0][0] << ", quality " << quality);
        const std::uint32_t pattern = PatternOf(cell);
        CDemosaikParams params = ParamsFor(pattern, path.Height, quality);
        params.SubImagesAcross = path.SubImagesAcross;
        params.WhiteBalance = {2, 1, 1, 1};
        const DIBHandle result = Demosaic(Mosaic(MakeFlat(path.Width, path.Height, colour), pattern, 777), params);
        // The refined green divides a weighted sum in floating point and truncates: 9999.999... gives 9999.
        EXPECT_TRUE(SameImage(result, MakeFlat(path.Width, path.Height, Rgb16(40000, 20000, 9000, 10000)), 1));
      }
    }
  }
}

// A grey ramp in either direction is linear, so green takes the flat direction and every difference is 0: inside the
// border the ramp comes back, within the truncation of the refined green.
TEST(Demosaic, LinearRampsComeBackInsideTheBorder) {
  const int width = 21, height = 19;
  for (const bool across : {true, false}) {
    for (const Cell& cell : kPhases) {
      for (int quality = 0; quality <= 2; ++quality) {
        SCOPED_TRACE(testing::Message() << "across " << across << ", phase " << cell[0][0] << ", q " << quality);
        const auto level = [&](int x, int y) { return 1000 + 700 * (across ? x : y); };
        const DIBHandle picture = MakeImage<Rgba64>(
            width, height, [&](int x, int y) { return Rgb16(level(x, y), level(x, y), level(x, y)); });
        const std::uint32_t pattern = PatternOf(cell);
        const DIBHandle result = Demosaic(Mosaic(picture, pattern), ParamsFor(pattern, height, quality));
        ASSERT_TRUE(result);
        for (int y = 3; y < height - 3; ++y) {
          for (int x = 3; x < width - 3; ++x) {
            const Rgba64 pixel = PixelAt<Rgba64>(result, x, y);
            const Rgba64 expected = PixelAt<Rgba64>(picture, x, y);
            ASSERT_NEAR(pixel.R, expected.R, 1) << x << ", " << y;
            ASSERT_NEAR(pixel.G, expected.G, 1) << x << ", " << y;
            ASSERT_NEAR(pixel.B, expected.B, 1) << x << ", " << y;
          }
        }
      }
    }
  }
}

// Hand calculation of one green site: a red pixel of 1000 whose left and right greens are 500 and 900 and whose
// upper and lower greens are 600 each, with all other reds 1000. The gradients are 400 across and 0 down, so green is
// the vertical mean, 600.
TEST(Demosaic, GreenFollowsTheSmallerGradient) {
  const int width = 9, height = 9;
  const std::uint32_t pattern = PatternOf(kPhases[0]);
  DIBHandle mosaic = MakeFlat(width, height, Rgba64{1000, 600, 0, 600});
  const ImageView<Rgba64> view = WriteView<Rgba64>(*mosaic);
  // Red site (4, 4) in storage order, clear of the border: its left and right neighbours are greens of code 1, those
  // above and below of code 3.
  view(3, 4).G = 500;
  view(5, 4).G = 900;
  CDemosaikParams params = ParamsFor(pattern, height, 0);
  params.ColourBalance = false;
  const DIBHandle result = Demosaic(mosaic, params);
  ASSERT_TRUE(result);
  EXPECT_EQ(ReadView<Rgba64>(*result)(4, 4).G, 600);
}

TEST(Demosaic, FourthWordKeepsItsInputWithoutBalance) {
  const std::uint32_t pattern = PatternOf(kPhases[1]);
  const DIBHandle picture = MakeScene(15, 11, PF_RGBA64);
  CDemosaikParams params = ParamsFor(pattern, 11);
  params.ColourBalance = false;
  const DIBHandle mosaic = Mosaic(picture, pattern, 4321);
  const DIBHandle result = Demosaic(CopyDIB(mosaic), params);
  ASSERT_TRUE(result);
  const ImageView<const Rgba64> in = ReadView<Rgba64>(*mosaic);
  const ImageView<const Rgba64> out = ReadView<Rgba64>(*result);
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 15; ++x) ASSERT_EQ(out(x, y).A, in(x, y).A) << x << ", " << y;
  }
}

TEST(Demosaic, RefusesWhatItCannotDo) {
  struct Case {
    const char* Name;
    void (*Change)(CDemosaikParams&);
  };
  const Case cases[] = {
      {"no pattern", [](CDemosaikParams& p) { p.CFAPattern = 0; }},
      {"layout 1", [](CDemosaikParams& p) { p.Layout = 1; }},
      {"quality 3", [](CDemosaikParams& p) { p.Quality = 3; }},
      {"quality -1", [](CDemosaikParams& p) { p.Quality = -1; }},
      {"4 colours", [](CDemosaikParams& p) { p.Colours = 4; }},
      {"band past the end", [](CDemosaikParams& p) { p.m_nEndRow = 12; }},
      {"negative first row", [](CDemosaikParams& p) { p.m_nFirstRow = -1; }},
      {"empty band", [](CDemosaikParams& p) { p.m_nEndRow = 0; }},
      {"sub-image band of the full height", [](CDemosaikParams& p) { p.SubImagesDown = 2; }},
      {"more sub-images than rows", [](CDemosaikParams& p) { p.SubImagesDown = 12, p.m_nEndRow = 0; }},
  };
  const std::uint32_t pattern = PatternOf(kPhases[2]);
  const DIBHandle mosaic = Mosaic(MakeScene(13, 11, PF_RGBA64), pattern);
  for (const Case& c : cases) {
    for (const int across : {1, 2}) {
      CDemosaikParams params = ParamsFor(pattern, 11);
      params.SubImagesAcross = across;
      c.Change(params);
      EXPECT_FALSE(Demosaic(CopyDIB(mosaic), params)) << c.Name << ", across " << across;
    }
  }
  CDemosaikParams params = ParamsFor(pattern, 11);
  EXPECT_FALSE(Demosaic(MakeScene(13, 11, PF_BGR24), params)) << "24-bit source";
}

// Two sub-images down: the even storage rows are the first image, the odd ones another that must be ignored. Every
// output row repeats a demosaiced row of the first, and the odd row left over repeats the last one.
TEST(Demosaic, SubImagesDownRepeatTheRowsOfTheFirst) {
  const int width = 13, height = 21;
  const std::uint32_t pattern = PatternOf(kPhases[3]);
  const DIBHandle first = Mosaic(MakeFlat(width, height / 2, Rgb16(30000, 12000, 5000)), pattern);
  DIBHandle mosaic = MakeNoise(width, height, PF_RGBA64, 5);
  const ImageView<Rgba64> view = WriteView<Rgba64>(*mosaic);
  for (int y = 0; y < height / 2; ++y) std::ranges::copy(ReadView<Rgba64>(*first).Row(y), view.Row(2 * y).begin());
  CDemosaikParams params = ParamsFor(pattern, height / 2);
  params.SubImagesDown = 2;
  const DIBHandle result = Demosaic(mosaic, params);
  EXPECT_TRUE(SameImage(result, MakeFlat(width, height, Rgb16(30000, 12000, 5000, 12000)), 1));
  const ImageView<const Rgba64> out = ReadView<Rgba64>(*result);
  for (int y = 1; y < height; ++y) {
    EXPECT_TRUE(std::ranges::equal(out.Row(y), out.Row(y - (y % 2 == 1 || y == height - 1 ? 1 : 0)))) << y;
  }
}

// The whole-image passes run their rows side by side, and tall sub-images are done as two halves with a seam: the
// bytes must be the same on one thread as on many. The halves must also join without a visible seam.
TEST(Demosaic, BytesDoNotDependOnTheThreadCount) {
  const int width = 37, height = 201;
  const std::uint32_t pattern = PatternOf(kPhases[0]);
  const DIBHandle picture = MakeScene(width, height, PF_RGBA64);
  const DIBHandle mosaic = Mosaic(picture, pattern);
  for (const int across : {1, 2}) {
    for (int quality = 0; quality <= 2; ++quality) {
      CDemosaikParams params = ParamsFor(pattern, height, quality);
      params.SubImagesAcross = across;
      const DIBHandle many = Demosaic(CopyDIB(mosaic), params);
      SetOmpMaxThreads(1);
      const DIBHandle one = Demosaic(CopyDIB(mosaic), params);
      SetOmpMaxThreads(GetProcessorCount());
      EXPECT_TRUE(SameImage(many, one)) << "across " << across << ", quality " << quality;
      EXPECT_GT(Psnr(many, picture, 10), 30.0) << "across " << across << ", quality " << quality;
    }
  }
}

// A sub-image source stored in strips comes back as a copy in one block; a plain one is changed in place.
TEST(Demosaic, SubImagePathMakesStripsContiguous) {
  const std::uint32_t pattern = PatternOf(kPhases[0]);
  const DIBHandle flat = MakeFlat(11, 9, Rgb16(100, 200, 300));
  CDemosaikParams params = ParamsFor(pattern, 9);
  params.SubImagesAcross = 2;
  const DIBHandle strips = InStrips(Mosaic(flat, pattern));
  const DIBHandle fromStrips = Demosaic(strips, params);
  ASSERT_TRUE(fromStrips);
  EXPECT_FALSE(fromStrips->IsInStrips());
  EXPECT_TRUE(SameImage(fromStrips, MakeFlat(11, 9, Rgb16(100, 200, 300, 200))));
  params.SubImagesAcross = 1;
  const DIBHandle inStrips = InStrips(Mosaic(flat, pattern));
  EXPECT_TRUE(SameImage(Demosaic(inStrips, params), MakeFlat(11, 9, Rgb16(100, 200, 300, 200))));
}

struct ProgressLog {
  int Calls = 0;
  int Last = -1;
  int CancelAfter = 1 << 30;
  bool Rising = true;
};

int LogProgress(void* context, int done, int total) {
  auto* log = static_cast<ProgressLog*>(context);
  EXPECT_EQ(total, 100);
  if (log->Rising) {
    EXPECT_GE(done, log->Last);
  }
  log->Last = done;
  return ++log->Calls <= log->CancelAfter ? 1 : 0;
}

TEST(Demosaic, ReportsToTheEndAndStopsWhenCancelled) {
  const int width = 19, height = 201;
  const std::uint32_t pattern = PatternOf(kPhases[1]);
  const DIBHandle mosaic = Mosaic(MakeScene(width, height, PF_RGBA64), pattern);
  for (const int across : {1, 2}) {
    for (const int quality : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "across " << across << ", quality " << quality);
      CDemosaikParams params = ParamsFor(pattern, height, quality);
      params.SubImagesAcross = across;
      // On one thread the count of finished rows that the report reads is exact.
      SetOmpMaxThreads(1);
      ProgressLog log;
      params.m_pfnProgress = LogProgress;
      params.m_pProgressContext = &log;
      params.m_dProgressStart = 0.2;
      params.m_dProgressEnd = 0.6;
      // The undo pass ends at 6 of 6 heights of work when fast, and at 10 of 11 (the medians fused with the rebuild)
      // when full: 20 + 40 x 10 / 11 = 56.4 percent. The 201 sub-image rows are split at 100: the seam strip reports
      // first, up to 60 percent, and then the upper half, whose undo pass ends after its 101 rows at
      // 20 + 40 x (5 x 201 + 101) / (6 x 201) = 56.7 when fast and 20 + 40 x (10 x 201 + 101) / (11 x 201) = 58.2.
      log.Rising = across == 1;
      EXPECT_TRUE(Demosaic(CopyDIB(mosaic), params));
      const int last[2][2] = {{60, 56}, {57, 58}};
      EXPECT_EQ(log.Last, last[across - 1][quality / 2]);
      // Cancelled at the first reports, and at the very last, which on the split path comes from the upper half while
      // the lower one may still run.
      for (const int cancelAfter : {5, log.Calls - 1}) {
        ProgressLog cancel{.CancelAfter = cancelAfter, .Rising = false};
        params.m_pProgressContext = &cancel;
        EXPECT_FALSE(Demosaic(CopyDIB(mosaic), params)) << "cancelled after " << cancelAfter;
        EXPECT_EQ(cancel.Calls, cancelAfter + 1);
      }
      SetOmpMaxThreads(GetProcessorCount());
    }
  }
}

TEST(Demosaic, GainsAreRelativeToTheLargestOfTheFirstThree) {
  const DemosaicGains gains = ComputeDemosaicGains({2, 1, 1, 4});
  EXPECT_EQ(gains.Gains, (std::array<float, 4>{1, 0.5f, 0.5f, 2}));
  EXPECT_EQ(gains.Inverse, (std::array<float, 4>{1, 2, 2, 0.5f}));
  const DemosaicGains unset = ComputeDemosaicGains({0, -1, 2, 0});
  EXPECT_EQ(unset.Gains, (std::array<float, 4>{0.5f, 0.5f, 1, 0.5f}));
}

// Every 16-bit value in every word, against the rounding written out: the nearest integer with ties to even (the
// float default), a NaN (0 times an infinite gain) as 0, and the 16-bit limits. Ties come from the halves and the
// gain of 1.5; the large and infinite gains saturate; both kernel copies must agree with it.
TEST(Demosaic, BalanceRowsRoundEverySampleToEven) {
  const auto expected = [](int word, float gain) {
    const float x = static_cast<float>(word) * gain;
    if (std::isnan(x)) return 0;
    return static_cast<int>(std::clamp(std::nearbyint(x), 0.0f, 65535.0f));
  };
  std::vector<Rgba64> input(65536);
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(i);
    input[i] = {v, static_cast<std::uint16_t>(65535 - i), static_cast<std::uint16_t>(i * 7), v};
  }
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const std::array<float, 4> gainSets[] = {
      {1.0f, 0.5f, 2.0f / 3.0f, 1.5f},
      {1e-3f, 0.999999f, 1.0f / 3.0f, 2.0f},
      {3.0f, 65535.0f, 1e30f, 1e-30f},
      {kInfinity, 0.5f, 1.0f, 0.25f},
  };
  for (const bool plain : {false, true}) {
    for (const auto& gains : gainSets) {
      SCOPED_TRACE(testing::Message() << (plain ? "plain" : "picked") << ", gains " << gains[0] << " " << gains[1]
                                      << " " << gains[2] << " " << gains[3]);
      std::optional<PlainKernelsOnly> only;
      if (plain) only.emplace();
      std::vector<Rgba64> balanced = input;
      BalanceDemosaicRow(balanced, gains);
      std::vector<Rgba64> undone = balanced;
      UndoDemosaicBalanceRow(undone, gains);
      for (std::size_t i = 0; i < input.size(); ++i) {
        const Rgba64 in = input[i], b = balanced[i], u = undone[i];
        const Rgba64 wantB{
            static_cast<std::uint16_t>(expected(in.R, gains[0])), static_cast<std::uint16_t>(expected(in.G, gains[1])),
            static_cast<std::uint16_t>(expected(in.B, gains[2])), static_cast<std::uint16_t>(expected(in.A, gains[3]))};
        const Rgba64 wantU{static_cast<std::uint16_t>(expected(b.R, gains[0])),
                           static_cast<std::uint16_t>(expected(b.G, gains[1])),
                           static_cast<std::uint16_t>(expected(b.B, gains[2])), b.G};
        ASSERT_EQ(b, wantB) << "pixel " << i;
        ASSERT_EQ(u, wantU) << "pixel " << i;
      }
    }
  }
}

}  // namespace
}  // namespace qor
