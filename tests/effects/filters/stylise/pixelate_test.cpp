#include "effects/filters/stylise/pixelate.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

CPixelateParams Cells(int width, int height, int square) {
  CPixelateParams params;
  params.CellWidth = width;
  params.CellHeight = height;
  params.SquareCells = square;
  return params;
}

// Red is x mod 50 and green the stored row mod 50, so a full 50-wide cell averages 1225 / 50 -> 24 in both.
DIBHandle Ramps(int width, int height) {
  return MakeImage<Bgr24>(width, height, [=](int x, int y) { return Rgb8(x % 50, (height - 1 - y) % 50, 7); });
}

TEST(Pixelate, CellsOfATenthOfTheDiagonalStartAtTheBottomLeft) {
  // 300 x 400 has a diagonal of 500: width 100 percent gives cells of 50 in both directions.
  const Rows<Bgr24> even = RowsOf<Bgr24>(CPixelate().Apply(Ramps(300, 400), Cells(100, 7, 1)));
  ASSERT_EQ(even.size(), 400u);
  for (const auto& row : even) {
    for (const Bgr24 p : row) ASSERT_EQ(p, Rgb8(24, 24, 7));
  }

  // 301 x 401: the diagonal is 501.4, so the cells are still 50, and the last column and the top row are cells of
  // their own, which keep their single column's red and their single row's green (400 mod 50 = 0).
  const Rows<Bgr24> odd = RowsOf<Bgr24>(CPixelate().Apply(Ramps(301, 401), Cells(100, 7, 1)));
  ASSERT_EQ(odd.size(), 401u);
  EXPECT_EQ(odd[0][0], Rgb8(24, 0, 7));
  EXPECT_EQ(odd[0][300], Rgb8(0, 0, 7));
  EXPECT_EQ(odd[1][0], Rgb8(24, 24, 7));
  EXPECT_EQ(odd[400][299], Rgb8(24, 24, 7));
  EXPECT_EQ(odd[400][300], Rgb8(0, 24, 7));
}

TEST(Pixelate, CellHeightIsReadOnlyWithoutSquareCellsAndIsClamped) {
  // 11 x 5: the diagonal is 12.08. Width 0 counts as 1 percent, 0.012 -> at least 1 pixel, and height 300 as 100
  // percent, 1.208 -> 1: cells of one pixel give the picture itself.
  const DIBHandle source = MakeNoise(11, 5, PF_BGR24, 3);
  EXPECT_TRUE(SameImage(CPixelate().Apply(source, Cells(0, 300, 0)), source));
  // 61 x 11: the diagonal is 61.98; width 50 percent gives 3, height 100 percent gives 6 unless the cells are square.
  const DIBHandle stripes = MakeImage<Bgr24>(61, 11, [](int x, int y) { return Rgb8(x, 10 * (10 - y), 0); });
  const Rows<Bgr24> tall = RowsOf<Bgr24>(CPixelate().Apply(stripes, Cells(50, 100, 0)));
  const Rows<Bgr24> square = RowsOf<Bgr24>(CPixelate().Apply(stripes, Cells(50, 100, 1)));
  ASSERT_EQ(tall.size(), 11u);
  ASSERT_EQ(square.size(), 11u);
  // Stored rows 0-5 are a cell row: green (0 + 10 + ... + 50) / 6 = 25; 6-10 the rest: (60 + ... + 100) / 5 = 80.
  // Red over columns 3-5 is 4. Square cells of 3 rows: stored rows 0-2 give 10, 9-10 give 95.
  EXPECT_EQ(tall[10][4], Rgb8(4, 25, 0));
  EXPECT_EQ(tall[0][4], Rgb8(4, 80, 0));
  EXPECT_EQ(square[10][4], Rgb8(4, 10, 0));
  EXPECT_EQ(square[0][4], Rgb8(4, 95, 0));
  // The last cell of a row has columns 60 alone.
  EXPECT_EQ(tall[10][60], Rgb8(60, 25, 0));
}

TEST(Pixelate, ReportsTheFirstRowOfEachRowOfCells) {
  ProgressLog log;
  CPixelateParams watched = Cells(50, 100, 0);
  watched.SetProgress(log.Get());
  ASSERT_TRUE(CPixelate().Apply(MakeScene(61, 11), watched));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{0, 11}, {6, 11}}));

  CPixelateParams cancelled;
  cancelled.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CPixelate().Apply(MakeScene(61, 11), cancelled));
}

}  // namespace
}  // namespace qor
