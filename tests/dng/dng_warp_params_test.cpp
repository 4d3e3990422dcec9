/*
 * Checks the rectilinear lens warp: its radial ratio, its tangential shift and the queries that
 * tell whether it does anything. Both evaluations take a plane index and the squared distance r2,
 * not the distance itself. Expected numbers come from the one-plane lens that ReferenceLens builds
 * anew on each call, so a test may change its own lens freely.
 */
#include "dng/dng_warp_params.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

dng_vector VectorOf(std::initializer_list<double> values) {
  dng_vector result(static_cast<std::uint32_t>(values.size()));
  std::uint32_t i = 0;
  for (const double value : values) result[i++] = value;
  return result;
}

dng_warp_params_rectilinear ReferenceLens() {
  dng_warp_params_rectilinear lens;
  lens.RadParams[0] = VectorOf({1.002, -0.03, 0.012, -0.004});
  lens.TanParams[0] = VectorOf({0.001, -0.002});
  return lens;
}

TEST(RectilinearWarp, RatioAndTangentialShiftMatchTheReference) {
  struct Case {
    double Dv, Dh, Ratio, TangentialV, TangentialH;
  };
  const Case cases[] = {
      {0, 0, 1.002000000, 0.000000000, 0.000000000},
      {0.3, -0.4, 0.995187500, 0.000910000, -0.001380000},
      {-0.55, 0.83, 0.980154803, 0.003422400, -0.005651400},
  };
  const dng_warp_params_rectilinear lens = ReferenceLens();
  for (const Case& c : cases) {
    // For (0.3, -0.4) r2 is 0.25, and the ratio is 1.002 - 0.03 * 0.25 + 0.012 * 0.0625 - 0.004 *
    // 0.015625 = 0.9951875.
    const double r2 = c.Dv * c.Dv + c.Dh * c.Dh;
    EXPECT_NEAR(lens.EvaluateRatio(0, r2), c.Ratio, 1e-9);
    // In the same case V is 0.001 * (0.25 + 2 * 0.09) + 2 * -0.002 * 0.3 * -0.4 = 0.00091.
    const dng_point_real64 shift = lens.EvaluateTangential(0, r2, {c.Dv, c.Dh}, {c.Dv * c.Dv, c.Dh * c.Dh});
    EXPECT_NEAR(shift.V, c.TangentialV, 1e-9);
    EXPECT_NEAR(shift.H, c.TangentialH, 1e-9);
  }
  EXPECT_FALSE(lens.IsNOPAll());
  EXPECT_FALSE(lens.IsRadNOPAll());
  EXPECT_FALSE(lens.IsTanNOPAll());
}

TEST(RectilinearWarp, DefaultIsOneCentredPlaneThatDoesNothing) {
  const dng_warp_params_rectilinear lens;
  EXPECT_EQ(lens.Planes, 1u);
  EXPECT_EQ(lens.Center, (dng_point_real64{0.5, 0.5}));
  EXPECT_TRUE(lens.IsNOPAll());
  EXPECT_EQ(lens.RadParams[0], VectorOf({1, 0, 0, 0}));
  EXPECT_EQ(lens.EvaluateRatio(0, 0.7), 1.0);
  EXPECT_EQ(lens.EvaluateTangential(0, 0.7, {0.5, 0.6}, {0.25, 0.36}), dng_point_real64{});
}

TEST(RectilinearWarp, PlanesAreJudgedOneByOneAndOnlyWithinTheCount) {
  dng_warp_params_rectilinear lens;
  lens.Planes = 3;
  lens.TanParams[2] = VectorOf({0.0, 0.01});
  // Plane 2 has only a tangential term, so the radial query stays true while the combined one
  // turns false.
  EXPECT_TRUE(lens.IsRadNOPAll());
  EXPECT_FALSE(lens.IsTanNOPAll());
  EXPECT_FALSE(lens.IsNOPAll());
  EXPECT_TRUE(lens.IsNOP(1));
  // A plane beyond the count is not part of the model.
  lens.Planes = 2;
  EXPECT_TRUE(lens.IsNOPAll());
  EXPECT_EQ(lens.EvaluateTangential(2, 0.5, {0.5, 0.5}, {0.25, 0.25}), dng_point_real64{});
  // Copies are deep: the copy keeps its coefficients when the original changes.
  dng_warp_params_rectilinear copy = ReferenceLens();
  const dng_warp_params_rectilinear original = copy;
  copy.RadParams[0][1] = 0.5;
  // Shared coefficients would give 1.1276875 here instead of 0.9951875.
  EXPECT_EQ(original.EvaluateRatio(0, 0.25), ReferenceLens().EvaluateRatio(0, 0.25));
  // A damaged coefficient vector counts as doing nothing.
  copy.RadParams[0] = VectorOf({2.0});
  // Read as a lone constant term, the vector would give 2.0.
  EXPECT_EQ(copy.EvaluateRatio(0, 0.25), 1.0);
}

}  // namespace
}  // namespace qor
