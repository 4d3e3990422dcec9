/*
 * Compares the blur with a slow reference that weighs each tap of a tent filter on its own, so
 * that errors in running sums, edge weights or rounding show up as differing pixels. A radius and
 * mode become a TentKernel; ReferenceBlur puts the columns and then the rows through
 * ReferenceLine, and the result must equal the filter's to the last bit. Small hand-computed
 * pictures fix the tent shape and edge means independently of that reference. The remaining tests
 * cover what surrounds the sums: thread counts, failures, progress and cancelling, and the image
 * that a filter object keeps between calls.
 */
#include "effects/detail/gaussian_blur.h"

#include <cmath>
#include <limits>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

CGaussianBlurParams Settings(float radius, GaussianBlurMode mode) {
  CGaussianBlurParams params;
  params.Radius = radius;
  params.Mode = mode;
  return params;
}

// A new filter serves each call, so a blurred image kept by an earlier call can't stand in for the
// result.
DIBHandle Blur(const DIBHandle& source, float radius, GaussianBlurMode mode) {
  return CGaussianBlur().Apply(source, Settings(radius, mode));
}

constexpr GaussianBlurMode kPrecise = GaussianBlurMode::Precise;
constexpr GaussianBlurMode kFast = GaussianBlurMode::Fast;

// The blur of one line written out tap by tap over the in-line samples, with none of the running sums. Precise taps
// weigh (n - |d|) + alpha; the whole-number part of the weight beyond an end is dropped, its fraction stays with the
// end sample. Fast taps weigh n - |d|, and the mean is rounded with halves up.
std::vector<int> ReferenceLine(const std::vector<int>& line, const TentKernel& kernel, bool fast, bool roundHalf) {
  const int length = static_cast<int>(line.size());
  const int n = kernel.HalfWidth;
  std::vector<int> result(length);
  for (int k = 0; k < length; ++k) {
    // Worked example: samples 90, 0, 0 with half width 2 give (2 x 90 + 1 x 0 + 1) / 3 = 60 at the
    // first position and (1 x 90 + 2) / 4 = 23 at the second. The tap at d = 0 weighs n, which is
    // at least 1, so the divisor is never 0.
    if (fast) {
      std::int64_t sum = 0, weights = 0;
      for (int j = std::max(0, k - n + 1); j <= std::min(length - 1, k + n - 1); ++j) {
        sum += std::int64_t{n - std::abs(j - k)} * line[j];
        weights += n - std::abs(j - k);
      }
      result[k] = static_cast<int>((sum + weights / 2) / weights);
      continue;
    }
    const double alpha = kernel.Fraction;
    // The farthest tap weighs alpha, the next 1 + alpha, and so on inwards. With two taps outside
    // and alpha 0.25 the weight is 0.25 + 1.25 = 1.5; the whole 1 is dropped and 0.5 is left for
    // the end sample.
    const auto kept = [&](int outside) {  // The fraction of the weight of `outside` taps beyond an end.
      if (outside <= 0) return 0.0;
      double whole = 0;
      for (int t = 0; t < outside; ++t) whole += t + alpha;
      const int wholeTaps = outside * (outside - 1) / 2;  // exact: one of two neighbours is even
      return whole - std::trunc(static_cast<float>(wholeTaps) + static_cast<float>(outside) * alpha);
    };
    // At position k, n - k taps fall before the first sample and k + 1 + n - length after the
    // last. Both counts can be positive at once when the line is shorter than the kernel, and a
    // count of 0 or less adds nothing.
    const double top = kept(n - k), bottom = kept(k + 1 + n - length);
    double sum = top * line[0] + bottom * line[length - 1], weights = top + bottom;
    // Precise mode reaches one tap farther than fast mode on each side, because the tap at
    // distance n still weighs alpha here, while in the fast tent it would weigh 0.
    for (int j = std::max(0, k - n); j <= std::min(length - 1, k + n); ++j) {
      sum += (n - std::abs(j - k) + alpha) * line[j];
      weights += n - std::abs(j - k) + alpha;
    }
    result[k] = static_cast<int>(roundHalf ? std::trunc(sum / weights + 0.5) : std::trunc(sum / weights));
  }
  return result;
}

