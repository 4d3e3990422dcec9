// Pictures at any depth whose pixels are told apart by a code, for tests of geometry that must move every pixel whole.
#pragma once

#include <cstdint>
#include <cstring>

#include "image/packed_indices.h"
#include "support/images.h"

namespace qor {

/// A lopsided code for pixel (x, y from the top), cut to the depth's bits.
inline std::uint64_t PixelCode(int bitCount, int x, int y) {
  const std::uint64_t mixed = (x * 131u + y * 7919u + 17u) * 0x9E3779B97F4A7C15u >> 20;
  return bitCount >= 64 ? mixed : mixed & ((std::uint64_t{1} << bitCount) - 1);
}

/// The pixel's bits: its index at 1 and 4 bits, else its bytes in memory order.
inline std::uint64_t CodeAt(const CDIB& image, int x, int y) {
  const int bitCount = image.GetBitCount();
  const auto row = ReadBytes(image).Flipped().Row(y);
  if (bitCount < 8) return static_cast<std::uint64_t>(GetIndex(row, bitCount, x));
  std::uint64_t code = 0;
  std::memcpy(&code, row.data() + static_cast<std::size_t>(x) * (bitCount / 8), bitCount / 8);
  return code;
}

/// Rows of 1 or 4 bits that end inside a byte keep the bits beyond the last pixel clear.
inline bool SpareBitsAreClear(const CDIB& image) {
  const int spare = static_cast<int>(-std::int64_t{image.GetWidth()} * image.GetBitCount() & 7);
  for (int y = 0; y < image.GetHeight(); ++y) {
    if ((ReadBytes(image).Row(y).back() & ((1 << spare) - 1)) != 0) return false;
  }
  return true;
}

/// An image whose every pixel is PixelCode of its place; spare bits are clear. At 16 bits it is 16-bit grey.
inline DIBHandle MakeCoded(int bitCount, int width, int height) {
  DIBHandle image = NewDIB({width, height, bitCount, {}, bitCount == 16});
  const auto rows = WriteBytes(*image).Flipped();
  for (int y = 0; y < height; ++y) {
    std::ranges::fill(rows.Row(y), std::uint8_t{0});
    for (int x = 0; x < width; ++x) {
      const std::uint64_t code = PixelCode(bitCount, x, y);
      if (bitCount < 8) {
        SetIndex(rows.Row(y), bitCount, x, static_cast<int>(code));
      } else {
        std::memcpy(rows.Row(y).data() + static_cast<std::size_t>(x) * (bitCount / 8), &code, bitCount / 8);
      }
    }
  }
  return image;
}

/// A new image of this size and depth whose bytes are all set, so that bits a routine fails to clear show.
inline DIBHandle MakeDirty(int bitCount, SIZE size) {
  DIBHandle image = NewDIB({size.cx, size.cy, bitCount, {}, bitCount == 16});
  const auto rows = WriteBytes(*image);
  for (int y = 0; y < rows.Height(); ++y) std::ranges::fill(rows.Row(y), std::uint8_t{0xFF});
  return image;
}

inline constexpr int kGeometryDepths[] = {1, 4, 8, 16, 24, 64};

}  // namespace qor
