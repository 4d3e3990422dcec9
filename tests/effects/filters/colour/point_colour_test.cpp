/*
 * Checks five effects that compute each pixel from that pixel alone: solarize, threshold,
 * posterize, a scaling of the channels and a change of saturation. The expected rows are worked
 * out by hand and sit on both sides of each step, so that a changed comparison or rounding shows.
 * Parameters out of range are held at the nearest end where the tests give such values. The last
 * test collects the refusals: a cancelled run, or a depth that is not taken without conversion.
 */
#include "effects/filters/colour/point_colour.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// Effect has to be named at the call, as it cannot be deduced from the nested Params type. A new
// effect for each call keeps the runs independent.
template <class Effect>
DIBHandle ApplyWith(const DIBHandle& source, const typename Effect::Params& params) {
  return Effect().Apply(source, params);
}

TEST(Solarize, InvertsOnOneSideOfTheHeldLevel) {
  // Means 183, 180 (the level itself, never inverted), 20 and 253.
  const DIBHandle source = MakeImage<Bgr24>({{Rgb8(200, 190, 160), Rgb8(180, 180, 182), Rgb8(10, 20, 30)},
                                             {Rgb8(250, 255, 255), Rgb8(255, 255, 255), Rgb8(0, 0, 1)}});
  EXPECT_EQ(RowsOf<Bgr24>(CSolarize().ApplyWithDefaults(source)),
            (Rows<Bgr24>{{Rgb8(55, 65, 95), Rgb8(180, 180, 182), Rgb8(10, 20, 30)},
                         {Rgb8(5, 0, 0), Rgb8(0, 0, 0), Rgb8(0, 0, 1)}}));

  // At 255, a mean of 253 is still below and is inverted, while white, at the level itself, stays.
  // (180, 180, 182) now turns into (75, 75, 73).
  CSolarizeParams below;
  below.Level = 300;  // Held at 255.
  below.InvertAbove = false;
  EXPECT_EQ(RowsOf<Bgr24>(ApplyWith<CSolarize>(source, below)),
            (Rows<Bgr24>{{Rgb8(55, 65, 95), Rgb8(75, 75, 73), Rgb8(245, 235, 225)},
                         {Rgb8(5, 0, 0), Rgb8(255, 255, 255), Rgb8(255, 255, 254)}}));
  // No mean can exceed 255, so inverting above it changes nothing.
  CSolarizeParams above;
  above.Level = 300;
  EXPECT_TRUE(SameImage(ApplyWith<CSolarize>(source, above), source));
}

TEST(Threshold, TurnsColourAndGreyIntoBlackAndWhite) {
  // White needs a level above the threshold: 129 passes and 128 does not. (128, 128, 130) has the
  // mean 386 / 3, which is cut to 128 and gives black.
  const DIBHandle colour = MakeImage<Bgr24>({{Rgb8(129, 129, 129), Rgb8(128, 128, 130), Rgb8(255, 0, 200)}});
  EXPECT_EQ(RowsOf<Bgr24>(CThreshold().ApplyWithDefaults(colour)),
            (Rows<Bgr24>{{Rgb8(255, 255, 255), Rgb8(0, 0, 0), Rgb8(255, 255, 255)}}));
  const DIBHandle grey = MakeImage<Grey8>({{129, 128, 0}, {255, 7, 200}});
  EXPECT_EQ(RowsOf<Grey8>(CThreshold().ApplyWithDefaults(grey)), (Rows<Grey8>{{255, 0, 0}, {255, 0, 255}}));

  // No level is above 255, so all turns black; each level is above -1, so all turns white.
  for (const auto& [level, expected] : {std::pair{255, 0}, std::pair{-1, 255}}) {
    CThresholdParams params;
    params.Level = level;
    EXPECT_EQ(RowsOf<Bgr24>(ApplyWith<CThreshold>(colour, params)),
              (Rows<Bgr24>(1, std::vector(3, Rgb8(expected, expected, expected)))));
  }

  // The bytes of an 8-bit picture in colour count as they are, and the result has the grey ramp.
  CThresholdParams unconverted;
  unconverted.m_bConvertFormat = false;
  // The one entry makes byte 0 white, yet the result must be black there: 0 is compared as a
  // number. Bytes 200 and 1 have no entry at all.
  const DIBHandle indexed = MakeFromBytes(3, 8, {{0, 200, 1}}, std::array{RGBQUAD{255, 255, 255, 0}});
  const DIBHandle result = ApplyWith<CThreshold>(indexed, unconverted);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetPixel(0, 0), Rgb8(0, 0, 0));
  EXPECT_EQ(result->GetPixel(1, 0), Rgb8(255, 255, 255));
  EXPECT_FALSE(ApplyWith<CThreshold>(MakeNoise(3, 2, PF_RGBA64), unconverted));
}

