#include "imaging/point_geometry.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "support/images.h"

namespace qor {
namespace {

using Points = std::vector<POINT>;

TEST(RotatedBoundingSize, GivesTheTruncatedSidesOfTheTurnedRectangle) {
  struct Case {
    SIZE Size;
    double Angle;
    SIZE Expected;
  };
  const Case cases[] = {
      {{640, 480}, 90, {480, 640}},
      {{640, 480}, 45, {791, 791}},
      {{640, 480}, 30, {794, 735}},
      {{640, 480}, -30, {794, 735}},
      {{100, 100}, 180, {99, 99}},
      {{640, 480}, 180, {639, 479}},
      {{100, 100}, 270, {100, 100}},
      {{640, 480}, 0, {640, 480}},
      {{640, 480}, 360, {640, 480}},
      // Beyond a full turn the angle is reduced first.
      {{640, 480}, 390, {794, 735}},
      {{640, 480}, -330, {794, 735}},
      {{640, 480}, 810, {480, 640}},
      {{640, 480}, -1050, {794, 735}},
      {{7, 3}, 0, {7, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Angle);
    EXPECT_EQ(RotatedBoundingSize(c.Size, c.Angle), c.Expected);
  }
  const SIZE huge = RotatedBoundingSize({std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max()}, 45);
  EXPECT_EQ(huge.cx, std::numeric_limits<int>::max());
}

TEST(RotatePoints, PlacesPointsOnTheTurnedCanvas) {
  // Angle 0: both centres agree, so points stay.
  Points points{{0, 0}, {7, 2}, {3, 1}};
  RotatePoints({7, 3}, 0, points);
  EXPECT_EQ(points, (Points{{0, 0}, {7, 2}, {3, 1}}));

  // The rotation turns its pixels about (w / 2, h / 2) with rows counted from the bottom, which is (w / 2, h / 2 - 1)
  // from the top. A quarter turn of 640 x 480 clockwise: centres (320, 239) and, on the 480 x 640 canvas, (240, 319).
  // The top-left corner goes to the top right, the bottom-right one to the bottom left; so do they one turn later.
  for (const double angle : {90.0, 450.0, -270.0}) {
    SCOPED_TRACE(angle);
    points = {{0, 0}, {640, 480}, {320, 240}};
    RotatePoints({640, 480}, angle, points);
    EXPECT_EQ(points, (Points{{479, 0}, {0, 639}, {239, 319}}));
  }

  // 30 degrees clockwise on 101 x 51: centres (50.5, 24.5) and, on the 112 x 94 canvas, (56, 46). (61, 26) lies
  // (10.5, 1.5) from the centre: (10.5 cos 30 - 1.5 sin 30 + 56.5, 10.5 sin 30 + 1.5 cos 30 + 46.5) = (64.84, 53.05);
  // (51, 16) lies (0.5, -8.5) from it: (0.43 + 4.25 + 56.5, 0.25 - 7.36 + 46.5) = (61.18, 39.39).
  points = {{61, 26}, {51, 16}};
  RotatePoints({101, 51}, 30, points);
  EXPECT_EQ(points, (Points{{64, 53}, {61, 39}}));
}

TEST(LensDistortion, SolvesTheRadiusOfBothModels) {
  struct Case {
    double K, D, Expected;  // Roots worked out by Newton's method.
  };
  const Case cases[] = {
      {0.1, 0.406, 0.3996183039337162},  // one real root
      {2.0, 0.5, 0.38545849852962405},   // one real root, strong barrel
      {-0.1, 0.4, 0.40672842759381017},  // three real roots: the one near d
      {-0.5, 0.3, 0.31573804364705926},  // three real roots
      {0.0, 0.3, 0.3},                   // no distortion
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.K);
    EXPECT_NEAR(SolveDistortionRadius(c.K, c.D), c.Expected, 1e-9);
    EXPECT_NEAR(DistortRadius(c.K, c.Expected), c.D, 1e-12);
  }
}

TEST(LensDistortion, MovesPointsAndBackByTheModels) {
  // 200 x 100: centre (100, 50), diagonal 223.607. (180, 90) lies at r = 0.4 of the diagonal.
  struct Case {
    LensDistortionMode Mode;
    int Amount, Scale;
    POINT Source, Corrected, Back;
  };
  const Case cases[] = {
      // Barrel k = 0.1: R = r (1 + 0.016), so (80, 40) grows to (81.28, 40.64); back from (81, 41) to (79.7, 40.4).
      {LensDistortionMode::Barrel, 10, 100, {180, 90}, {181, 91}, {180, 90}},
      // Half scale halves the offset after the model: (40.64, 20.32); back, (41, 20) doubles to (82, 40) first.
      {LensDistortionMode::Barrel, 10, 50, {180, 90}, {141, 70}, {181, 89}},
      // Pincushion k = -0.1: (78.72, 39.36).
      {LensDistortionMode::Pincushion, 10, 100, {180, 90}, {179, 89}, {180, 90}},
      // Amount 0: only the scale moves points.
      {LensDistortionMode::Barrel, 0, 50, {180, 90}, {140, 70}, {180, 90}},
      // Fisheye amount 50 is pi / 2 across the width: t = 50 pi / 400, tan t / t = 1.05479, so 50 becomes 52.74;
      // back, 53 becomes 53 atan(t') / t' = 50.22.
      {LensDistortionMode::Fisheye, 50, 100, {150, 50}, {153, 50}, {150, 50}},
      {LensDistortionMode::Fisheye, 50, 100, {100, 50}, {100, 50}, {100, 50}},
      // Any other mode leaves points alone.
      {LensDistortionMode{3}, 50, 70, {180, 90}, {180, 90}, {180, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode) * 1000 + c.Amount);
    Points points{c.Source};
    LensDistortPoints({200, 100}, c.Amount, c.Mode, c.Scale, points);
    EXPECT_EQ(points[0], c.Corrected);
    LensUndistortPoints({200, 100}, c.Amount, c.Mode, c.Scale, points);
    EXPECT_EQ(points[0], c.Back);
  }
}

TEST(LensDistortion, AppliesTheFisheyeScaleTwiceOnTheWayBack) {
  // At scale 50, 20 right of the centre is first doubled twice to 80: t = 80 pi / 400 and atan t / t = 0.89283,
  // which gives 71.43.
  Points points{{120, 50}};
  LensUndistortPoints({200, 100}, 50, LensDistortionMode::Fisheye, 50, points);
  EXPECT_EQ(points[0], (POINT{171, 50}));
}

TEST(LensDistortion, TakesAnySizeAndScaleWithoutFailing) {
  Points points{{5, 5}, {std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::min()}};
  for (const int scale : {0, -100, std::numeric_limits<int>::max()}) {
    for (const LensDistortionMode mode :
         {LensDistortionMode::Barrel, LensDistortionMode::Pincushion, LensDistortionMode::Fisheye}) {
      LensDistortPoints({0, 0}, 100, mode, scale, points);
      LensUndistortPoints({std::numeric_limits<LONG>::max(), 3}, -100, mode, scale, points);
    }
  }
  SUCCEED();
}

TEST(LensDistortion, TheCoefficientsTakeEveryAmount) {
  struct Case {
    int Amount;
    LensDistortionMode Mode;
    double Coefficient;
  };
  constexpr int kLeast = std::numeric_limits<int>::min();
  const Case cases[] = {
      {40, LensDistortionMode::Barrel, 0.4},
      {40, LensDistortionMode::Pincushion, -0.4},
      // 2^31 / 100: the least int has no negative int, but its coefficient is an ordinary double.
      {kLeast, LensDistortionMode::Pincushion, 21474836.48},
      {kLeast, LensDistortionMode::Barrel, -21474836.48},
      // 50 x 1.8 degrees in radians: a right angle, within the 9 digits of the factor.
      {50, LensDistortionMode::Fisheye, 1.570796325},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(LensCoefficient(c.Amount, c.Mode), c.Coefficient, 1e-9 * std::abs(c.Coefficient)) << c.Amount;
  }
  Points points{{5, 5}, {90, 3}};
  LensDistortPoints({101, 51}, kLeast, LensDistortionMode::Pincushion, 100, points);
  LensUndistortPoints({101, 51}, kLeast, LensDistortionMode::Pincushion, 100, points);
}

constexpr std::array<POINT, 4> kIdentity{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}};
constexpr std::array<POINT, 4> kTrapezoid{{{10, 0}, {90, 0}, {100, 100}, {0, 100}}};

TEST(PerspectiveQuad, AcceptsOnlyQuadsWithoutAReflexCorner) {
  struct Case {
    std::array<POINT, 4> Corners;
    bool Valid;
  };
  const Case cases[] = {
      {kIdentity, true},
      {kTrapezoid, true},
      {{{{0, 0}, {100, 0}, {40, 40}, {0, 100}}}, false},   // concave at corner 2
      {{{{0, 0}, {100, 20}, {0, 80}, {100, 100}}}, true},  // crossing: only the turns are judged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidPerspectiveQuad(PerspectiveQuad::Normalised({100, 100}, c.Corners)), c.Valid);
  }
}

TEST(PerspectiveQuad, FormsTheInverseOfTheSquareToQuadMap) {
  // The identity quad: x = u and Y = 1 - v, so u = -x / -1 and v = (y - 1) / -1.
  const PerspectiveMatrix identity = ComputePerspectiveMatrix(PerspectiveQuad::Normalised({100, 100}, kIdentity));
  const PerspectiveMatrix expected{-1, 0, 0, 0, 1, -1, 0, 0, -1};
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(identity[i] + 0.0, expected[i]) << i;

  // The trapezoid by hand: a = 0.8, b = -0.1, c = 0.1, d = 0, e = -1, f = 1, g = 0, h = -0.2.
  const PerspectiveMatrix m = ComputePerspectiveMatrix(PerspectiveQuad::Normalised({100, 100}, kTrapezoid));
  const PerspectiveMatrix adjugate{-0.8, 0.08, 0, 0, 0.8, -0.8, 0, 0.16, -0.8};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], adjugate[i], 1e-15) << i;
}

