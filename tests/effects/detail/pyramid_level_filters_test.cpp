/*
 * Checks the filters applied to single pyramid levels: a median over lines in several directions
 * and its blend with the source, the coring of Laplacian differences, and an edge-keeping weighted
 * mean. Most tests build tiny pictures whose results can be worked out by hand, while others
 * compare two runs that must agree. CrossMedian gives the reference value for one pixel, and the
 * whole-picture CrossMedianBlend is held to it. The blend and the weighted mean write into a
 * separate target and return false when cancelled, whereas coring changes its level in place.
 */
#include "effects/detail/pyramid_level_filters.h"

#include "effects/detail/image_pyramid.h"
#include "platform/wide_kernels.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

template <class Pixel>
auto TopDown(const DIBHandle& image) {
  // Flipped so that y counts rows as MakeImage and PixelAt do; a plain ReadView has them in stored
  // order.
  return ReadView<Pixel>(*image).Flipped();
}

TEST(CrossMedian, RemovesSpecksAndKeepsLines) {
  const DIBHandle speck = MakeImage<Grey8>(7, 5, [](int x, int y) { return x == 3 && y == 2 ? 250 : 40; });
  const DIBHandle corner = MakeImage<Grey8>(7, 5, [](int x, int y) { return x == 0 && y == 0 ? 250 : 40; });
  const DIBHandle line = MakeImage<Grey8>(7, 5, [](int x, int) { return x == 3 ? 250 : 40; });
  const DIBHandle diagonal = MakeImage<Grey8>(7, 7, [](int x, int y) { return x == y ? 250 : 40; });
  EXPECT_EQ(CrossMedian(TopDown<Grey8>(speck), 3, 2), 40);
  // The corner is repeated for the positions outside, so it is three of the five samples of every line.
  EXPECT_EQ(CrossMedian(TopDown<Grey8>(corner), 0, 0), 250);
  // One step in from the corner, the speck is at most two of the five samples of a line, so no
  // line has it as its median.
  EXPECT_EQ(CrossMedian(TopDown<Grey8>(corner), 1, 1), 40);
  // Only the vertical line of samples runs along the stripe. The other directions have a median of
  // 40, and the stripe must survive all the same.
  EXPECT_EQ(CrossMedian(TopDown<Grey8>(line), 3, 0), 250);
  EXPECT_EQ(CrossMedian(TopDown<Grey8>(line), 3, 2), 250);
  EXPECT_EQ(CrossMedian(TopDown<Grey8>(line), 2, 2), 40);
  EXPECT_EQ(CrossMedian(TopDown<Grey8>(diagonal), 6, 6), 250);
  const DIBHandle deep = MakeImage<Grey16>(5, 3, [](int x, int y) { return x == 2 && y == 1 ? 65535 : 1000; });
  EXPECT_EQ(CrossMedian(TopDown<Grey16>(deep), 2, 1), 1000);
}

TEST(CrossMedianBlend, BlendsByStrengthAndReadsTheSourceAsItWas) {
  const DIBHandle noise = MakeNoise(41, 29, PF_Grey8, 7);
  const auto blend = [&](double strength, bool inPlace) {
    DIBHandle target = inPlace ? CopyDIB(noise) : NewDIBLike(*noise);
    // In place, source and target are one image, so a row written too early would feed filtered
    // samples into the medians of the rows near it.
    const DIBHandle& source = inPlace ? target : noise;
    EXPECT_TRUE(CrossMedianBlend(ReadView<Grey8>(*source), WriteView<Grey8>(*target), strength));
    return target;
  };
  EXPECT_TRUE(SameImage(blend(0.0, false), noise));
  const DIBHandle median = blend(1.0, false);
  EXPECT_EQ(PixelAt<Grey8>(median, 17, 11), CrossMedian(TopDown<Grey8>(noise), 17, 11));
  const DIBHandle half = blend(0.5, false);
  const int original = PixelAt<Grey8>(noise, 30, 20);
  const int filtered = PixelAt<Grey8>(median, 30, 20);
  // The weights are 16-bit fractions, so 0.5 is 32768, and the last term rounds halves up: 101 and
  // 104 give 206 x 32768 >> 16 = 103.
  EXPECT_EQ(PixelAt<Grey8>(half, 30, 20), (original * 32768 + filtered * 32768 + 32768) >> 16);

  const DIBHandle oneThread = WithThreads(1, [&] { return blend(0.7, true); });
  // The medians reach two rows up and down, so threads working on neighbouring rows of one image
  // must still see each other's unfiltered samples.
  const DIBHandle eightThreads = WithThreads(8, [&] { return blend(0.7, true); });
  EXPECT_TRUE(SameImage(oneThread, blend(0.7, false)));
  EXPECT_TRUE(SameImage(eightThreads, oneThread));
}

