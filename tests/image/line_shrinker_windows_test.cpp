/*
 * Runs SharpenDIB on packed DIBs in movable global memory and compares the pixel bytes with what
 * is expected. PackedDib builds a block and hands its ownership to the test, PixelsOf copies the
 * bytes from a given offset to the end, and the test frees the block. That offset has to agree
 * with the table size given to PackedDib: 40 header bytes plus 4 per entry.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/line_shrinker.h"

namespace qor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A packed DIB: header, `tableEntries` colours, then `pixels` (rows in memory order, padded).
HGLOBAL PackedDib(int width, int height, int bitCount, int tableEntries, const Bytes& pixels) {
  const std::size_t offset = sizeof(BITMAPINFOHEADER) + tableEntries * sizeof(RGBQUAD);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, offset + pixels.size());
  auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
  // biClrUsed stays 0, which means a full table at 8 bits or fewer, so tableEntries must be 256
  // for 8 bits and 16 for 4.
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bitCount);
  std::memcpy(bytes, &header, sizeof header);
  std::memset(bytes + sizeof header, 0x55, offset - sizeof header);
  std::memcpy(bytes + offset, pixels.data(), pixels.size());
  GlobalUnlock(block);
  return block;
}

Bytes PixelsOf(HGLOBAL block, std::size_t offset) {
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
  Bytes pixels(bytes + offset, bytes + GlobalSize(block));
  GlobalUnlock(block);
  return pixels;
}

TEST(LineSharpenerWindows, SharpensAPackedDibInPlace) {
  // 3 x 3 grey behind a 256-entry table: only the centre changes, 28 x 100 - 2 (10 + 20) = 2740 -> 171.
  const Bytes grey = {0, 10, 0, 0, 0, 100, 0, 0, 0, 20, 0, 0};
  HGLOBAL block = PackedDib(3, 3, 8, 256, grey);
  ASSERT_TRUE(CLineSharpener().SharpenDIB(block));
  EXPECT_EQ(PixelsOf(block, 40 + 1024), (Bytes{0, 10, 0, 0, 0, 171, 0, 0, 0, 20, 0, 0}));
  GlobalFree(block);

  // Two rows pass unchanged; a 4-bit image is refused untouched.
  const Bytes two = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
  block = PackedDib(3, 2, 24, 0, two);
  ASSERT_TRUE(CLineSharpener().SharpenDIB(block));
  EXPECT_EQ(PixelsOf(block, 40), two);
  GlobalFree(block);
  // Seven 4-bit pixels take 28 bits, padded to 4 bytes, so three rows make 12.
  block = PackedDib(7, 3, 4, 16, Bytes(12, 0x12));
  EXPECT_FALSE(CLineSharpener().SharpenDIB(block));
  EXPECT_EQ(PixelsOf(block, 40 + 64), Bytes(12, 0x12));
  GlobalFree(block);
  EXPECT_FALSE(CLineSharpener().SharpenDIB(nullptr));
}

}  // namespace
}  // namespace qor
