// Camera mosaics for the demosaic tests.
#pragma once

#include <array>
#include <cstdint>

#include "effects/framework/params/demosaik_params.h"
#include "support/images.h"

namespace qor {

// Codes of one 2 x 2 cell, storage row 0 first: {{row 0 column 0, row 0 column 1}, {row 1 column 0, ...}}.
using Cell = std::array<std::array<int, 2>, 2>;

inline std::uint32_t PatternOf(const Cell& cell) {
  std::uint32_t word = 0;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 2; ++column) {
      word |= static_cast<std::uint32_t>(cell[row & 1][column]) << ((row * 2 + column) * 2);
    }
  }
  return word;
}

// The four Bayer phases, each with its second green in the fourth word.
inline constexpr Cell kPhases[] = {
    {{{0, 1}, {3, 2}}},
    {{{1, 0}, {2, 3}}},
    {{{3, 2}, {0, 1}}},
    {{{2, 3}, {1, 0}}},
};

inline std::uint16_t& WordOf(Rgba64& pixel, int code) {
  switch (code) {
    case 0: return pixel.R;
    case 1: return pixel.G;
    case 2: return pixel.B;
    default: return pixel.A;
  }
}

// Keeps of each pixel only the sample behind its filter, in the word of its code; the other words get `other`.
inline DIBHandle Mosaic(const DIBHandle& picture, std::uint32_t pattern, std::uint16_t other = 0) {
  DIBHandle mosaic = CopyDIB(picture);
  const ImageView<Rgba64> view = WriteView<Rgba64>(*mosaic);
  for (int y = 0; y < view.Height(); ++y) {
    for (int x = 0; x < view.Width(); ++x) {
      Rgba64& pixel = view(x, y);
      const int code = CFAColourAt(pattern, y, x);
      const std::uint16_t sample = code == 0 ? pixel.R : code == 2 ? pixel.B : pixel.G;
      pixel = {other, other, other, other};
      WordOf(pixel, code) = sample;
    }
  }
  return mosaic;
}

}  // namespace qor
