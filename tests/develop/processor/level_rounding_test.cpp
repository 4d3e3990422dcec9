#include "develop/processor/level_rounding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qor {
namespace {

// The rounding written out: the nearest integer with ties to even (the float default of nearbyint), limited to the
// levels, NaN as 0.
int Expected(float x) {
  if (std::isnan(x)) return 0;
  return static_cast<int>(std::clamp(std::nearbyint(x), 0.0f, 65535.0f));
}

// Every multiple of 1/256 from below 0 to beyond the top level (each half and quarter among them, so every tie both
// ways), the floats on either side of each tie, and the values at the ends of the float range.
TEST(LevelRounding, AgreesWithNearestEvenOverTheWholeLevelRange) {
  for (std::int64_t k = -4096; k <= std::int64_t{65537} * 256; ++k) {
    const float x = static_cast<float>(k) / 256.0f;
    ASSERT_EQ(RoundToLevel16(x), Expected(x)) << "x = " << x;
    if (k % 128 == 0 && k % 256 != 0) {
      const float below = std::nextafter(x, 0.0f), above = std::nextafter(x, 70000.0f);
      ASSERT_EQ(RoundToLevel16(below), Expected(below)) << "x = " << below;
      ASSERT_EQ(RoundToLevel16(above), Expected(above)) << "x = " << above;
    }
  }
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const struct {
    float X;
    int Level;
  } ends[] = {
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {-kInfinity, 0},
      {kInfinity, 65535},
      {std::numeric_limits<float>::max(), 65535},
      {std::numeric_limits<float>::lowest(), 0},
      {std::numeric_limits<float>::denorm_min(), 0},
      {-0.0f, 0},
      {0.5f, 0},
      {1.5f, 2},
      {2.5f, 2},
      {65534.5f, 65534},
      {65535.5f, 65535},
  };
  for (const auto& end : ends) EXPECT_EQ(RoundToLevel16(end.X), end.Level) << "x = " << end.X;
}

}  // namespace
}  // namespace qor
