/*
 * Checks the image pyramid against levels worked by hand, against slow 64-bit definitions of its
 * two kernels and by round trips, then checks the weights and means of CFilterKernel. A pyramid
 * reduces level 0 with a 5 x 5 tap filter into Gaussian levels of half the size, rounded up.
 * Turning it into differences rewrites the levels below the top as themselves minus the expanded
 * next one, and Collapse adds the expansions back, starting at the top. Level 0 is the caller's
 * image and not a copy, so a test that needs the original afterwards copies it first or makes it
 * anew.
 */
#include "effects/detail/image_pyramid.h"

#include <algorithm>
#include <cstdint>

#include "platform/wide_kernels.h"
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
  // Traced for the top left 10: less the offset 127, the level 1 rows are {-69, -35, 16} and,
  // below, {14, -39, -36}. Weights 1, 8, 1 with the outer neighbour clamped give 9 x -69 - 35 =
  // -656 and 9 x 14 - 39 = 87. The rows combine the same way, 9 x -656 + 87 = -5817, and (-5817 +
  // 50) / 100 truncates to -57, so the difference is 10 + 57 = 67.
  EXPECT_EQ(RowsOf<Grey8>(image),
            (Rows<Grey8>{{67, 247, 62, 51, 244}, {27, 121, 212, 93, 17}, {254, 35, 92, 164, 131}}));

  ASSERT_TRUE(pyramid.Collapse());
  // The bottom left corner expands to 1: its difference is 255 - 1 = 254, and adding the 1 back
  // gives 255, which the limit of 2 x 127 cuts to 254. The other samples return exactly because
  // neither step cut them.
  EXPECT_EQ(RowsOf<Grey8>(image), (Rows<Grey8>{{10, 200, 30, 40, 250}, {0, 90, 180, 70, 5}, {254, 20, 60, 130, 100}}));
  EXPECT_EQ(pyramid.GetLevelCount(), 1);
}

TEST(ImagePyramid, BuildsTheLaplacianInOneGoOrLeavesTheImageAsItWas) {
  // The same levels as a Gaussian build turned into differences (worked out above).
  const DIBHandle image = FiveByThree();
  CImagePyramid pyramid;
  ASSERT_TRUE(pyramid.BuildLaplacian(image, 2));
  EXPECT_EQ(pyramid.GetLevel(0).Get(), image.Get());
  EXPECT_EQ(RowsOf<Grey8>(image),
            (Rows<Grey8>{{67, 247, 62, 51, 244}, {27, 121, 212, 93, 17}, {254, 35, 92, 164, 131}}));
  EXPECT_EQ(RowsOf<Grey8>(pyramid.GetLevel(1)), (Rows<Grey8>{{58, 92, 143}, {141, 88, 91}}));

  // 5 x 3 has no fourth level: refused before any level is rewritten, and cancelled builds give nothing.
  const DIBHandle untouched = FiveByThree();
  EXPECT_FALSE(pyramid.BuildLaplacian(untouched, 4));
  EXPECT_EQ(pyramid.GetLevelCount(), 0);
  EXPECT_TRUE(SameImage(untouched, FiveByThree()));
  // Three levels do fit (5 x 3, 3 x 2, 2 x 1), so it is the cancelling that stops this build.
  EXPECT_FALSE(pyramid.BuildLaplacian(untouched, 3, CancelAtOnce()));
  EXPECT_EQ(pyramid.GetLevelCount(), 0);
}

TEST(ImagePyramid, CollapsesBackToTheImageAtAnyNumberOfThreads) {
  for (const PixelFormatCode format : {PF_Grey8, PF_Grey16}) {
    SCOPED_TRACE(format);
    const DIBHandle scene = MakeScene(37, 23, format);
    const auto roundTrip = [&] {
      // Building rewrites level 0 in place, so each run works on its own copy and scene stays the
      // reference.
      DIBHandle image = CopyDIB(scene);
      CImagePyramid pyramid;
      EXPECT_TRUE(pyramid.BuildLaplacian(image, 5));
      // The sides halve rounding up: 37 x 23, 19 x 12, 10 x 6, 5 x 3, 3 x 2.
      EXPECT_EQ(pyramid.GetLevel(4)->GetSize(), (SIZE{3, 2}));
      // The differences must be copied before Collapse, which rewrites the same image.
      const DIBHandle level0 = pyramid.CopyLevel(0);
      EXPECT_TRUE(pyramid.Collapse());
      return std::pair(image, level0);
    };
    const auto [one, differences] = WithThreads(1, roundTrip);
    const auto [eight, differences8] = WithThreads(8, roundTrip);
    // The round trip is exact because Collapse restores the smaller level first and then adds the
    // very expansion that was subtracted. This holds only while no difference or sum is cut at 0
    // or at twice the offset.
    EXPECT_TRUE(SameImage(one, scene));
    EXPECT_TRUE(SameImage(eight, scene));
    EXPECT_TRUE(SameImage(differences8, differences));
  }
}

