// What the fuzz targets share: the input read as a stream of choices, and small images of every format made from it.
// Reading past the end gives zeros, so that every input, however short, is a complete case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

#include "image/dib.h"

namespace qor::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : m_Data(data, size) {}

  bool Empty() const { return m_Data.empty(); }

  /// The next sizeof(T) bytes as they lie (any bit pattern: NaN, infinities and extremes included).
  template <class T>
  requires std::is_trivially_copyable_v<T> T Raw() {
    unsigned char bytes[sizeof(T)] = {};
    const std::size_t taken = std::min(sizeof(T), m_Data.size());
    std::memcpy(bytes, m_Data.data(), taken);
    m_Data = m_Data.subspan(taken);
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }

  bool Bool() { return (Raw<std::uint8_t>() & 1) != 0; }
  /// lo to hi, both included; lo when the input has run out.
  int Int(int lo, int hi);
  /// Mostly values near those that settings use, sometimes any int, so that both the ranges and their ends are met.
  int Setting();
  /// A size in pixels that a caller asks for outright (an image, an output, a rectangle): mostly small, else one of
  /// the ends (0, -1, 4097, 2^30, the int's limits). Larger sizes that still fit only make honest work of millions of
  /// pixels, which the sanitizers and coverage counters slow a hundredfold, and says nothing about faults.
  int Extent(int lo, int hi);
  /// Mostly a plain value in about -2000..2000, sometimes any double, NaN and infinities included.
  double Real();
  /// An element of the list.
  template <class T>
  T Pick(std::span<const T> choices) {
    return choices[static_cast<std::size_t>(Int(0, static_cast<int>(choices.size()) - 1))];
  }
  /// The rest of the input as text.
  std::string RestAsText();
  /// Up to `count` bytes.
  std::span<const std::uint8_t> Take(std::size_t count);

 private:
  std::span<const std::uint8_t> m_Data;
};

/// A small image of any format the engine stores (1 to 64 bits per pixel, palettes and grey included), sized
/// 1 x 1 to 33 x 17, with pixels and palette from the input. Never empty.
DIBHandle MakeSmallImage(FuzzInput& input);

}  // namespace qor::fuzz
