/*
 * Runs ComputePerspectiveQuad over tables of slider values, angles and picture sizes, and compares
 * the four corners and the enclosing size with numbers known beforehand. Corners are listed by
 * where the source's top left, top right, bottom right and bottom left end up, after a shift that
 * brings the smallest x and y to 0. One further test turns a single point.
 */
#include "develop/processor/perspective_quad.h"

#include <gtest/gtest.h>

#include <vector>

#include "develop/settings/develop_params.h"

namespace qor {
namespace {

using Corners = std::vector<std::pair<int, int>>;

Corners CornersOf(const PerspectiveCorners& quad) {
  Corners corners;
  for (const POINT& p : quad.Corners) corners.emplace_back(p.x, p.y);
  return corners;
}

struct QuadCase {
  const char* what;
  int horizontal, vertical, trapezoidH, trapezoidV;
  bool rotation;
  double angle;
  Corners corners;
  int width, height;
};

TEST(PerspectiveQuad, MovesTheCornersBySlidersThenStraightensAndShiftsToTheOrigin) {
  // Worked by hand, and the combined case through a projective map solved apart from the code, on 201 x 100
  // (101 high for the turns, so that the centre lies on a half pixel in both directions).
  const QuadCase cases[] = {
      {"nothing", 0, 0, 0, 0, false, 0.0, {{0, 0}, {201, 0}, {201, 100}, {0, 100}}, 201, 100},
      {"inactive rotation", 0, 0, 0, 0, false, 10.0, {{0, 0}, {201, 0}, {201, 100}, {0, 100}}, 201, 100},
      // a = -12, s = 1: y = 11, -1, 101, 89.
      {"horizontal", -30, 0, 0, 0, false, 0.0, {{0, 12}, {201, 0}, {201, 102}, {0, 90}}, 201, 102},
      // b = 0.004 x 201 x 30 = 24.12, s = 2.01: x = -2.01, 203.01, 178.89, 22.11.
      {"vertical", 0, 30, 0, 0, false, 0.0, {{0, 0}, {205, 0}, {181, 100}, {24, 100}}, 205, 100},
      // c = 0.002 x 201 x 10 = 4.02: x = 4.02, 205.02, 196.98, -4.02.
      {"trapezoid h", 0, 0, 10, 0, false, 0.0, {{8, 0}, {209, 0}, {201, 100}, {0, 100}}, 209, 100},
      // d = 0.002 x 100 x 15 = 3: y = -3, 3, 103, 97.
      {"trapezoid v", 0, 0, 0, 15, false, 0.0, {{0, 0}, {201, 6}, {201, 106}, {0, 100}}, 201, 106},
      {"all four", -30, 7, 20, -9, false, 0.0, {{8, 16}, {212, 0}, {190, 102}, {0, 94}}, 212, 102},
  };
  for (const QuadCase& c : cases) {
    CDevelopParams settings;
    // The record takes vertical before horizontal, the reverse of the order in QuadCase.
    settings.Perspective = {1, 7, c.vertical, c.horizontal, c.trapezoidH, c.trapezoidV};
    settings.Rotation.Active = c.rotation;
    settings.Rotation.StraightenAngle = c.angle;
    const PerspectiveCorners quad = ComputePerspectiveQuad({201, 100}, settings);
    // For horizontal -30 the smallest y is -1, so 11, -1, 101, 89 become 12, 0, 102, 90. For
    // vertical 30, 178.89 + 2.01 = 180.9 is rounded to 181, not cut to 180.
    EXPECT_EQ(CornersOf(quad), c.corners) << c.what;
    EXPECT_EQ(quad.Size.cx, c.width) << c.what;
    EXPECT_EQ(quad.Size.cy, c.height) << c.what;
  }
}

// Corners keep their place in the list as they turn: at 90 degrees the first, (151, -50), is
// shifted by (-50, 50) to (101, 0), now the right end of the top edge, and width and height change
// places.
TEST(PerspectiveQuad, StraighteningTurnsTheCornersClockwiseAboutTheirCentre) {
  const struct {
    double angle;
    Corners corners;
    int width, height;
  } cases[] = {
      // Centre (100.5, 50.5): (0, 0) goes to (151, -50) at a quarter turn.
      {90.0, {{101, 0}, {101, 201}, {0, 201}, {0, 0}}, 101, 201},
      // (-100.5, -50.5) turned by 10 degrees: (10.29, -16.69), and so on.
      {10.0, {{17, 0}, {215, 35}, {198, 135}, {0, 100}}, 215, 135},
  };
  for (const auto& c : cases) {
    CDevelopParams settings;
    settings.Rotation.Active = 1;
    settings.Rotation.StraightenAngle = c.angle;
    const PerspectiveCorners quad = ComputePerspectiveQuad({201, 101}, settings);
    EXPECT_EQ(CornersOf(quad), c.corners) << c.angle;
    EXPECT_EQ(quad.Size.cx, c.width) << c.angle;
    EXPECT_EQ(quad.Size.cy, c.height) << c.angle;
  }
}

TEST(PerspectiveQuad, ExtremeSlidersAndEmptyPicturesGiveCornersWithoutOverflow) {
  CDevelopParams settings;
  settings.Perspective = {1, 7, 2'000'000'000, -2'000'000'000, 2'000'000'000, 2'000'000'000};
  settings.Rotation = {1, 7, 0, 1e300};
  for (const SIZE size : {SIZE{0, 0}, SIZE{-5, 3}, SIZE{2'000'000'000, 2'000'000'000}}) {
    const PerspectiveCorners quad = ComputePerspectiveQuad(size, settings);
    for (const POINT& p : quad.Corners) {
      // A coordinate that wrapped round in the signed 32-bit POINT could show up as a negative
      // number, and so could a missing shift to the origin.
      EXPECT_GE(p.x, 0);
      EXPECT_GE(p.y, 0);
    }
  }
}

TEST(PerspectiveQuad, ATurnAboutTheOriginMovesOnePoint) {
  double x = 2.0, y = 0.0;
  RotatePointAboutOrigin(x, y, 90.0);
  // The cosine of 90 degrees is not exactly 0 in floating point, hence the tolerance.
  EXPECT_NEAR(x, 0.0, 1e-12);
  EXPECT_NEAR(y, 2.0, 1e-12);
}

}  // namespace
}  // namespace qor
