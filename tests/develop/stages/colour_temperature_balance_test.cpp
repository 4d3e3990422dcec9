#include "develop/stages/colour_temperature_balance.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace qor {
namespace {

CDevelopParams Balance(int temperature, int tint, int strength) {
  CDevelopParams params;
  params.WhiteBalance.Active = 1;
  params.WhiteBalance.AsShot = 0;
  params.WhiteBalance.Temperature = temperature;
  params.WhiteBalance.Tint = tint;
  params.WhiteBalance.Strength = strength;
  return params;
}

// Expected multipliers come from an independent model of the light and tint colours.
TEST(WhiteBalance, MultipliersUndoTheNormalisedColourOfTheLight) {
  struct Case {
    int Temperature, Tint, Strength;
    WhiteBalanceMultipliers Expected;
  };
  const Case cases[] = {
      // 3200 K is (255, 211, 164) with luminance 224029 >> 10 = 218: each multiplier is 1 / (channel / 218).
      {3200, 0, 100, {0.854901960784314, 1.03317535545024, 1.32926829268293}},
      {6500, 20, 50, {1.05538592354965, 0.977553431425196, 0.953613242882213}},
      {5000, -30, 100, {0.958994708994709, 1.03525211958947, 0.89196462898885}},
      {4000, 0, 250, {0.824561403508772, 1.04444444444444, 1.36231884057971}},
      // Temperature 0 gives no light: at half strength each multiplier is 1 / (1 - 0.5).
      {0, 10, 50, {2, 2, 2}},
      // ... and at full strength it would be 1 / 0: counts as 1. So does a tint that takes a channel's colour away.
      {0, 10, 100, {1, 1, 1}},
      {4000, -600, 100, {1, 1, 0.127264239028945}},
      {4000, -600, 50, {2, 2, 0.225793092023524}},
      {4000, 0, 0, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Temperature << " K, tint " << c.Tint << ", strength " << c.Strength);
    const WhiteBalanceMultipliers m = ComputeWhiteBalance(Balance(c.Temperature, c.Tint, c.Strength));
    EXPECT_NEAR(m.Red, c.Expected.Red, 1e-12);
    EXPECT_NEAR(m.Green, c.Expected.Green, 1e-12);
    EXPECT_NEAR(m.Blue, c.Expected.Blue, 1e-12);
  }
}

TEST(WhiteBalance, NothingToDoGivesOnes) {
  CDevelopParams inactive = Balance(3200, 0, 100);
  inactive.WhiteBalance.Active = 0;
  CDevelopParams asShot = Balance(3200, 0, 100);
  asShot.WhiteBalance.AsShot = 1;
  for (const CDevelopParams& params : {inactive, asShot, Balance(0, 0, 100), CDevelopParams()}) {
    EXPECT_EQ(ComputeWhiteBalance(params), WhiteBalanceMultipliers{});
  }
}

TEST(WhiteBalance, AnySettingsGivePositiveFiniteMultipliers) {
  for (const int temperature : {INT_MIN, -1, 1, 1000, 2000, 50000, INT_MAX}) {
    for (const int tint : {INT_MIN, -255, 0, 255, INT_MAX}) {
      for (const int strength : {INT_MIN, -100, 100, 1000, INT_MAX}) {
        const WhiteBalanceMultipliers m = ComputeWhiteBalance(Balance(temperature, tint, strength));
        for (const double channel : {m.Red, m.Green, m.Blue}) {
          EXPECT_TRUE(std::isfinite(channel) && channel > 0) << temperature << ' ' << tint << ' ' << strength;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qor
