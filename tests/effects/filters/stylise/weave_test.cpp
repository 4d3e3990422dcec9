#include "effects/filters/stylise/weave.h"

#include <algorithm>
#include <climits>
#include <string>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

CWeaveParams Strands(int width, int gap, COLORREF background) {
  CWeaveParams params;
  params.StrandWidth = width;
  params.Gap = gap;
  params.Background = background;
  return params;
}

Bgr24 Source(int x, int y) { return Rgb8(10 * x + 5, 250 - 12 * y, 100 + x); }

TEST(Weave, AddToPixelAndTheShadeCurve) {
  Bgr24 pixel = Rgb8(10, 128, 250);
  AddToPixel24(pixel, 10);
  EXPECT_EQ(pixel, Rgb8(20, 138, 255));
  AddToPixel24(pixel, -30);
  EXPECT_EQ(pixel, Rgb8(0, 108, 225));
  EXPECT_DOUBLE_EQ(WeaveShadeCurve(1.0), 0.8);
  EXPECT_NEAR(WeaveShadeCurve(0.5), 0.09 * 0.8, 1e-15);
}

TEST(Weave, InterlacesShadedStrandsOnTheBackground) {
  // 23 x 13 with strand width 400 and gap 100: s = trunc(13 x 0.4) = 5, g = trunc(100 x 5 x 4 x 0.001) = 2, half
  // strand 2. A strand pixel at distance 0 from an edge is darkened by trunc(0.8 x -255) = -204 ('a'), at 1 by
  // trunc(0.3^2 x 0.8 x -255) = -18 ('b'), else kept ('c'); '.' is the background. Worked through the row and column
  // counters, stored rows counted from the bottom; the map's first row is the top.
  const std::vector<std::string> map = {"aaaaa..ccccc..aaaaa..cc", "ccccccbcccccabccccccbcc", "ccccccbcccccabccccccbcc",
                                        "ccccccbcccccabccccccbcc", "ccccccbcccccabccccccbcc", "ccccccbcccccabccccccbcc",
                                        "bbbbb..bbbbb..bbbbb..bb", "ccccc..aaaaa..ccccc..aa", "cccccabccccccbcccccabcc",
                                        "cccccabccccccbcccccabcc", "cccccabccccccbcccccabcc", "cccccabccccccbcccccabcc",
                                        "cccccabccccccbcccccabcc"};
  const Bgr24 background = Rgb8(7, 8, 9);
  Rows<Bgr24> expected;
  for (int y = 0; y < 13; ++y) {
    auto& row = expected.emplace_back();
    for (int x = 0; x < 23; ++x) {
      Bgr24 pixel = Source(x, y);
      const char code = map[y][x];
      if (code == '.') pixel = background;
      if (code == 'a') AddToPixel24(pixel, -204);
      if (code == 'b') AddToPixel24(pixel, -18);
      row.push_back(pixel);
    }
  }
  const DIBHandle source = MakeImage<Bgr24>(23, 13, Source);
  EXPECT_EQ(RowsOf<Bgr24>(CWeave().Apply(source, Strands(400, 100, 0x090807))), expected);
}

TEST(Weave, WithoutStrandsIsAllBackground) {
  // Strand width 0 gives s = 0, and no row is ever in a strand; so do negative and overflowing widths.
  const DIBHandle source = MakeScene(31, 23);
  const Rows<Bgr24> bare(23, std::vector<Bgr24>(31, Rgb8(1, 2, 3)));
  for (const int width : {0, -500}) {
    EXPECT_EQ(RowsOf<Bgr24>(CWeave().Apply(source, Strands(width, 100, 0x030201))), bare) << width;
  }
  // Strands wider than the picture cover it whole, unshaded where they are far from their edges.
  EXPECT_TRUE(CWeave().Apply(source, Strands(INT_MAX, INT_MAX, 0)));
  EXPECT_TRUE(CWeave().Apply(source, Strands(INT_MIN, INT_MIN, 0)));
}

TEST(Weave, ReportsEachRowAndStopsWhenCancelled) {
  ProgressLog log;
  CWeaveParams watched;
  watched.SetProgress(log.Get());
  ASSERT_TRUE(CWeave().Apply(MakeScene(9, 3), watched));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{0, 3}, {1, 3}, {2, 3}}));
  CWeaveParams cancelled;
  cancelled.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CWeave().Apply(MakeScene(9, 3), cancelled));
}

}  // namespace
}  // namespace qor
