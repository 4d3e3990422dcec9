#include "imaging/reciprocal_division.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace qor {
namespace {

// The division with the reciprocal's shift as a constant, for the shifts that soften and sharpen compile in.
template <class Lane>
std::uint32_t DivideShifted(const ReciprocalDivisor<Lane>& reciprocal, Lane n) {
  switch (reciprocal.Shift) {
    case 1: return reciprocal.template DivideShifted<1>(n);
    case 2: return reciprocal.template DivideShifted<2>(n);
    case 3: return reciprocal.template DivideShifted<3>(n);
    case 4: return reciprocal.template DivideShifted<4>(n);
    default: return reciprocal.Divide(n);
  }
}

// Every numerator from 0 to `largest` against the integer division, walking the quotient and remainder up by hand,
// through the shift known at run time and as a constant.
template <class Lane>
testing::AssertionResult DividesEveryNumerator(std::uint32_t divisor, std::uint32_t largest, int leastShift = 0) {
  const auto reciprocal = ReciprocalDivisor<Lane>::For(divisor, largest, leastShift);
  if (!reciprocal) return testing::AssertionFailure() << "no reciprocal for " << divisor << " up to " << largest;
  if (reciprocal->Shift < leastShift) return testing::AssertionFailure() << "shift " << reciprocal->Shift;
  std::uint32_t quotient = 0;
  std::uint32_t remainder = 0;
  for (std::uint32_t n = 0; n <= largest; ++n) {
    const auto lane = static_cast<Lane>(n);
    if (reciprocal->Divide(lane) != quotient || DivideShifted(*reciprocal, lane) != quotient) {
      return testing::AssertionFailure() << n << " / " << divisor << " gave " << reciprocal->Divide(lane);
    }
    if (++remainder == divisor) remainder = 0, ++quotient;
  }
  return testing::AssertionSuccess();
}

TEST(ReciprocalDivisor, DividesEverySumOfTheSoftenAndSharpenAmountsIn16BitLanes) {
  // Soften: centre c = trunc((100 - amount) / 2), divisor c + 12, largest sum 255 (c + 12) + half.
  // Sharpen: centre c = trunc((140 - amount) / 2), divisor c - 12, largest sum 255 c + half (the ring subtracts).
  // Both ask for a shift of 1 or more, and have kernels compiled for shifts up to 4.
  for (int amount = 0; amount <= 100; ++amount) {
    const auto soften = static_cast<std::uint32_t>((100 - amount) / 2 + 12);
    const auto centre = static_cast<std::uint32_t>((140 - amount) / 2);
    const auto sharpen = centre - 12;
    for (const auto& [divisor, largest] :
         {std::pair(soften, 255 * soften + soften / 2), std::pair(sharpen, 255 * centre + sharpen / 2)}) {
      EXPECT_TRUE(DividesEveryNumerator<std::uint16_t>(divisor, largest, 1)) << amount;
      EXPECT_LE(ReciprocalDivisor<std::uint16_t>::For(divisor, largest, 1)->Shift, 4) << amount;
    }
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
