#include "effects/detail/image_pyramid.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// A lopsided 5 x 3 picture; its expected levels below were worked out by hand from the kernel.
DIBHandle FiveByThree() {
  return MakeImage<Grey8>({{10, 200, 30, 40, 250}, {0, 90, 180, 70, 5}, {255, 20, 60, 130, 100}});
}

TEST(ImagePyramid, ReducesAndTakesDifferencesWithClampedTaps) {
  const DIBHandle image = FiveByThree();
  CImagePyramid pyramid;
  ASSERT_TRUE(pyramid.BuildGaussian(image, 2));
  EXPECT_EQ(RowsOf<Grey8>(pyramid.GetLevel(1)), (Rows<Grey8>{{58, 92, 143}, {141, 88, 91}}));
  EXPECT_EQ(pyramid.GetLevel(1)->GetPixelFormat(), PF_Grey8);

  ASSERT_TRUE(pyramid.ToLaplacian());
  // Level 0 is the caller's image, rewritten; the 255 in the corner stops at 254.
  EXPECT_EQ(pyramid.GetLevel(0).Get(), image.Get());
  EXPECT_EQ(RowsOf<Grey8>(image),
            (Rows<Grey8>{{67, 247, 62, 51, 244}, {27, 121, 212, 93, 17}, {254, 35, 92, 164, 131}}));

  ASSERT_TRUE(pyramid.Collapse());
  EXPECT_EQ(RowsOf<Grey8>(image), (Rows<Grey8>{{10, 200, 30, 40, 250}, {0, 90, 180, 70, 5}, {254, 20, 60, 130, 100}}));
  EXPECT_EQ(pyramid.GetLevelCount(), 1);
}

TEST(ImagePyramid, CollapsesBackToTheImageAtAnyNumberOfThreads) {
  for (const PixelFormatCode format : {PF_Grey8, PF_Grey16}) {
    SCOPED_TRACE(format);
    const DIBHandle scene = MakeScene(37, 23, format);
    const auto roundTrip = [&] {
      DIBHandle image = CopyDIB(scene);
      CImagePyramid pyramid;
      EXPECT_TRUE(pyramid.BuildLaplacian(image, 5));
      EXPECT_EQ(pyramid.GetLevel(4)->GetSize(), (SIZE{3, 2}));
      const DIBHandle level0 = pyramid.CopyLevel(0);
      EXPECT_TRUE(pyramid.Collapse());
      return std::pair(image, level0);
    };
    const auto [one, differences] = WithThreads(1, roundTrip);
    const auto [eight, differences8] = WithThreads(8, roundTrip);
    EXPECT_TRUE(SameImage(one, scene));
    EXPECT_TRUE(SameImage(eight, scene));
    EXPECT_TRUE(SameImage(differences8, differences));
  }
}

TEST(ImagePyramid, FlatLevelsStayFlatButWhiteEndsAt254) {
  // The difference of a flat 0 is 0 - (-12650 / 100 towards zero) = 126.
  for (const auto& [level, difference, expected] : {std::tuple(255, 127, 254), {128, 127, 128}, {0, 126, 0}}) {
    const DIBHandle image = MakeFlat<Grey8>(11, 7, static_cast<Grey8>(level));
    CImagePyramid pyramid;
    ASSERT_TRUE(pyramid.BuildLaplacian(image, 3));
    EXPECT_EQ(PixelAt<Grey8>(pyramid.GetLevel(0), 10, 0), difference);
    ASSERT_TRUE(pyramid.Collapse());
    EXPECT_EQ(RowsOf<Grey8>(image), Rows<Grey8>(7, std::vector<Grey8>(11, static_cast<Grey8>(expected))));
  }
  const DIBHandle white16 = MakeFlat<Grey16>(5, 5, 65535);
  CImagePyramid pyramid;
  ASSERT_TRUE(pyramid.BuildLaplacian(white16, 2));
  ASSERT_TRUE(pyramid.Collapse());
  EXPECT_EQ(PixelAt<Grey16>(white16, 4, 4), 65534);
}

