#pragma once

#include <cstdint>

namespace qor {

/// The generator behind every random pattern. Each run owns one, so a seed gives the same picture everywhere.
class RandomGenerator {
 public:
  static constexpr int kMax = 32767;

  constexpr explicit RandomGenerator(std::uint32_t seed = 1) : m_State(seed) {}

  /// The next number, 0 to kMax.
  constexpr int Next() {
    m_State = m_State * 214013u + 2531011u;
    return static_cast<int>(m_State >> 16) & kMax;
  }

 private:
  std::uint32_t m_State;
};

}  // namespace qor
