#include "effects/filters/stylise/dauber.h"

#include <climits>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

CDauberParams Dabs(int size, int density, int keep, int seed, COLORREF background = 0) {
  CDauberParams params;
  params.BrushSize = size;
  params.Density = density;
  params.KeepSource = keep;
  params.Background = background;
  params.Seed = seed;
  return params;
}

TEST(PointList, HoldsUpToItsCapacityAndTurnsAboutTheOrigin) {
  CPointList list;
  EXPECT_FALSE(list.Init(-1));
  EXPECT_EQ(list.Capacity(), 0);
  ASSERT_TRUE(list.Init(3));
  EXPECT_TRUE(list.Add(3, 4));
  EXPECT_TRUE(list.Add(1, 0));
  EXPECT_TRUE(list.Add(-2, -2));
  EXPECT_FALSE(list.Add(7, 7));
  EXPECT_TRUE(list.Contains(1, 0));
  EXPECT_FALSE(list.Contains(0, 1));
  EXPECT_FALSE(list.Contains(7, 7));

  // By 90 degrees: (3, 4) -> (-4, 3), (1, 0) -> (0, 1), (-2, -2) -> (2, -2), each to the nearest integer.
  list.Rotate(90);
  EXPECT_EQ(list.Points(), (std::vector<POINT>{{-4, 3}, {0, 1}, {2, -2}}));
  EXPECT_TRUE(list.Contains(0, 1));
  EXPECT_FALSE(list.Contains(1, 0));
  // By 45 more: (-4, 3) has r = 5 at 143.13 + 45 degrees: (-4.95, -0.71) -> (-5, -1); (0, 1) -> (-0.71, 0.71) ->
  // (-1, 1); (2, -2) -> (2.83, 0) -> (3, 0).
  list.Rotate(45);
  EXPECT_EQ(list.Points(), (std::vector<POINT>{{-5, -1}, {-1, 1}, {3, 0}}));
  ASSERT_TRUE(list.Init(2));
  EXPECT_EQ(list.Count(), 0);
}

TEST(Dauber, LaysBrushesOfRandomWalksOverThePicture) {
  // Worked out step by step from generator seeds 1 and 7: 5 x 3 with brush size 500 gives walks of 2 (at least 2),
  // a density of 5000 dabs every pixel; 9 x 5 with 3000 gives walks of 15, longer than the picture is wide.
  const DIBHandle small = MakeImage<Bgr24>(5, 3, [](int x, int y) { return Rgb8(10 * x + 1, 20 * y + 2, 5); });
  const Rows<Bgr24> smallExpected = {
      {Rgb8(6, 12, 5), Rgb8(16, 12, 5), Rgb8(26, 12, 5), Rgb8(36, 12, 5), Rgb8(41, 2, 5)},
      {Rgb8(6, 12, 5), Rgb8(6, 12, 5), Rgb8(16, 12, 5), Rgb8(26, 12, 5), Rgb8(36, 12, 5)},
      {Rgb8(1, 42, 5), Rgb8(6, 32, 5), Rgb8(16, 32, 5), Rgb8(36, 32, 5), Rgb8(41, 42, 5)}};
  EXPECT_EQ(RowsOf<Bgr24>(CDauber().Apply(small, Dabs(500, 5000, 1, 1))), smallExpected);

  const DIBHandle wide =
      MakeImage<Bgr24>(9, 5, [](int x, int y) { return Rgb8(28 * x + 3, 50 * y + 1, 255 - 20 * x); });
  const Rows<Bgr24> wideExpected = {
      {Rgb8(3, 1, 255), Rgb8(31, 1, 235), Rgb8(59, 1, 215), Rgb8(87, 1, 195), Rgb8(120, 91, 171), Rgb8(143, 1, 155),
       Rgb8(120, 91, 171), Rgb8(199, 1, 115), Rgb8(227, 1, 95)},
      {Rgb8(3, 51, 255), Rgb8(31, 51, 235), Rgb8(59, 51, 215), Rgb8(120, 91, 171), Rgb8(115, 51, 175),
       Rgb8(120, 91, 171), Rgb8(171, 51, 135), Rgb8(199, 51, 115), Rgb8(227, 51, 95)},
      {Rgb8(3, 101, 255), Rgb8(31, 101, 235), Rgb8(120, 91, 171), Rgb8(98, 141, 187), Rgb8(120, 91, 171),
       Rgb8(98, 141, 187), Rgb8(120, 91, 171), Rgb8(161, 151, 141), Rgb8(227, 101, 95)},
      {Rgb8(3, 151, 255), Rgb8(31, 151, 235), Rgb8(98, 141, 187), Rgb8(120, 91, 171), Rgb8(98, 141, 187),
       Rgb8(120, 91, 171), Rgb8(161, 151, 141), Rgb8(199, 151, 115), Rgb8(227, 151, 95)},
      {Rgb8(3, 201, 255), Rgb8(31, 201, 235), Rgb8(59, 201, 215), Rgb8(98, 141, 187), Rgb8(120, 91, 171),
       Rgb8(161, 151, 141), Rgb8(129, 176, 165), Rgb8(161, 151, 141), Rgb8(227, 201, 95)}};
  EXPECT_EQ(RowsOf<Bgr24>(CDauber().Apply(wide, Dabs(3000, 300, 1, 7))), wideExpected);
}