TEST(ImagePyramid, DepthIsLimitedByTheSmallestLevel) {
  CImagePyramid pyramid;
  ASSERT_TRUE(pyramid.BuildGaussian(MakeScene(9, 9, PF_Grey8), 5));
  EXPECT_EQ(pyramid.GetLevel(3)->GetSize(), (SIZE{2, 2}));
  EXPECT_EQ(pyramid.GetLevel(4)->GetSize(), (SIZE{1, 1}));

  EXPECT_FALSE(pyramid.BuildGaussian(MakeScene(8, 8, PF_Grey8), 5));
  EXPECT_EQ(pyramid.GetLevelCount(), 0);

  // Refused arguments leave the pyramid as it was.
  ASSERT_TRUE(pyramid.BuildGaussian(MakeScene(9, 9, PF_Grey8), 2));
  EXPECT_FALSE(pyramid.BuildGaussian(MakeScene(9, 9, PF_Grey8), 0));
  EXPECT_FALSE(pyramid.BuildGaussian(MakeScene(9, 9), 2));
  EXPECT_FALSE(pyramid.BuildGaussian(MakeNoise(9, 9, PF_RGB555), 2));
  EXPECT_EQ(pyramid.GetLevelCount(), 2);
}

TEST(ImagePyramid, OneLevelIsTheImageItself) {
  const DIBHandle image = FiveByThree();
  CImagePyramid pyramid;
  ASSERT_TRUE(pyramid.BuildGaussian(image, 1));
  EXPECT_TRUE(pyramid.ToLaplacian());
  EXPECT_FALSE(pyramid.CollapseTop());
  EXPECT_EQ(pyramid.GetLevelCount(), 1);
  EXPECT_EQ(pyramid.Collapse().Get(), image.Get());
  EXPECT_EQ(PixelAt<Grey8>(image, 0, 2), 255);
}

TEST(ImagePyramid, IndexErrorsGiveNothing) {
  CImagePyramid pyramid;
  EXPECT_FALSE(pyramid.Collapse());
  EXPECT_FALSE(pyramid.PushLevel());
  ASSERT_TRUE(pyramid.BuildGaussian(FiveByThree(), 2));
  for (const int index : {-1, 2}) {
    EXPECT_FALSE(pyramid.GetLevel(index));
    EXPECT_FALSE(pyramid.CopyLevel(index));
    EXPECT_FALSE(pyramid.SetLevel(index, FiveByThree()));
  }
  EXPECT_FALSE(CImagePyramid::CombineLevels(MakeScene(2, 2, PF_Grey8), MakeScene(5, 4, PF_Grey8), PyramidCombine::Add));
  EXPECT_FALSE(
      CImagePyramid::CombineLevels(MakeScene(3, 2, PF_Grey16), MakeScene(5, 4, PF_Grey8), PyramidCombine::Add));
  EXPECT_FALSE(CImagePyramid::ReduceLevel(MakeScene(1, 5, PF_Grey8)));
}

TEST(ImagePyramid, PushLevelMakesTheFormerTopADifference) {
  const DIBHandle image = FiveByThree();
  CImagePyramid pyramid;
  ASSERT_TRUE(pyramid.BuildGaussian(image, 1));
  const DIBHandle top = pyramid.PushLevel();
  ASSERT_TRUE(top);
  EXPECT_EQ(pyramid.GetLevelCount(), 2);
  EXPECT_EQ(RowsOf<Grey8>(top), (Rows<Grey8>{{58, 92, 143}, {141, 88, 91}}));
  EXPECT_EQ(PixelAt<Grey8>(image, 1, 0), 247);
}

TEST(ImagePyramid, ReportsWithinItsRangeAndCancelsEmpty) {
  ProgressLog log;
  CImagePyramid pyramid;
  ASSERT_TRUE(pyramid.BuildLaplacian(MakeScene(40, 30, PF_Grey8), 3, log.Get(0.2, 0.4)));
  ASSERT_FALSE(log.Calls().empty());
  for (const auto& [done, total] : log.Calls()) {
    EXPECT_EQ(total, 100);
    EXPECT_TRUE(done >= 20 && done <= 40) << done;
  }

  ProgressLog cancel(0);
  EXPECT_FALSE(pyramid.BuildLaplacian(MakeScene(40, 30, PF_Grey8), 3, cancel.Get()));
  EXPECT_EQ(pyramid.GetLevelCount(), 0);
}

