/*
 * Puts device-independent bitmaps on a Windows device context, at their own size, shrunk, enlarged
 * or zoomed by pixels. IP_DrawDIB picks the path from the source and destination sizes: an
 * unscaled picture goes straight to the device, the others are first composed into a DrawBlock of
 * the destination size and then sent one to one. The IP_DrawBitmap functions do the same for an
 * HBITMAP, whose header, bits and palette ReadSection gathers first. The handle functions join a
 * picture kept in strips and then go through IP_DrawDIB. The result is the device's count of scan
 * lines, and 0 also stands for refused input or a failed composition.
 */
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "display/draw_dib.h"
#include "image/dib_factory.h"

namespace qor {
namespace {

// Above 8 bits a pixel holds its colour itself, so a pointer passed along with such a header is
// ignored and the span stays empty.
std::span<const RGBQUAD> TableOf(const BITMAPINFOHEADER* header, const RGBQUAD* colours) {
  if (!header || !colours || header->biBitCount > 8) return {};
  return {colours, static_cast<std::size_t>(GetColorCount(*header))};
}

DrawSource SourceOf(const BITMAPINFOHEADER* header, const void* bits, const RGBQUAD* colours) {
  return {header, static_cast<const std::uint8_t*>(bits), TableOf(header, colours)};
}

int Send(HDC dc, int x, int y, const std::optional<DrawBlock>& block) {
  if (!block) return 0;
  return SetDIBitsToDevice(dc, x, y, block->Width(), block->Height(), 0, 0, 0, block->Height(), block->Bits(),
                           block->Info(), DIB_RGB_COLORS);
}

// Sends the block, then hands its bytes to the caller when asked to keep them.
int SendKept(HDC dc, int x, int y, std::optional<DrawBlock> block, PixelBlock* keptBlock, bool keep) {
  // The block is sent before it is released, because sending reads its bits. The caller gets the
  // bytes whenever a block was composed, even if the device drew no lines; without a block,
  // keptBlock is left as it was.
  const int lines = Send(dc, x, y, block);
  if (block && keep && keptBlock) *keptBlock = block->Release();
  return lines;
}

// A DIB section's header and bits, and for indices the colours of the palette selected into the device context.
struct Section {
  DIBSECTION Object{};
  std::array<RGBQUAD, 256> Colours{};