TEST(Threshold, ReportsPercentagesOfItsSliceOnEveryTenthRow) {
  const ScopedThreads inOrder(1);
  ProgressLog log;
  CThresholdParams params;
  // The run is given the second half of a larger task, so its own 4, 44 and 84 percent are halved
  // and start from 50.
  params.SetProgress(log.Get(0.5, 1.0));
  // After rows 0, 10 and 20 of 25: 1, 11 and 21 rows done, 50 + 2, 22 and 42 percent.
  ASSERT_TRUE(ApplyWith<CThreshold>(MakeScene(3, 25), params));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{52, 100}, {72, 100}, {92, 100}}));
  // The same record serves again with a new callback, and the run now fails.
  params.SetProgress(CancelAtOnce());
  EXPECT_FALSE(ApplyWith<CThreshold>(MakeScene(3, 25), params));
}

TEST(Posterize, StepsAtTheLevelsOfItsCounter) {
  // Five levels: 0 up to 51, 65 from 52, 131 from 105, 197 from 158 and 255 from 211.
  const DIBHandle source = MakeImage<Bgr24>({{Rgb8(51, 52, 104), Rgb8(105, 157, 158)},
                                             {Rgb8(210, 211, 255), Rgb8(0, 1, 130)},
                                             {Rgb8(53, 106, 159), Rgb8(212, 50, 20)}});
  EXPECT_EQ(RowsOf<Bgr24>(CPosterize().ApplyWithDefaults(source)),
            (Rows<Bgr24>{{Rgb8(0, 65, 65), Rgb8(131, 131, 197)},
                         {Rgb8(197, 255, 255), Rgb8(0, 0, 131)},
                         {Rgb8(65, 131, 197), Rgb8(255, 0, 0)}}));

  // One level acts as two: black up to 128, white from 129.
  const DIBHandle ramp = MakeImage<Bgr24>(256, 1, [](int x, int) { return Rgb8(x, 255 - x, x); });
  // The count is held between 2 and 255. The ramp contains each level from 0 to 255, so equal
  // pictures mean equal steps over the whole range.
  for (const auto& [asked, held] : {std::pair{1, 2}, std::pair{300, 255}, std::pair{-4, 2}}) {
    CPosterizeParams given, expected;
    given.Levels = asked;
    expected.Levels = held;
    EXPECT_TRUE(SameImage(ApplyWith<CPosterize>(ramp, given), ApplyWith<CPosterize>(ramp, expected)));
  }
  CPosterizeParams two;
  two.Levels = 2;
  const DIBHandle black = ApplyWith<CPosterize>(ramp, two);
  // At column 128 the pixel is (128, 127, 128), all on the dark side; at 129 it is (129, 126,
  // 129), and only red and blue go over.
  EXPECT_EQ(PixelAt<Bgr24>(black, 128, 0), Rgb8(0, 0, 0));
  EXPECT_EQ(PixelAt<Bgr24>(black, 129, 0), Rgb8(255, 0, 255));
}

TEST(RGB, ScalesEachChannelAndRoundsHalfUp) {
  // Each value is a percentage added to the factor 1: -100 gives x 0, 100 gives x 2 and 50 gives x
  // 1.5.
  CRGBParams params;
  params.Red = -100;
  params.Green = 100;
  params.Blue = 50;
  const DIBHandle source =
      MakeImage<Bgr24>({{Rgb8(200, 100, 101), Rgb8(1, 200, 3)}, {Rgb8(255, 0, 255), Rgb8(7, 127, 170)}});
  // Blue x 1.5: 101 -> 151.5 -> 152, 3 -> 4.5 -> 5, 170 -> 255 (clipped).
  EXPECT_EQ(RowsOf<Bgr24>(ApplyWith<CRGB>(source, params)),
            (Rows<Bgr24>{{Rgb8(0, 200, 152), Rgb8(0, 255, 5)}, {Rgb8(0, 0, 255), Rgb8(0, 254, 255)}}));

  // At 16 bits the words themselves are scaled: 1001 x 1.5 = 1501.5 rounds to 1502, and 75000 is
  // held at 65535. The fourth words stay.
  params.m_bConvertFormat = false;
  EXPECT_EQ(RowsOf<Rgba64>(ApplyWith<CRGB>(
                MakeImage<Rgba64>({{Rgb16(20000, 30000, 1001, 5), Rgb16(9, 40000, 50000, 6)}}), params)),
            (Rows<Rgba64>{{Rgb16(0, 60000, 1502, 5), Rgb16(0, 65535, 65535, 6)}}));
}

