#include "imaging/quadratic_blur.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(QuadraticBlur, WeighsByTheSquareOfTheDistanceLeftAndRenormalisesAtTheEdges) {
  // Radius 1: weights 1, 4, 1, so the first pixel is (4 x 10 + 20) / 5 = 12 and the last (80 + 4 x 160) / 5 = 144. A
  // single row is left alone by the pass down the columns.
  const DIBHandle row = MakeImage<Grey8>(Rows<Grey8>{{10, 20, 40, 80, 160}});
  const DIBHandle blurred = NewDIBLike(*row);
  ASSERT_TRUE(IP_QuadraticBlur8(*row, *blurred, 1));
  EXPECT_EQ(RowsOf<Grey8>(blurred), (Rows<Grey8>{{12, 130 / 6, 260 / 6, 520 / 6, 144}}));

  // Radius 2 along a 64-bit row: weights 1, 4, 9, 4, 1. Left end 9 x 1000 / 14, then 4000 / 18 and 1000 / 19; right
  // end 9 x 7000 / 14, 4 x 7000 / 18, 7000 / 19. The fourth word becomes 0.
  const DIBHandle deep =
      MakeImage<Rgba64>(Rows<Rgba64>{{Rgb16(1000, 0, 7), Rgb16(0, 0, 7), Rgb16(0, 0, 7), Rgb16(0, 0, 7), Rgb16(0, 0, 7),
                                      Rgb16(0, 0, 7), Rgb16(7000, 0, 7)}});
  ASSERT_TRUE(IP_QuadraticBlur16(*deep, *deep, 2));
  const auto red = [](int level) { return Rgb16(level, 0, 7, 0); };
  EXPECT_EQ(RowsOf<Rgba64>(deep),
            (Rows<Rgba64>{{red(642), red(222), red(52), red(0), red(368), red(1555), red(4500)}}));
}

TEST(QuadraticBlur, BlursEachChannelDownAColumn) {
  // One column, so only the pass down it counts; blue rises, green falls and red stays.
  const int blue[] = {10, 20, 40, 80, 160};
  DIBHandle column = MakeImage<Bgr24>(1, 5, [&](int, int y) { return Rgb8(90, blue[4 - y], blue[y]); });
  ASSERT_TRUE(IP_QuadraticBlur8(*column, *column, 1));
  const int expected[] = {12, 130 / 6, 260 / 6, 520 / 6, 144};
  for (int y = 0; y < 5; ++y) EXPECT_EQ(PixelAt<Bgr24>(column, 0, y), Rgb8(90, expected[4 - y], expected[y])) << y;

  // Grey words, and a flat picture under the widest window.
  DIBHandle words = MakeImage<Grey16>(1, 3, [](int, int y) { return y == 0 ? 60000 : 0; });
  ASSERT_TRUE(IP_QuadraticBlur16(*words, *words, 1));
  EXPECT_EQ(RowsOf<Grey16>(words), (Rows<Grey16>{{48000}, {10000}, {0}}));
  const DIBHandle flat = MakeFlat<Bgr24>(13, 9, Rgb8(200, 3, 77));
  ASSERT_TRUE(IP_QuadraticBlur8(*flat, *flat, kQuadraticBlurMaxRadius));
  EXPECT_TRUE(SameImage(flat, MakeFlat<Bgr24>(13, 9, Rgb8(200, 3, 77))));
}

TEST(QuadraticBlur, ReportsItsSliceAndRefusesBadRadiiAndDepths) {
  const DIBHandle scene = MakeScene(5, 4);
  const DIBHandle target = NewDIBLike(*scene);
  ProgressLog log;
  ASSERT_TRUE(WithThreads(1, [&] { return IP_QuadraticBlur8(*scene, *target, 1, log.Get()); }));
  // Row y of 2 x 4 rows: trunc(y / 8 x 100).
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{
                             {0, 100}, {12, 100}, {25, 100}, {37, 100}, {50, 100}, {62, 100}, {75, 100}, {87, 100}}));
  EXPECT_FALSE(IP_QuadraticBlur8(*scene, *target, 1, CancelAtOnce()));

  EXPECT_FALSE(IP_QuadraticBlur8(*scene, *target, 0));
  EXPECT_FALSE(IP_QuadraticBlur8(*scene, *target, kQuadraticBlurMaxRadius + 1));
  EXPECT_FALSE(IP_QuadraticBlur8(*scene, *NewDIB(5, 5, PF_BGR24), 1));
  EXPECT_FALSE(IP_QuadraticBlur16(*scene, *target, 1));
  const DIBHandle words = MakeNoise(5, 4, PF_RGB555);
  EXPECT_FALSE(IP_QuadraticBlur16(*words, *NewDIBLike(*words), 1));
  const DIBHandle quads = MakeNoise(5, 4, PF_BGRA32);
  EXPECT_FALSE(IP_QuadraticBlur8(*quads, *NewDIBLike(*quads), 1));
}

}  // namespace
}  // namespace qor
