#include "effects/filters/stylise/pencil.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(Pencil, DrawsTheNegativeOfTheLaplacian) {
  // A red dot of 40 at (1, 1): the Laplacian gives 160 on it and -40, clamped to 0, beside it; the negative then
  // turns 160 into 95 and every 0 into white.
  const DIBHandle dot =
      MakeImage<Bgr24>(5, 3, [](int x, int y) { return x == 1 && y == 1 ? Rgb8(40, 0, 0) : Bgr24{}; });
  const Bgr24 w = Rgb8(255, 255, 255);
  EXPECT_EQ(RowsOf<Bgr24>(CPencil().ApplyWithDefaults(dot)),
            (Rows<Bgr24>{{w, w, w, w, w}, {w, Rgb8(95, 255, 255), w, w, w}, {w, w, w, w, w}}));
  EXPECT_EQ(RowsOf<Bgr24>(CPencil().ApplyWithDefaults(MakeFlat(7, 4, Rgb8(10, 200, 90)))),
            Rows<Bgr24>(4, std::vector<Bgr24>(7, w)));
  // A grey picture is drawn in colour and comes back grey: the negative then works on its own format.
  const DIBHandle grey = CPencil().ApplyWithDefaults(MakeFlat(7, 4, Grey8{90}));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->GetBitCount(), 8);
  EXPECT_EQ(RowsOf<Grey8>(grey), Rows<Grey8>(4, std::vector<Grey8>(7, 255)));
}

TEST(Pencil, ReportsBothStepsAndFailsWhenEitherIsCancelled) {
  ProgressLog log;
  CPencilParams params;
  params.SetProgress(log.Get(0.5, 0.75));  // Only the callback is passed on: each step reports its own rows.
  ASSERT_TRUE(WithThreads(1, [&] { return CPencil().Apply(MakeScene(9, 6), params); }));
  ASSERT_EQ(log.Calls().size(), 12u);
  EXPECT_EQ(log.Calls()[5], std::pair(5, 6));
  EXPECT_EQ(log.Calls()[6].second, 6);

  for (const int cancelAt : {0, 6}) {  // In the convolution, then in the negative.
    ProgressLog cancelling(cancelAt);
    params.SetProgress(cancelling.Get());
    EXPECT_FALSE(WithThreads(1, [&] { return CPencil().Apply(MakeScene(9, 6), params); })) << cancelAt;
  }
}

}  // namespace
}  // namespace qor
