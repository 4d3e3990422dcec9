/*
 * Checks the point helpers on inputs whose answers can be worked out by hand: conversions,
 * midpoints, lengths, nearness, signed line distance, intersections and the filling of gaps in a
 * polyline. The tests share only the two 32-bit extremes, which give coordinate differences too
 * wide for 32 bits. Densifying works in place and reports success separately, so its tests look at
 * both the result and the vector.
 */
#include "imaging/points.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qor {
namespace {

constexpr LONG kMin = std::numeric_limits<std::int32_t>::min();
constexpr LONG kMax = std::numeric_limits<std::int32_t>::max();

TEST(Points, ConvertAndFindMidpoints) {
  EXPECT_EQ(IP_PointToPointD({3, -4}), (PointD{3, -4}));
  EXPECT_EQ(IP_PointDToPoint({2.9, -2.9}), (POINT{2, -2}));
  // Out-of-range values saturate and NaN becomes 0.
  EXPECT_EQ(IP_PointDToPoint({1e12, std::nan("")}), (POINT{kMax, 0}));

  EXPECT_EQ(IP_MidpointInt({0, 0}, {-3, 3}), (POINT{-1, 1}));
  EXPECT_EQ(IP_MidpointInt({5, 5}, {0, 0}), (POINT{3, 3})) << "5 + (-5) / 2, truncated towards zero";
  // The difference is 2^32 - 1, so it needs more than 32 bits; half of it, 2147483647, is added to
  // the first point, giving -1 and 0.
  EXPECT_EQ(IP_MidpointInt({kMin, kMax}, {kMax, kMin}), (POINT{-1, 0}));
  EXPECT_EQ(IP_MidpointD({1, 2}, {2, 5}), (PointD{1.5, 3.5}));
}

TEST(Points, MeasureLengthsAndNearness) {
  EXPECT_EQ(IP_ScaledLength(3, 4, 0.1), 1) << "truncate(0.5) is raised to 1";
  EXPECT_EQ(IP_ScaledLength(30, 40, 0.5), 25);
  EXPECT_EQ(IP_ScaledLength(1, 1, 3), 3) << "the length is truncated before scaling";

  EXPECT_FALSE(IP_IsPointNear({0, 0}, {3, 4}, 5));
  EXPECT_TRUE(IP_IsPointNear({0, 0}, {3, 4}, 6));
  // Here the squared distance is about 3.7e19, beyond even a 64-bit integer.
  EXPECT_FALSE(IP_IsPointNear({kMin, kMin}, {kMax, kMax}, kMax));

  const RECT rect{0, 0, 10, 4};
  // A point inside is at distance 0, and squares are compared: radius -1 acts like 1, while 0
  // fails because 0 is not below 0.
  EXPECT_TRUE(IP_IsPointNearRect({5, 2}, rect, 1));
  EXPECT_TRUE(IP_IsPointNearRect({5, 2}, rect, -1));
  EXPECT_FALSE(IP_IsPointNearRect({5, 2}, rect, 0));
  EXPECT_FALSE(IP_IsPointNearRect({13, 8}, rect, 5)) << "3, 4 from the corner: 25 is not below 25";
  EXPECT_TRUE(IP_IsPointNearRect({13, 8}, rect, 6));
  EXPECT_FALSE(IP_IsPointNearRect({kMax, kMax}, {kMin, kMin, kMin, kMin}, kMax));

  EXPECT_DOUBLE_EQ(IP_PointLineDistance({0, 0}, {4, 0}, {1, 3}), 3.0);
  // The sign tells the side of the directed line, so callers that want a plain distance must take
  // the absolute value.
  EXPECT_DOUBLE_EQ(IP_PointLineDistance({0, 0}, {4, 0}, {1, -2}), -2.0);
  EXPECT_DOUBLE_EQ(IP_PointLineDistance({1, 1}, {4, 5}, {5, 1}), -16.0 / 5) << "(-4 x 5 + 3 x 1 + 5 - 4) / 5";
  EXPECT_FALSE(std::isfinite(IP_PointLineDistance({2, 2}, {2, 2}, {3, 3})));
}

TEST(Points, IntersectLinesAlongTheFirstLineExceptAtItsEnds) {
  const auto crossing = IP_IntersectLinesD({0, 0}, {1, 0}, {2, -1}, {2, 1});
  ASSERT_TRUE(crossing);
  EXPECT_EQ(*crossing, (PointD{2, 0})) << "t = 2 lies beyond the first segment";
  EXPECT_FALSE(IP_IntersectLinesD({0, 0}, {1, 0}, {1, -1}, {1, 1})) << "t = 1";
  EXPECT_FALSE(IP_IntersectLinesD({0, 0}, {1, 0}, {0, -1}, {0, 1})) << "t = 0";
  EXPECT_FALSE(IP_IntersectLinesD({0, 0}, {1, 0}, {0, 1}, {5, 1})) << "parallel";
  EXPECT_FALSE(IP_IntersectLinesD({0, 0}, {1, std::nan("")}, {0, 1}, {5, 2}));

  // t = 0.5 on (0, 0)-(2, 1) is (1, 0.5), which rounds half up.
  EXPECT_EQ(IP_IntersectLines({0, 0}, {2, 1}, {1, -5}, {1, 5}), (POINT{1, 1}));
  // Both segments lie on one line, which counts as parallel and gives no point.
  EXPECT_FALSE(IP_IntersectLines({0, 0}, {2, 1}, {4, 2}, {6, 3}));
}

TEST(Points, DensifyFillsGapsWithUnitSteps) {
  struct Case {
    std::vector<POINT> In;
    std::vector<POINT> Out;
  };
  // Steps run over whole k up to the length d, then the end point is added. With d = 3, k = 3
  // already lands on the end, so it appears twice; neighbouring points get no steps.
  const Case cases[] = {
      {{{0, 0}, {3, 0}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 0}}},
      {{{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
      // d = sqrt(5): k = 1 truncates back to the start, k = 2 gives (1, 0), from where (2, 1) is near enough.
      {{{0, 0}, {2, 1}}, {{0, 0}, {0, 0}, {1, 0}, {2, 1}}},
      {{{0, 0}, {0, -3}, {-1, -3}}, {{0, 0}, {0, -1}, {0, -2}, {0, -3}, {0, -3}, {-1, -3}}},
      {{{7, 7}}, {{7, 7}}},
  };
  for (const Case& c : cases) {
    std::vector<POINT> points = c.In;
    EXPECT_TRUE(IP_DensifyPolyline(points));
    EXPECT_EQ(points, c.Out) << c.In.size() << " points from (" << c.In[0].x << ", " << c.In[0].y << ")";
  }
}

TEST(Points, DensifyRefusesStrokesThatWouldNotFitInMemory) {
  std::vector<POINT> points = {{kMin, 0}, {kMax, 0}};
  EXPECT_FALSE(IP_DensifyPolyline(points));
  EXPECT_EQ(points, (std::vector<POINT>{{kMin, 0}, {kMax, 0}}));

  std::vector<POINT> diagonal = {{0, 0}, {1000, 1000}};
  ASSERT_TRUE(IP_DensifyPolyline(diagonal));
  EXPECT_EQ(diagonal.back(), (POINT{1000, 1000}));
  // A step moves each coordinate by about 0.707, so truncation may repeat a value but never skips
  // one.
  for (std::size_t i = 1; i < diagonal.size(); ++i) {
    ASSERT_LE(std::abs(diagonal[i].x - diagonal[i - 1].x), 1) << i;
    ASSERT_LE(std::abs(diagonal[i].y - diagonal[i - 1].y), 1) << i;
  }
}

}  // namespace
}  // namespace qor
