#include "develop/processor/outline_region.h"

#include "support/images.h"

namespace qor {
namespace {

const std::vector<POINT> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
// Row y spans 0 .. 10 - y.
const std::vector<POINT> kTriangle = {{0, 0}, {10, 0}, {0, 10}, {0, 0}};
// Rows 0 and 10 span 0 .. 10, row 5 only 4 .. 6.
const std::vector<POINT> kHourglass = {{0, 0}, {10, 0}, {6, 5}, {10, 10}, {0, 10}, {4, 5}, {0, 0}};

COutlineRegion RegionOf(const std::vector<POINT>& outline) {
  COutlineRegion region;
  EXPECT_TRUE(region.Build(outline));
  return region;
}

std::vector<POINT> Shifted(std::vector<POINT> points, int dx, int dy) {
  for (POINT& point : points) point = {point.x + dx, point.y + dy};
  return points;
}

TEST(OutlinePoints, AreClampedRasterisedAndBounded) {
  std::vector<POINT> points = {{-5, 60}, {100, -1}, {50, 25}};
  ClampPointsToSize({100, 50}, points);
  EXPECT_EQ(points, (std::vector<POINT>{{0, 49}, {99, 0}, {50, 25}}));
  ClampPointsToSize({0, 0}, points);
  EXPECT_EQ(points, (std::vector<POINT>{{0, 0}, {0, 0}, {0, 0}}));

  // Error 2 x 1 - 3 = -1: straight, then diagonal, then straight; the end point comes last, once.
  EXPECT_EQ(RasteriseOutline(std::vector<POINT>{{0, 0}, {3, 1}, {3, 1}, {1, -1}}),
            (std::vector<POINT>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {2, 0}, {1, -1}}));
  EXPECT_EQ(RasteriseOutline(std::vector<POINT>{{0, 0}, {kMaxOutlineExtent * 64, 0}}), std::nullopt);