// Columns first, each stored in the sample's width, then rows. A 64-bit result gets 255 in its fourth words.
template <class Pixel>
Rows<Pixel> ReferenceBlur(const DIBHandle& source, float radius, GaussianBlurMode mode, bool roundHalf) {
  Rows<Pixel> rows = RowsOf<Pixel>(source);
  const int height = static_cast<int>(rows.size()), width = static_cast<int>(rows[0].size());
  const TentKernel kernel = TentKernel::Of(radius, mode);
  const bool fast = mode == kFast;
  for (int c = 0; c < kChannels<Pixel>; ++c) {
    for (int x = 0; x < width; ++x) {
      std::vector<int> line;
      line.reserve(static_cast<std::size_t>(height));
      for (int y = 0; y < height; ++y) line.push_back(Channel(rows[y][x], c));
      const std::vector<int> blurred = ReferenceLine(line, kernel, fast, roundHalf);
      // Writing the column result back into the pixel drops its fraction before the row pass reads
      // it. Keeping doubles between the passes would give other levels than a filter that stores
      // whole samples in between.
      for (int y = 0; y < height; ++y) Channel(rows[y][x], c) = static_cast<SampleOf<Pixel>>(blurred[y]);
    }
    for (int y = 0; y < height; ++y) {
      std::vector<int> line;
      line.reserve(static_cast<std::size_t>(width));
      for (int x = 0; x < width; ++x) line.push_back(Channel(rows[y][x], c));
      const std::vector<int> blurred = ReferenceLine(line, kernel, fast, roundHalf);
      for (int x = 0; x < width; ++x) Channel(rows[y][x], c) = static_cast<SampleOf<Pixel>>(blurred[x]);
    }
  }
  if constexpr (kSamplesPerPixel<Pixel> == 4) {
    for (auto& row : rows) {
      for (Pixel& pixel : row) pixel.A = 255;
    }
  }
  return rows;
}

// The precise norm is the sum of the 2n + 1 weights, n x n + (2n + 1) x alpha: for radius 5 that
// is 9 + 7 x 0.881044 = 15.1673. The fast norm is n x n, as 1 + 2 + ... + n + ... + 2 + 1 adds up
// to that.
TEST(GaussianBlur, KernelFollowsTheRadius) {
  struct Case {
    float Radius;
    int PreciseHalfWidth;
    double Fraction, PreciseNorm;
    int FastHalfWidth;
  };
  for (const Case& c : {Case{0, 1, 0, 1, 1}, Case{1, 1, 0.25, 1.75, 2}, Case{5, 3, 0.881044, 15.1673, 5},
                        Case{30, 22, 0.522211, 507.4995, 24}, Case{127, 95, 0.255249, 9073.75, 96}}) {
    SCOPED_TRACE(c.Radius);
    const TentKernel precise = TentKernel::Of(c.Radius, kPrecise);
    EXPECT_EQ(precise.HalfWidth, c.PreciseHalfWidth);
    EXPECT_NEAR(precise.Fraction, c.Fraction, 1e-6);
    EXPECT_NEAR(precise.Norm, c.PreciseNorm, 1e-2);
    const TentKernel fast = TentKernel::Of(c.Radius, kFast);
    EXPECT_EQ(fast.HalfWidth, c.FastHalfWidth);
    EXPECT_EQ(fast.Norm, c.FastHalfWidth * c.FastHalfWidth);
    EXPECT_EQ(CGaussianBlur::GetFastHalfWidth(c.Radius), static_cast<unsigned>(c.FastHalfWidth));
  }
  EXPECT_EQ(CGaussianBlur::GetScaledRadius(8), 6.0f);
  // Any mode but 0 is the fast one.
  EXPECT_EQ(TentKernel::Of(5, GaussianBlurMode{7}).HalfWidth, 5);
}

