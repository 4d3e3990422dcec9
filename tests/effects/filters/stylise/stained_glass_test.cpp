#include "effects/filters/stylise/stained_glass.h"

#include <gmock/gmock.h>

#include <array>
#include <string>
#include <thread>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using testing::ElementsAre;

CStainedGlassParams Cells(int size, int seed = 1) {
  CStainedGlassParams params;
  params.CellSize = size;
  params.Seed = seed;
  return params;
}

// The generator seeded with 1 gives 41, 18467, 6334, 26500, ...
TEST(StainedGlass, ScattersOneSeedOverEachCellOfTheGrid) {
  // 3 x 3: cells of 3 x 3, (3 / 3 + 1) x (3 / 3) = 2 of them, at grid columns 0 and 3 of the first grid row. Offsets
  // are draws / (32767 / 3): 41 -> 0 and 18467 -> 1, then 6334 -> 0 and 26500 -> 2; the second column, 3, is the width.
  EXPECT_THAT(CStainedGlass::GetSeeds(3, 3, {}), ElementsAre(POINT{0, 1}, POINT{3, 2}));

  // A cell size of 1 per mille still gives cells of 3 pixels: 34 grid rows of 33.
  const std::vector<POINT> small = CStainedGlass::GetSeeds(100, 100, Cells(1));
  ASSERT_EQ(small.size(), 34u * 33u);
  EXPECT_GE(small[1].x, 3);
  EXPECT_LE(small[1].x, 6);

  // A cell wider than the generator's range takes the draws as they come: 41, then 40000 + 6334 capped at the width.
  // Rows are draws / (32767 / 5): 18467 -> 2, 26500 -> 4.
  EXPECT_THAT(CStainedGlass::GetSeeds(40000, 5, Cells(1000)), ElementsAre(POINT{41, 2}, POINT{40000, 4}));
  EXPECT_TRUE(CStainedGlass::GetSeeds(0, 5, {}).empty());
}

TEST(StainedGlass, FillsACellWithTheMeanOfWhatItClaimed) {
  // On 3 x 3 the first seed, (0, 1), reaches every pixel within three rings; the second lies outside and claims
  // nothing. Means: red 360 / 9, green (8 x 7 + 100) / 9, blue 45 / 9, truncated.
  const DIBHandle source = MakeImage<Bgr24>(3, 3, [](int x, int y) {
    const int i = 3 * y + x;
    return Rgb8(10 * i, i == 4 ? 100 : 7, i + 1);
  });
  EXPECT_EQ(RowsOf<Bgr24>(CStainedGlass().ApplyWithDefaults(source)),
            Rows<Bgr24>(3, std::vector<Bgr24>(3, Rgb8(40, 17, 5))));

  // Cells larger than the picture are as large as the picture: 9 x 7 gets one cell that grows over all of it, and a
  // second whose seed lies just outside. Means of 10x and 10y: 40 and 30.
  const DIBHandle ramp = MakeImage<Bgr24>(9, 7, [](int x, int y) { return Rgb8(10 * x, 10 * y, 100); });
  EXPECT_EQ(RowsOf<Bgr24>(CStainedGlass().Apply(ramp, Cells(40000))),
            Rows<Bgr24>(7, std::vector<Bgr24>(9, Rgb8(40, 30, 100))));
}

TEST(StainedGlass, LeadsTheSeamsBetweenCellsInBlack) {
  const Bgr24 colour = Rgb8(90, 160, 30);
  const DIBHandle result = CStainedGlass().Apply(MakeFlat(61, 43, colour), Cells(200));
  ASSERT_TRUE(result);
  int seams = 0;
  for (const auto& row : RowsOf<Bgr24>(result)) {
    for (const Bgr24 pixel : row) {
      if (pixel == Bgr24{}) {
        ++seams;
      } else {
        EXPECT_EQ(pixel, colour);
      }
    }
  }
  EXPECT_GT(seams, 0);
  EXPECT_LT(seams, 61 * 43 / 2);
}

TEST(StainedGlass, GrowsTheCellsRingByRingInTheirOrder) {
  // 9 x 7 with cells of 3 x 3: the grid cursor stops at columns 0, 3, 6 and 9 (it moves on only past the width), so
  // (7 / 3 + 1) x (9 / 3) = 9 seeds: (0, 1) (3, 2) (7, 1) (9, 2) / (2, 5) (3, 5) (8, 4) (9, 3) / (0, 7), as stored
  // rows. The seams, top row first, as a separate model of the growth ring by ring works them out: neighbours are
  // taken by index, so a pixel at the end of a row also meets the start of the next.
  const std::vector<std::string> seams = {
      "#..##.###", "#...#.#..", "#######..", "###..####", "#.#...#.#", "..##.##.#", "..##.#..#",
  };
  const Bgr24 colour = Rgb8(90, 160, 30);
  const Rows<Bgr24> rows = RowsOf<Bgr24>(CStainedGlass().Apply(MakeFlat(9, 7, colour), Cells(350)));
  ASSERT_EQ(rows.size(), seams.size());
  for (std::size_t y = 0; y < seams.size(); ++y) {
    for (std::size_t x = 0; x < seams[y].size(); ++x) {
      EXPECT_EQ(rows[y][x], seams[y][x] == '#' ? Bgr24{} : colour) << x << ", " << y;
    }
  }
}

