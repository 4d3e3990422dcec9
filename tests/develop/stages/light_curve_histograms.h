// Small 256 x 256 histograms for the light curve tests: row = local level, column = pixel level.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qor {

struct HistogramEntry {
  int Row;
  int Level;
  std::uint32_t Count;
};

inline std::vector<std::uint32_t> MakeHistogram(std::initializer_list<HistogramEntry> entries) {
  std::vector<std::uint32_t> histogram(256 * 256);
  for (const HistogramEntry& entry : entries) histogram[entry.Row * 256 + entry.Level] += entry.Count;
  return histogram;
}

}  // namespace qor
