/*
 * Checks sampled bell curves against values worked out from the exponential, including held sides,
 * the shortest outputs and a zero width.
 */
#include "imaging/gaussian_curve.h"

#include <array>
#include <cmath>

#include "support/images.h"

namespace qor {
namespace {

TEST(GaussianCurve, SamplesTheBellOverZeroToOneAndHoldsItsSides) {
  // Centre 0.5, sigma 0.25: at a quarter from the centre e^-0.5, at a half e^-2.
  const double closeBy = 1 + 2 * std::exp(-0.5);
  const double farOff = 1 + 2 * std::exp(-2.0);
  struct Case {
    bool HoldBelow, HoldAbove;
    std::array<double, 5> Expected;
  };
  for (const Case& test :
       {Case{false, false, {farOff, closeBy, 3, closeBy, farOff}}, Case{true, false, {3, 3, 3, closeBy, farOff}},
        Case{false, true, {farOff, closeBy, 3, 3, 3}}, Case{true, true, {3, 3, 3, 3, 3}}}) {
    std::array<double, 5> out{};
    // Base 1 plus height 2 puts the peak at 3. Five entries lie at 0, 0.25, 0.5, 0.75 and 1, and a
    // held side keeps the peak from the centre outwards.
    BuildGaussianCurve(0.5, 1, 2, 0.25, test.HoldBelow, test.HoldAbove, out);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], test.Expected[i], 1e-12) << i;
  }
}

TEST(GaussianCurve, PutsASingleEntryAtZeroAndWritesNothingToNone) {
  std::array<double, 1> one{};
  // With one entry, a spacing of 1 / (count - 1) would divide by zero.
  BuildGaussianCurve(0.5, 0, 1, 0.25, false, false, one);
  EXPECT_NEAR(one[0], std::exp(-2.0), 1e-12);
  BuildGaussianCurve(0.5, 0, 1, 0.25, false, false, {});
}

TEST(GaussianCurve, ABellOfNoWidthIsItsPeakAtTheCentreAndBaseElsewhere) {
  std::array<double, 5> out{};
  // Sigma 0 would make the exponent 0 / 0 at the centre.
  BuildGaussianCurve(0.5, 1, 2, 0, false, false, out);
  EXPECT_EQ(out, (std::array<double, 5>{1, 1, 3, 1, 1}));
}

}  // namespace
}  // namespace qor