  EXPECT_EQ(BoundingRectOfPoints(std::vector<POINT>{{3, 9}, {-2, 4}, {7, 5}}), (RECT{-2, 4, 7, 9}));
  EXPECT_EQ(BoundingRectOfPoints({}), (RECT{}));
}

TEST(OutlineRegion, HoldsTheSpanOfEveryRowAndColumn) {
  const COutlineRegion square = RegionOf(kSquare);
  EXPECT_EQ(square.GetBounds(), (RECT{0, 0, 10, 10}));
  for (int y = 0; y <= 10; ++y) {
    EXPECT_EQ(square.GetRowSpan(y).First, 0);
    EXPECT_EQ(square.GetRowSpan(y).Last, 10);
  }
  EXPECT_TRUE(square.RectFits({2, 2, 8, 8}));
  EXPECT_FALSE(square.RectFits({2, 2, 11, 8}));
  EXPECT_FALSE(square.RectFits({5, 2, 4, 8}));

  const COutlineRegion triangle = RegionOf(kTriangle);
  EXPECT_EQ(triangle.GetRowSpan(7).Last, 3);
  EXPECT_EQ(triangle.GetColumnSpan(7).Last, 3);
  EXPECT_TRUE(triangle.ContainsPoint({3, 7}));
  EXPECT_FALSE(triangle.ContainsPoint({4, 7}));
  EXPECT_FALSE(triangle.ContainsPoint({-1, 0}));

  // Only the top and bottom rows are tested.
  const COutlineRegion hourglass = RegionOf(kHourglass);
  EXPECT_EQ(hourglass.GetRowSpan(5).First, 4);
  EXPECT_TRUE(hourglass.RectFits({1, 0, 9, 10}));
  EXPECT_FALSE(hourglass.RectFits({1, 0, 9, 5}));
}

TEST(OutlineRegion, IsNotBuiltFromAnOutlineWithoutAreaOrOutOfReach) {
  const std::vector<std::vector<POINT>> outlines = {
      {}, {{4, 4}, {4, 4}}, {{0, 3}, {9, 3}}, {{-1, 0}, {5, 0}, {5, 5}}, {{0, 0}, {kMaxOutlineExtent + 1, 5}}};
  for (const auto& outline : outlines) {
    COutlineRegion region;
    EXPECT_FALSE(region.Build(outline));
    EXPECT_FALSE(OutlineContainsPoint(outline, {0, 0}));
    EXPECT_EQ(OutlineLargestRect(outline, std::nullopt, false, 1), std::nullopt);
    EXPECT_EQ(OutlineMoveRectInside({0, 0, 1, 1}, outline), std::nullopt);
    RECT r{0, 0, 1, 1};
    EXPECT_FALSE(OutlinePlaceRect(r, outline, false, 1, RectAnchor::Centre, false));
    EXPECT_EQ(r, (RECT{0, 0, 1, 1}));
  }
  EXPECT_TRUE(OutlineContainsPoint(kSquare, {10, 10}));
}

TEST(OutlineRegion, FindsTheLargestRectangle) {
  EXPECT_EQ(OutlineLargestRect(kSquare, std::nullopt, false, 0), (RECT{0, 0, 10, 10}));
  // At twice as wide as tall the six-row bands win (12 columns are cut to 11), and of them the one about the centre.
  for (const int offset : {0, 20}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(OutlineLargestRect(Shifted(kSquare, offset, offset), std::nullopt, true, 2.0),
              (RECT{offset, offset + 3, offset + 10, offset + 8}));
  }
  EXPECT_EQ(OutlineLargestRect(kSquare, std::nullopt, true, 0.01), std::nullopt);  // No band is a column wide.
  // Row 0 of the line (0, 0)-(20, 10) holds column 0, row y > 0 columns 2y - 1 and 2y: no two rows share a column,
  // and the single rows, all of area 2, win on distance alone. About (9, 4) rows 4 and 5 are 4 and 1 away; rows 4
  // and 5 together, columns 9 to 8 with their centre at (8, 4), would be 1 away as well, and are no rectangle.
  const std::vector<POINT> kDiagonal = {{0, 0}, {20, 10}};
  EXPECT_EQ(OutlineLargestRect(kDiagonal, POINT{9, 4}, false, 0), (RECT{9, 5, 10, 5}));
  EXPECT_EQ(OutlineLargestRect(kDiagonal, POINT{20, 10}, false, 0), (RECT{19, 10, 20, 10}));
  EXPECT_EQ(OutlineLargestRect(kDiagonal, std::nullopt, false, 0), (RECT{9, 5, 10, 5}));  // About (10, 5).
  // Every pair of rows of a taller region would take minutes.
  const std::vector<POINT> kTall = {{0, 0}, {1, 0}, {1, kMaxLargestRectRows}, {0, kMaxLargestRectRows}, {0, 0}};
  EXPECT_EQ(OutlineLargestRect(kTall, std::nullopt, false, 0), std::nullopt);
  EXPECT_TRUE(OutlineContainsPoint(kTall, {1, kMaxLargestRectRows}));
  // Every row of what is found holds all its columns.
  const std::optional<RECT> waist = OutlineLargestRect(kHourglass, std::nullopt, false, 0);
  ASSERT_TRUE(waist);
  EXPECT_LE(waist->left, waist->right);
  EXPECT_TRUE(RegionOf(kHourglass).RectFits(*waist));
}

TEST(OutlineRegion, MovesARectangleInsideByTheShortestShift) {
  const COutlineRegion square = RegionOf(kSquare);
  EXPECT_EQ(square.MoveRectInside({2, 2, 5, 5}), (RECT{2, 2, 5, 5}));
  EXPECT_EQ(square.MoveRectInside({8, 2, 12, 4}), (RECT{6, 2, 10, 4}));
  EXPECT_EQ(square.MoveRectInside({-40000, -3, -39998, -1}), (RECT{0, 0, 2, 2}));  // Further than 2^15 away.
  EXPECT_EQ(square.MoveRectInside({0, 0, 11, 2}), std::nullopt);
  EXPECT_EQ(square.MoveRectInside({5, 5, 4, 4}), std::nullopt);
  // In the triangle rows t to t + 3 share columns 0 to 7 - t: the shift (-(1 + t), t - 4) is shortest for t = 1 and 2,
  // and the first of them wins.
  EXPECT_EQ(OutlineMoveRectInside({5, 4, 8, 7}, kTriangle), (RECT{3, 1, 6, 4}));
}

TEST(OutlineRegion, ClampsRectanglesToBounds) {
  EXPECT_EQ(ClampRectToBounds({-5, 3, 20, 30}, 0, 0, 10, 10), (RECT{0, 3, 10, 10}));
  EXPECT_EQ(ClampRectToBounds({8, 9, 2, 1}, 0, 0, 10, 10), (RECT{2, 1, 2, 1}));
  EXPECT_EQ(ClampRectToBounds({-9, -9, -5, -5}, 0, 0, 10, 10), (RECT{0, 0, 0, 0}));
}

TEST(OutlineRegion, ShrinksARectangleTowardsItsAnchorUntilItFits) {
  const COutlineRegion triangle = RegionOf(kTriangle);
  struct Case {
    RectAnchor Anchor;
    bool KeepAspect;
    double Aspect;
    RECT Start;
    RECT Placed;
    bool Fits;
  };
  const Case cases[] = {
      // Free corners (min(8, 10 - y), y) nearest (8, 8): (5, 5), at 18 against 20 for y = 4 and 6.
      {RectAnchor::TopLeft, false, 1, {0, 0, 8, 8}, {0, 0, 5, 5}, true},
      // Along the diagonal from (8, 8): (5, 5) is the first that fits; at twice as wide, (6, 3).
      {RectAnchor::TopLeft, true, 1, {0, 0, 8, 8}, {0, 0, 5, 5}, true},
      {RectAnchor::TopLeft, true, 2, {0, 0, 8, 8}, {0, 0, 6, 3}, true},
      // Clamped to (0, 0, 10, 10) first, but measured to (14, 13): (6, 4) and (5, 5) tie at 145, and the first wins.
      {RectAnchor::TopLeft, false, 1, {-3, -2, 14, 13}, {0, 0, 6, 4}, true},
      // Row 9 spans 0 .. 1, so the bottom-right corner keeps (1, 9); the top-left is searched nearest (0, 2).
      {RectAnchor::BottomRight, false, 1, {0, 2, 4, 9}, {0, 2, 1, 9}, true},
      // Column 9 starts at row 0, so the top-right corner stays (9, 0); rows 0 and 1 reach column 9, and of their
      // bottom-left corners (2, 1) is nearest (2, 6).
      {RectAnchor::TopRight, false, 1, {2, 0, 9, 6}, {2, 0, 9, 1}, true},
      // Column 1 ends at row 9, so the bottom-left corner stays (1, 7); row 7 ends at column 3, and (3, 2) is the
      // top-right corner nearest (9, 2). Along the diagonal (1 + w, 7 - w), w = 2 is the first that fits.
      {RectAnchor::BottomLeft, false, 1, {1, 2, 9, 7}, {1, 2, 3, 7}, true},
      {RectAnchor::BottomLeft, true, 1, {1, 2, 9, 7}, {1, 5, 3, 7}, true},
      {RectAnchor::TopEdge, false, 1, {0, 0, 8, 8}, {0, 0, 8, 2}, true},
      {RectAnchor::LeftEdge, false, 1, {0, 0, 8, 8}, {0, 0, 2, 8}, true},
      // Row 8 spans 0 .. 2: keeping it as the bottom edge with columns 0 .. 4 can never fit.
      {RectAnchor::BottomEdge, false, 1, {0, 2, 4, 8}, {0, 8, 4, 8}, false},
      {RectAnchor::RightEdge, false, 1, {0, 6, 6, 8}, {6, 6, 6, 8}, false},
      // A rectangle that fits stays, unless the aspect is kept.
      {RectAnchor::BottomEdge, false, 1, {0, 0, 3, 3}, {0, 0, 3, 3}, true},
      // Height k, width 2k about column 2 of the top edge: k = 2 gives columns 0 .. 4 over rows 0 .. 2.
      {RectAnchor::TopEdge, true, 2, {0, 0, 4, 3}, {0, 0, 4, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.Anchor) << " " << c.KeepAspect);
    RECT r = c.Start;
    EXPECT_EQ(triangle.PlaceRect(r, c.KeepAspect, c.Aspect, c.Anchor, false), c.Fits);
    EXPECT_EQ(r, c.Placed);
  }
  RECT r{0, 0, 80, 80};
  EXPECT_FALSE(triangle.PlaceRect(r, false, 1, static_cast<RectAnchor>(9), false));
  EXPECT_FALSE(triangle.PlaceRect(r, false, 1, static_cast<RectAnchor>(-1), false));
  EXPECT_EQ(r, (RECT{0, 0, 80, 80}));
}

TEST(OutlineRegion, FitsAroundTheCentreWithinTheLargestRectangle) {
  const COutlineRegion square = RegionOf(kSquare);
  for (const bool keepAspect : {false, true}) {
    for (const bool keepInside : {false, true}) {
      SCOPED_TRACE(testing::Message() << keepAspect << " " << keepInside);
      RECT r{4, 4, 16, 12};
      EXPECT_TRUE(square.PlaceRect(r, keepAspect, 1.5, RectAnchor::Centre, keepInside));
      EXPECT_TRUE(square.RectFits(r));
      EXPECT_LE(r.right - r.left, 12);
      EXPECT_LE(r.bottom - r.top, 8);
    }
  }
  // About the centre (10, 8) the bands of all eleven columns grow from row 0 until (0, 0)-(10, 10) has the largest
  // area; then (0, 2)-(10, 10), within its perimeter of it, is nearer by 5 in squared distance. Cut to its size about
  // the centre, (5, 4)-(15, 12) is nearest inside when moved to the left by 5 and up by 2.
  for (const bool keepInside : {false, true}) {
    RECT r{4, 4, 16, 12};
    EXPECT_TRUE(square.PlaceRect(r, false, 1, RectAnchor::Centre, keepInside));
    EXPECT_EQ(r, (RECT{0, 2, 10, 10}));
  }
  // A rectangle that fits, with the aspect kept and inside the largest one, keeps its size and centre.
  RECT inside{3, 3, 7, 5};
  EXPECT_TRUE(square.PlaceRect(inside, true, 2.0, RectAnchor::Centre, true));
  EXPECT_EQ(inside, (RECT{3, 3, 7, 5}));
}

}  // namespace
}  // namespace qor