// The kernels' definitions worked pixel by pixel in 64 bits, with every coordinate clamped to its level. Levels pair
// their rows in storage order, bottom row first, which differs from the top-down order on an even height.
template <class Sample>
Rows<Sample> StoredRows(const DIBHandle& image) {
  // With 4 rows, the reduced rows centre on stored rows 0 and 2, which are rows 3 and 1 from the
  // top; pairing from the top would centre on rows 0 and 2 there and give other values.
  Rows<Sample> rows = RowsOf<Sample>(image);
  std::ranges::reverse(rows);
  return rows;
}

// Output sample (x, y) centres on input (2x, 2y). The taps of one axis sum to 20, so both axes
// together weigh 400, and adding 200 before the division rounds to the nearest level.
template <class Sample>
Rows<Sample> ReduceByDefinition(const DIBHandle& level) {
  constexpr std::int64_t kTaps[5] = {1, 5, 8, 5, 1};
  const Rows<Sample> in = StoredRows<Sample>(level);
  const int width = static_cast<int>(in[0].size());
  const int height = static_cast<int>(in.size());
  Rows<Sample> out((height + 1) / 2, std::vector<Sample>((width + 1) / 2));
  for (int y = 0; y < std::ssize(out); ++y) {
    for (int x = 0; x < std::ssize(out[0]); ++x) {
      std::int64_t sum = 0;
      for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
          sum += kTaps[i] * kTaps[j] *
                 in[std::clamp(2 * y - 2 + i, 0, height - 1)][std::clamp(2 * x - 2 + j, 0, width - 1)];
        }
      }
      out[y][x] = static_cast<Sample>((sum + 200) / 400);
    }
  }
  std::ranges::reverse(out);
  return out;
}

// Expands the smaller level around the offset, so that a sample equal to the offset changes
// nothing, and adds it to or subtracts it from the larger level. The weights of one axis sum to 10
// for even and odd positions alike, hence the division by 100.
template <class Sample>
Rows<Sample> CombineByDefinition(const DIBHandle& smaller, const DIBHandle& larger, PyramidCombine mode) {
  const std::int64_t offset = kPyramidOffset<Sample>;
  const Rows<Sample> small = StoredRows<Sample>(smaller);
  // The result starts as the larger level and is rewritten in place; each sample depends on its
  // own old value and on the smaller level alone, so the order of the loops does not matter.
  Rows<Sample> out = StoredRows<Sample>(larger);
  // Sample index and weight pairs of one axis: even at 2c takes c - 1, c, c + 1 by 1, 8, 1; odd c, c + 1 by 5, 5.
  const auto taps = [](int at, int size) {
    const int c = at / 2;
    const auto inside = [&](int i) { return std::clamp(i, 0, size - 1); };
    if (at % 2 == 0) return std::vector<std::pair<int, int>>{{inside(c - 1), 1}, {inside(c), 8}, {inside(c + 1), 1}};
    return std::vector<std::pair<int, int>>{{inside(c), 5}, {inside(c + 1), 5}};
  };
  for (int y = 0; y < std::ssize(out); ++y) {
    for (int x = 0; x < std::ssize(out[0]); ++x) {
      std::int64_t sum = 0;
      for (const auto& [row, rowWeight] : taps(y, static_cast<int>(small.size()))) {
        for (const auto& [column, columnWeight] : taps(x, static_cast<int>(small[0].size()))) {
          sum += rowWeight * columnWeight * (small[row][column] - offset);
        }
      }
      // The division truncates towards zero, so adding 50 does not round both signs alike: 12800
      // gives 128, but -12700 gives -12650 / 100 = -126. The kernels have to match this.
      const std::int64_t expanded = (sum + 50) / 100;
      const std::int64_t value = out[y][x] + (mode == PyramidCombine::Add ? expanded : -expanded);
      out[y][x] = static_cast<Sample>(std::clamp<std::int64_t>(value, 0, 2 * offset));
    }
  }
  std::ranges::reverse(out);
  return out;
}

