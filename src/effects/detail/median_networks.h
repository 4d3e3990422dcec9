// Medians of a few samples by fixed exchange networks, and by selection for odd counts at borders.
#pragma once

#include <algorithm>
#include <span>
#include <utility>

namespace qor {

/// The middle one of three.
template <class Sample>
constexpr Sample Median3(Sample a, Sample b, Sample c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

namespace detail {

template <class Sample>
constexpr void Exchange(Sample* values, int i, int j) {
  if (values[j] < values[i]) std::swap(values[i], values[j]);
}

}  // namespace detail

/// The median of five by seven exchanges; the array is reordered.
template <class Sample>
constexpr Sample MedianOf5(Sample (&values)[5]) {
  constexpr std::pair<int, int> kExchanges[] = {{0, 1}, {3, 4}, {0, 3}, {1, 4}, {1, 2}, {2, 3}, {1, 2}};
  for (const auto& [i, j] : kExchanges) detail::Exchange(values, i, j);
  return values[2];
}

/// The median of nine by nineteen exchanges; the array is reordered.
template <class Sample>
constexpr Sample Median9(Sample (&values)[9]) {
  constexpr std::pair<int, int> kExchanges[] = {{1, 2}, {4, 5}, {7, 8}, {0, 1}, {3, 4}, {6, 7}, {1, 2},
                                                {4, 5}, {7, 8}, {0, 3}, {5, 8}, {4, 7}, {3, 6}, {1, 4},
                                                {2, 5}, {4, 7}, {4, 2}, {6, 4}, {4, 2}};
  for (const auto& [i, j] : kExchanges) detail::Exchange(values, i, j);
  return values[4];
}

/// The value of rank (n - 1) / 2 counted from the smallest: the lower of the two middle ones for an even count.
/// The values are reordered; an empty span gives 0.
template <class Sample>
constexpr Sample LowerMedian(std::span<Sample> values) {
  if (values.empty()) return Sample{0};
  const auto middle = values.begin() + (values.size() - 1) / 2;
  std::ranges::nth_element(values, middle);
  return *middle;
}

}  // namespace qor
