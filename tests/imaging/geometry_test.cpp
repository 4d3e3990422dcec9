/*
 * Checks plane geometry on points, quadrilaterals and rectangles, and the copying of pixel rows.
 * Expected values are small enough to work out by hand; floating-point results get a tolerance
 * where trigonometry or division is involved, and integer variants are compared exactly, which
 * fixes how they round. The row copy is tested against pre-filled destinations, so that rows
 * outside the requested range can be seen to stay as they were.
 */
#include "imaging/geometry.h"

#include <numbers>

#include "coded_pictures.h"

namespace qor {
namespace {

constexpr double kPi = std::numbers::pi;

void ExpectNear(const PointD& actual, const PointD& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12);
  EXPECT_NEAR(actual.y, expected.y, 1e-12);
}

TEST(Geometry, TurnsAndExtends) {
  // A positive angle turns the x axis towards the y axis.
  ExpectNear(RotatePointAboutCentre({1, 0}, 0, 0, kPi / 2), {0, 1});
  ExpectNear(RotatePointAboutCentre({3, 2}, 1, 2, kPi), {-1, 2});
  // -10 + 0.5 truncates toward zero.
  EXPECT_EQ(RotatePointAboutCentreInt({10, 0}, 0, 0, kPi), (POINT{-9, 0}));
  EXPECT_EQ(RotatePointAboutCentreInt({13, 7}, 3, 7, kPi / 2), (POINT{3, 17}));
  // Offsets whose squares pass 32 bits.
  EXPECT_EQ(RotatePointAboutCentreInt({100000, 0}, 0, 0, kPi / 2), (POINT{0, 100000}));

  // The distance is added past the second point: from (0, 0) to (3, 4) is 5, and 5 more gives (6,
  // 8). A negative distance shortens the segment.
  ExpectNear(ExtendSegment({0, 0}, {3, 4}, 5), {6, 8});
  ExpectNear(ExtendSegment({1, 1}, {1, 5}, -1), {1, 4});
  ExpectNear(PointAtAngle({1, 2}, kPi / 2, 3), {1, 5});
  EXPECT_DOUBLE_EQ(IP_PointDistance({1, 1}, {4, 5}), 5);
  // The difference, 4294967294, does not fit in 32 bits, so it must be formed in a wider type.
  EXPECT_DOUBLE_EQ(PointDistanceInt({-2147483647, 0}, {2147483647, 0}), 4294967294.0);
  EXPECT_DOUBLE_EQ(PointAngle({1, 1}, {1, 3}), kPi / 2);
  // Coinciding points have no direction; the angle is defined as 0.
  EXPECT_DOUBLE_EQ(PointAngle({2, 2}, {2, 2}), 0);
}

TEST(Geometry, EqualizesQuadrilateralCorners) {
  // A rectangle: centre (2, 1), every corner sqrt(5) away.
  PointD rectangle[4] = {{0, 0}, {4, 0}, {4, 2}, {0, 2}};
  EqualizeQuadCorners(rectangle);
  EXPECT_EQ(rectangle[2], (PointD{4, 2}));
  EXPECT_EQ(rectangle[0], (PointD{0, 0}));

  // A trapezoid: the diagonals cross at (2, 4/3), the top corners are nearest and the bottom ones move to them.
  PointD trapezoid[4] = {{0, 0}, {4, 0}, {3, 2}, {1, 2}};
  // The top corners lie sqrt(13) / 3 from the crossing and the bottom ones twice that, so each
  // bottom corner moves halfway along its diagonal: (0, 0) goes to (1, 2/3).
  EqualizeQuadCorners(trapezoid);
  ExpectNear(trapezoid[0], {1, 2.0 / 3});
  ExpectNear(trapezoid[1], {3, 2.0 / 3});
  EXPECT_EQ(trapezoid[2], (PointD{3, 2}));
  EXPECT_EQ(trapezoid[3], (PointD{1, 2}));

  // A lopsided one: the diagonals cross at (49/13, 49/13), p3 is nearest (3.03), and the others come to (1.63, 1.63),
  // (6.54, 2.54) and (5.91, 5.91), truncated.
  POINT integers[4] = {{0, 0}, {10, 1}, {7, 7}, {1, 5}};
  EqualizeQuadCornersInt(integers);
  EXPECT_THAT(integers, testing::ElementsAre(POINT{1, 1}, POINT{6, 2}, POINT{5, 5}, POINT{1, 5}));

  // Twice as wide in x: the trapezoid (0, 0), (2, 0), (1.5, 2), (0.5, 2) scaled by 2 is the one above.
  PointD narrow[4] = {{0, 0}, {2, 0}, {1.5, 2}, {0.5, 2}};
  // Distances are measured after scaling and the result is scaled back, so x = 1 from the
  // trapezoid above returns as 0.5.
  EqualizeQuadCornersScaled(narrow, 2, 1);
  ExpectNear(narrow[0], {0.5, 2.0 / 3});
  POINT untouched[4] = {{0, 0}, {4, 0}, {3, 2}, {1, 2}};
  // A zero scale could not be divided out again, so the corners stay put.
  EqualizeQuadCornersScaledInt(untouched, 0, 1);
  EXPECT_EQ(untouched[0], (POINT{0, 0}));
}

TEST(Geometry, ClipsAndScalesRectangles) {
  // The limits come as both x bounds and then both y bounds, not in the order of a RECT.
  EXPECT_EQ(IP_ClipRect({-5, -5, 700, 500}, 0, 640, 0, 480), (RECT{0, 0, 640, 480}));
  EXPECT_EQ(IP_ScaleRect({1, 1, 3, 3}, 0.5, 0.5), (RECT{1, 1, 2, 2}));
  EXPECT_EQ(IP_ScaleRect({-3, 10, 7, 20}, 0.5, 0.25), (RECT{-1, 3, 4, 5}));  // -1.5 + 0.5 truncates to -1
  EXPECT_EQ(IP_ScalePoint(POINT{5, 3}, 1.5, 2), (POINT{8, 6}));
  // 640 x 1e10 is past the int range and is held at its largest value.
  EXPECT_EQ(IP_ScalePoint(SIZE{640, 480}, 1e10, 0.1), (SIZE{2147483647, 48}));
}

TEST(Geometry, PicksTheUnitSquareEdgeAPointLeavesBy) {
  struct Case {
    PointD Point;
    std::optional<Segment> Edge;
  };
  // x is judged before y: (-0.5, 2) leaves by the left edge though it is also above the square.
  // NaN counts as left, and points on the border, such as (1, 0), count as inside.
  const Case cases[] = {
      {{-0.5, 2}, UnitSquareLeftEdge()},
      {{std::nan(""), 0.5}, UnitSquareLeftEdge()},
      {{1.5, -3}, UnitSquareRightEdge()},
      {{0.5, 1.25}, UnitSquareTopEdge()},
      {{0.5, -0.1}, UnitSquareBottomEdge()},
      {{0.5, 0.5}, std::nullopt},
      {{1, 0}, std::nullopt},
  };
  for (const auto& [point, edge] : cases) EXPECT_EQ(UnitSquareExitEdge(point), edge) << point.x << ", " << point.y;
  EXPECT_EQ(UnitSquareTopEdge(), (Segment{{0, 1}, {1, 1}}));
  EXPECT_EQ(UnitSquareRightEdge(), (Segment{{1, 1}, {1, 0}}));
}

TEST(Geometry, CopiesRowsBetweenImages) {
  const DIBHandle source = MakeCoded(24, 5, 12);
  const DIBHandle destination = MakeDirty(24, {5, 6});
  // Memory rows 7..9 of the source into rows 2..4.
  ASSERT_TRUE(IP_CopyRows(source, destination, 2, 5, 7));
  const auto from = ReadBytes(*source);
  const auto to = ReadBytes(*destination);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::ranges::equal(to.Row(2 + k), from.Row(7 + k))) << k;
  EXPECT_TRUE(std::ranges::all_of(to.Row(1), [](std::uint8_t byte) { return byte == 0xFF; }));
  EXPECT_TRUE(std::ranges::all_of(to.Row(5), [](std::uint8_t byte) { return byte == 0xFF; }));

  // An empty range succeeds even with a source row far past the end.
  EXPECT_TRUE(IP_CopyRows(source, destination, 4, 4, 100));
  const DIBHandle tall = MakeDirty(24, {5, 12});
  EXPECT_FALSE(IP_CopyRows(source, tall, 0, 10, 5));  // rows 5..14 of 12
  EXPECT_FALSE(IP_CopyRows(source, destination, -1, 2, 0));
  EXPECT_FALSE(IP_CopyRows(source, destination, 0, 7, 0));
  EXPECT_FALSE(IP_CopyRows(source, destination, 0, 2, -1));
  // Width and depth must both match, as rows are copied byte for byte.
  EXPECT_FALSE(IP_CopyRows(source, MakeDirty(24, {4, 6}), 0, 2, 0));
  EXPECT_FALSE(IP_CopyRows(source, MakeDirty(64, {5, 6}), 0, 2, 0));
  EXPECT_FALSE(IP_CopyRows({}, destination, 0, 2, 0));
}

}  // namespace
}  // namespace qor
