// Palette indices in rows of 1, 4 or 8 bits per pixel. The leftmost pixel of a byte is in its highest bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qor {

constexpr int GetIndex(std::span<const std::uint8_t> row, int bitCount, int x) {
  const std::size_t bit = static_cast<std::size_t>(x) * bitCount;
  return row[bit / 8] >> (8 - bitCount - bit % 8) & ((1 << bitCount) - 1);
}

/// Replaces one index, which must fit the depth, and leaves its neighbours in the byte alone.
constexpr void SetIndex(std::span<std::uint8_t> row, int bitCount, int x, int index) {
  const std::size_t bit = static_cast<std::size_t>(x) * bitCount;
  const int shift = static_cast<int>(8 - bitCount - bit % 8);
  row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~(((1 << bitCount) - 1) << shift)) | index << shift);
}

}  // namespace qor
