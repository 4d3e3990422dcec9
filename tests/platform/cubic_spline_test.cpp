/*
 * Checks the spline class and the free interpolation formulas against values worked out by hand.
 * The spline tests go through MakeSpline, which returns a spline ready to evaluate, and then read
 * it at single positions or sample it into a table. Together they fix the shape between points,
 * the zero result outside them and the filtering of the points passed in.
 */
#include "platform/cubic_spline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qor {
namespace {

CCubicSpline MakeSpline(std::vector<POINT> points, SplineType type = SplineType::NaturalCubic) {
  CCubicSpline spline;
  spline.SetType(type);
  spline.SetPoints(points);
  // Comes last because the coefficients depend on both the type and the points.
  spline.ComputeCoefficients();
  return spline;
}

TEST(CubicSpline, TheNaturalSplineOfCollinearPointsIsTheirLineAndZeroOutside) {
  const CCubicSpline spline = MakeSpline({{0, 0}, {128, 128}, {255, 255}});
  EXPECT_DOUBLE_EQ(spline.Evaluate(64), 64.0);
  // The last point still belongs to the curve: 255 gives 255, while 300 below lies past it and
  // gives 0.
  EXPECT_NEAR(spline.Evaluate(255), 255.0, 1e-9);
  EXPECT_DOUBLE_EQ(spline.Evaluate(0), 0.0);
  EXPECT_EQ(spline.Evaluate(300), 0.0);
  EXPECT_EQ(spline.Evaluate(-1), 0.0);
  EXPECT_EQ(spline.Evaluate(std::nan("")), 0.0);
}

TEST(CubicSpline, FollowsTheNaturalSplineThroughABump) {
  // By hand: c1 = -1.5, b0 = 1.5, d0 = -0.5, b1 = 0, d1 = 0.5, so both midpoints give 0.6875.
  const CCubicSpline spline = MakeSpline({{0, 0}, {1, 1}, {2, 0}});
  EXPECT_DOUBLE_EQ(spline.Evaluate(0.5), 0.6875);
  EXPECT_DOUBLE_EQ(spline.Evaluate(1.5), 0.6875);
  EXPECT_DOUBLE_EQ(spline.Evaluate(1), 1.0);
  EXPECT_NEAR(spline.Evaluate(2), 0.0, 1e-12);
}

TEST(CubicSpline, LinearAndCosineCurvesBetweenPoints) {
  const CCubicSpline linear = MakeSpline({{0, 0}, {10, 100}, {20, 0}}, SplineType::Linear);
  EXPECT_DOUBLE_EQ(linear.Evaluate(2.5), 25.0);
  EXPECT_DOUBLE_EQ(linear.Evaluate(15), 50.0);

  // With two points a quarter of the way gives about 14.64, where a straight line would give 25.
  const CCubicSpline cosine = MakeSpline({{0, 0}, {10, 100}}, SplineType::Cosine);
  EXPECT_NEAR(cosine.Evaluate(2.5), 100 * (1 - std::sqrt(0.5)) / 2, 1e-5);  // (1 - cos(pi/4)) / 2
  EXPECT_NEAR(cosine.Evaluate(5), 50.0, 1e-5);
  EXPECT_NEAR(cosine.Evaluate(10), 100.0, 1e-9);
}

TEST(CubicSpline, DropsPointsThatDoNotMoveRightAndKeepsAtMost256) {
  // (5, 9) repeats x = 5 and (3, 1) goes back, so (0, 0), (5, 5) and (10, 10) remain, which lie on
  // y = x.
  const CCubicSpline spline = MakeSpline({{0, 0}, {5, 5}, {5, 9}, {3, 1}, {10, 10}});
  EXPECT_EQ(spline.GetPointCount(), 3);
  EXPECT_DOUBLE_EQ(spline.Evaluate(7), 7.0) << "a repeated x would have divided by zero";

  std::vector<POINT> many;
  many.reserve(300);
  for (int x = 0; x < 300; ++x) many.push_back({x, 2 * x});
  const CCubicSpline capped = MakeSpline(many);
  EXPECT_EQ(capped.GetPointCount(), 256);
  // The 256 points kept are x = 0 to 255, so 256 is already outside. Had its point been kept, the
  // result would be 512.
  EXPECT_EQ(capped.Evaluate(256), 0.0);

  const CCubicSpline single = MakeSpline({{4, 4}});
  // One point spans no segment, so even its own x gives 0.
  EXPECT_EQ(single.Evaluate(4), 0.0);
}

TEST(CubicSpline, SamplesIntoAnUpsideDownTableHeldWithinItsPoints) {
  const CCubicSpline spline = MakeSpline({{0, 0}, {128, 128}, {255, 255}});
  std::vector<int> table(5);
  // Columns at x = 0, 100, 200 and 300 and 400 held at 255: 5 - y / 255 x 5, rounded half up.
  spline.SampleToTable(table, 255, 0, 500, 0);
  EXPECT_THAT(table, testing::ElementsAre(5, 3, 1, 0, 0));
  spline.SampleToTable(table, 255, 0, 500, 51);  // moved down by a fifth of the range
  // 51 / 255 x 5 = 1, so each entry grows by one. The first becomes 6, which shows that results
  // are not clamped to 5.
  EXPECT_THAT(table, testing::ElementsAre(6, 4, 2, 1, 1));
}

TEST(Interpolation, FormulasMatchHandValues) {
  EXPECT_DOUBLE_EQ(Lerp(2, 10, 0.25), 4.0);
  EXPECT_DOUBLE_EQ(CubicInterpolate(1, 2, 4, 8, 0.5), 2.625);
  EXPECT_DOUBLE_EQ(CubicInterpolate(1, 2, 4, 8, 0), 2.0);
  EXPECT_DOUBLE_EQ(CubicInterpolate(1, 2, 4, 8, 1), 4.0);
  // The last two arguments are tension and bias. With both zero the tangents are 1.5 and 3, giving
  // 3 + 0.125 x 1.5 - 0.125 x 3 = 2.8125. Tension 1 flattens both tangents and leaves the midpoint
  // 3, and bias 1 makes them 1 and 2, giving 2.875.
  EXPECT_DOUBLE_EQ(HermiteInterpolate(1, 2, 4, 8, 0.5, 0, 0), 2.8125);
  EXPECT_DOUBLE_EQ(HermiteInterpolate(1, 2, 4, 8, 0.5, 1, 0), 3.0);
  EXPECT_DOUBLE_EQ(HermiteInterpolate(1, 2, 4, 8, 0.5, 0, 1), 2.875);
}

}  // namespace
}  // namespace qor
