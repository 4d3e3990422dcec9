#include <gtest/gtest.h>

#include "effects/framework/params/demosaik_params.h"
#include "effects/framework/params/free_angle_crop_params.h"

namespace qor {
namespace {

TEST(FreeAngleCropParams, IsActiveUnlessUnsetOrEverySideHasTheImagesLength) {
  struct Case {
    std::array<double, 8> corners;
    bool active;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, false},
      {{0, 0, 1, 0, 1, 1, 0, 1}, false},
      {{0, 0, 1.00005, 0, 1.00005, 1, 0, 1}, false},  // Sides of 1.00005 are within 0.0001.
      {{0, 0, 0.5, 0, 0.5, 1, 0, 1}, true},
      {{0, 0, 1.0002, 0, 1.0002, 1, 0, 1}, true},
      {{0, 0, 0, 0, 0, 0, 0, 0.5}, true},
      {{0.5, 0, 1.5, 0, 1.5, 1, 0.5, 1}, false},  // A unit square moved off the image still has unit sides.
  };
  for (const Case& c : cases) {
    CFreeAngleCropParams params;
    params.Corners = c.corners;
    EXPECT_EQ(params.IsCropActive(), c.active) << c.corners[2] << " " << c.corners[7];
  }
}

TEST(DemosaikParams, PatternWordGivesTheColourOfEachCellInEightByTwo) {
  // Red, green over second green, blue in every pair of rows: each row pair is the byte 0xB4.
  constexpr std::uint32_t kRGGB = 0xB4B4B4B4;
  const int expected[2][2] = {{0, 1}, {3, 2}};
  for (int row = 0; row < 10; ++row) {
    for (int column = 0; column < 3; ++column) {
      EXPECT_EQ(CFAColourAt(kRGGB, row, column), expected[row % 2][column % 2]) << row << ", " << column;
    }
  }
  // Row 7, column 1 is the top two bits.
  EXPECT_EQ(CFAColourAt(0xC0000000u, 7, 1), 3);
  EXPECT_EQ(CFAColourAt(0xC0000000u, 7, 0), 0);
}

}  // namespace
}  // namespace qor
