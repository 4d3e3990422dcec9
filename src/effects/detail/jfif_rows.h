// Full-range JFIF YCbCr rows in 14-bit fixed point, as the noise removers clean colour images plane by plane.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "image/pixel.h"

namespace qor {

/// Splits 24-bit or 64-bit pixels into Y, Cb and Cr samples of the same depth; chroma is offset by 128 (32768).
template <ColourPixel Pixel>
void SplitJfifRow(std::span<const Pixel> pixels, std::span<SampleOf<Pixel>> y, std::span<SampleOf<Pixel>> cb,
                  std::span<SampleOf<Pixel>> cr) {
  using Sample = SampleOf<Pixel>;
  constexpr std::int64_t kMiddle = std::int64_t{kMaxLevel<Pixel> / 2 + 1} << 14;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::int64_t r = pixels[i].R, g = pixels[i].G, b = pixels[i].B;
    y[i] = static_cast<Sample>((4899 * r + 9617 * g + 1868 * b + 8192) >> 14);
    cb[i] = static_cast<Sample>((-2765 * r - 5427 * g + 8192 * b + kMiddle + 8191) >> 14);
    cr[i] = static_cast<Sample>((8192 * r - 6860 * g - 1332 * b + kMiddle + 8191) >> 14);
  }
}

/// The inverse, each channel clamped to its range; 64-bit pixels get 0 in the fourth word.
template <ColourPixel Pixel>
void MergeJfifRow(std::span<const SampleOf<Pixel>> y, std::span<const SampleOf<Pixel>> cb,
                  std::span<const SampleOf<Pixel>> cr, std::span<Pixel> pixels) {
  constexpr std::int64_t kMiddle = kMaxLevel<Pixel> / 2 + 1;
  const auto limit = [](std::int64_t level) {
    return static_cast<int>(std::clamp<std::int64_t>(level, 0, kMaxLevel<Pixel>));
  };
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::int64_t c = cb[i] - kMiddle;
    const std::int64_t d = cr[i] - kMiddle;
    const std::int64_t luma = y[i];
    // Shifts of negative sums round towards minus infinity, as the tables of the 8-bit converter do.
    pixels[i] = WithRgb(Pixel{}, limit(luma + ((22970 * d + 8192) >> 14)),
                        limit(luma + ((-5638 * c - 11700 * d + 8192) >> 14)), limit(luma + ((29032 * c + 8192) >> 14)));
  }
}

}  // namespace qor
