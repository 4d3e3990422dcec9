// The pixel types, and what lets one template serve them all. Grey pixels are plain integers.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "platform/check.h"
#include "platform/win32_types.h"

namespace qor {

/// A grey level, or an index into the colour table of any other 8-bit image.
using Grey8 = std::uint8_t;
using Grey16 = std::uint16_t;

/// Blue in bits 0 to 4, green in 5 to 9, red in 10 to 14.
struct Rgb555 {
  std::uint16_t Bits;
  bool operator==(const Rgb555&) const = default;
};

struct Bgr24 {
  std::uint8_t B, G, R;
  bool operator==(const Bgr24&) const = default;
};

struct Bgra32 {
  std::uint8_t B, G, R, A;
  bool operator==(const Bgra32&) const = default;
};

/// No routine gives the fourth word a meaning, but each says what it leaves there.
struct Rgba64 {
  std::uint16_t R, G, B, A;
  bool operator==(const Rgba64&) const = default;
};

template <class Pixel>
concept ColourPixel = requires(Pixel pixel) {
  pixel.R;
};

template <class Pixel>
struct PixelTraits {
  using Sample = Pixel;
};
template <ColourPixel Pixel>
struct PixelTraits<Pixel> {
  using Sample = decltype(Pixel::R);
};

/// The type of one channel.
template <class Pixel>
using SampleOf = typename PixelTraits<std::remove_const_t<Pixel>>::Sample;
/// The level of white: 255 or 65535.
template <class Pixel>
inline constexpr int kMaxLevel = std::numeric_limits<SampleOf<Pixel>>::max();
/// How far an 8-bit level is shifted left to reach this depth: 0 or 8.
template <class Pixel>
inline constexpr int kLevelShift = 8 * (sizeof(SampleOf<Pixel>) - 1);
/// Channels that carry the picture: 1 or 3.
template <class Pixel>
inline constexpr int kChannels = ColourPixel<Pixel> ? 3 : 1;
/// Samples stored for each pixel: 1, 3 or 4.
template <class Pixel>
inline constexpr int kSamplesPerPixel = sizeof(Pixel) / sizeof(SampleOf<Pixel>);

/// Sample `index` in memory order: blue first at 8 bits, red first at 16.
template <class Pixel>
auto& Channel(Pixel& pixel, int index) {
  QOR_CHECK(index >= 0 && index < kSamplesPerPixel<Pixel>);
  using Sample = std::conditional_t<std::is_const_v<Pixel>, const SampleOf<Pixel>, SampleOf<Pixel>>;
  return reinterpret_cast<Sample*>(&pixel)[index];
}

/// The pixel with red, green and blue replaced by levels that are in range. The fourth word stays.
template <ColourPixel Pixel>
constexpr Pixel WithRgb(Pixel pixel, int red, int green, int blue) {
  pixel.R = static_cast<SampleOf<Pixel>>(red);
  pixel.G = static_cast<SampleOf<Pixel>>(green);
  pixel.B = static_cast<SampleOf<Pixel>>(blue);
  return pixel;
}

/// The pixel with each channel replaced by `map` of it, which must be in range. The fourth word stays.
template <class Pixel, class Map>
constexpr Pixel MapChannels(Pixel pixel, const Map& map) {
  if constexpr (ColourPixel<Pixel>) {
    return WithRgb(pixel, map(pixel.R), map(pixel.G), map(pixel.B));
  } else {
    return static_cast<Pixel>(map(pixel));
  }
}

/// A colour argument as a pixel: at 16 bits each byte is multiplied by 256, and the fourth word is 0.
template <ColourPixel Pixel>
constexpr Pixel FromColorRef(COLORREF colour) {
  constexpr int kShift = kLevelShift<Pixel>;
  return WithRgb(Pixel{}, RedOf(colour) << kShift, GreenOf(colour) << kShift, BlueOf(colour) << kShift);
}

constexpr std::uint8_t HighByte(std::uint16_t sample) { return static_cast<std::uint8_t>(sample >> 8); }

constexpr Bgr24 ToBgr24(Rgba64 pixel) { return {HighByte(pixel.B), HighByte(pixel.G), HighByte(pixel.R)}; }
constexpr Bgr24 ToBgr24(Bgra32 pixel) { return {pixel.B, pixel.G, pixel.R}; }
constexpr Bgr24 ToBgr24(RGBQUAD entry) { return {entry.rgbBlue, entry.rgbGreen, entry.rgbRed}; }
/// The three low bits of each channel are 0.
constexpr Bgr24 ToBgr24(Rgb555 pixel) {
  return WithRgb(Bgr24{}, pixel.Bits >> 7 & 0xF8, pixel.Bits >> 2 & 0xF8, pixel.Bits << 3 & 0xF8);
}

}  // namespace qor