TEST(PerspectiveQuad, FindsCornersThatMakeNoQuadrilateral) {
  const SIZE frame{100, 100};
  EXPECT_FALSE(PerspectiveQuad::Normalised(frame, kTrapezoid).IsDegenerate());
  EXPECT_TRUE(
      PerspectiveQuad::Normalised(frame, std::array<POINT, 4>{{{0, 0}, {50, 0}, {100, 0}, {0, 100}}}).IsDegenerate());
  EXPECT_TRUE(PerspectiveQuad::Normalised(frame, std::array<POINT, 4>{{{0, 0}, {100, 0}, {100, 100}, {50, 50}}})
                  .IsDegenerate());
  EXPECT_TRUE(
      PerspectiveQuad::Normalised(frame, std::array<POINT, 4>{{{0, 0}, {0, 0}, {100, 100}, {0, 100}}}).IsDegenerate());
  EXPECT_TRUE(PerspectiveQuad::Normalised({0, 100}, kTrapezoid).IsDegenerate());
}

TEST(PerspectiveMapPoints, MovesPointsOntoTheQuadAndBack) {
  // The trapezoid by hand: (u, v) = (0.5, 0.5) gives q = 0.9, x = 0.45 / 0.9 and Y = 0.5 / 0.9, so (50, 44.4);
  // (1, 0.5) gives x = 0.85 / 0.9 = 0.944; (0, 0.5) gives 0.05 / 0.9 = 0.056.
  Points points{{0, 0}, {50, 0}, {50, 50}, {100, 50}, {0, 50}, {0, 100}};
  PerspectiveMapPoints({100, 100}, kTrapezoid, points);
  EXPECT_EQ(points, (Points{{10, 0}, {50, 0}, {50, 44}, {94, 44}, {6, 44}, {0, 100}}));

  std::vector<double> xs{50, 100}, ys{50, 50};
  PerspectiveMapCoords({100, 100}, std::array<double, 4>{10, 90, 100, 0}, std::array<double, 4>{0, 0, 100, 100}, xs,
                       ys);
  EXPECT_NEAR(xs[0], 50, 1e-12);
  EXPECT_NEAR(ys[0], 100 - 500 / 9.0, 1e-12);
  EXPECT_NEAR(xs[1], 850 / 9.0, 1e-12);

  // Halves are added before truncating towards zero, so a corner at x = -20 gives -19.
  points = {{0, 0}};
  PerspectiveMapPoints({100, 100}, std::array<POINT, 4>{{{-20, 10}, {130, -5}, {90, 120}, {5, 80}}}, points);
  EXPECT_EQ(points[0], (POINT{-19, 10}));

  // The identity quad keeps points; the way back from a mapped point is within a pixel.
  for (const auto& corners : {kIdentity, kTrapezoid, std::array<POINT, 4>{{{5, 10}, {95, 0}, {100, 90}, {3, 100}}}}) {
    Points grid;
    for (int y = 0; y <= 100; y += 10) {
      for (int x = 0; x <= 100; x += 10) grid.push_back({x, y});
    }
    Points moved = grid;
    PerspectiveMapPoints({100, 100}, corners, moved);
    if (corners == kIdentity) {
      EXPECT_EQ(moved, grid);
    }
    PerspectiveUnmapPoints({100, 100}, corners, moved);
    for (std::size_t i = 0; i < grid.size(); ++i) {
      EXPECT_LE(std::abs(moved[i].x - grid[i].x), 1) << i;
      EXPECT_LE(std::abs(moved[i].y - grid[i].y), 1) << i;
    }
  }
}

TEST(PerspectiveMapPoints, LeavesPointsWhereTheCornersMakeNoQuadrilateral) {
  const std::array<POINT, 4> collinear{{{0, 0}, {50, 0}, {100, 0}, {0, 100}}};
  Points points{{30, 40}, {-7, 1000}};
  PerspectiveMapPoints({100, 100}, collinear, points);
  PerspectiveUnmapPoints({100, 100}, collinear, points);
  PerspectiveMapPoints({0, 0}, kTrapezoid, points);
  EXPECT_EQ(points, (Points{{30, 40}, {-7, 1000}}));

  std::vector<double> xs{30, 1}, ys{40};
  PerspectiveMapCoords({100, 100}, std::array<double, 4>{10, 90, 100, 0}, std::array<double, 4>{0, 0, 100, 100}, xs,
                       ys);
  EXPECT_EQ(xs, (std::vector<double>{30, 1}));
}

}  // namespace
}  // namespace qor
