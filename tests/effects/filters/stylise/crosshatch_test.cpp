#include "effects/filters/stylise/crosshatch.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(Crosshatch, HatchesWithTheFiveByFiveKernel) {
  // A red dot of 100 at (2, 2) on flat green 50. The centre row of the kernel, -1 1 1 1 -1, meets the dot with 1 at
  // x = 2 and 3 and with -1 at x = 4: 100 / 5 = 20 and -20, clamped to 0. The flat green stays: sum 5, divided by 5.
  const DIBHandle dot =
      MakeImage<Bgr24>(7, 5, [](int x, int y) { return x == 2 && y == 2 ? Rgb8(100, 50, 0) : Rgb8(0, 50, 0); });
  const Bgr24 g = Rgb8(0, 50, 0);
  const Rows<Bgr24> expected = {
      {g, g, g, g, g, g, g}, {g, g, g, g, g, g, g}, {g, g, Rgb8(20, 50, 0), Rgb8(20, 50, 0), g, g, g},
      {g, g, g, g, g, g, g}, {g, g, g, g, g, g, g},
  };
  EXPECT_EQ(RowsOf<Bgr24>(CCrosshatch().ApplyWithDefaults(dot)), expected);
}

TEST(Crosshatch, GivesTheSamePictureInBands) {
  const DIBHandle source = MakeScene(33, 41);
  CCrosshatch one;
  one.SetMaxThreads(1);
  const DIBHandle alone = one.ApplyWithDefaults(source);
  ASSERT_TRUE(alone);
  CCrosshatch many;
  many.SetMaxThreads(8);
  EXPECT_TRUE(SameImage(many.ApplyWithDefaults(source), alone));
}

TEST(Crosshatch, FailsWhenCancelledOrSmallerThanItsKernel) {
  CCrosshatchParams cancelled;
  cancelled.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CCrosshatch().Apply(MakeScene(9, 6), cancelled));
  EXPECT_FALSE(CCrosshatch().ApplyWithDefaults(MakeScene(4, 9)));
}

}  // namespace
}  // namespace qor
