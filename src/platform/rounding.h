// Every step from a real number to an integer goes through here. All of them saturate at the limits of the result
// type and take NaN to 0, so Truncate<std::uint8_t>(x) is also the clamp to 0..255. None depends on the FPU's mode.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

namespace qor {

/// The value of `Int` that is nearest to an integer of another type.
template <std::integral Int, std::integral From>
constexpr Int Saturate(From value) {
  using Limits = std::numeric_limits<Int>;
  if (std::cmp_less(value, Limits::min())) return Limits::min();
  if (std::cmp_greater(value, Limits::max())) return Limits::max();
  return static_cast<Int>(value);
}

/// Towards zero.
template <std::integral Int = int, std::floating_point Real>
constexpr Int Truncate(Real value) {
  using Limits = std::numeric_limits<Int>;
  constexpr auto kLowest = static_cast<Real>(Limits::min());
  constexpr auto kHighest = static_cast<Real>(Limits::max());
  if constexpr (Limits::digits <= std::numeric_limits<Real>::digits) {
    // Both limits are exact, so selects do the clamping, and loops around this can be vectorised.
    // NOLINTNEXTLINE(misc-redundant-expression): only NaN is unequal to itself; std::isnan is not constexpr in C++20.
    if constexpr (Limits::is_signed) value = value == value ? value : Real{0};
    value = value > kLowest ? value : kLowest;
    return static_cast<Int>(value < kHighest ? value : kHighest);
  } else {
    if (value >= kHighest) return Limits::max();
    if (value > kLowest) return static_cast<Int>(value);
    return value <= kLowest ? Limits::min() : Int{0};
  }
}

/// Towards minus infinity.
template <std::integral Int = int, std::floating_point Real>
constexpr Int Floor(Real value) {
  const Int whole = Truncate<Int>(value);
  return static_cast<Real>(whole) > value && whole != std::numeric_limits<Int>::min() ? whole - 1 : whole;
}

/// Towards plus infinity.
template <std::integral Int = int, std::floating_point Real>
constexpr Int Ceil(Real value) {
  const Int whole = Truncate<Int>(value);
  return static_cast<Real>(whole) < value && whole != std::numeric_limits<Int>::max() ? whole + 1 : whole;
}

/// Adds a half in the value's own precision and truncates. Negative values lean towards zero: -1.4 gives 0.
template <std::integral Int = int, std::floating_point Real>
constexpr Int RoundHalfUp(Real value) {
  return Truncate<Int>(value + Real{0.5});
}

/// Moves a half away from zero and truncates: 1.5 gives 2, -1.5 gives -2.
template <std::integral Int = int, std::floating_point Real>
constexpr Int RoundHalfAway(Real value) {
  return Truncate<Int>(value < 0 ? value - Real{0.5} : value + Real{0.5});
}

/// To the nearest integer, ties to the even one: 0.5 gives 0, 1.5 and 2.5 give 2.
template <std::integral Int = int, std::floating_point Real>
constexpr Int RoundToEven(Real value) {
  const Int below = Floor<Int>(value);
  const Real fraction = value - static_cast<Real>(below);
  const bool up = fraction > Real{0.5} || (fraction == Real{0.5} && (below & 1) != 0);
  return up && below != std::numeric_limits<Int>::max() ? below + 1 : below;
}

/// a x b / divisor with a 64-bit product, halves away from zero; -1 on overflow or a zero divisor.
constexpr int MulDiv(int a, int b, int divisor) {
  if (divisor == 0) return -1;
  const std::int64_t product = std::int64_t{a} * b;
  const std::int64_t half = std::int64_t{divisor} / 2;
  const std::int64_t result = ((product < 0) == (divisor < 0) ? product + half : product - half) / divisor;
  return std::in_range<int>(result) ? static_cast<int>(result) : -1;
}

}  // namespace qor