// The weights 1, 2, 3, 4, 3, 2, 1 sum to 16, so the centre keeps 160 x 4 / 16 = 40. In a picture
// one pixel wide, the row pass has a single tap inside and returns each value as it was.
TEST(GaussianBlur, SpreadsASinglePixelAsATentInFastMode) {
  // Radius 4 has half width 4. A 1-pixel-wide picture shows the column pass alone.
  EXPECT_EQ(RowsOf<Grey8>(Blur(MakeImage<Grey8>(1, 13, [](int, int y) { return y == 6 ? 160 : 0; }), 4, kFast)),
            (Rows<Grey8>{{0}, {0}, {0}, {10}, {20}, {30}, {40}, {30}, {20}, {10}, {0}, {0}, {0}}));

  // Now the row pass spreads the column values again: in row 6 the 40 becomes (40 x 4 + 8) / 16 =
  // 10 at the centre and (40 x 3 + 8) / 16 = 8 beside it.
  const Rows<Grey8> spread =
      RowsOf<Grey8>(Blur(MakeImage<Grey8>(15, 13, [](int x, int y) { return x == 7 && y == 6 ? 160 : 0; }), 4, kFast));
  ASSERT_EQ(spread.size(), 13u);
  EXPECT_EQ(spread[6], (std::vector<Grey8>{0, 0, 0, 0, 3, 5, 8, 10, 8, 5, 3, 0, 0, 0, 0}));
  for (int y = 0; y < 13; ++y) {
    const int expected[] = {0, 0, 0, 3, 5, 8, 10, 8, 5, 3, 0, 0, 0};
    EXPECT_EQ(spread[y][7], expected[y]) << y;
  }
  // Off the axes each column value of 40, 30, 20 or 10 is spread by 4 - |dx| sixteenths, halves up.
  EXPECT_EQ(spread[5][8], (30 * 3 + 8) / 16);
  EXPECT_EQ(spread[9][5], (10 * 2 + 8) / 16);
  // Row 2 lies four rows from the dot, where the tent of half width 4 has already fallen to 0.
  EXPECT_EQ(spread[2][7], 0);
}

TEST(GaussianBlur, FastModeGivesTheRenormalisedMeanAtTheEdges) {
  // Half width 2: weights 1, 2, 1, of which only those inside the picture count.
  const Rows<Bgr24> along = {{Rgb8(90, 0, 30), Rgb8(0, 0, 0), Rgb8(0, 90, 0)}};
  // The red of the first pixel is (2 x 90 + 1) / 3 = 60 with weights 2 and 1 inside, and that of
  // the middle one (90 + 2) / 4 = 23 with all three.
  const Rows<Bgr24> expected = {{Rgb8(60, 0, 20), Rgb8(23, 23, 8), Rgb8(0, 60, 0)}};
  EXPECT_EQ(RowsOf<Bgr24>(Blur(MakeImage<Bgr24>(along), 1, kFast)), expected);
  // Turned on its side, the picture must give the same levels: the pass across its single pixel
  // changes nothing, so the edge rule of the column pass is seen alone.
  const Rows<Bgr24> down = {{along[0][0]}, {along[0][1]}, {along[0][2]}};
  EXPECT_EQ(RowsOf<Bgr24>(Blur(MakeImage<Bgr24>(down), 1, kFast)),
            (Rows<Bgr24>{{expected[0][0]}, {expected[0][1]}, {expected[0][2]}}));
}

TEST(GaussianBlur, MatchesTheTentWrittenOutTapByTap) {
  // Radius 30 has a half width of 22 or 24, more than the longest side of 13 used here, so the
  // kernel overhangs both ends of every line at once.
  for (const float radius : {1.0f, 2.5f, 5.0f, 30.0f}) {
    for (const GaussianBlurMode mode : {kPrecise, kFast}) {
      SCOPED_TRACE(testing::Message() << "radius " << radius << " mode " << static_cast<int>(mode));
      const DIBHandle grey = MakeNoise(13, 7, PF_Grey8);
      EXPECT_EQ(RowsOf<Grey8>(Blur(grey, radius, mode)), ReferenceBlur<Grey8>(grey, radius, mode, false));
      const DIBHandle deep = MakeNoise(5, 11, PF_Grey16, 2);
      EXPECT_EQ(RowsOf<Grey16>(Blur(deep, radius, mode)), ReferenceBlur<Grey16>(deep, radius, mode, false));
      const DIBHandle colour = MakeNoise(9, 6, PF_BGR24, 3);
      // In precise mode, colour held in one piece rounds halves up, whereas the same colour in
      // strips is truncated, as grey is. The two layouts may therefore differ by a level. Fast
      // mode ignores the flag, since its mean is always rounded.
      EXPECT_EQ(RowsOf<Bgr24>(Blur(colour, radius, mode)), ReferenceBlur<Bgr24>(colour, radius, mode, true));
      EXPECT_EQ(RowsOf<Bgr24>(Blur(InStrips(colour), radius, mode)), ReferenceBlur<Bgr24>(colour, radius, mode, false));
      const DIBHandle wide = MakeNoise(7, 4, PF_RGBA64, 4);
      EXPECT_EQ(RowsOf<Rgba64>(Blur(wide, radius, mode)), ReferenceBlur<Rgba64>(wide, radius, mode, true));
      EXPECT_EQ(RowsOf<Rgba64>(Blur(InStrips(wide), radius, mode)), ReferenceBlur<Rgba64>(wide, radius, mode, false));
    }
  }
}

