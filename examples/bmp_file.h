// Reading and writing uncompressed 24-bit BMP files, for the example programs: the engine reads and writes only its
// own image file format.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/dib_factory.h"
#include "image/image_view.h"

namespace examples {

using namespace qor;

// Assembles a little-endian value, so bytes 36 00 00 00 give 54. The caller must ensure that `at +
// 3` is inside the vector. The top byte is widened first because shifting it as an int could reach
// the sign bit.
inline std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// A 24-bit picture from an uncompressed BMP, bottom-up or top-down; empty for anything else.
inline DIBHandle ReadBmp(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The file and info headers take 14 + 40 bytes, so this check covers each fixed offset read
  // below.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return {};
  const std::uint32_t offset = Read32(bytes, 10);
  const auto width = static_cast<std::int32_t>(Read32(bytes, 18));
  const auto height = static_cast<std::int32_t>(Read32(bytes, 22));
  const int bits = bytes[28] | bytes[29] << 8;
  // INT32_MIN has no positive counterpart, so it must go before std::abs.
  if (bits != 24 || Read32(bytes, 30) != 0 || width <= 0 || height == 0 || height == INT32_MIN) return {};
  const int rows = std::abs(height);
  // Rows are padded to a multiple of four bytes: a width of 241 gives 723, stored as 724. The
  // 64-bit type keeps the size check below from wrapping.
  const std::uint64_t stride = (std::uint64_t{3} * width + 3) / 4 * 4;
  if (offset + stride * rows > bytes.size()) return {};
  DIBHandle image = NewDIB({width, rows, 24});
  if (!image) return {};
  const ImageView<std::uint8_t> out = WriteBytes(*image);
  for (int y = 0; y < rows; ++y) {
    // Stored rows run from the bottom, as a BMP with a positive height does.
    const std::size_t from = offset + stride * static_cast<std::size_t>(height > 0 ? y : rows - 1 - y);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), 3 * width, out.Row(y).begin());
  }
  return image;
}

// Expects 24-bit pixels, since each row goes out as 3 * width bytes. The positive height marks the
// rows as bottom-up.
inline bool WriteBmp(const char* path, const CDIB& image) {
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  const std::uint32_t stride = (3u * width + 3) / 4 * 4;
  std::vector<std::uint8_t> header(54);
  const auto put = [&](std::size_t at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  header[0] = 'B', header[1] = 'M';
  put(2, 54 + stride * height, 4), put(10, 54, 4), put(14, 40, 4), put(18, width, 4), put(22, height, 4);
  // Bytes 30 to 33 stay zero, meaning uncompressed, which ReadBmp requires.
  put(26, 1, 2), put(28, 24, 2), put(34, stride * height, 4), put(38, 2835, 4), put(42, 2835, 4);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(header.data()), 54);
  const ImageView<const std::uint8_t> rows = ReadBytes(image);
  const std::vector<char> padding(stride - 3u * width, 0);
  for (int y = 0; y < height; ++y) {
    file.write(reinterpret_cast<const char*>(rows.Row(y).data()), 3 * width);
    file.write(padding.data(), static_cast<std::streamsize>(padding.size()));
  }
  // Stream failures persist, so this one test also catches a failed open.
  return static_cast<bool>(file);
}

}  // namespace examples