TEST(FilterKernel, BuildersFollowTheirFormulas) {
  const double e = 2.718281828459045;
  CFilterKernel kernel(255);
  kernel.MakeCauchy(12, 1.0);
  EXPECT_EQ(kernel.Weight(0), 2607);    // 0.5 / (0.25 pi) x 4096
  EXPECT_EQ(kernel.Weight(-255), 521);  // 0.5 / (1.25 pi) x 4096
  EXPECT_EQ(kernel.Weight(256), 0);
  kernel.MakeGaussian(12, e, 0.5);
  EXPECT_EQ(kernel.Weight(0), 4096);
  EXPECT_EQ(kernel.Weight(255), 75);  // e^-4 x 4096
  kernel.MakeBox(12, 3);
  EXPECT_EQ(kernel.Weight(-3), 1);
  EXPECT_EQ(kernel.Weight(4), 0);
  kernel.MakeBilateral(12, e, 0.5, 1.0, 2);
  EXPECT_EQ(kernel.GetMode(), FilterKernelMode::RangeAndSpace);
  EXPECT_EQ(kernel.Weight(0, 0, 0), 4096);
  EXPECT_EQ(kernel.Weight(0, -2, 0), 2484);  // e^-0.5 x 4096
  EXPECT_EQ(kernel.Weight(255, 0, 0), 75);
  EXPECT_EQ(kernel.Weight(0, 3, 0), 0);

  CFilterKernel small(10);
  small.MakePowerLaw(12, 2.0, 2.0);
  EXPECT_EQ(small.Weight(0), 4096);
  EXPECT_EQ(small.Weight(10), 113);  // (10 / 2 + 1)^-2 x 4096
}

TEST(FilterKernel, AppliesTheRoundedWeightedMeanOfTheMaskedNeighbours) {
  const DIBHandle image = MakeImage<Grey8>({{10, 20, 30, 5}, {40, 50, 60, 5}, {70, 80, 91, 5}});
  const auto view = ReadView<Grey8>(*image).Flipped();
  const std::vector<int> all(9, 7);
  std::vector<int> none(9, 0);
  CFilterKernel kernel(255);
  kernel.MakeBox(0, 255);
  EXPECT_EQ(kernel.Apply(view, 1, 1, 1, all), 50);  // 451 / 9 rounded
  EXPECT_EQ(kernel.Apply(view, 0, 0, 1, all), 30);  // (10 + 20 + 40 + 50) / 4
  EXPECT_EQ(kernel.Apply(view, 1, 1, 1, none), 50);
  none[0] = 1;
  EXPECT_EQ(kernel.Apply(view, 1, 1, 1, none), 10);
  kernel.MakeBox(0, -1);
  EXPECT_EQ(kernel.Apply(view, 2, 2, 1, all), 91);
}

TEST(FilterKernel, SumsOfNarrowKernelsDoNotWrap) {
  // A width of 0.001 weighs a difference of 0 with 2607594: 25 x 2607594 x 255 does not fit in 32 bits.
  CFilterKernel kernel(255);
  kernel.MakeCauchy(12, 0.001);
  EXPECT_EQ(kernel.Weight(0), 2607594);
  const DIBHandle flat = MakeFlat<Grey8>(5, 5, 255);
  EXPECT_EQ(kernel.Apply(ReadView<Grey8>(*flat), 2, 2, 2, std::vector<int>(25, 1)), 255);
}

TEST(FilterKernel, DeepBilateralTablesCoverEveryDifference) {
  CFilterKernel kernel(65535);
  kernel.MakeBilateral(12, 2.718281828459045, 0.5, 1.0, 1);
  const DIBHandle image = MakeImage<Grey16>({{0, 65535, 0}});
  // Neighbours at 65535 levels: e^(-0.5 - 4) x 4096 = 45 each, the centre 4096.
  EXPECT_EQ(kernel.Apply(ReadView<Grey16>(*image), 1, 0, 1, std::vector<int>(9, 1)), 64126);
}

}  // namespace
}  // namespace qor
