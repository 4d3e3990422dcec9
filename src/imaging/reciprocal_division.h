// Division by a divisor fixed for a whole picture, as a multiplication and a shift in 16- or 32-bit lanes. The
// processor has no vector division of integers, so a loop that divides each sum by a run-time divisor would stay
// scalar; the multiply and shift keep it widened.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>

namespace qor {

/// n / divisor, rounded down, for every n from 0 to the largest it was made for, in lanes of `Lane`
/// (std::uint16_t or std::uint32_t).
template <std::unsigned_integral Lane>
struct ReciprocalDivisor {
  static constexpr bool kHalfWords = sizeof(Lane) == 2;
  // A 16-bit lane keeps the high half of its 32-bit product (one instruction for sixteen lanes) and shifts that.
  static constexpr int kProductShift = kHalfWords ? 16 : 0;

  Lane Multiplier = 1;
  int Shift = 0;

  /// The quotient; n must lie within the range the divisor was made for.
  constexpr Lane Divide(Lane n) const {
    if constexpr (kHalfWords) {
      const auto high = static_cast<std::uint16_t>((std::uint32_t{n} * Multiplier) >> 16);
      return static_cast<Lane>(high >> Shift);
    } else {
      return static_cast<Lane>((n * Multiplier) >> Shift);
    }
  }

  /// Divide with a Shift known when compiled, which must equal Shift: with a shift by a count known only at run time,
  /// a 16-bit loop widens its lanes to 32 bits for it.
  template <int kShift>
  constexpr Lane DivideShifted(Lane n) const {
    static_assert(kShift >= 0 && kShift < 32);
    if constexpr (kHalfWords) {
      const auto high = static_cast<std::uint16_t>((std::uint32_t{n} * Multiplier) >> 16);
      return static_cast<Lane>(high >> kShift);
    } else {
      return static_cast<Lane>((n * Multiplier) >> kShift);
    }
  }

  /// The divisor for numerators 0..largest, or none when the divisor is 0, the largest does not fit a lane, or no
  /// shift below 32 finds a multiplier that keeps the product within 32 bits over that range. The Shift is at least
  /// `leastShift`.
  ///
  /// With multiplier m = ceil(2^s / d) and excess e = m d - 2^s (0 <= e < d), n m / 2^s equals n / d + n e / (d 2^s).
  /// Writing n = q d + r with r <= d - 1, the shifted product stays below q + 1 as long as r + n e / 2^s < d, which
  /// holds for every n <= largest when largest x e < 2^s. The smallest such s gives the smallest multiplier.
  static constexpr std::optional<ReciprocalDivisor> For(std::uint32_t divisor, std::uint32_t largest,
                                                        int leastShift = 0) {
    constexpr std::uint64_t kLaneMax = std::numeric_limits<Lane>::max();
    if (divisor == 0 || largest > kLaneMax || leastShift < 0) return std::nullopt;
    for (int shift = kProductShift + leastShift; shift < 32; ++shift) {
      const std::uint64_t power = std::uint64_t{1} << shift;
      const std::uint64_t multiplier = (power + divisor - 1) / divisor;
      const std::uint64_t excess = multiplier * divisor - power;
      if (std::uint64_t{largest} * excess >= power) continue;
      if (multiplier > kLaneMax || std::uint64_t{largest} * multiplier > UINT32_MAX) return std::nullopt;
      return ReciprocalDivisor{static_cast<Lane>(multiplier), shift - kProductShift};
    }
    return std::nullopt;
  }
};

}  // namespace qor
