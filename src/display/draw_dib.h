// Drawing a rectangle of an image onto a device context at another size, without leaving the scaling to the device:
// a 24-bit block of exactly the destination size is composed in memory, each row optionally passes through a byte
// lookup table and the display colour transform, and the block goes to the device in one call. Three scalers: a
// shrinker that averages small sub-sampled boxes (a quarter-pixel bilinear sample below a reduction of 2), a smooth
// enlarger that interpolates linearly in 23-bit fixed point, and a pixel zoom that repeats source pixels. The shrinker
// and the pixel zoom can tint clipped pixels as a warning.
//
// Composing is portable; only the last call to the device is Windows's (draw_dib_windows.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "display/display_color_transform.h"
#include "image/dib.h"
#include "image/gamma_table.h"
#include "image/image_view.h"

namespace qor {

/// The image to draw from. Rows lie in memory one padded stride apart, ((width x bits + 31) / 32) x 4 bytes, as
/// many as the height says (its sign ignored). Depths 1, 4 and 8 (indices into `ColorTable`; those past its end read
/// as its last entry), 16 (5-5-5, each field v as v x 8; with compression BI_GREY16 one grey sample, of which the high
/// byte counts) and 24 (B, G, R).
struct DrawSource {
  const BITMAPINFOHEADER* Header = nullptr;
  const std::uint8_t* Bits = nullptr;
  std::span<const RGBQUAD> ColorTable = {};
};

/// The part of the source to draw. Columns count from the image's first column. With `FromTop` the rows count from
/// the top of a bottom-up image, so the part's lowest memory row is height - Y - Height; otherwise Y is the part's
/// first memory row.
struct SourceRect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool FromTop = false;
};

/// The part's first memory row; none unless its sides are at least 1 and it lies wholly inside the image.
std::optional<int> PartFirstRow(const BITMAPINFOHEADER& header, SourceRect part);

/// Tints pixels whose channels reach a limit: towards red for those >= High, else towards green for those <= Low,
/// a third of the way per such channel. On when either switch is.
struct ClippingWarning {
  bool Switch1 = false;
  bool Switch2 = false;
  int Low = 1;
  int High = 254;

  bool IsOn() const { return Switch1 || Switch2; }
  /// The pixel tinted: with h channels >= High and f = h / 3, R = R (1 - f) + 255 f, G = G (1 - f), B = B (1 - f);
  /// else with l channels <= Low and f = l / 3 the same towards green; each truncated.
  Bgr24 Tint(Bgr24 pixel) const;
};

/// Which scaler draws a part of `source` size at `destination` size.
enum class DrawPath {
  Unscaled,  ///< Equal sizes: the image goes to the device as it is.
  Enlarge,   ///< Neither side shrinks.
  Shrink,    ///< Neither side grows.
  None,      ///< One side grows and the other shrinks: nothing is drawn.
};
DrawPath ChooseDrawPath(SIZE source, SIZE destination);

/// A composed 24-bit block: rows padded to whole 32-bit words, padding 0. Its header has size 40, one plane, 24 bits,
/// no compression and all else 0, and height +rows for a part drawn without FromTop, -rows with it: so the first
/// source row read, which is the block's last row in memory, shows at the top without FromTop and at the bottom with
/// it, and a bottom-up image drawn from the top stays upright.
class DrawBlock {
 public:
  const BITMAPINFOHEADER& Header() const { return m_Header; }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&m_Header); }
  int Width() const { return m_Header.biWidth; }
  int Height() const { return m_Height; }
  int Stride() const { return m_Stride; }
  const std::uint8_t* Bits() const { return m_Bits.get(); }
  std::uint8_t* Bits() { return m_Bits.get(); }
  /// The pixels, row 0 being the first source row read (the last in memory).
  ImageView<Bgr24> Rows() const;
  /// Hands the bytes over; the block is empty afterwards.
  PixelBlock Release() { return std::move(m_Bits); }

  /// A block of that size with every byte 0; none for a side below 1 or a block above 2^31 - 1 bytes.
  static std::optional<DrawBlock> Make(int width, int height, bool fromTop);

 private:
  DrawBlock() = default;

  BITMAPINFOHEADER m_Header{};
  int m_Height = 0;
  int m_Stride = 0;
  PixelBlock m_Bits;
};

/// The finishing that every scaler gives its block, in this order: each byte through the table, then the rows
/// through the display transform when the handle holds one.
struct DrawFinish {
  const CGammaTable* Table = nullptr;
  DisplayTransformHandle Transform;
};

/// `part` of `source` shrunk into a block of `destination` size. Destination pixel (i, j) covers the source pixels
/// that the Bresenham counts give it, n = the smaller of its column and row count: n >= 8 averages the 8 x 8 block at
/// the cell's origin (sums >> 6), 4..7 the 4 x 4 block (>> 4), 2..3 the 2 x 2 block (>> 2); below 2 a 24-bit source
/// is sampled at quarter pixels at the cell's exact position, a 1-bit source still averages its 2 x 2 block, and the
/// others take the pixel at the cell's origin. Blocks never read past the image: at its last row or column they
/// take that row or column again. None when anything is refused (see ComposeEnlarge) or memory runs out.
std::optional<DrawBlock> ComposeShrink(const DrawSource& source, SourceRect part, SIZE destination,
                                       ClippingWarning warning, const DrawFinish& finish);
