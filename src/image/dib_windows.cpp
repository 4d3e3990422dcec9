/*
 * Moves images between CDIB and two Windows forms: GDI section bitmaps and packed DIBs in global
 * memory. The outgoing functions copy the pixels and leave the result to the caller. The incoming
 * ones copy nothing: they pass the existing memory to AdoptSystemMemory with a callback that frees
 * it, so from that call on it belongs to the image, or is freed at once if none can be made.
 */
#include "image/dib_windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qor {
namespace {

int ColorCountOf(const BITMAPINFOHEADER& header) { return header.biBitCount <= 8 ? GetColorCount(header) : 0; }

std::uint64_t PixelBytesOf(const BITMAPINFOHEADER& header) {
  return DIBLayout{header.biWidth, header.biHeight, header.biBitCount}.GetStride() *
         static_cast<std::uint64_t>(std::abs(std::int64_t{header.biHeight}));
}

// Reads a section's colour table, which only a memory DC can give.
std::vector<RGBQUAD> ColorTableOf(HBITMAP bitmap, int count) {
  std::vector<RGBQUAD> table(count);
  if (count == 0) return table;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ before = SelectObject(memory, bitmap);
  const UINT read = GetDIBColorTable(memory, 0, count, table.data());
  // The bitmap must be out of the DC before the DC is deleted, and free to be selected elsewhere
  // afterwards.
  SelectObject(memory, before);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  table.resize(read);
  return table;
}

}  // namespace

// The handle still belongs to the image, which deletes it when it dies, so callers must not.
HBITMAP GetBitmap(const CDIB& image) { return static_cast<HBITMAP>(image.GetSystemObject()); }

HBITMAP CreateDIBSectionOf(const CDIB& image) {
  const BITMAPINFO* info = image.GetBitmapInfo();
  if (!image.GetBits() || info->bmiHeader.biCompression != BI_RGB) return nullptr;
  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  // The section is made from the image's own header, so its rows have the same layout and one copy
  // suffices.
  if (bitmap && bits) std::memcpy(bits, image.GetBits(), image.GetImageSize());
  return bitmap;
}

HGLOBAL CreatePackedDIBOf(const CDIB& image) {
  if (!image.GetBits()) return nullptr;
  // The colour table follows the header directly, then come the pixels: with 256 colours they
  // start at 40 + 1024 = 1064.
  const std::size_t headerBytes = sizeof(BITMAPINFOHEADER) + image.GetColorTable().size_bytes();
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, headerBytes + image.GetImageSize());
  if (!block) return nullptr;
  auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
  std::memcpy(bytes, image.GetBitmapInfo(), headerBytes);
  std::memcpy(bytes + headerBytes, image.GetBits(), image.GetImageSize());
  GlobalUnlock(block);
  return block;
}

DIBHandle GetDIBFromBitmap(HBITMAP bitmap) {
  DIBSECTION section{};
  // GetObject fills a whole DIBSECTION for section bitmaps alone. Any other bitmap is refused here
  // and stays the caller's.
  if (!bitmap || GetObjectA(bitmap, sizeof section, &section) != sizeof section) return {};
  const BITMAPINFOHEADER& header = section.dsBmih;
  const std::vector<RGBQUAD> table = ColorTableOf(bitmap, ColorCountOf(header));
  BITMAPINFOHEADER own = header;
  // The header must state the number of entries really read, which can be fewer than it announced.
  own.biClrUsed = own.biClrImportant = static_cast<DWORD>(table.size());
  return CDIBFactory::GetInstance()->AdoptSystemMemory(own, table, static_cast<std::uint8_t*>(section.dsBm.bmBits),
                                                       bitmap, [bitmap] { DeleteObject(bitmap); });
}

DIBHandle GetDIBFromPackedDIB(HGLOBAL block) {
  if (!block) return {};
  const SIZE_T blockBytes = GlobalSize(block);
  auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
  auto release = [block] {
    GlobalUnlock(block);
    GlobalFree(block);
  };
  if (!bytes || blockBytes < sizeof(BITMAPINFOHEADER)) {
    release();
    return {};
  }
  BITMAPINFOHEADER header;
  std::memcpy(&header, bytes, sizeof header);
  const int colours = GetColorCount(header);
  const std::uint64_t entryBytes = header.biBitCount >= 48 ? 8 : 4;
  const std::uint64_t pixelStart = header.biSize + colours * entryBytes;
  // The start of the pixels is checked before it is subtracted, so the difference cannot wrap: a
  // start of 1064 in a block of 5000 leaves 3936 bytes for them.
  if (header.biSize < sizeof header || pixelStart > blockBytes || PixelBytesOf(header) > blockBytes - pixelStart) {
    release();
    return {};
  }
  // Counting from biSize skips the extra fields of longer headers. Above 8 bits the entries are
  // stepped over but not passed on.
  const std::span table(reinterpret_cast<const RGBQUAD*>(bytes + header.biSize),
                        header.biBitCount <= 8 ? static_cast<std::size_t>(colours) : 0);
  return CDIBFactory::GetInstance()->AdoptSystemMemory(header, table, bytes + pixelStart, nullptr, release);
}

HGLOBAL CreatePackedDIBFromBitmap(HBITMAP bitmap) {
  DIBSECTION section{};
  if (!bitmap || GetObjectA(bitmap, sizeof section, &section) != sizeof section || !section.dsBm.bmBits) {
    return nullptr;
  }
  BITMAPINFOHEADER header = section.dsBmih;
  DWORD colours = std::min<DWORD>(header.biClrUsed, 256);
  // A count of 0 stands for a full table, so 4 bits give 16 entries. The header keeps its 0, which
  // readers take the same way.
  if (colours == 0 && header.biBitCount <= 8) colours = 1u << header.biBitCount;
  if (header.biClrUsed != 0) header.biClrUsed = header.biClrImportant = colours;
  const std::uint64_t pixelBytes = PixelBytesOf(header);
  const std::uint64_t tableBytes = std::uint64_t{colours} * sizeof(RGBQUAD);
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, sizeof header + tableBytes + pixelBytes);
  if (!block) return nullptr;
  auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
  header.biCompression = BI_RGB;
  std::memcpy(bytes, &header, sizeof header);
  std::vector<RGBQUAD> table = ColorTableOf(bitmap, static_cast<int>(std::min<DWORD>(colours, 256)));
  table.resize(colours);  // Entries that GDI did not give stay black.
  std::memcpy(bytes + sizeof header, table.data(), tableBytes);
  std::memcpy(bytes + sizeof header + tableBytes, section.dsBm.bmBits, pixelBytes);
  GlobalUnlock(block);
  return block;
}

HBITMAP CreateBitmapFromPackedDIB(HGLOBAL block) {
  // The block is used up whatever the outcome. The new section has its own copy of the pixels, so
  // the image may free the block on return.
  const DIBHandle image = GetDIBFromPackedDIB(block);
  return image ? CreateDIBSectionOf(*image) : nullptr;
}

}  // namespace qor