TEST(CrossMedianBlend, EveryPixelIsItsOwnMedianWithEitherKernel) {
  // Whole rows go through a widened network and the two pixels at each end through CrossMedian; at full strength
  // every pixel must be CrossMedian's, in the plain and the wide copy alike. Widths 1 to 5 have no inner pixels.
  const auto check = [&]<class Sample>(const DIBHandle& noise) {
    const DIBHandle wide = NewDIBLike(*noise);
    const DIBHandle plain = NewDIBLike(*noise);
    // A failed ASSERT leaves only this lambda, so the remaining widths are still tried.
    ASSERT_TRUE(CrossMedianBlend(ReadView<Sample>(*noise), WriteView<Sample>(*wide), 1.0));
    {
      // Lives to the end of the block, so only the second run is kept to the plain kernels.
      const PlainKernelsOnly plainOnly;
      ASSERT_TRUE(CrossMedianBlend(ReadView<Sample>(*noise), WriteView<Sample>(*plain), 1.0));
    }
    EXPECT_TRUE(SameImage(plain, wide));
    const auto in = ReadView<Sample>(*noise);
    const auto out = ReadView<Sample>(*wide);
    for (int y = 0; y < in.Height(); ++y) {
      for (int x = 0; x < in.Width(); ++x) ASSERT_EQ(out(x, y), CrossMedian(in, x, y)) << x << "," << y;
    }
  };
  for (const int width : {1, 2, 3, 4, 5, 37}) {
    SCOPED_TRACE(width);
    // Sample appears in no parameter type and can't be deduced, hence the explicit call operator.
    check.operator()<Grey8>(MakeNoise(width, 23, PF_Grey8, 3));
    check.operator()<Grey16>(MakeNoise(width, 23, PF_Grey16, 4));
  }
}

TEST(CrossMedianBlend, ClampsStrengthsOutsideTheRangeAndCancels) {
  const DIBHandle image = MakeImage<Grey8>({{10, 10, 10}, {10, 200, 10}, {10, 10, 10}});
  const DIBHandle target = NewDIBLike(*image);
  // A negative strength isn't taken as 0, which would give back 200; it pushes the sample away
  // from its median of 10.
  EXPECT_TRUE(CrossMedianBlend(ReadView<Grey8>(*image), WriteView<Grey8>(*target), -3.0));
  EXPECT_EQ(PixelAt<Grey8>(target, 1, 1), 255);  // 200 x 4 - 10 x 3, clamped
  // NaN acts as strength 0. The target still holds 255 in the middle, so the source has to be
  // written over it.
  EXPECT_TRUE(CrossMedianBlend(ReadView<Grey8>(*image), WriteView<Grey8>(*target), std::nan("")));
  EXPECT_TRUE(SameImage(target, image));
  EXPECT_FALSE(CrossMedianBlend(ReadView<Grey8>(*image), WriteView<Grey8>(*target), 1.0, CancelAtOnce()));
}