/// `part` of `source` enlarged into a block of `destination` size. With k the destination pixels of a source column
/// (or row) and r = (2^31 / k) >> 8, pixel t of the band is (A x 2^23 + t (B - A) r) >> 23 per channel, A the source
/// pixel and B its next neighbour in the image (A itself at the image's last column or row): across first, then down
/// between the rows that the across pass made. The grid is anchored at the source pixels, and the last band leans
/// towards the pixel past the part. None for a side below 1, a null header or bits, another depth, an indexed source
/// without colours, a part that does not lie wholly inside the image, or when memory runs out.
std::optional<DrawBlock> ComposeEnlarge(const DrawSource& source, SourceRect part, SIZE destination,
                                        const DrawFinish& finish);
/// `part` of `source` with each source pixel repeated over the destination pixels that the Bresenham counts give it,
/// tinted by the warning when that is on. None as for ComposeEnlarge.
std::optional<DrawBlock> ComposePixelZoom(const DrawSource& source, SourceRect part, SIZE destination,
                                          ClippingWarning warning, const DrawFinish& finish);

#ifdef _WIN32
// The device side. Each returns the scan lines that SetDIBitsToDevice reports, or 0 when nothing was drawn; a
// refused request (see the Compose functions) draws nothing. The display transform handle is a copy, let go of
// before the return.

/// Picks the path by ChooseDrawPath: equal sizes hand the image itself to the device (all its scan lines, the part's
/// origin), but for the private formats, which the device must never see: 16-bit grey is composed by the shrinker
/// instead, and the deep formats, which no scaler reads, draw nothing. Otherwise the enlarger or the shrinker (warning
/// off, no table, no transform). The colour table follows the header. 0 for mixed scaling or a part that does not lie
/// wholly inside the image.
int IP_DrawDIB(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, const BITMAPINFO* info, const void* bits,
               int srcX, int srcY, int srcWidth, int srcHeight, bool fromTop);
/// Draws ComposeShrink. With `keep` and a `keptBlock` the block's bytes are handed to the caller, who owns them from
/// then on; otherwise they are freed.
int IP_DrawDIBShrink(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, const BITMAPINFOHEADER* header,
                     const void* bits, const RGBQUAD* colorTable, int srcX, int srcY, int srcWidth, int srcHeight,
                     bool fromTop, bool warn1, bool warn2, int lowLimit, int highLimit, const CGammaTable* table,
                     PixelBlock* keptBlock, bool keep, DisplayTransformHandle transform);
/// Draws ComposeEnlarge.
int IP_DrawDIBEnlarge(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, const BITMAPINFOHEADER* header,
                      const void* bits, const RGBQUAD* colorTable, int srcX, int srcY, int srcWidth, int srcHeight,
                      bool fromTop, const CGammaTable* table, DisplayTransformHandle transform);
/// Draws ComposePixelZoom.
int IP_DrawDIBPixelZoom(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, const BITMAPINFOHEADER* header,
                        const void* bits, const RGBQUAD* colorTable, int srcX, int srcY, int srcWidth, int srcHeight,
                        bool fromTop, bool warn1, bool warn2, int lowLimit, int highLimit, const CGammaTable* table,
                        DisplayTransformHandle transform);

// The same on a DIB section. Up to 8 bits per pixel the colours are the 256 entries of the palette selected into
// the device context, since such sections hold indices into it. 0 for a null bitmap, one that is no DIB section, or
// a size of 0.
int IP_DrawBitmap(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, int srcX, int srcY, int srcWidth,
                  int srcHeight, bool fromTop, HBITMAP bitmap, bool warn1, bool warn2, int lowLimit, int highLimit,
                  const CGammaTable* table, PixelBlock* keptBlock, bool keep, DisplayTransformHandle transform);
int IP_DrawBitmapPixelZoom(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, int srcX, int srcY, int srcWidth,
                           int srcHeight, bool fromTop, HBITMAP bitmap, bool warn1, bool warn2, int lowLimit,
                           int highLimit, const CGammaTable* table, DisplayTransformHandle transform);
int IP_DrawBitmapEnlarge(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, int srcX, int srcY, int srcWidth,
                         int srcHeight, bool fromTop, HBITMAP bitmap, const CGammaTable* table,
                         DisplayTransformHandle transform);

// Images through their handles.

/// The whole image into the rectangle (right and bottom exclusive), rows from the top, by IP_DrawDIB. 0 for an empty
/// handle or an image without one block of pixels.
int IP_DrawDIBInRect(const DIBHandle& image, HDC dc, const RECT* rect);
/// IP_DrawDIB of the part (srcX, srcY, srcWidth or the image's width when 0, srcHeight or its height when 0), rows
/// from the top when `mode` is not 0. 0 as for IP_DrawDIBInRect.
int IP_DrawDIBHandle(HDC dc, int x, int y, int dstWidth, int dstHeight, const DIBHandle& image, int srcX, int srcY,
                     int srcWidth, int srcHeight, std::uint32_t mode);
#endif

}  // namespace qor
