/*
 * Hashes a picture in two stages: first each row by itself into its own slot, which needs no
 * locking, then size, format, colour table and row hashes chained one after another. Chaining
 * makes the order of the rows count.
 */
#include "image/picture_fingerprint.h"

#include <cstring>
#include <vector>

#include "image/image_view.h"
#include "image/row_driver.h"

namespace qor {

// The multiplication carries differences only towards higher bits; the shift brings high bits back
// down.
std::uint64_t MixHash(std::uint64_t hash, std::uint64_t value) {
  hash = (hash ^ value) * 0x9E3779B97F4A7C15u;
  return hash ^ (hash >> 29);
}

std::uint64_t PictureFingerprint(const CDIB& image) {
  const ImageView<const std::uint8_t> bytes = ReadBytes(image);
  // Each row is hashed on its own so that the rows can go in parallel; the row hashes are then mixed in order.
  std::vector<std::uint64_t> rows(static_cast<std::size_t>(bytes.Height()));
  ForEachRow(bytes.Height(), [&](int y) {
    const auto row = bytes.Row(y);
    // Starting from the length matters: MixHash(0, 0) is 0, so rows of zero bytes would otherwise
    // hash alike at any length.
    std::uint64_t hash = row.size();
    std::size_t i = 0;
    // An 11-byte row gives one 8-byte word, then three single bytes.
    for (; i + 8 <= row.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, row.data() + i, 8);
      hash = MixHash(hash, word);
    }
    for (; i < row.size(); ++i) hash = MixHash(hash, row[i]);
    rows[static_cast<std::size_t>(y)] = hash;
  });
  std::uint64_t hash = MixHash(
      MixHash(MixHash(0, static_cast<std::uint32_t>(image.GetWidth())), static_cast<std::uint32_t>(image.GetHeight())),
      image.GetPixelFormat());
  for (const RGBQUAD& entry : image.GetColorTable()) {
    hash = MixHash(hash, entry.rgbBlue | entry.rgbGreen << 8 | entry.rgbRed << 16);
  }
  for (const std::uint64_t row : rows) hash = MixHash(hash, row);
  return hash;
}

}  // namespace qor