// Samples at 0 or the top of the depth, at random: the sums of both passes reach their bounds in either sign.
template <class Sample>
DIBHandle Extremes(int width, int height, std::uint32_t seed) {
  const DIBHandle noise = MakeNoise(width, height, PF_Grey8, seed);
  return MakeImage<Sample>(width, height, [&](int x, int y) {
    // The complement is computed as an int and comes out as -1; the cast brings it back to the top
    // of the depth, 255 or 65535.
    return PixelAt<Grey8>(noise, x, y) % 2 != 0 ? static_cast<Sample>(~Sample{0}) : Sample{0};
  });
}

TEST(ImagePyramid, ReduceAndCombineFollowTheirDefinitionsAtTheBoundsWithEitherKernel) {
  const auto check = [&]<class Sample>(int width, int height) {
    const DIBHandle larger = Extremes<Sample>(width, height, 5);
    // Drawn from its own seed and not reduced from the larger level, so that the two meet in
    // combinations that a built pyramid would hardly contain.
    const DIBHandle smaller = Extremes<Sample>((width + 1) / 2, (height + 1) / 2, 6);
    const auto run = [&] {
      std::vector<Rows<Sample>> results = {RowsOf<Sample>(CImagePyramid::ReduceLevel(larger))};
      for (const PyramidCombine mode : {PyramidCombine::Add, PyramidCombine::Subtract}) {
        // CombineLevels writes into its second argument, so each mode needs a fresh copy;
        // otherwise Subtract would start from the result of Add.
        const DIBHandle target = CopyDIB(larger);
        EXPECT_TRUE(CImagePyramid::CombineLevels(smaller, target, mode));
        results.push_back(RowsOf<Sample>(target));
      }
      return results;
    };
    const std::vector<Rows<Sample>> wide = run();
    const std::vector<Rows<Sample>> plain = [&] {
      // Lives until this lambda returns, so the second run falls within its scope and the first,
      // already finished, does not.
      const PlainKernelsOnly plainOnly;
      return run();
    }();
    EXPECT_EQ(plain, wide);
    EXPECT_EQ(wide[0], ReduceByDefinition<Sample>(larger));
    EXPECT_EQ(wide[1], CombineByDefinition<Sample>(smaller, larger, PyramidCombine::Add));
    EXPECT_EQ(wide[2], CombineByDefinition<Sample>(smaller, larger, PyramidCombine::Subtract));
  };
  // Odd and even sides, the smallest that reduce, and one wide enough for whole vectors and their tails.
  for (const auto& [width, height] : {std::pair(37, 23), {2, 2}, {3, 5}, {38, 4}, {71, 3}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    // Sample appears in no parameter of the lambda, so it cannot be deduced and has to be named in
    // an explicit call of the operator.
    check.operator()<Grey8>(width, height);
    check.operator()<Grey16>(width, height);
  }
}

TEST(ImagePyramid, CombinesTheLargestDifferencesOfEachDepth) {
  // A flat smaller level at 0 or the top expands to -(offset x 100 - 50) / 100 or (top - offset) x 100 + 50) / 100:
  // -126 and 128 at 8 bits, -32766 and 32768 at 16, truncated towards zero.
  struct Case {
    int Smaller, Larger;
    PyramidCombine Mode;
    int Expected;
  };
  // The third row is 254 - 128 = 126 and the fourth 254 + 126 - 252 = 128, that is 254 with -126
  // added. In the last, 200 + 128 = 328 is cut to 254.
  const Case grey8[] = {{255, 0, PyramidCombine::Add, 128},
                        {0, 0, PyramidCombine::Subtract, 126},
                        {255, 254, PyramidCombine::Subtract, 126},
                        {0, 254, PyramidCombine::Add, 128},
                        {255, 200, PyramidCombine::Add, 254}};
  for (const Case& c : grey8) {
    const DIBHandle larger = MakeFlat<Grey8>(9, 5, static_cast<Grey8>(c.Larger));
    // A 9 x 5 level pairs with 5 x 3. Clamped taps keep their full weight, so a flat level expands
    // to one value right up to the borders and the whole result can be compared with one number.
    ASSERT_TRUE(CImagePyramid::CombineLevels(MakeFlat<Grey8>(5, 3, static_cast<Grey8>(c.Smaller)), larger, c.Mode));
    EXPECT_EQ(RowsOf<Grey8>(larger), Rows<Grey8>(5, std::vector<Grey8>(9, static_cast<Grey8>(c.Expected))));
  }
  // In the last row 40000 + 32768 = 72768 is cut to 65534.
  const Case grey16[] = {{65535, 0, PyramidCombine::Add, 32768},
                         {0, 0, PyramidCombine::Subtract, 32766},
                         {65535, 65534, PyramidCombine::Subtract, 32766},
                         {0, 65534, PyramidCombine::Add, 32768},
                         {65535, 40000, PyramidCombine::Add, 65534}};
  for (const Case& c : grey16) {
    const DIBHandle larger = MakeFlat<Grey16>(9, 5, static_cast<Grey16>(c.Larger));
    ASSERT_TRUE(CImagePyramid::CombineLevels(MakeFlat<Grey16>(5, 3, static_cast<Grey16>(c.Smaller)), larger, c.Mode));
    EXPECT_EQ(RowsOf<Grey16>(larger), Rows<Grey16>(5, std::vector<Grey16>(9, static_cast<Grey16>(c.Expected))));
  }
  // The largest reduced sum, 400 x 65535 + 200, still divides to white.
  EXPECT_EQ(RowsOf<Grey16>(CImagePyramid::ReduceLevel(MakeFlat<Grey16>(7, 3, 65535))),
            Rows<Grey16>(2, std::vector<Grey16>(4, 65535)));
}

TEST(ImagePyramid, FlatLevelsStayFlatButWhiteEndsAt254) {
  // The difference of a flat 0 is 0 - (-12650 / 100 towards zero) = 126.
  for (const auto& [level, difference, expected] : {std::tuple(255, 127, 254), {128, 127, 128}, {0, 126, 0}}) {
    const DIBHandle image = MakeFlat<Grey8>(11, 7, static_cast<Grey8>(level));
    CImagePyramid pyramid;
    // Level 0 must be subtracted from while level 1 is still Gaussian. For a flat 128 that expands
    // to 1 and leaves 127; a level 1 already turned into the difference 127 would expand to 0 and
    // leave 128.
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

  // The sides run 8, 4, 2, 1, and a side of 1 cannot be reduced, so the fifth level fails. Running
  // out of size empties a pyramid that held five levels.
  EXPECT_FALSE(pyramid.BuildGaussian(MakeScene(8, 8, PF_Grey8), 5));
  EXPECT_EQ(pyramid.GetLevelCount(), 0);

  // Refused arguments leave the pyramid as it was.
  ASSERT_TRUE(pyramid.BuildGaussian(MakeScene(9, 9, PF_Grey8), 2));
  EXPECT_FALSE(pyramid.BuildGaussian(MakeScene(9, 9, PF_Grey8), 0));
  EXPECT_FALSE(pyramid.BuildGaussian(MakeScene(9, 9), 2));
  EXPECT_FALSE(pyramid.BuildGaussian(MakeNoise(9, 9, PF_RGB555), 2));
  EXPECT_EQ(pyramid.GetLevelCount(), 2);
}

// The top level is never a difference, so a single level has nothing to subtract or add:
// ToLaplacian succeeds without a change and CollapseTop has no pair to merge. The corner stays 255
// because no combining step cuts it to 254.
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
  // A 5 x 4 level needs a smaller one of 3 x 2, so the first call fails on its size; the second
  // has that size but another depth.
  EXPECT_FALSE(CImagePyramid::CombineLevels(MakeScene(2, 2, PF_Grey8), MakeScene(5, 4, PF_Grey8), PyramidCombine::Add));
  EXPECT_FALSE(
      CImagePyramid::CombineLevels(MakeScene(3, 2, PF_Grey16), MakeScene(5, 4, PF_Grey8), PyramidCombine::Add));
  EXPECT_FALSE(CImagePyramid::ReduceLevel(MakeScene(1, 5, PF_Grey8)));
}

TEST(ImagePyramid, PushLevelMakesTheFormerTopADifference) {
  const DIBHandle image = FiveByThree();
  CImagePyramid pyramid;
  ASSERT_TRUE(pyramid.BuildGaussian(image, 1));
  // The new top is the reduction of the old one as it was, before the old one becomes a
  // difference. Sample (1, 0) then expands to -47, giving 200 + 47 = 247 as in the full build.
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

  // The pyramid still holds the three levels built above, so the count of 0 shows that cancelling
  // drops them.
  ProgressLog cancel(0);
  EXPECT_FALSE(pyramid.BuildLaplacian(MakeScene(40, 30, PF_Grey8), 3, cancel.Get()));
  EXPECT_EQ(pyramid.GetLevelCount(), 0);
}

TEST(FilterKernel, BuildersFollowTheirFormulas) {
  const double e = 2.718281828459045;
  CFilterKernel kernel(255);
  // The first argument is a binary shift: 12 scales the weights by 4096, and the product is
  // truncated, here from 2607.6. Differences are taken relative to the largest one, 255, and their
  // sign does not matter.
  kernel.MakeCauchy(12, 1.0);
  EXPECT_EQ(kernel.Weight(0), 2607);    // 0.5 / (0.25 pi) x 4096
  EXPECT_EQ(kernel.Weight(-255), 521);  // 0.5 / (1.25 pi) x 4096
  EXPECT_EQ(kernel.Weight(256), 0);
  kernel.MakeGaussian(12, e, 0.5);
  EXPECT_EQ(kernel.Weight(0), 4096);
  EXPECT_EQ(kernel.Weight(255), 75);  // e^-4 x 4096
  // A box weighs 1 inside its width whatever the shift, and the width itself still counts as
  // inside.
  kernel.MakeBox(12, 3);
  EXPECT_EQ(kernel.Weight(-3), 1);
  EXPECT_EQ(kernel.Weight(4), 0);
  kernel.MakeBilateral(12, e, 0.5, 1.0, 2);
  EXPECT_EQ(kernel.GetMode(), FilterKernelMode::RangeAndSpace);
  EXPECT_EQ(kernel.Weight(0, 0, 0), 4096);
  // The bilateral weight is a product of a range and a space part. An offset of one full radius
  // along one axis gives e^-0.5, and one beyond the radius weighs nothing.
  EXPECT_EQ(kernel.Weight(0, -2, 0), 2484);  // e^-0.5 x 4096
  EXPECT_EQ(kernel.Weight(255, 0, 0), 75);
  EXPECT_EQ(kernel.Weight(0, 3, 0), 0);

  CFilterKernel small(10);
  // Here the difference counts in levels and not relative to the maximum: 10 / 2 + 1 = 6, and 4096
  // / 36 = 113.8 is truncated.
  small.MakePowerLaw(12, 2.0, 2.0);
  EXPECT_EQ(small.Weight(0), 4096);
  EXPECT_EQ(small.Weight(10), 113);  // (10 / 2 + 1)^-2 x 4096
}

TEST(FilterKernel, AppliesTheRoundedWeightedMeanOfTheMaskedNeighbours) {
  const DIBHandle image = MakeImage<Grey8>({{10, 20, 30, 5}, {40, 50, 60, 5}, {70, 80, 91, 5}});
  // Flipped puts the top row first, so that the coordinates below read like the picture above.
  const auto view = ReadView<Grey8>(*image).Flipped();
  // The mask holds one entry per neighbour of the 3 x 3 window, row by row, and any value other
  // than 0 lets the neighbour in.
  const std::vector<int> all(9, 7);
  std::vector<int> none(9, 0);
  CFilterKernel kernel(255);
  kernel.MakeBox(0, 255);
  EXPECT_EQ(kernel.Apply(view, 1, 1, 1, all), 50);  // 451 / 9 rounded
  // Neighbours outside the picture are left out of sum and weight, not clamped to the border.
  EXPECT_EQ(kernel.Apply(view, 0, 0, 1, all), 30);  // (10 + 20 + 40 + 50) / 4
  // With no neighbour let in the weights sum to 0, and the centre sample comes back instead of a
  // division by zero.
  EXPECT_EQ(kernel.Apply(view, 1, 1, 1, none), 50);
  none[0] = 1;
  EXPECT_EQ(kernel.Apply(view, 1, 1, 1, none), 10);
  // A negative width gives even a difference of 0 no weight, which leads to the same fallback.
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
  // The picture has a single row, so the mask's upper and lower rows fall outside it. The mean is
  // 4096 x 65535 / (4096 + 45 + 45) = 64125.98, rounded to 64126.
  const DIBHandle image = MakeImage<Grey16>({{0, 65535, 0}});
  // Neighbours at 65535 levels: e^(-0.5 - 4) x 4096 = 45 each, the centre 4096.
  EXPECT_EQ(kernel.Apply(ReadView<Grey16>(*image), 1, 0, 1, std::vector<int>(9, 1)), 64126);
}

}  // namespace
}  // namespace qor
