#include "imaging/reciprocal_division.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qor {
namespace {

// Every numerator from 0 to `largest` against the integer division, walking the quotient and remainder up by hand.
template <class Lane>
testing::AssertionResult DividesEveryNumerator(std::uint32_t divisor, std::uint32_t largest) {
  const auto reciprocal = ReciprocalDivisor<Lane>::For(divisor, largest);
  if (!reciprocal) return testing::AssertionFailure() << "no reciprocal for " << divisor << " up to " << largest;
  std::uint32_t quotient = 0;
  std::uint32_t remainder = 0;
  for (std::uint32_t n = 0; n <= largest; ++n) {
    if (reciprocal->Divide(static_cast<Lane>(n)) != quotient) {
      return testing::AssertionFailure() << n << " / " << divisor << " gave "
                                         << reciprocal->Divide(static_cast<Lane>(n));
    }
    if (++remainder == divisor) remainder = 0, ++quotient;
  }
  return testing::AssertionSuccess();
}

TEST(ReciprocalDivisor, DividesEverySumOfTheSoftenAndSharpenAmountsIn16BitLanes) {
  // Soften: centre c = trunc((100 - amount) / 2), divisor c + 12, largest sum 255 (c + 12) + half.
  // Sharpen: centre c = trunc((140 - amount) / 2), divisor c - 12, largest sum 255 c + half (the ring subtracts).
  for (int amount = 0; amount <= 100; ++amount) {
    const auto soften = static_cast<std::uint32_t>((100 - amount) / 2 + 12);
    EXPECT_TRUE(DividesEveryNumerator<std::uint16_t>(soften, 255 * soften + soften / 2)) << amount;
    const auto centre = static_cast<std::uint32_t>((140 - amount) / 2);
    EXPECT_TRUE(DividesEveryNumerator<std::uint16_t>(centre - 12, 255 * centre + (centre - 12) / 2)) << amount;
  }
}

TEST(ReciprocalDivisor, DividesEverySumOfSmallKernelsIn32BitLanes) {
  // Kernels whose coefficients add up to at most 64 in magnitude, as the stylise kernels and presets do.
  for (std::uint32_t divisor = 1; divisor <= 100; ++divisor) {
    EXPECT_TRUE(DividesEveryNumerator<std::uint32_t>(divisor, 64 * 255)) << divisor;
  }
}

TEST(ReciprocalDivisor, RefusesWhatItCannotDivideExactly) {
  EXPECT_FALSE(ReciprocalDivisor<std::uint32_t>::For(0, 100));
  EXPECT_FALSE(ReciprocalDivisor<std::uint16_t>::For(7, 65536));  // Beyond a 16-bit lane.
  // 3 up to 2^31 needs a multiplier near 2^32 / 3 x 2, whose products pass 32 bits.
  EXPECT_FALSE(ReciprocalDivisor<std::uint32_t>::For(3, 1u << 31));
  // A power of two needs no excess: the multiplier is 1 and the shift its exponent.
  const auto eight = ReciprocalDivisor<std::uint32_t>::For(8, UINT32_MAX);
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->Multiplier, 1u);
  EXPECT_EQ(eight->Shift, 3);
  EXPECT_EQ(eight->Divide(UINT32_MAX), UINT32_MAX / 8);
}

}  // namespace
}  // namespace qor
