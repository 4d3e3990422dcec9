#include "effects/detail/convolve.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/wide_kernels.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// 5 x 4, rows from the top: red 20x + 50y, green 200 - 40x, blue 9y + x.
Bgr24 Lopsided(int x, int y) { return Rgb8(20 * x + 50 * y, 200 - 40 * x, 9 * y + x); }

TEST(Convolve, MeetsTheLowestStoredRowWithTheFirstCoefficientRow) {
  // Stored row 0 is the bottom of the picture, so row 0 of the kernel reads the pixel below and to the left, and row 2
  // the one above and to the right: out = (lower left + 2 x upper right) / 3, divided by the coefficient sum 3.
  const int kernel[] = {1, 0, 0, 0, 0, 0, 0, 0, 2};
  CConvolveParams params;
  params.Kernel = kernel;
  const DIBHandle source = MakeImage<Bgr24>(5, 4, Lopsided);
  // Inside: red 20x + 50y - 10; green (560 - 120x) / 3 and blue (27y + 3x - 8) / 3, truncated. The border keeps the
  // pixel itself, as every tap there reads it: sum 3 x pixel / 3.
  const auto b = [](int x, int y) { return Lopsided(x, y); };
  const Rows<Bgr24> expected = {
      {b(0, 0), b(1, 0), b(2, 0), b(3, 0), b(4, 0)},
      {b(0, 1), Rgb8(60, 146, 7), Rgb8(80, 106, 8), Rgb8(100, 66, 9), b(4, 1)},
      {b(0, 2), Rgb8(110, 146, 16), Rgb8(130, 106, 17), Rgb8(150, 66, 18), b(4, 2)},
      {b(0, 3), b(1, 3), b(2, 3), b(3, 3), b(4, 3)},
  };
  EXPECT_EQ(RowsOf<Bgr24>(CConvolve().Apply(source, params)), expected);
  // In strips, and with one thread or many, the rows come out the same.
  EXPECT_EQ(RowsOf<Bgr24>(WithThreads(1, [&] { return CConvolve().Apply(InStrips(source), params); })), expected);
  EXPECT_EQ(RowsOf<Bgr24>(WithThreads(8, [&] { return CConvolve().Apply(source, params); })), expected);
}

TEST(Convolve, IsTheLaplacianByDefaultAndClampsToTheLevels) {
  // A white dot: the centre gives 4 x 255 and its direct neighbours -255, clamped to 255 and 0.
  const DIBHandle dot =
      MakeImage<Bgr24>(5, 3, [](int x, int y) { return x == 2 && y == 1 ? Rgb8(255, 255, 255) : Bgr24{}; });
  const Bgr24 w = Rgb8(255, 255, 255);
  EXPECT_EQ(RowsOf<Bgr24>(CConvolve().ApplyWithDefaults(dot)),
            (Rows<Bgr24>{{{}, {}, {}, {}, {}}, {{}, {}, w, {}, {}}, {{}, {}, {}, {}, {}}}));

  CConvolveParams biased;  // The bias comes after the (absent) division: 100 where the Laplacian gives 0.
  biased.Bias = 100;
  const Bgr24 g = Rgb8(100, 100, 100);
  EXPECT_EQ(RowsOf<Bgr24>(CConvolve().Apply(dot, biased)),
            (Rows<Bgr24>{{g, g, g, g, g}, {g, {}, w, {}, g}, {g, g, g, g, g}}));
}

TEST(Convolve, DividesAsThePresetsSay) {
  struct Case {
    int Preset;
    int Level;
    int Expected;
  };
  const Case cases[] = {
      {0, 77, 77},    // box: the sum 9 divides, a flat picture stays flat
      {30, 77, 128},  // emboss: sum 0, the bias alone
      {31, 200, 60},  // tint: 9 x 200 / 30
      {3, 77, 0},     // edge detection: sum 0
      {19, 77, 77},   // smooth 5 x 5: its sum 64 divides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Preset);
    CConvolveParams params;
    const ConvolutionKernel kernel = *GetKernelPreset(c.Preset);
    params.SetKernel(kernel);
    const Bgr24 level = Rgb8(c.Level, c.Level, c.Level);
    EXPECT_EQ(RowsOf<Bgr24>(CConvolve().Apply(MakeFlat(7, 6, level), params)),
              Rows<Bgr24>(6, std::vector<Bgr24>(7, Rgb8(c.Expected, c.Expected, c.Expected))));
  }
}

