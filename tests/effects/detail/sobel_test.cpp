#include "effects/detail/sobel.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(Sobel, GivesTheLargerResponseOfEachChannel) {
  // 5 x 4, rows from the top. Red steps by 20 between columns 1 and 2, green by 30 between rows 1 and 2, and blue
  // has a dot of 60 at (2, 1), which tells the rows above and below the dot apart.
  const DIBHandle source = MakeImage<Bgr24>(
      5, 4, [](int x, int y) { return Rgb8(x >= 2 ? 20 : 0, y >= 2 ? 30 : 0, x == 2 && y == 1 ? 60 : 0); });
  // Red: |Gx| = 4 x 20 where the step lies within the window. Green: |Gy| = 4 x 30. Blue: the dot weighs 2 in the
  // window of its row's neighbours (120), 2 in the vertical sum of the pixel under it (120), and 1 elsewhere (60).
  const Bgr24 k{};
  const Rows<Bgr24> expected = {
      {k, k, k, k, k},
      {k, Rgb8(80, 120, 120), Rgb8(80, 120, 0), Rgb8(0, 120, 120), k},
      {k, Rgb8(80, 120, 60), Rgb8(80, 120, 120), Rgb8(0, 120, 60), k},
      {k, k, k, k, k},
  };
  EXPECT_EQ(RowsOf<Bgr24>(CSobel().ApplyWithDefaults(source)), expected);
}

TEST(Sobel, IsBlackOnAFlatPictureAndClampsAStrongEdge) {
  EXPECT_EQ(RowsOf<Bgr24>(CSobel().ApplyWithDefaults(MakeFlat(5, 3, Rgb8(200, 90, 7)))),
            Rows<Bgr24>(3, std::vector<Bgr24>(5, Bgr24{})));
  // |Gx| = 4 x 255 beside the edge, clamped.
  const DIBHandle edge = MakeImage<Bgr24>(5, 3, [](int x, int) { return x >= 2 ? Rgb8(255, 255, 255) : Bgr24{}; });
  const Bgr24 w = Rgb8(255, 255, 255);
  EXPECT_EQ(RowsOf<Bgr24>(CSobel().ApplyWithDefaults(edge)),
            (Rows<Bgr24>{{{}, {}, {}, {}, {}}, {{}, w, w, {}, {}}, {{}, {}, {}, {}, {}}}));
}

TEST(Sobel, GivesTheSamePictureInBands) {
  const DIBHandle source = MakeScene(41, 37);
  CSobel one;
  one.SetMaxThreads(1);
  const DIBHandle alone = WithThreads(1, [&] { return one.ApplyWithDefaults(source); });
  CSobel many;
  many.SetMaxThreads(8);
  EXPECT_TRUE(SameImage(WithThreads(8, [&] { return many.ApplyWithDefaults(source); }), alone));
  EXPECT_TRUE(SameImage(many.ApplyWithDefaults(InStrips(source)), alone));
}

TEST(Sobel, FailsWhenCancelledOrGivenAnotherDepth) {
  ProgressLog log(1);
  CSobelParams cancelled;
  cancelled.SetProgress(log.Get());
  cancelled.m_bAllowMultithreading = false;
  EXPECT_FALSE(WithThreads(1, [&] { return CSobel().Apply(MakeScene(9, 25), cancelled); }));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{0, 25}, {10, 25}}));  // Every tenth row.

  CSobelParams unconverted;
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(CSobel().Apply(MakeScene(9, 9, PF_RGBA64), unconverted));
}

TEST(SobelImage, IsKeptUntilTheCachesAreDropped) {
  struct User : Effect<User, CSobelParams> {
    std::vector<DIBHandle> Seen;
    DIBHandle Render(const DIBHandle& source, const Params&) override {
      Seen.push_back(GetSobelImage());
      Seen.push_back(GetSobelImage());
      SetKeepCache(false);
      Seen.push_back(GetSobelImage());
      return source;
    }
  } user;
  user.ApplyWithDefaults(MakeScene(9, 7));
  ASSERT_EQ(user.Seen.size(), 3u);
  EXPECT_TRUE(SameImage(user.Seen[0], CSobel().ApplyWithDefaults(MakeScene(9, 7))));
  EXPECT_EQ(user.Seen[1], user.Seen[0]);
  EXPECT_NE(user.Seen[2], user.Seen[0]);
  EXPECT_TRUE(SameImage(user.Seen[2], user.Seen[0]));
}

}  // namespace
}  // namespace qor
