/*
 * Sharpens a packed DIB inside its own memory block: the block is locked, its header is checked
 * against the block's real size, and the rows run through the ring that Setup prepares and PutLine
 * feeds. This uses the object's own state, so once the block is locked, any row stream in progress
 * on it is lost.
 */
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "image/line_shrinker.h"

namespace qor {

bool CLineSharpener::SharpenDIB(HGLOBAL packedDib) {
  const SIZE_T blockSize = packedDib ? GlobalSize(packedDib) : 0;
  auto* block = packedDib ? static_cast<std::uint8_t*>(GlobalLock(packedDib)) : nullptr;
  if (!block) return false;
  bool done = false;
  if (blockSize >= sizeof(BITMAPINFOHEADER)) {
    const auto& header = *reinterpret_cast<const BITMAPINFOHEADER*>(block);
    const int bitCount = header.biBitCount;
    const std::int64_t height = std::abs(std::int64_t{header.biHeight});
    const std::int64_t tableEntries = header.biClrUsed != 0 ? std::min<std::int64_t>(header.biClrUsed, 256)
                                      : bitCount <= 8       ? std::int64_t{1} << bitCount
                                                            : 0;
    // An 8-bit image with a 40-byte header and biClrUsed 0 has its rows at 40 + 256 * 4 = 1064.
    const std::int64_t offset = std::int64_t{header.biSize} + tableEntries * std::int64_t{sizeof(RGBQUAD)};
    const std::int64_t stride = PaddedStride(header.biWidth, bitCount);
    if (header.biSize >= sizeof(BITMAPINFOHEADER) && header.biWidth > 0 && height > 0 && height <= INT_MAX &&
        offset + stride * height <= static_cast<std::int64_t>(blockSize) &&
        Setup({header.biWidth, static_cast<LONG>(height)}, bitCount)) {
      const auto rows = std::span(block + offset, static_cast<std::size_t>(stride * height));
      const auto rowAt = [&](std::int64_t y) { return rows.subspan(static_cast<std::size_t>(y * stride), stride); };
      // Rows are fed in order and written one behind, so each is read before the write reaches it.
      std::int64_t written = 0;
      // The last row is pushed twice to flush the one held back: with 4 rows, y runs 0, 1, 2, 3,
      // 3, and the first push writes nothing.
      for (std::int64_t y = 0; written < height; y = std::min(y + 1, height - 1)) {
        if (PutLine(rowAt(y), rowAt(written)) == LineResult::Written) ++written;
      }
      done = true;
    }
  }
  Release();
  GlobalUnlock(packedDib);
  return done;
}

}  // namespace qor