TEST(CoreLaplacianLevel, PullsSmallDifferencesTowardsNone) {
  struct Case {
    CoringMode Mode;
    double Threshold, Amount;
    Rows<Grey8> Expected;
  };
  // The level holds the differences 0, +5, -5, +10, +13 and -30 from the offset 127.
  const Rows<Grey8> level = {{127, 132, 122, 137, 140, 97}};
  // A difference equal to the threshold is kept by Quadratic and Hard, while Soft takes the
  // threshold off the larger ones too: +13 becomes +3 and -30 becomes -20. Fractions are dropped
  // from the stored value, not from the difference, so Hard at half amount turns 132 into 129.5
  // and then 129, but 122 into 124.5 and then 124. An unknown mode leaves the level as it was.
  const Case cases[] = {
      {CoringMode::Quadratic, 10, 1.0, {{127, 130, 124, 137, 140, 97}}},  // (25 + 5) / 10 = 3
      {CoringMode::Quadratic, 10, 0.5, {{127, 131, 123, 137, 140, 97}}},
      {CoringMode::Hard, 10, 1.0, {{127, 127, 127, 137, 140, 97}}},
      {CoringMode::Hard, 10, 0.5, {{127, 129, 124, 137, 140, 97}}},
      {CoringMode::Soft, 10, 1.0, {{127, 127, 127, 127, 130, 107}}},
      {CoringMode::Quadratic, 0, 1.0, level},
      {CoringMode::Quadratic, 10, 0, level},
      {static_cast<CoringMode>(7), 10, 1.0, level},
  };
  for (const Case& c : cases) {
    const DIBHandle image = MakeImage<Grey8>(level);
    CoreLaplacianLevel(image, c.Threshold, c.Amount, c.Mode);
    EXPECT_EQ(RowsOf<Grey8>(image), c.Expected) << static_cast<int>(c.Mode) << " " << c.Threshold << " " << c.Amount;
  }
  // At 16 bits the threshold is in 8-bit levels: 10 becomes 2560, and +1280 becomes (1280² + 1280) / 2560 = 640.
  const DIBHandle deep = MakeImage<Grey16>({{32767 + 1280, 32767 - 2560, 32767 - 2559}});
  CoreLaplacianLevel(deep, 10, 1.0, CoringMode::Quadratic);
  EXPECT_EQ(RowsOf<Grey16>(deep), (Rows<Grey16>{{32767 + 640, 32767 - 2560, 32767 - 2558}}));
}

TEST(RangeKernelFilter, TakesTheCauchyWeightedMeanOverADisc) {
  // Weights by difference for width 1: 2607 (0), 2591 (10), 1740 (90).
  const DIBHandle image = MakeImage<Grey8>({{100, 110, 200}});
  const DIBHandle target = NewDIBLike(*image);
  ASSERT_TRUE(RangeKernelFilter(ReadView<Grey8>(*image), WriteView<Grey8>(*target), 1.0, 1.0, 0.0, 1, 1));
  // (2591 x 100 + 2607 x 110 + 1740 x 200) / 6938 = 128.8. Positions above and below the single
  // row don't count; repeating the row there would add two more samples of 110 and give 121.
  EXPECT_EQ(PixelAt<Grey8>(target, 1, 0), 129);
  ASSERT_TRUE(RangeKernelFilter(ReadView<Grey8>(*image), WriteView<Grey8>(*target), 0.5, 1.0, 0.0, 1, 1));
  // Half way from 110 to 129 is 119.5, rounded up.
  EXPECT_EQ(PixelAt<Grey8>(target, 1, 0), 120);
  // A 0 in the last argument but one gives back the source even at full strength.
  ASSERT_TRUE(RangeKernelFilter(ReadView<Grey8>(*image), WriteView<Grey8>(*target), 1.0, 1.0, 0.0, 0, 1));
  EXPECT_TRUE(SameImage(target, image));
  EXPECT_FALSE(
      RangeKernelFilter(ReadView<Grey8>(*image), WriteView<Grey8>(*target), 1.0, 1.0, 0.0, 1, 1, CancelAtOnce()));
}

TEST(RangeKernelFilter, FiltersDeepSamplesLikeBytes) {
  // The same picture at 16 bits, with the same width, keeps its edges as the 8-bit one does.
  const DIBHandle bytes = MakeScene(23, 17, PF_Grey8);
  // 257 maps 0 to 255 exactly onto 0 to 65535, so both pictures have the same relative
  // differences.
  const DIBHandle words = MakeImage<Grey16>(23, 17, [&](int x, int y) { return PixelAt<Grey8>(bytes, x, y) * 257; });
  for (const double spatialSigma : {0.0, 1.5}) {
    const DIBHandle bytesOut = NewDIBLike(*bytes);
    const DIBHandle wordsOut = NewDIBLike(*words);
    ASSERT_TRUE(RangeKernelFilter(ReadView<Grey8>(*bytes), WriteView<Grey8>(*bytesOut), 1.0, 0.1, spatialSigma, 2, 1));
    ASSERT_TRUE(
        RangeKernelFilter(ReadView<Grey16>(*words), WriteView<Grey16>(*wordsOut), 1.0, 0.1, spatialSigma, 2, 1));
    for (int y = 0; y < 17; ++y) {
      for (int x = 0; x < 23; ++x) {
        // Compared in 8-bit levels; one level of slack covers the rounding of the byte result.
        EXPECT_NEAR(PixelAt<Grey16>(wordsOut, x, y) / 257.0, PixelAt<Grey8>(bytesOut, x, y), 1.0) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace qor