TEST(Convolve, RestoresTheBorderBandFromTheSource) {
  const DIBHandle source = MakeScene(9, 7);
  CConvolveParams params;
  const ConvolutionKernel laplacian = *GetKernelPreset(17);  // 5 x 5: a band of 2 pixels
  params.SetKernel(laplacian);
  params.RestoreBorder = true;
  const DIBHandle result = CConvolve().Apply(source, params);
  ASSERT_TRUE(result);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) {
      const bool border = x < 2 || x >= 7 || y < 2 || y >= 5;
      if (border) {
        EXPECT_EQ(PixelAt<Bgr24>(result, x, y), PixelAt<Bgr24>(source, x, y)) << x << " " << y;
      }
    }
  }
  EXPECT_NE(PixelAt<Bgr24>(result, 4, 3), PixelAt<Bgr24>(source, 4, 3));
}

TEST(Convolve, ConvertsOtherFormatsThereAndBack) {
  const DIBHandle grey = MakeImage<Grey8>(5, 4, [](int x, int y) { return 20 * x + 50 * y; });
  const int kernel[] = {1, 0, 0, 0, 0, 0, 0, 0, 2};
  CConvolveParams params;
  params.Kernel = kernel;
  const DIBHandle result = CConvolve().Apply(grey, params);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetPixelFormat(), PF_Grey8);
  EXPECT_EQ(PixelAt<Grey8>(result, 1, 1), 60);
  EXPECT_EQ(PixelAt<Grey8>(result, 3, 2), 150);
  EXPECT_EQ(PixelAt<Grey8>(result, 4, 2), 180);
}

TEST(Convolve, FailsForKernelsThatDoNotFitAndWhenCancelled) {
  const int nine[9] = {};
  const int twentyFive[25] = {};
  struct Case {
    const char* What;
    std::span<const int> Kernel;
    int Size;
    int Width;
  };
  const Case cases[] = {
      {"even size", twentyFive, 4, 9},
      {"no size", nine, 0, 9},
      {"negative size", nine, -3, 9},
      {"wider than the picture", twentyFive, 5, 4},
      {"fewer coefficients than the size needs", nine, 5, 9},
      {"the own 3 x 3 for a 5 x 5", {}, 5, 9},
  };
  for (const Case& c : cases) {
    CConvolveParams params;
    params.Kernel = c.Kernel;
    params.Size = c.Size;
    EXPECT_FALSE(CConvolve().Apply(MakeScene(c.Width, 9), params)) << c.What;
  }

  CConvolveParams unconverted;
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(CConvolve().Apply(MakeScene(9, 9, PF_Grey8), unconverted));

  // A cancel gives nothing, not the rows done so far.
  ProgressLog log(2);
  CConvolveParams cancelled;
  cancelled.SetProgress(log.Get());
  EXPECT_FALSE(WithThreads(1, [&] { return CConvolve().Apply(MakeScene(9, 30), cancelled); }));
  EXPECT_THAT(log.Calls(), testing::ElementsAre(std::pair(0, 30), std::pair(1, 30), std::pair(2, 30)));
}

TEST(ConvolvedImage, IsGreyAndKeptForOnePresetIndex) {
  struct User : Effect<User, CConvolveParams> {
    ConvolutionKernel Kernel = *GetKernelPreset(0);
    std::vector<DIBHandle> Seen;
    DIBHandle Render(const DIBHandle& source, const Params&) override {
      Seen.push_back(GetConvolvedImage(Kernel));
      Kernel.Bias = 100;  // The same preset index: the kept image comes back.
      Seen.push_back(GetConvolvedImage(Kernel));
      Kernel = *GetKernelPreset(30);
      Seen.push_back(GetConvolvedImage(Kernel));
      return source;
    }
  } user;
  user.ApplyWithDefaults(MakeFlat(7, 5, Rgb8(90, 90, 90)));
  ASSERT_EQ(user.Seen.size(), 3u);
  ASSERT_TRUE(user.Seen[0]);
  EXPECT_EQ(user.Seen[0]->GetPixelFormat(), PF_Grey8);
  EXPECT_EQ(PixelAt<Grey8>(user.Seen[0], 3, 2), 90);
  EXPECT_EQ(user.Seen[1], user.Seen[0]);
  EXPECT_EQ(PixelAt<Grey8>(user.Seen[2], 3, 2), 128);
}