TEST(StainedGlass, GivesTheSameCellsForTheSameSeed) {
  const DIBHandle source = MakeScene(61, 43);
  const DIBHandle first = CStainedGlass().ApplyWithDefaults(source);
  EXPECT_TRUE(SameImage(CStainedGlass().ApplyWithDefaults(source), first));
  EXPECT_FALSE(SameImage(CStainedGlass().Apply(source, Cells(35, 2)), first));
}

TEST(StainedGlass, KeepsWhatNoCellReaches) {
  // Narrower than the smallest cell: no cell at all.
  const DIBHandle narrow = MakeScene(2, 5);
  EXPECT_TRUE(SameImage(CStainedGlass().ApplyWithDefaults(narrow), narrow));
}

TEST(StainedGlass, GrowsAcrossAPictureFarLongerThanWide) {
  // A cell in a strip keeps claiming stray pixels far along it, ring after ring, up to the strip's length; each ring
  // is walked only where it crosses the strip. A flat picture gives only its colour and black seams.
  const Bgr24 colour = Rgb8(90, 160, 30);
  const DIBHandle result = CStainedGlass().Apply(MakeFlat(11, 20001, colour), Cells(0));
  ASSERT_TRUE(result);
  int seams = 0;
  for (const auto& row : RowsOf<Bgr24>(result)) {
    for (const Bgr24 pixel : row) {
      ASSERT_TRUE(pixel == colour || pixel == Bgr24{});
      seams += pixel == Bgr24{} ? 1 : 0;
    }
  }
  EXPECT_GT(seams, 20001);
}

// The cells of a size are kept between runs: a second picture of that size must be painted with its own means, and
// two threads that meet at the store must each get the picture that a run alone gives.
TEST(StainedGlass, PaintsAPictureOfAKeptSizeWithItsOwnColours) {
  // A size that no other test uses, so that the first run here grows the cells.
  const Bgr24 first = Rgb8(90, 160, 30);
  const Bgr24 second = Rgb8(7, 200, 251);
  const Rows<Bgr24> grown = RowsOf<Bgr24>(CStainedGlass().Apply(MakeFlat(47, 29, first), Cells(150)));
  const Rows<Bgr24> kept = RowsOf<Bgr24>(CStainedGlass().Apply(MakeFlat(47, 29, second), Cells(150)));
  ASSERT_EQ(kept.size(), grown.size());
  for (std::size_t y = 0; y < grown.size(); ++y) {
    for (std::size_t x = 0; x < grown[y].size(); ++x) {
      EXPECT_EQ(kept[y][x], grown[y][x] == Bgr24{} ? Bgr24{} : second) << x << ", " << y;
    }
  }

  // Another seed on the same size is another map.
  const Rows<Bgr24> reseeded = RowsOf<Bgr24>(CStainedGlass().Apply(MakeFlat(47, 29, first), Cells(150, 9)));
  EXPECT_NE(reseeded, grown);
}

TEST(StainedGlass, GivesEachOfTwoThreadsThePictureOfARunAlone) {
  const DIBHandle left = MakeScene(53, 37);
  const DIBHandle right = MakeNoise(53, 37, PF_BGR24);
  std::array<DIBHandle, 2> together;
  {
    std::jthread other([&] { together[1] = CStainedGlass().Apply(right, Cells(90, 3)); });
    together[0] = CStainedGlass().Apply(left, Cells(90, 3));
  }
  EXPECT_TRUE(SameImage(together[0], CStainedGlass().Apply(left, Cells(90, 3))));
  EXPECT_TRUE(SameImage(together[1], CStainedGlass().Apply(right, Cells(90, 3))));
}

TEST(StainedGlass, FailsWhenCancelledOrGivenAnotherDepth) {
  ProgressLog log(3);
  CStainedGlassParams cancelled;
  cancelled.SetProgress(log.Get());
  EXPECT_FALSE(CStainedGlass().Apply(MakeScene(21, 13), cancelled));
  EXPECT_EQ(log.Calls().size(), 4u);
  EXPECT_EQ(log.Calls()[0].second, 21 * 13);

  // Once the cells of a size are kept, a run reports what the growth did, (claimed, pixels) after each ring of each
  // cell, and cancels at any of those reports. 23 x 11 is a size no other test uses: the first run grows.
  const auto run = [](const Progress& progress) {
    CStainedGlassParams params = Cells(200, 4);
    params.SetProgress(progress);
    return CStainedGlass().Apply(MakeScene(23, 11), params);
  };
  ProgressLog growing;
  ASSERT_TRUE(run(growing.Get()));
  ASSERT_GT(growing.Calls().size(), 4u);
  EXPECT_EQ(growing.Calls().back().second, 23 * 11);
  ProgressLog kept;
  ASSERT_TRUE(run(kept.Get()));
  EXPECT_EQ(kept.Calls(), growing.Calls());
  EXPECT_TRUE(NothingWhenCancelledAtAnyReport(kept.Calls(), run));

  CStainedGlassParams unconverted;
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(CStainedGlass().Apply(MakeScene(9, 9, PF_Grey8), unconverted));
}

}  // namespace
}  // namespace qor
