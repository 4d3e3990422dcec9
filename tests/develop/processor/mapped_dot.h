// Following a marked dot through a geometry render and through the coordinate mapper of the same settings.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>

#include "develop/processor/coordinate_mapper.h"
#include "support/images.h"

namespace qor {

/// Expects the mapper to put `dot` (source pixels) within a pixel of the bright centre of `developed`, the render of
/// a MakeDot picture, and to lead from that centre, rounded, back to within 1.5 pixels of the dot.
inline void ExpectMapperFollowsDot(const CDevelopCoordinateMapper& mapper, const DIBHandle& developed, POINT dot) {
  const std::optional<std::pair<double, double>> seen = BrightCentre(developed);
  ASSERT_TRUE(seen);
  const POINT said = mapper.MapPointForward(dot);
  EXPECT_NEAR(said.x, seen->first, 1.0);
  EXPECT_NEAR(said.y, seen->second, 1.0);
  const POINT back = mapper.MapPointBackward(
      {static_cast<LONG>(std::lround(seen->first)), static_cast<LONG>(std::lround(seen->second))});
  EXPECT_NEAR(back.x, dot.x, 1.5);
  EXPECT_NEAR(back.y, dot.y, 1.5);
}

}  // namespace qor