// At radius 0 the half width is 1 and the fraction 0, so the centre tap carries all the weight and
// every sample passes through unchanged.
TEST(GaussianBlur, RadiusZeroCopiesAndTheFourthWordBecomes255) {
  for (const PixelFormatCode format : kWorkingFormats) {
    for (const GaussianBlurMode mode : {kPrecise, kFast}) {
      SCOPED_TRACE(testing::Message() << format << " mode " << static_cast<int>(mode));
      const DIBHandle source = MakeNoise(7, 5, format);
      const DIBHandle blurred = Blur(source, 0, mode);
      if (format != PF_RGBA64) {
        EXPECT_TRUE(SameImage(blurred, source));
        continue;
      }
      Rows<Rgba64> expected = RowsOf<Rgba64>(source);
      for (auto& row : expected) {
        for (Rgba64& pixel : row) pixel.A = 255;
      }
      EXPECT_EQ(RowsOf<Rgba64>(blurred), expected);
    }
  }
  // With a single pixel, all kept weight from beyond the ends falls on that same sample, so the
  // mean is 77 whatever the radius.
  EXPECT_EQ(RowsOf<Grey8>(Blur(MakeImage<Grey8>({{77}}), 12, kPrecise)), (Rows<Grey8>{{77}}));
}

// A mean that comes out a hair below the level would be truncated to one less, so flat pictures
// expose any mismatch between the weights summed and the divisor. The large radii on tiny pictures
// put most of the kernel outside.
TEST(GaussianBlur, KeepsFlatPicturesFlatWhiteIncluded) {
  struct Case {
    PixelFormatCode Format;
    int Width, Height;
  };
  for (const Case& c : {Case{PF_Grey8, 1, 9}, Case{PF_Grey16, 9, 1}, Case{PF_BGR24, 3, 2}, Case{PF_RGBA64, 15, 7},
                        Case{PF_Grey8, 33, 17}}) {
    for (const float radius : {0.7f, 4.0f, 30.0f, 300.0f}) {
      for (const GaussianBlurMode mode : {kPrecise, kFast}) {
        SCOPED_TRACE(testing::Message() << c.Format << " " << c.Width << "x" << c.Height << " radius " << radius
                                        << " mode " << static_cast<int>(mode));
        for (const int share : {255, 200}) {
          DIBHandle source;
          switch (c.Format) {
            case PF_Grey8: source = MakeFlat<Grey8>(c.Width, c.Height, share); break;
            // Multiplying by 257 maps 255 to 65535, so the first share is full white in 16 bits
            // too, where rounding upwards has no room.
            case PF_Grey16: source = MakeFlat<Grey16>(c.Width, c.Height, share * 257); break;
            case PF_BGR24: source = MakeFlat(c.Width, c.Height, Rgb8(share, share - 100, 1)); break;
            // The fourth word starts at 255 because the blur writes that value there; any other
            // would make the comparison fail.
            default: source = MakeFlat(c.Width, c.Height, Rgb16(share * 257, 0, 12345, 255)); break;
          }
          EXPECT_TRUE(SameImage(Blur(source, radius, mode), source));
          if (c.Format == PF_BGR24) {
            EXPECT_TRUE(SameImage(Blur(InStrips(source), radius, mode), source));
          }
        }
      }
    }
  }
}

// The row pass reads what the column pass stored, so all columns must be finished before the first
// row starts, however the lines are shared out among threads.
TEST(GaussianBlur, GivesTheSameBytesOnAnyNumberOfThreads) {
  for (const PixelFormatCode format : kWorkingFormats) {
    for (const GaussianBlurMode mode : {kPrecise, kFast}) {
      SCOPED_TRACE(testing::Message() << format << " mode " << static_cast<int>(mode));
      const DIBHandle source = MakeScene(203, 71, format);
      const auto blur = [&] { return Blur(source, 6.5f, mode); };
      EXPECT_TRUE(SameImage(WithThreads(8, blur), WithThreads(1, blur)));
    }
  }
}

