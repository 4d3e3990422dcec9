#include "imaging/gradient_mask.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(LinearGradientMask, FallsOffBetweenTheTwoLines) {
  const DIBHandle mask = IP_LinearGradientMaskDIB({200, 100}, {0, 50}, {100, 50});
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->GetPixelFormat(), PF_Grey8);
  // 255 on the first line, 255 e^(-0.25 / 0.2) = 73.06 half way, 255 e^-5 = 1.7 on the second, 0 beyond it.
  const std::vector<Grey8> expected = {255, 73, 1, 0, 0};
  for (const Grey8 level : {0, 99}) {
    const auto row = ReadView<Grey8>(*mask).Row(level);
    EXPECT_EQ((std::vector<Grey8>{row[0], row[50], row[100], row[101], row[199]}), expected) << int{level};
  }
}

TEST(LinearGradientMask, PointsCountMemoryRowsFromTheBottom) {
  // A below B on a 7 x 51 mask: the bottom rows are full, the top ones empty.
  const DIBHandle mask = IP_LinearGradientMaskDIB({7, 51}, {3, 0}, {3, 40});
  ASSERT_TRUE(mask);
  const auto view = ReadView<Grey8>(*mask);
  for (int x = 0; x < 7; ++x) {
    EXPECT_EQ(view(x, 0), 255);
    EXPECT_EQ(view(x, 20), 73);
    EXPECT_EQ(view(x, 40), 1);
    EXPECT_EQ(view(x, 50), 0);
  }
}

TEST(LinearGradientMask, ThreadsCancelAndRefusals) {
  const auto make = [] { return IP_LinearGradientMaskDIB({33, 47}, {3, 5}, {29, 40}); };
  EXPECT_TRUE(SameImage(WithThreads(1, make), WithThreads(4, make)));
  EXPECT_FALSE(IP_LinearGradientMaskDIB({33, 47}, {3, 5}, {29, 40}, CancelAtOnce()));
  EXPECT_FALSE(IP_LinearGradientMaskDIB({33, 47}, {3, 5}, {3, 5}));
  EXPECT_FALSE(IP_LinearGradientMaskDIB({0, 47}, {3, 5}, {29, 40}));
}

}  // namespace
}  // namespace qor