// The convolution as its header states it, pixel by pixel in stored rows, in 64-bit sums: the reference for both paths.
Rows<Bgr24> ReferenceConvolution(const DIBHandle& source, const CConvolveParams& params) {
  const auto in = ReadView<Bgr24>(*source);
  const std::span<const int> kernel = params.Coefficients();
  const int size = params.Size;
  const int half = size / 2;
  std::int64_t coefficientSum = 0;
  for (const int c : kernel) coefficientSum += c;
  const std::int64_t divisor = params.Divisor > 1 ? params.Divisor : std::max<std::int64_t>(coefficientSum, 1);
  Rows<Bgr24> out(in.Height(), std::vector<Bgr24>(in.Width()));
  for (int y = 0; y < in.Height(); ++y) {
    for (int x = 0; x < in.Width(); ++x) {
      const bool inside = x >= half && x < in.Width() - half && y >= half && y < in.Height() - half;
      for (int c = 0; c < 3; ++c) {
        std::int64_t sum = 0;
        for (int r = 0; r < size; ++r) {
          for (int k = 0; k < size; ++k) {
            const Bgr24 tap = inside ? in(x - half + k, y - half + r) : in(x, y);
            sum += std::int64_t{kernel[r * size + k]} * Channel(tap, c);
          }
        }
        Channel(out[y][x], c) =
            static_cast<std::uint8_t>(std::clamp<std::int64_t>(sum / divisor + params.Bias, 0, 255));
      }
    }
  }
  return out;
}

Rows<Bgr24> StoredRows(const DIBHandle& image) {
  Rows<Bgr24> rows;
  if (!image) return rows;
  const auto view = ReadView<Bgr24>(*image);
  for (int y = 0; y < view.Height(); ++y) rows.emplace_back(view.Row(y).begin(), view.Row(y).end());
  return rows;
}

TEST(Convolve, MatchesItsStatedSumsInEachWidthOfLanesAndIn64BitsWithEitherKernelCopy) {
  struct Case {
    const char* Name;
    std::vector<int> Kernel;
    int Size;
    int Divisor;
    int Bias;
  };
  const Case cases[] = {
      {"edges, nine taps in three passes", {1, 1, 1, 1, -8, 1, 1, 1, 1}, 3, 1, 0},
      {"lopsided, negative sums truncated towards zero", {-2, 1, 0, 3, -1, 0, 0, 1, -4}, 3, 3, 100},
      {"hatching, 13 taps of 25 and a divisor of 5",
       {1, 0, -1, 0, 1, 0, 0, 1, 0, 0, -1, 1, 1, 1, -1, 0, 0, 1, 0, 0, 1, 0, -1, 0, 1},
       5,
       1,
       0},
      {"no taps at all, only the bias", std::vector<int>(9, 0), 3, 1, 7},
      // 131, 157 and 459 x 255 pass 16-bit lanes; 3 has a 32-bit reciprocal up to 157 x 255, 7 none up to 459 x 255.
      {"32-bit lanes, undivided", {65, 0, -65, 0, 1, 0, 0, 0, 0}, 3, 1, 128},
      {"32-bit lanes, divided by 3", {50, -40, 0, 30, 20, 0, 0, -10, 7}, 3, 3, 10},
      {"64-bit sums for a divisor without a reciprocal", {100, -50, 0, 30, 200, 0, 0, -70, 9}, 3, 7, -20},
      {"sums beyond 32-bit lanes", {-1000000, 0, 2000000, 0, 4000000, 0, 1000000, -3000000, 0}, 3, 1000000, -3},
  };
  // 13 wide and 9 high: rows of 39 samples, no multiple of a vector. Noise reaches the clips; the smooth scene keeps
  // sums of large coefficients near 0, where the levels between the clips show.
  for (const DIBHandle& picture : {MakeNoise(13, 9, PF_BGR24, 3), MakeScene(13, 9)}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(test.Name);
      CConvolveParams params;
      params.Kernel = test.Kernel;
      params.Size = test.Size;
      params.Divisor = test.Divisor;
      params.Bias = test.Bias;
      const DIBHandle wide = CConvolve().Apply(picture, params);
      EXPECT_EQ(StoredRows(wide), ReferenceConvolution(picture, params));
      const PlainKernelsOnly plain;
      EXPECT_EQ(StoredRows(CConvolve().Apply(picture, params)), StoredRows(wide));
    }
  }
}

}  // namespace
}  // namespace qor