TEST(GaussianBlur, FailsOnABadRadiusWithoutMakingAnImage) {
  const DIBHandle source = MakeScene(5, 3);
  // Counted after the source is made, so that an unchanged count means the refused calls left no
  // image behind.
  const std::size_t images = CDIBFactory::GetInstance()->GetImageCount();
  // NaN compares false with everything, so a plain test for radius < 0 would let it through.
  for (const float radius : {-0.5f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(Blur(source, radius, kPrecise)) << radius;
    EXPECT_FALSE(Blur(source, radius, kFast)) << radius;
  }
  EXPECT_EQ(CDIBFactory::GetInstance()->GetImageCount(), images);

  CGaussianBlurParams unconverted = Settings(2, kPrecise);
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(CGaussianBlur().Apply(MakeNoise(5, 3, PF_RGB555), unconverted));

  // The source exists before allocations begin to fail, and Happened() confirms that the empty
  // result came from a refused allocation and not from some other check.
  const FailingAllocation failing;
  EXPECT_FALSE(Blur(source, 2, kPrecise));
  EXPECT_TRUE(failing.Happened());
}

TEST(GaussianBlur, ReportsRisingPercentagesAndStopsWhenCancelled) {
  const DIBHandle source = MakeScene(31, 19, PF_RGBA64);
  CGaussianBlurParams params = Settings(3, kFast);
  ProgressLog log;
  // The filter's whole run is mapped to the span from 25 to 75 percent, so the last report reads
  // 75 of 100.
  params.SetProgress(log.Get(0.25, 0.75));
  EXPECT_TRUE(WithThreads(1, [&] { return CGaussianBlur().Apply(source, params); }));
  ASSERT_EQ(log.Calls().size(), 31u + 19u);  // Each column, then each row.
  EXPECT_GE(log.Calls().front().first, 25);
  EXPECT_EQ(log.Calls().back(), (ProgressLog::Call{75, 100}));
  EXPECT_TRUE(std::ranges::is_sorted(log.Calls()));

  // At the first report, in the column pass and in the row pass. On 8 threads the calling thread reports only for its
  // own 3 of the 31 columns and 2 of the 19 rows.
  struct Case {
    int Threads, CancelAt;
  };
  // On one thread reports 0 to 30 belong to columns and 31 to 49 to rows, so 17 stops the first
  // pass and 40 the second. On eight threads the caller makes 3 + 2 reports, and 4 is its last.
  for (const Case c : {Case{1, 0}, Case{1, 17}, Case{1, 40}, Case{8, 0}, Case{8, 4}}) {
    SCOPED_TRACE(testing::Message() << "cancel at " << c.CancelAt << " on " << c.Threads << " threads");
    ProgressLog cancelling(c.CancelAt);
    params.SetProgress(cancelling.Get());
    EXPECT_FALSE(WithThreads(c.Threads, [&] { return CGaussianBlur().Apply(source, params); }));
    // Reports count from 0, so cancelling at 17 leaves 18 calls: none may follow the refused one.
    EXPECT_EQ(cancelling.Calls().size(), c.CancelAt + 1u);
  }
}

TEST(GaussianBlur, CachedBlurIsKeyedByTheRadiusAlone) {
  CGaussianBlur filter;
  const DIBHandle first = MakeScene(9, 5, PF_Grey8);
  const DIBHandle blurred = filter.GetBlurredImage(5.000001f, kPrecise, {}, first);
  ASSERT_TRUE(blurred);
  EXPECT_TRUE(SameImage(blurred, Blur(first, 5.000001f, kPrecise)));
  // The mode and the source differ, yet the kept image comes back, because the radius matches
  // within a small tolerance. A caller that changes picture or mode at the same radius still gets
  // the earlier blur.
  EXPECT_EQ(filter.GetBlurredImage(5, kFast, {}, MakeScene(9, 5, PF_BGR24)), blurred);
  const DIBHandle wider = filter.GetBlurredImage(5.0001f, kPrecise, {}, first);
  EXPECT_NE(wider, blurred);
  EXPECT_TRUE(SameImage(wider, Blur(first, 5.0001f, kPrecise)));

  // A failed request keeps nothing: without a source there is nothing to blur.
  EXPECT_FALSE(filter.GetBlurredImage(4, kPrecise));
  EXPECT_FALSE(filter.GetBlurredImage(4, kPrecise));
  // Had the failure been remembered for radius 4, this request would return the empty image
  // instead of blurring the source it now has.
  EXPECT_TRUE(filter.GetBlurredImage(4, kPrecise, {}, first));
}

}  // namespace
}  // namespace qor
