// The image files that the engine reads back: a short text header, then the rows as they lie in memory.
//
//   width;height;bit depth;row pitch;<rows>
//
// Four decimal integers, each ended by ';', with nothing between them. The rows follow the fourth ';' at once, the
// bottom row first, each starting `row pitch` bytes after the one before. The depth is 8 (grey), 16 (5-5-5),
// 24 (B, G, R) or 64 (16-bit R, G, B, A).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/dib_factory.h"

namespace qor {

struct DIBFileHeader {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  /// Bytes from the start of one row in the file to the next.
  int RowPitch = 0;
  /// Where the bottom row starts, in bytes from the start of the file.
  std::uint64_t PixelStart = 0;
};

/// The header at the start of `text`. None when a field is not a decimal integer that fits an int (an optional sign,
/// then digits) ended by ';', or when the depth is not one that these files hold. A negative width or height counts
/// by its size, as in a bitmap header.
std::optional<DIBFileHeader> ParseDIBFileHeader(std::string_view text);

/// The bytes of each row that are read: those of its pixels; the padding of a row is cleared, whatever the file holds
/// there. None when the header names no image that fits in 4 GiB, the pitch cannot hold a row's pixels, or the last
/// row's pixels end past `fileBytes`.
std::optional<std::uint32_t> GetDIBFileRowBytes(const DIBFileHeader& header, std::uint64_t fileBytes);

/// Reads an image file into a new image of the factory, in strips when `forceStrips` is set, else in one block or,
/// with `allowStrips`, in strips when a 48- or 64-bit image gets no block. Traces its time as "ReadDIBFromDisk".
/// Empty, with the factory's allocation-failed flag set, when the file cannot be read, its header is malformed or
/// promises more than the file holds, or the image does not fit in memory or in 4 GiB. The file is not changed.
DIBHandle ReadDIBFromDisk(const std::string& path, bool allowStrips, bool forceStrips);

}  // namespace qor
