/*
 * Works on whole images reached through handles: widens 24-bit pixels to scaled 16-bit words,
 * pastes one image into another, compares two byte by byte and averages a colour. The pastes share
 * one clipping step, which turns a position into the range of source pixels that land inside the
 * destination. A plain 24-bit paste then copies that block at once, while the other pastes test
 * and write pixel by pixel.
 */
#include "imaging/image_utils.h"

#include <algorithm>
#include <cstdint>

#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/row_driver.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// 128 gives 0.50196 x 0.006 x 65535 = 197.38, hence 197; the bytes 0..255 land in 0..393, far
// inside a word.
std::uint16_t ScaledWord(std::uint8_t level) { return Truncate<std::uint16_t>(level / 255.0 * 0.006 * 65535); }

/// The part of the destination that the source covers at (x, y from the top), in the source's top-down pixels.
struct PasteSpan {
  int X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
};

// The ends X1 and Y1 are exclusive. A source 10 wide at x = -3 in a destination 5 wide gives X0 =
// 3 and X1 = 8, so columns 3..7 land on 0..4. Images that don't meet give X0 = X1 or Y0 = Y1,
// never a reversed range. The 64-bit arithmetic keeps -x and width - x from overflowing for
// extreme positions.
PasteSpan Overlap(const CDIB& source, const CDIB& destination, int x, int y) {
  const auto clampTo = [](std::int64_t value, int limit) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, limit));
  };
  PasteSpan span;
  span.X0 = clampTo(-std::int64_t{x}, source.GetWidth());
  span.X1 = clampTo(std::int64_t{destination.GetWidth()} - x, source.GetWidth());
  span.Y0 = clampTo(-std::int64_t{y}, source.GetHeight());
  span.Y1 = clampTo(std::int64_t{destination.GetHeight()} - y, source.GetHeight());
  return span;
}

/// Writes source pixel (i, j) to (x + i, y + j) wherever keep(i, j, colour) holds, both top-down.
template <class Keep>
bool PastePixels(const DIBHandle& source, const DIBHandle& destination, int x, int y, const Keep& keep) {
  if (!source || !destination || destination->GetBitCount() != 24) return false;
  const PasteSpan span = Overlap(*source, *destination, x, y);
  const auto to = WriteView<Bgr24>(*destination).Flipped();
  for (int j = span.Y0; j < span.Y1; ++j) {
    for (int i = span.X0; i < span.X1; ++i) {
      const Bgr24 colour = source->GetPixel(i, j);
      if (keep(i, j, colour)) to(x + i, y + j) = colour;
    }
  }
  return true;
}

}  // namespace

DIBHandle IP_Convert24To64Scaled(const DIBHandle& source) {
  if (!source || source->GetBitCount() != 24) return {};
  return Filled(NewDIB(source->GetWidth(), source->GetHeight(), PF_RGBA64), [&](CDIB& out) {
    return MapPixels(ReadView<Bgr24>(*source), WriteView<Rgba64>(out), {}, [](Bgr24 pixel) {
      return Rgba64{ScaledWord(pixel.R), ScaledWord(pixel.G), ScaledWord(pixel.B), 0};
    });
  });
}

bool IP_PasteAt24(const DIBHandle& source, const DIBHandle& destination, int x, int y) {
  if (source && destination && source->GetBitCount() == 24 && destination->GetBitCount() == 24) {
    const PasteSpan span = Overlap(*source, *destination, x, y);
    // Images that don't meet count as pasted, just as in PastePixels, whose loops then run zero
    // times.
    if (span.X0 >= span.X1 || span.Y0 >= span.Y1) return true;
    // Flipped, both views count rows from the top, as the span does; the two windows have the same
    // size.
    const auto from = ReadView<Bgr24>(*source).Flipped();
    const auto to = WriteView<Bgr24>(*destination).Flipped();
    CopyPixels(from.Window(span.X0, span.Y0, span.X1 - span.X0, span.Y1 - span.Y0),
               to.Window(x + span.X0, y + span.Y0, span.X1 - span.X0, span.Y1 - span.Y0));
    return true;
  }
  // Reached by a source of another depth, and by the missing images and destination depths that
  // PastePixels refuses.
  return PastePixels(source, destination, x, y, [](int, int, Bgr24) { return true; });
}

bool IP_PasteAtKeyed24(const DIBHandle& source, const DIBHandle& destination, int x, int y, Bgr24 key) {
  return PastePixels(source, destination, x, y, [&](int, int, Bgr24 colour) { return colour != key; });
}

bool IP_PasteAtMasked24(const DIBHandle& source, const DIBHandle& mask, const DIBHandle& destination, int x, int y) {
  // Equal sizes let the source's (i, j) index the mask as well; the destination is checked in
  // PastePixels.
  if (!mask || !source || mask->GetSize() != source->GetSize()) return false;
  return PastePixels(source, destination, x, y, [&](int i, int j, Bgr24) { return mask->GetPixel(i, j) != Bgr24{}; });
}

bool IP_CompareDIB(const DIBHandle& a, const DIBHandle& b) {
  if (!a || !b || a->GetSize() != b->GetSize() || a->GetBitCount() != b->GetBitCount()) return false;
  // Rows in strips are padded further than rows in one block; the bytes beyond the shorter row are the other
  // image's memory, or none.
  const auto stride = static_cast<std::size_t>(std::min(a->GetStride(), b->GetStride()));
  for (int y = 0; y < a->GetHeight(); ++y) {
    if (!std::equal(a->GetRowBits(y), a->GetRowBits(y) + stride, b->GetRowBits(y))) return false;
  }
  return true;
}

COLORREF IP_MeanColor24(const DIBHandle& image) {
  if (!image || image->GetPixelFormat() != PF_BGR24) return 0;
  const auto pixels = ReadView<Bgr24>(*image);
  const std::int64_t width = pixels.Width();
  std::uint64_t red = 0, green = 0, blue = 0;
  for (int y = 0; y < pixels.Height(); ++y) {
    std::uint64_t rowRed = 0, rowGreen = 0, rowBlue = 0;
    for (const Bgr24 pixel : pixels.Row(y)) {
      rowRed += pixel.R;
      rowGreen += pixel.G;
      rowBlue += pixel.B;
    }
    // Truncating per row is part of the result: rows of 1, 2 and 2, 3 have means 1 and 2, which
    // average to 1, though the four values together average 2. One sum over the whole image would
    // change the colours returned.
    red += rowRed / width;
    green += rowGreen / width;
    blue += rowBlue / width;
  }
  const std::uint64_t height = pixels.Height();
  // NOLINTNEXTLINE(clang-analyzer-core.DivideZero): an image has no side of 0 (DIBLayout::IsValid).
  return MakeColorRef(static_cast<std::uint8_t>(red / height), static_cast<std::uint8_t>(green / height),
                      static_cast<std::uint8_t>(blue / height));
}

}  // namespace qor