TEST(Dauber, StartsFromTheBackgroundAndRepeatsItsSeed) {
  // With density 0 only a draw of 0 sets a dab flag, and seed 1 draws none among its 3000: the canvas stays bare.
  const DIBHandle source = MakeScene(31, 23);
  EXPECT_EQ(RowsOf<Bgr24>(CDauber().Apply(source, Dabs(500, 0, 0, 1, 0x030201))),
            Rows<Bgr24>(23, std::vector<Bgr24>(31, Rgb8(1, 2, 3))));
  EXPECT_TRUE(SameImage(CDauber().Apply(source, Dabs(500, 0, 1, 1)), source));

  const DIBHandle once = CDauber().Apply(source, Dabs(300, 400, 1, 12345));
  EXPECT_TRUE(SameImage(CDauber().Apply(source, Dabs(300, 400, 1, 12345)), once));
  EXPECT_FALSE(SameImage(CDauber().Apply(source, Dabs(300, 400, 1, 12346)), once));
  EXPECT_FALSE(SameImage(once, source));
}

TEST(Dauber, TakesAnyBrushSizeAndStopsWhenCancelled) {
  const DIBHandle source = MakeScene(9, 5);
  for (const int size : {INT_MIN, -1, 0, INT_MAX}) {
    EXPECT_TRUE(CDauber().Apply(source, Dabs(size, 4000, 1, 1))) << size;
  }
  // Sizes past the largest paint as the largest does: the walk is cut there, not the picture's diagonal.
  const DIBHandle largest = CDauber().Apply(source, Dabs(kLargestBrushSize, 4000, 1, 3));
  ASSERT_TRUE(largest);
  for (const int size : {kLargestBrushSize + 1, INT_MAX}) {
    EXPECT_TRUE(SameImage(CDauber().Apply(source, Dabs(size, 4000, 1, 3)), largest)) << size;
  }
  // Half the diagonal of 70001 x 3 is a walk of 35000 steps, more than the generator's range: the starts then step
  // by 1.
  EXPECT_TRUE(CDauber().Apply(MakeScene(70001, 3), Dabs(1000, 20, 1, 1)));

  ProgressLog log;
  CDauberParams watched;
  watched.SetProgress(log.Get());
  ASSERT_TRUE(CDauber().Apply(source, watched));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));
  CDauberParams cancelled;
  cancelled.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CDauber().Apply(source, cancelled));
}

}  // namespace
}  // namespace qor
