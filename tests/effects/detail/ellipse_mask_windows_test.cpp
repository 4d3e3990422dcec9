#include "effects/detail/ellipse_mask.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

/// Levels at (x, memory row y).
int LevelAt(const DIBHandle& mask, int x, int y) { return ReadView<Grey8>(*mask)(x, y); }

TEST(EllipseMask, DrawsAlongTheLineJoiningThePoints) {
  // Upright: from row 10 to row 50 about column 20, 11 wide.
  const DIBHandle upright = IP_EllipseMaskDIB({41, 61}, {20, 10}, {20, 50}, 11, false, 0);
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->GetPixelFormat(), PF_Grey8);
  for (const POINT inside : {POINT{20, 30}, POINT{20, 15}, POINT{20, 45}, POINT{17, 30}, POINT{23, 30}}) {
    EXPECT_LT(LevelAt(upright, inside.x, inside.y), 40) << inside.x << "," << inside.y;
  }
  for (const POINT outside : {POINT{20, 3}, POINT{20, 57}, POINT{28, 30}, POINT{12, 30}, POINT{0, 0}, POINT{40, 60}}) {
    EXPECT_GT(LevelAt(upright, outside.x, outside.y), 215) << outside.x << "," << outside.y;
  }

  // Level: from column 5 to column 35 along row 30.
  const DIBHandle level = IP_EllipseMaskDIB({41, 61}, {5, 30}, {35, 30}, 11, false, 0);
  ASSERT_TRUE(level);
  EXPECT_LT(LevelAt(level, 20, 30), 40);
  EXPECT_LT(LevelAt(level, 10, 30), 40);
  EXPECT_GT(LevelAt(level, 20, 40), 215);
  EXPECT_GT(LevelAt(level, 20, 20), 215);
  EXPECT_GT(LevelAt(level, 39, 30), 215);
}

TEST(EllipseMask, InvertsAndFeathers) {
  const DIBHandle light = IP_EllipseMaskDIB({41, 61}, {20, 10}, {20, 50}, 11, true, 0);
  ASSERT_TRUE(light);
  EXPECT_GT(LevelAt(light, 20, 30), 215);
  EXPECT_LT(LevelAt(light, 20, 3), 40);

  EXPECT_TRUE(SameImage(IP_EllipseMaskDIB({41, 61}, {20, 10}, {20, 50}, 11, false, 0),
                        IP_EllipseMaskDIB({41, 61}, {20, 10}, {20, 50}, 11, false, 1)));
  // A wide feather softens the edge: the pixel just outside is no longer white, the centre no longer black.
  const DIBHandle soft = IP_EllipseMaskDIB({41, 61}, {20, 10}, {20, 50}, 11, false, 100);
  ASSERT_TRUE(soft);
  EXPECT_LT(LevelAt(soft, 27, 30), 215);
  EXPECT_GT(LevelAt(soft, 20, 30), LevelAt(IP_EllipseMaskDIB({41, 61}, {20, 10}, {20, 50}, 11, false, 0), 20, 30));

  EXPECT_FALSE(IP_EllipseMaskDIB({41, 61}, {20, 10}, {20, 50}, 11, false, 50, CancelAtOnce()));
  EXPECT_FALSE(IP_EllipseMaskDIB({0, 61}, {20, 10}, {20, 50}, 11, false, 50));
}

TEST(EllipseMask, LeavesTheMaskBlankForAnEllipseWithoutArea) {
  // No width, or both points in one place: nothing is drawn, and the blur keeps the white flat.
  for (const auto& [b, width] : {std::pair{POINT{20, 50}, 0.0}, {POINT{20, 10}, 11.0}}) {
    const DIBHandle mask = IP_EllipseMaskDIB({41, 61}, {20, 10}, b, width, false, 50);
    ASSERT_TRUE(mask);
    EXPECT_EQ(RowsOf<Grey8>(mask), Rows<Grey8>(61, std::vector<Grey8>(41, 255))) << width;
  }
}

}  // namespace
}  // namespace qor
