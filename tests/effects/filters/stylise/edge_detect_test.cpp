#include "effects/filters/stylise/edge_detect.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(EdgeDetect, BrightensWhatDiffersFromItsNeighbours) {
  // 1 1 1 / 1 -8 1 / 1 1 1: a dot of 40 at (1, 1) gives -320, clamped to 0, on itself and 40 on its inner neighbour
  // (2, 1); the border and the flat blue give 0.
  const DIBHandle dot =
      MakeImage<Bgr24>(5, 3, [](int x, int y) { return x == 1 && y == 1 ? Rgb8(40, 0, 70) : Rgb8(0, 0, 70); });
  const Bgr24 k{};
  EXPECT_EQ(RowsOf<Bgr24>(CEdgeDetect().ApplyWithDefaults(dot)),
            (Rows<Bgr24>{{k, k, k, k, k}, {k, k, Rgb8(40, 0, 0), k, k}, {k, k, k, k, k}}));
}

TEST(EdgeDetect, FailsWhenCancelled) {
  CEdgeDetectParams params;
  params.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CEdgeDetect().Apply(MakeScene(9, 6), params));
}

}  // namespace
}  // namespace qor
