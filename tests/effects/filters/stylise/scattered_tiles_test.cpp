#include "effects/filters/stylise/scattered_tiles.h"

#include <string>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

CScatteredTilesParams Tiles(int width, int offset, int seed, COLORREF background) {
  CScatteredTilesParams params;
  params.TileWidth = width;
  params.MaximumOffset = offset;
  params.Seed = seed;
  params.Background = background;
  return params;
}

Bgr24 Source(int x, int y) { return Rgb8(9 * x + 1, 13 * y + 2, 200 - 7 * x); }

// A map of the result, top row first: '.' is the background, and a letter the source moved by its distance from 'e'
// to the right and up.
Rows<Bgr24> Expected(const std::vector<std::string>& map, Bgr24 background) {
  Rows<Bgr24> rows;
  for (int y = 0; y < std::ssize(map); ++y) {
    auto& row = rows.emplace_back();
    for (int x = 0; x < std::ssize(map[y]); ++x) {
      const int shift = map[y][x] - 'e';
      row.push_back(map[y][x] == '.' ? background : Source(x - shift, y + shift));
    }
  }
  return rows;
}

TEST(ScatteredTiles, FrameTilesFromTheBottomLeftAndShiftThemDiagonally) {
  // 25 x 17: the diagonal is 30.23, so width 1000 gives tiles of 3 x 3, each a framed single pixel, and offset 1000
  // a range of 9: shifts of rand() / 3640 - 4. Offset 1 gives a range of 1, whose shifts are 0 but for a draw of
  // 32767. Seeds 1 and 3, worked out from the generator. The partial tiles at the top and the right have no far frame.
  const DIBHandle source = MakeImage<Bgr24>(25, 17, Source);
  const Bgr24 background = Rgb8(0, 0, 99);
  const std::vector<std::string> still = {
      ".e..e..e..e..e..e..e..e..", ".........................", ".........................",
      ".e..e..e..e..e..e..e..e..", ".........................", ".........................",
      ".e..e..e..e..e..e..e..e..", ".........................", ".........................",
      ".e..e..e..e..e..e..e..e..", ".........................", ".........................",
      ".e..e..e..e..e..e..e..e..", ".........................", ".........................",
      ".e..e..e..e..e..e..e..e..", "........................."};
  EXPECT_EQ(RowsOf<Bgr24>(CScatteredTiles().Apply(source, Tiles(1000, 1, 1, 0x630000))), Expected(still, background));
  const std::vector<std::string> moved = {
      "..........h.....h........", "..................g.....g", ".....f..............c....",
      ".......b..h..............", ".........................", "..f....................i.",
      "................b........", ".........d...............", ".....f........c..........",
      ".b.................b.....", ".........d.....d........g", ".................f.......",
      ".............e...........", "d........a........a......", ".........................",
      ".b.................e.....", "......a........a........."};
  EXPECT_EQ(RowsOf<Bgr24>(CScatteredTiles().Apply(source, Tiles(1000, 1000, 3, 0x630000))),
            Expected(moved, background));
}

TEST(ScatteredTiles, RepeatTheirSeedWhichIsClamped) {
  const DIBHandle source = MakeScene(61, 43);
  const DIBHandle one = CScatteredTiles().Apply(source, Tiles(600, 1000, 1, 0));
  ASSERT_TRUE(one);
  EXPECT_TRUE(SameImage(CScatteredTiles().Apply(source, Tiles(600, 1000, 1, 0)), one));
  EXPECT_TRUE(SameImage(CScatteredTiles().Apply(source, Tiles(600, 1000, -5, 0)), one));
  EXPECT_FALSE(SameImage(CScatteredTiles().Apply(source, Tiles(600, 1000, 2, 0)), one));
  EXPECT_TRUE(SameImage(CScatteredTiles().Apply(source, Tiles(600, 1000, 5000, 0)),
                        CScatteredTiles().Apply(source, Tiles(600, 1000, 999, 0))));
}

TEST(ScatteredTiles, TakeARangeWiderThanTheGeneratorsAndReportEachRowOfTiles) {
  // 120000 x 1 has a range of 36000, beyond the 32767 that a draw reaches.
  EXPECT_TRUE(CScatteredTiles().Apply(MakeFlat(120000, 1, Rgb8(1, 2, 3)), Tiles(600, 1000, 1, 0)));

  // 25 x 17 with tiles of 3: rows of tiles start at 0, 3, ..., 15.
  ProgressLog log;
  CScatteredTilesParams watched = Tiles(1000, 80, 1, 0);
  watched.SetProgress(log.Get());
  ASSERT_TRUE(CScatteredTiles().Apply(MakeScene(25, 17), watched));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{0, 17}, {3, 17}, {6, 17}, {9, 17}, {12, 17}, {15, 17}}));
  CScatteredTilesParams cancelled;
  cancelled.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CScatteredTiles().Apply(MakeScene(25, 17), cancelled));
}

}  // namespace
}  // namespace qor
