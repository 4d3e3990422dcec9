// A lookup table with one entry for every level of a sample type, worked out once before a pixel loop.
#pragma once

#include <cstddef>
#include <vector>

#include "image/pixel.h"

namespace qor {

/// Entry v, for v = 0 .. the sample's maximum, is `level(v)` converted to the sample type; `level` must give values in
/// range. 256 or 65536 entries.
template <class Sample>
class LevelTable {
 public:
  template <class Level>
  explicit LevelTable(const Level& level) : m_Levels(std::size_t{kMaxLevel<Sample>} + 1) {
    for (std::size_t v = 0; v < m_Levels.size(); ++v) m_Levels[v] = static_cast<Sample>(level(static_cast<int>(v)));
  }

  Sample operator()(Sample level) const { return m_Levels[level]; }

 private:
  std::vector<Sample> m_Levels;
};

}  // namespace qor
