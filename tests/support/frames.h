// Video frames for tests: their headers and sample buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32_types.h"

namespace qor {

/// The header of an uncompressed 24-bit frame; a negative height has the rows run from the top.
inline BITMAPINFOHEADER Header24(int width, int height) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;  // biSizeImage stays 0, which is legal.
  return header;
}

/// The samples of a 24-bit frame of `height` rows, each padded to whole 4-byte words: byte i of row y (in storage
/// order) is `byteAt(i, y)`, and every padding byte is `padding`.
template <class ByteAt>
std::vector<std::uint8_t> MakeSample24(int width, int height, std::uint8_t padding, const ByteAt& byteAt) {
  const int stride = (3 * width + 3) / 4 * 4;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * height, padding);
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < 3 * width; ++i) bytes[static_cast<std::size_t>(y) * stride + i] = byteAt(i, y);
  }
  return bytes;
}

}  // namespace qor