  // The source points into this Section, so the Section must stay where it is and outlive the
  // composition. For 16 bits and more the colour span is empty.
  DrawSource Source() const {
    const bool indexed = Object.dsBmih.biBitCount <= 8;
    return {&Object.dsBmih, static_cast<const std::uint8_t*>(Object.dsBm.bmBits),
            indexed ? std::span<const RGBQUAD>(Colours) : std::span<const RGBQUAD>()};
  }
};

std::optional<Section> ReadSection(HDC dc, HBITMAP bitmap) {
  Section section;
  // GetObject fills a whole DIBSECTION only for a DIB section. For a device-dependent bitmap it
  // returns the smaller size of a BITMAP, so the comparison turns such bitmaps away, as the check
  // of bmBits does for one without reachable pixels.
  if (!bitmap || GetObjectA(bitmap, sizeof section.Object, &section.Object) != sizeof section.Object ||
      !section.Object.dsBm.bmBits) {
    return std::nullopt;
  }
  if (section.Object.dsBmih.biBitCount <= 8) {
    // Entries start at zero, so indices beyond the end of a shorter palette, or all of them when
    // there is no palette, come out black.
    std::array<PALETTEENTRY, 256> entries{};
    if (const auto palette = static_cast<HPALETTE>(GetCurrentObject(dc, OBJ_PAL))) {
      GetPaletteEntries(palette, 0, static_cast<UINT>(entries.size()), entries.data());
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // PALETTEENTRY runs red, green, blue and RGBQUAD runs blue, green, red, hence the copy field
      // by field.
      section.Colours[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    }
  }
  return section;
}

// Only zero is refused: negative sizes pass on to the composing functions.
bool AllGiven(int a, int b, int c, int d, HBITMAP bitmap) { return a != 0 && b != 0 && c != 0 && d != 0 && bitmap; }

}  // namespace

// The bits must be one continuous block that matches the header. A missing header or missing bits
// draw nothing.
int IP_DrawDIB(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, const BITMAPINFO* info, const void* bits,
               int srcX, int srcY, int srcWidth, int srcHeight, bool fromTop) {
  if (!info || !bits) return 0;
  const BITMAPINFOHEADER* header = &info->bmiHeader;
  // This is merely the address behind the header. Above 8 bits there need be no colours there, and
  // TableOf drops the pointer by the bit count on the scaled paths.
  const RGBQUAD* colours = info->bmiColors;
  DrawPath path = ChooseDrawPath({srcWidth, srcHeight}, {dstWidth, dstHeight});
  // The device must never see the private formats: at equal size they go to the shrinker, which composes 16-bit
  // grey and refuses the deep ones.
  if (path == DrawPath::Unscaled && (header->biCompression == BI_GREY16 || header->biCompression == BI_DEEP)) {
    path = DrawPath::Shrink;
  }
  switch (path) {
    case DrawPath::Unscaled: {
      // The device counts source rows in its own way, so the part's position and the fromTop flag
      // are first turned into the row it expects. No row means that nothing is drawn.
      const std::optional<int> firstRow = PartFirstRow(*header, {srcX, srcY, srcWidth, srcHeight, fromTop});
      if (!firstRow) return 0;
      // The device is given the whole image, from scan 0 over its full height, and takes the part
      // out by srcX and firstRow. A top-down DIB has a negative biHeight, so the count of lines
      // needs the absolute value.
      return SetDIBitsToDevice(dc, dstX, dstY, dstWidth, dstHeight, srcX, *firstRow, 0,
                               static_cast<UINT>(std::abs(header->biHeight)), bits, info, DIB_RGB_COLORS);
    }
    case DrawPath::Shrink:
      // A plain shrink: both warnings off, no gamma table, no colour transform and no block kept.
      return IP_DrawDIBShrink(dc, dstX, dstY, dstWidth, dstHeight, header, bits, colours, srcX, srcY, srcWidth,
                              srcHeight, fromTop, false, false, 1, 254, nullptr, nullptr, false, {});
    case DrawPath::Enlarge:
      return IP_DrawDIBEnlarge(dc, dstX, dstY, dstWidth, dstHeight, header, bits, colours, srcX, srcY, srcWidth,
                               srcHeight, fromTop, nullptr, {});
    case DrawPath::None: break;
  }
  return 0;
}

int IP_DrawDIBShrink(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, const BITMAPINFOHEADER* header,
                     const void* bits, const RGBQUAD* colorTable, int srcX, int srcY, int srcWidth, int srcHeight,
                     bool fromTop, bool warn1, bool warn2, int lowLimit, int highLimit, const CGammaTable* table,
                     PixelBlock* keptBlock, bool keep, DisplayTransformHandle transform) {
  // The transform handle is moved on into the composition, as this function has no further use for
  // it.
  return SendKept(
      dc, dstX, dstY,
      ComposeShrink(SourceOf(header, bits, colorTable), {srcX, srcY, srcWidth, srcHeight, fromTop},
                    {dstWidth, dstHeight}, {warn1, warn2, lowLimit, highLimit}, {table, std::move(transform)}),
      keptBlock, keep);
}

int IP_DrawDIBEnlarge(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, const BITMAPINFOHEADER* header,
                      const void* bits, const RGBQUAD* colorTable, int srcX, int srcY, int srcWidth, int srcHeight,
                      bool fromTop, const CGammaTable* table, DisplayTransformHandle transform) {
  // Enlarging takes no warnings or limits and cannot hand its block back, so the block is gone
  // once it is sent.
  return Send(dc, dstX, dstY,
              ComposeEnlarge(SourceOf(header, bits, colorTable), {srcX, srcY, srcWidth, srcHeight, fromTop},
                             {dstWidth, dstHeight}, {table, std::move(transform)}));
}

int IP_DrawDIBPixelZoom(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, const BITMAPINFOHEADER* header,
                        const void* bits, const RGBQUAD* colorTable, int srcX, int srcY, int srcWidth, int srcHeight,
                        bool fromTop, bool warn1, bool warn2, int lowLimit, int highLimit, const CGammaTable* table,
                        DisplayTransformHandle transform) {
  return Send(
      dc, dstX, dstY,
      ComposePixelZoom(SourceOf(header, bits, colorTable), {srcX, srcY, srcWidth, srcHeight, fromTop},
                       {dstWidth, dstHeight}, {warn1, warn2, lowLimit, highLimit}, {table, std::move(transform)}));
}

int IP_DrawBitmap(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, int srcX, int srcY, int srcWidth,
                  int srcHeight, bool fromTop, HBITMAP bitmap, bool warn1, bool warn2, int lowLimit, int highLimit,
                  const CGammaTable* table, PixelBlock* keptBlock, bool keep, DisplayTransformHandle transform) {
  if (!AllGiven(srcWidth, srcHeight, dstWidth, dstHeight, bitmap)) return 0;
  // The Section is a local that lives to the end of the call, which keeps the pointers from Source
  // valid while the block is composed.
  const std::optional<Section> section = ReadSection(dc, bitmap);
  if (!section) return 0;
  // All 256 colours of the palette: the section's own colour count says nothing of the indices it holds here.
  return SendKept(dc, dstX, dstY,
                  ComposeShrink(section->Source(), {srcX, srcY, srcWidth, srcHeight, fromTop}, {dstWidth, dstHeight},
                                {warn1, warn2, lowLimit, highLimit}, {table, std::move(transform)}),
                  keptBlock, keep);
}

int IP_DrawBitmapPixelZoom(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, int srcX, int srcY, int srcWidth,
                           int srcHeight, bool fromTop, HBITMAP bitmap, bool warn1, bool warn2, int lowLimit,
                           int highLimit, const CGammaTable* table, DisplayTransformHandle transform) {
  if (!AllGiven(srcWidth, srcHeight, dstWidth, dstHeight, bitmap)) return 0;
  const std::optional<Section> section = ReadSection(dc, bitmap);
  if (!section) return 0;
  return Send(dc, dstX, dstY,
              ComposePixelZoom(section->Source(), {srcX, srcY, srcWidth, srcHeight, fromTop}, {dstWidth, dstHeight},
                               {warn1, warn2, lowLimit, highLimit}, {table, std::move(transform)}));
}

int IP_DrawBitmapEnlarge(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, int srcX, int srcY, int srcWidth,
                         int srcHeight, bool fromTop, HBITMAP bitmap, const CGammaTable* table,
                         DisplayTransformHandle transform) {
  // Unlike the two functions above, which refuse only zero, enlarging needs sizes above zero.
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 || !bitmap) return 0;
  const std::optional<Section> section = ReadSection(dc, bitmap);
  if (!section) return 0;
  return Send(dc, dstX, dstY,
              ComposeEnlarge(section->Source(), {srcX, srcY, srcWidth, srcHeight, fromTop}, {dstWidth, dstHeight},
                             {table, std::move(transform)}));
}

namespace {

// The device wants one block of rows: a picture in strips is joined first. Null when that fails.
DIBHandle InOneBlock(const DIBHandle& image) {
  if (!image) return {};
  // GetBits is null for a picture in strips. A picture already in one block is passed back under
  // its own handle; the caller must hold the returned handle for as long as it uses the bits.
  return image->GetBits() ? image : IP_MakeContiguousDIB(image);
}

}  // namespace

int IP_DrawDIBInRect(const DIBHandle& image, HDC dc, const RECT* rect) {
  if (!rect) return 0;
  // The differences are taken in 64 bits because they can exceed an int: right 2147483647 and left
  // -1 give 2147483648, which is then refused instead of wrapping to a negative width.
  const std::int64_t width = std::int64_t{rect->right} - rect->left;
  const std::int64_t height = std::int64_t{rect->bottom} - rect->top;
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return 0;
  const DIBHandle block = InOneBlock(image);
  if (!block) return 0;
  // The whole picture, counted from its top, is fitted to the rectangle; its proportions are not
  // kept.
  return IP_DrawDIB(dc, rect->left, rect->top, static_cast<int>(width), static_cast<int>(height),
                    block->GetBitmapInfo(), block->GetBits(), 0, 0, block->GetWidth(), block->GetHeight(), true);
}

int IP_DrawDIBHandle(HDC dc, int x, int y, int dstWidth, int dstHeight, const DIBHandle& image, int srcX, int srcY,
                     int srcWidth, int srcHeight, std::uint32_t mode) {
  const DIBHandle block = InOneBlock(image);
  if (!block) return 0;
  // A source width or height of 0 stands for that of the whole image, each on its own. Any mode
  // other than 0 counts the source rows from the top.
  return IP_DrawDIB(dc, x, y, dstWidth, dstHeight, block->GetBitmapInfo(), block->GetBits(), srcX, srcY,
                    srcWidth != 0 ? srcWidth : block->GetWidth(), srcHeight != 0 ? srcHeight : block->GetHeight(),
                    mode != 0);
}

}  // namespace qor
