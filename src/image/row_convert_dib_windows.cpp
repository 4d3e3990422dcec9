/*
 * Lends the pixels of a DIB section to the portable turn and shrink, then copies the result into a
 * new section. Both public functions read the header and colours with ReadSection, wrap the rows
 * with Borrow, run the portable step and end in MakeSection. Rows keep their memory order
 * throughout, so the sign of the source's height has to be carried along to the new section. The
 * borrowed image points into the section's own memory, so the bitmap must stay alive until the
 * step is done.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "image/dib_factory.h"
#include "image/row_convert_dib.h"

namespace qor {
namespace {

// ColourCount stays 0 above 8 bits, where no colour table is read.
struct SectionPixels {
  DIBSECTION Section{};
  std::array<RGBQUAD, 256> Colours{};
  int ColourCount = 0;
};

std::optional<SectionPixels> ReadSection(HBITMAP bitmap) {
  SectionPixels pixels;
  // GetObject fills a whole DIBSECTION only for a DIB section; for a device-dependent bitmap it
  // returns the smaller size of a BITMAP, which is refused here.
  if (!bitmap || GetObject(bitmap, sizeof(DIBSECTION), &pixels.Section) != sizeof(DIBSECTION) ||
      !pixels.Section.dsBm.bmBits) {
    return std::nullopt;
  }
  if (pixels.Section.dsBmih.biBitCount <= 8) {
    const HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return std::nullopt;
    // GetDIBColorTable reads the table of the bitmap selected into the context, hence the
    // temporary one. The earlier object goes back before the context is deleted, which releases
    // the caller's bitmap from it.
    const HGDIOBJ before = SelectObject(dc, bitmap);
    pixels.ColourCount = static_cast<int>(GetDIBColorTable(dc, 0, 256, pixels.Colours.data()));
    SelectObject(dc, before);
    DeleteDC(dc);
  }
  return pixels;
}

/// The section's rows as an image that only borrows them, the bottom one first as they lie in memory.
DIBHandle Borrow(SectionPixels& pixels) {
  const BITMAPINFOHEADER& header = pixels.Section.dsBmih;
  // The height is negative in a top-down section, while the layout takes the plain number of rows.
  const DIBLayout layout{header.biWidth, std::abs(header.biHeight), header.biBitCount,
                         std::span(pixels.Colours).first(pixels.ColourCount)};
  return CDIBFactory::GetInstance()->BorrowBits(layout, pixels.Section.dsBm.bmBits);
}

/// A DIB section on the screen holding the image's rows in the same memory order. With a palette its colour table is
/// the indices 0..colours - 1 of that palette, else the image's own.
HBITMAP MakeSection(const CDIB& image, bool topDown, HPALETTE palette, int colours, LONG pixelsPerMetre) {
  // Room for 256 four-byte colours also holds 256 two-byte palette indices. The zeroed storage
  // leaves the header fields not set below at 0.
  std::vector<std::byte> storage(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* info = reinterpret_cast<BITMAPINFO*>(storage.data());
  BITMAPINFOHEADER& header = info->bmiHeader;
  header.biSize = sizeof header;
  header.biWidth = image.GetWidth();
  header.biHeight = topDown ? -image.GetHeight() : image.GetHeight();
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(image.GetBitCount());
  header.biCompression = BI_RGB;
  header.biXPelsPerMeter = header.biYPelsPerMeter = pixelsPerMetre;
  colours = image.GetBitCount() <= 8 ? std::clamp(colours, 0, 256) : 0;
  header.biClrUsed = static_cast<DWORD>(colours);
  UINT usage = DIB_RGB_COLORS;
  if (palette) {
    usage = DIB_PAL_COLORS;
    auto* indices = reinterpret_cast<WORD*>(info->bmiColors);
    for (int i = 0; i < colours; ++i) indices[i] = static_cast<WORD>(i);
  } else {
    const auto table = image.GetFullColorTable();
    std::copy_n(table.begin(), colours, info->bmiColors);
  }

  const HDC screen = GetDC(nullptr);
  if (!screen) return nullptr;
  // Under DIB_PAL_COLORS the indices refer to the palette selected into the context, so it must be
  // selected before the section is created.
  const HPALETTE before = palette ? SelectPalette(screen, palette, FALSE) : nullptr;
  void* bits = nullptr;
  const HBITMAP section = CreateDIBSection(screen, info, usage, &bits, nullptr, 0);
  if (before) SelectPalette(screen, before, FALSE);
  ReleaseDC(nullptr, screen);
  if (!section || !bits) {
    if (section) DeleteObject(section);
    return nullptr;
  }
  // GDI may batch its calls, so pending ones are finished before the bits are written directly.
  GdiFlush();
  // Whole rows are copied with their padding, which relies on the image's stride being that of the
  // new section.
  const auto stride = static_cast<std::size_t>(image.GetStride());
  for (int y = 0; y < image.GetHeight(); ++y) {
    std::memcpy(static_cast<std::uint8_t*>(bits) + stride * y, image.GetRowBits(y), stride);
  }
  // The caller owns the section and frees it with DeleteObject.
  return section;
}

// Weighted sum in thousandths, from 0 for black to 255000 for white; it serves only for
// comparisons.
int Brightness(BYTE red, BYTE green, BYTE blue) { return 299 * red + 587 * green + 114 * blue; }

}  // namespace

HBITMAP RotateDIBSection(HBITMAP dibSection, HPALETTE palette, int angle) {
  if (angle == 0) return nullptr;
  std::optional<SectionPixels> pixels = ReadSection(dibSection);
  if (!pixels) return nullptr;
  const DIBHandle source = Borrow(*pixels);
  if (!source) return nullptr;
  // A top-down section read bottom row first is the picture upside down, which turns the other way.
  const bool topDown = pixels->Section.dsBmih.biHeight < 0;
  const DIBHandle turned = IP_RotateRightAngle(*source, topDown ? -angle : angle);
  if (!turned) return nullptr;
  const BITMAPINFOHEADER& header = pixels->Section.dsBmih;
  // A biClrUsed of 0 stands for the full table of the depth, so a 4-bit section then has 16
  // colours.
  const int colours = header.biClrUsed != 0    ? static_cast<int>(std::min<DWORD>(header.biClrUsed, 256))
                      : header.biBitCount <= 8 ? 1 << header.biBitCount
                                               : 0;
  return MakeSection(*turned, topDown, palette, colours, header.biXPelsPerMeter);
}

HBITMAP ShrinkBitmapToGrey(HBITMAP dibSection, HPALETTE greyPalette, SIZE target) {
  std::optional<SectionPixels> pixels = ReadSection(dibSection);
  WORD entries = 0;
  // For a palette, GetObject writes the number of entries as a WORD. Fewer than two cannot form a
  // ramp, and more than 256 are refused by IP_ShrinkBitsToGrey.
  if (!pixels || pixels->Section.dsBmih.biBitCount != 1 || !greyPalette ||
      GetObject(greyPalette, sizeof entries, &entries) == 0 || entries < 2) {
    return nullptr;
  }
  PALETTEENTRY first{};
  PALETTEENTRY last{};
  GetPaletteEntries(greyPalette, 0, 1, &first);
  GetPaletteEntries(greyPalette, entries - 1, 1, &last);
  const RGBQUAD clear = pixels->Colours[0];
  const RGBQUAD set = pixels->Colours[1];
  const bool setIsDark =
      Brightness(set.rgbRed, set.rgbGreen, set.rgbBlue) < Brightness(clear.rgbRed, clear.rgbGreen, clear.rgbBlue);
  const bool lastIsDark =
      Brightness(last.peRed, last.peGreen, last.peBlue) < Brightness(first.peRed, first.peGreen, first.peBlue);
  // The count of set samples must run towards the end of the palette that looks like the set colour.
  const DIBHandle source = Borrow(*pixels);
  if (!source) return nullptr;
  // With black as the set colour and a palette from black to white, only setIsDark is true, so the
  // count runs down and a fully set area gets index 0, black.
  const DIBHandle grey = IP_ShrinkBitsToGrey(*source, target, entries, setIsDark != lastIsDark);
  if (!grey) return nullptr;
  // The number of entries served as the number of levels too, so each pixel value is an index
  // within the new colour table.
  return MakeSection(*grey, pixels->Section.dsBmih.biHeight < 0, greyPalette, entries, 72);
}

}  // namespace qor