TEST(Saturation, MixesEachChannelWithTheWeightedGrey) {
  const DIBHandle source = MakeImage<Bgr24>({{Rgb8(200, 100, 50), Rgb8(0, 0, 0), Rgb8(90, 200, 255)}});
  // A new level is old x (1 + saturation / 100) plus the weighted grey, held within 0 and 255.
  // With -50, 200 gives 100 + 62 = 162; with +100, 200 gives 400 - 127 = 273, held at 255, and 50
  // gives 100 - 127, held at 0.
  const auto with = [&](int saturation) {
    CSaturationParams params;
    params.Saturation = saturation;
    return RowsOf<Bgr24>(ApplyWith<CSaturation>(source, params));
  };
  // -100: weights 79, 156, 21; (15800 + 15600 + 1050) >> 8 = 126, and (7110 + 31200 + 5355) >> 8 = 170.
  EXPECT_EQ(with(-100), (Rows<Bgr24>{{Rgb8(126, 126, 126), Rgb8(0, 0, 0), Rgb8(170, 170, 170)}}));
  // -50: weights 39, 78, 10 after truncation; grey (7800 + 7800 + 500) >> 8 = 62, (3510 + 15600 + 2550) >> 8 = 84.
  EXPECT_EQ(with(-50), (Rows<Bgr24>{{Rgb8(162, 112, 87), Rgb8(0, 0, 0), Rgb8(129, 184, 211)}}));
  // +100: weights -79, -156, -21; the grey -32450 >> 8 is floored to -127, and -43665 >> 8 to -171.
  EXPECT_EQ(with(100), (Rows<Bgr24>{{Rgb8(255, 73, 0), Rgb8(0, 0, 0), Rgb8(9, 229, 255)}}));
  // Factor 1 and weights of 0 leave the picture exactly as it was.
  EXPECT_EQ(with(0), RowsOf<Bgr24>(source));

  CSaturationParams grey;
  grey.Saturation = -100;
  // (1580000 + 1560000 + 105000) >> 8 = 12675; the fourth word stays.
  EXPECT_EQ(RowsOf<Rgba64>(ApplyWith<CSaturation>(MakeImage<Rgba64>({{Rgb16(20000, 10000, 5000, 777)}}), grey)),
            (Rows<Rgba64>{{Rgb16(12675, 12675, 12675, 777)}}));
}

TEST(PointColourEffects, FailWhenCancelledOrGivenAnotherDepthUnconverted) {
  const DIBHandle deep = MakeNoise(3, 2, PF_RGBA64);
  const DIBHandle grey = MakeNoise(3, 2, PF_Grey8);
  // Takes effect and record by value, so turning conversion off changes just the lambda's own
  // copy.
  const auto refuses = [](auto effect, auto params, const DIBHandle& source) {
    params.m_bConvertFormat = false;
    return !effect.Apply(source, params);
  };
  EXPECT_TRUE(refuses(CSolarize(), CSolarizeParams(), deep));
  EXPECT_TRUE(refuses(CPosterize(), CPosterizeParams(), deep));
  EXPECT_TRUE(refuses(CRGB(), CRGBParams(), grey));
  EXPECT_TRUE(refuses(CSaturation(), CSaturationParams(), grey));

  // The cancel comes at the last row.
  const ScopedThreads inOrder(1);
  // The second call is the one for the last row of two. A cancel there still fails the run,
  // although the pixels may all be done.
  ProgressLog log(1);
  CSaturationParams params;
  params.SetProgress(log.Get());
  params.m_bAllowMultithreading = false;
  EXPECT_FALSE(ApplyWith<CSaturation>(MakeScene(5, 2), params));
  // Shows that the cancel was really given, so the empty result has no other cause.
  EXPECT_TRUE(log.Cancelled());
}

}  // namespace
}  // namespace qor
