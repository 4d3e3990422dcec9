/*
 * Shrinks bitmaps into a smaller destination and provides the pixel readers and run sums for such
 * work. An IP_Shrink function checks the depths, builds a reader that turns any supported source
 * pixel into one value type, and passes it to Shrink with a second callable for single samples.
 * Shrink has ShrinkByBoxes compose the rows in a block of its own and copies them over the
 * destination last. The readers hold views of the image's bytes and colour table, so the image
 * must outlive them. The row functions build the same reader over one bare row of bytes.
 */
#include "imaging/box_shrink.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

#include "image/packed_indices.h"
#include "image/row_driver.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// The shrink into a new block, copied over the destination at the end, so that the source may be the destination.
template <class Value, class Read, class Single>
bool Shrink(int sourceWidth, int sourceHeight, CDIB& destination, bool keepOrientation, SmallCells smallCells,
            const Read& read, const Single& single) {
  const ImageView<Value> out = WriteView<Value>(destination);
  // The size is multiplied as size_t, since the product of two ints could overflow. If the
  // allocation throws, the entry points catch it and return false before any destination pixel is
  // written.
  std::vector<Value> block(static_cast<std::size_t>(out.Width()) * out.Height());
  // The block has no padding between rows: 100 Bgr24 pixels are 300 bytes apart from row to row.
  const ImageView<Value> composed(block.data(), out.Width(), out.Height(),
                                  static_cast<std::ptrdiff_t>(out.Width()) * sizeof(Value));
  ShrinkByBoxes(ShrinkSource{0, 0, sourceWidth, sourceHeight}, sourceHeight, composed, keepOrientation, smallCells,
                read, single);
  CopyPixels<Value>(composed, out);
  return true;
}

// An image held in strips is accepted even when GetBits gives null.
bool CanShrinkInto(const CDIB& destination, int bitCount) {
  return destination.GetBitCount() == bitCount && destination.GetWidth() > 0 && destination.GetHeight() > 0 &&
         (destination.GetBits() || destination.IsInStrips());
}

}  // namespace

// Shares `longSide` out over `shortSide` cells as evenly as whole numbers allow. The counts add up
// to `longSide`, and one extra 0 follows them. A `longSide` below `shortSide` leaves some cells at
// 0.
std::vector<int> BresenhamCounts(int shortSide, int longSide) {
  if (shortSide <= 0) return {};
  std::vector<int> counts(static_cast<std::size_t>(shortSide) + 1, 0);
  const std::int64_t n = shortSide;
  const std::int64_t total = std::max(longSide, 0);
  // Each count is the difference of two neighbouring rounded-down bounds, so no rounding error
  // builds up: 10 over 3 has the bounds 0, 3, 6 and 10 and the counts 3, 3 and 4. The products
  // need 64 bits.
  for (std::int64_t i = 0; i < n; ++i) counts[i] = static_cast<int>((i + 1) * total / n - i * total / n);
  return counts;
}

// Other depths, 32 bits among them, give no reader, and neither does an image without pixels.
std::optional<BgrPixelReader> BgrPixelReader::For(const CDIB& image) {
  const int bitCount = image.GetBitCount();
  const bool readable =
      bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 64;
  if (!readable || image.GetWidth() <= 0 || image.GetHeight() <= 0 || (!image.GetBits() && !image.IsInStrips())) {
    return std::nullopt;
  }
  return For(ReadBytes(image), image.GetWidth(), bitCount, image.GetColorTable(), bitCount == 16 && image.IsGrey());
}

std::optional<BgrPixelReader> BgrPixelReader::For(ImageView<const std::uint8_t> bytes, int width, int bitCount,
                                                  std::span<const RGBQUAD> table, bool grey16) {
  const bool readable =
      bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 64;
  // A row must hold all its pixels, with bits rounded up to bytes: 10 pixels at 1 bit need 17 / 8
  // = 2 bytes. The call operator relies on this and checks nothing beyond clamping its
  // coordinates.
  if (!readable || width <= 0 || bytes.IsEmpty() || bytes.Width() < (std::int64_t{width} * bitCount + 7) / 8) {
    return std::nullopt;
  }
  BgrPixelReader reader;
  reader.m_Bytes = bytes;
  reader.m_Table = table;
  reader.m_Width = width;
  reader.m_BitCount = bitCount;
  reader.m_Grey16 = bitCount == 16 && grey16;
  return reader;
}

// Coordinates outside the image read the nearest edge pixel, so callers that want them refused or
// skipped must test them first.
Bgr24 BgrPixelReader::operator()(int x, int y) const {
  x = std::clamp(x, 0, m_Width - 1);
  const auto row = m_Bytes.ClampedRow(y);
  switch (m_BitCount) {
    case 16: {
      // Built from single bytes, low byte first, so the row needs no 16-bit alignment.
      const auto word = static_cast<std::uint16_t>(row[2 * x] | row[2 * x + 1] << 8);
      if (m_Grey16) {
        const std::uint8_t level = HighByte(word);
        return {level, level, level};
      }
      return ToBgr24(Rgb555{word});
    }
    case 24: return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    case 64:
      // Words R, G, B, A, each low byte first: the high bytes are at 1, 3 and 5.
      return {row[8 * x + 5], row[8 * x + 3], row[8 * x + 1]};
    default: {
      if (m_Table.empty()) return {};
      const int index = GetIndex(row, m_BitCount, x);
      // An index past the end of a short table takes its last entry: index 200 in a table of 16
      // reads entry 15.
      return ToBgr24(m_Table[std::min<std::size_t>(index, m_Table.size() - 1)]);
    }
  }
}

// Bilinear sampling with the position cut down to quarters of a pixel. The image must not be
// empty, or the clamps would get an upper bound of -1; IP_SampleQuarterPel tests this first.
Bgr24 SampleQuarterPel(ImageView<const Bgr24> image, double x, double y) {
  const int xi = std::clamp(Truncate(x), 0, image.Width() - 1);
  const int yi = std::clamp(Truncate(y), 0, image.Height() - 1);
  // The offset from the clamped pixel, so x = 2.6 gives pixel 2 and quarter 2. Positions outside
  // the image give offsets below 0 or above 3, which the clamp brings back.
  const int qx = std::clamp(Truncate(4 * (x - xi)), 0, 3);
  const int qy = std::clamp(Truncate(4 * (y - yi)), 0, 3);
  // On the last column or row the neighbour is the pixel itself, so the mix stays inside the
  // image.
  const int right = std::min(xi + 1, image.Width() - 1);
  const int up = std::min(yi + 1, image.Height() - 1);
  const Bgr24 a = image(xi, yi), b = image(right, yi), c = image(xi, up), d = image(right, up);
  // The weights always add up to 16: quarters 2 and 1 give 6, 6, 2 and 2. The division by 16
  // therefore keeps every level within a byte.
  const int wa = (4 - qx) * (4 - qy), wb = qx * (4 - qy), wc = (4 - qx) * qy, wd = qx * qy;
  const auto mix = [&](int pa, int pb, int pc, int pd) {
    return static_cast<std::uint8_t>((wa * pa + wb * pb + wc * pc + wd * pd) / 16);
  };
  return {mix(a.B, b.B, c.B, d.B), mix(a.G, b.G, c.G, d.G), mix(a.R, b.R, c.R, d.R)};
}

namespace {

// The pixels [first, end) of a run of `count` from `column` that lie in a row of `width`.
std::pair<int, int> RunInside(int column, int count, int width) {
  const std::int64_t first = std::max<std::int64_t>(column, 0);
  // Added in 64 bits, as column + count can pass the range of int. A run of 5 from column -2
  // becomes the pixels 0 to 2; one wholly outside comes back empty, with end equal to first.
  const std::int64_t end = std::min<std::int64_t>(std::int64_t{column} + std::max(count, 0), width);
  return {static_cast<int>(first), static_cast<int>(std::max(first, end))};
}

// A reader over one row, whose width is as many pixels as its bytes hold.
std::optional<BgrPixelReader> RowReader(int bitCount, std::span<const RGBQUAD> colourTable,
                                        std::span<const std::uint8_t> row) {
  // BgrPixelReader knows only 16 for these words.
  if (bitCount == 15) bitCount = 16;
  // The size limit keeps the pixel count within int even at 1 bit, where each byte holds 8 pixels.
  // A palette depth without a table is refused here, while the reader itself would accept it.
  if (row.empty() || row.size() > static_cast<std::size_t>(INT_MAX / 8) || (bitCount <= 8 && colourTable.empty())) {
    return std::nullopt;
  }
  const int bytes = static_cast<int>(row.size());
  // Only whole pixels count: 10 bytes at 24 bits hold 80 / 24 = 3, and the last byte is ignored.
  const int width = bitCount > 0 ? static_cast<int>(std::int64_t{bytes} * 8 / bitCount) : 0;
  if (width < 1) return std::nullopt;
  return BgrPixelReader::For(ImageView<const std::uint8_t>(row.data(), bytes, 1, bytes), width, bitCount, colourTable,
                             false);
}

}  // namespace

// Unlike IP_SumPixelRun, this takes no depth of 15.
std::optional<Bgr24> IP_PeekPixelBGR(int bitCount, std::span<const RGBQUAD> colourTable,
                                     std::span<const std::uint8_t> row, int column) {
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24) return std::nullopt;
  const std::optional<BgrPixelReader> read = RowReader(bitCount, colourTable, row);
  // Tested here because the reader would clamp the column and return an edge pixel instead of
  // nothing.
  if (!read || column < 0 || column >= read->Width()) return std::nullopt;
  return (*read)(column, 0);
}

Bgr24 IP_SampleQuarterPel(ImageView<const Bgr24> image, double x, double y) {
  if (image.IsEmpty()) return {};
  return SampleQuarterPel(image, x, y);
}

PixelRunSums IP_SumPixelRun(int bitCount, std::span<const RGBQUAD> colourTable, std::span<const std::uint8_t> row,
                            int column, int count) {
  PixelRunSums sums;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 15 && bitCount != 16 && bitCount != 24) {
    return sums;
  }
  const std::optional<BgrPixelReader> read = RowReader(bitCount, colourTable, row);
  if (!read) return sums;
  // Clipping the run means that pixels outside the row add nothing; the reader's clamping would
  // count the edge pixel again for each of them.
  const auto [first, end] = RunInside(column, count, read->Width());
  for (int x = first; x < end; ++x) {
    const Bgr24 pixel = (*read)(x, 0);
    sums.Red += pixel.R;
    sums.Green += pixel.G;
    sums.Blue += pixel.B;
  }
  return sums;
}

// Sums the red of each pixel's table entry, which stands for the grey level. Without a table the
// sum is 0, whereas GreyPixelReader then takes the index as the level.
std::int64_t IP_SumGreyRun(std::span<const RGBQUAD> colourTable, std::span<const std::uint8_t> row, int column,
                           int count) {
  if (colourTable.empty() || row.size() > static_cast<std::size_t>(INT_MAX)) return 0;
  const auto [first, end] = RunInside(column, count, static_cast<int>(row.size()));
  std::int64_t sum = 0;
  for (int x = first; x < end; ++x) sum += colourTable[std::min<std::size_t>(row[x], colourTable.size() - 1)].rgbRed;
  return sum;
}

// Adds up high bytes, so the sums are on the same 0 to 255 scale per pixel as those of
// IP_SumPixelRun: a word of 0x12FF counts as 0x12 = 18.
PixelRunSums IP_SumPixelRun64(std::span<const Rgba64> row, int column, int count) {
  PixelRunSums sums;
  if (row.size() > static_cast<std::size_t>(INT_MAX)) return sums;
  const auto [first, end] = RunInside(column, count, static_cast<int>(row.size()));
  for (int x = first; x < end; ++x) {
    sums.Red += HighByte(row[x].R);
    sums.Green += HighByte(row[x].G);
    sums.Blue += HighByte(row[x].B);
  }
  return sums;
}

std::optional<GreyPixelReader> GreyPixelReader::For(const CDIB& image) {
  if (image.GetBitCount() != 8 || image.GetWidth() <= 0 || image.GetHeight() <= 0 ||
      (!image.GetBits() && !image.IsInStrips())) {
    return std::nullopt;
  }
  GreyPixelReader reader;
  reader.m_Indices = ReadView<std::uint8_t>(image);
  reader.m_Table = image.GetColorTable();
  return reader;
}

// Clamps the position to the image and the index to the table; with no table the index is itself
// the level.
std::uint8_t GreyPixelReader::operator()(int x, int y) const {
  const std::uint8_t index = m_Indices.Clamped(x, y);
  return m_Table.empty() ? index : m_Table[std::min<std::size_t>(index, m_Table.size() - 1)].rgbRed;
}

bool IP_ShrinkBox(const CDIB& source, CDIB& destination, bool keepOrientation) try {
  const int depth = source.GetBitCount();
  // Sources of 64 bits are turned away here and go through IP_ShrinkBox64.
  if (depth > 24 || !CanShrinkInto(destination, 24)) return false;
  const std::optional<BgrPixelReader> read = BgrPixelReader::For(source);
  if (!read) return false;
  if (depth == 24) {
    const ImageView<const Bgr24> pixels = ReadView<Bgr24>(source);
    // Only a 24-bit source uses the fractional position, mixing four neighbours. The other depths
    // take the whole pixel at (c, r).
    return Shrink<Bgr24>(source.GetWidth(), source.GetHeight(), destination, keepOrientation, SmallCells::Single, *read,
                         [&](int, int, double x, double y) { return SampleQuarterPel(pixels, x, y); });
  }
  return Shrink<Bgr24>(source.GetWidth(), source.GetHeight(), destination, keepOrientation,
                       depth == 1 ? SmallCells::Blocks : SmallCells::Single, *read,
                       [&](int c, int r, double, double) { return (*read)(c, r); });
} catch (...) {  // Memory for the composed rows ran out.
  return false;
}

// The levels are written straight into the 8-bit destination as its pixel bytes; nothing here sets
// its colour table.
bool IP_ShrinkBoxGrey(const CDIB& source, CDIB& destination, bool keepOrientation) try {
  if (!CanShrinkInto(destination, 8)) return false;
  const std::optional<GreyPixelReader> read = GreyPixelReader::For(source);
  if (!read) return false;
  return Shrink<std::uint8_t>(source.GetWidth(), source.GetHeight(), destination, keepOrientation, SmallCells::Single,
                              *read, [&](int c, int r, double, double) { return (*read)(c, r); });
} catch (...) {  // Memory for the composed rows ran out.
  return false;
}

// The reader cuts each word to its high byte before the shrink, so the low bytes have no part in
// the result.
bool IP_ShrinkBox64(const CDIB& source, CDIB& destination, bool keepOrientation) try {
  if (source.GetBitCount() != 64 || !CanShrinkInto(destination, 24)) return false;
  const std::optional<BgrPixelReader> read = BgrPixelReader::For(source);
  if (!read) return false;
  return Shrink<Bgr24>(source.GetWidth(), source.GetHeight(), destination, keepOrientation, SmallCells::Single, *read,
                       [&](int c, int r, double, double) { return (*read)(c, r); });
} catch (...) {  // Memory for the composed rows ran out.
  return false;
}

// Both sides must be strictly larger: a 100 x 50 source with a target of 100 x 20 gives false. A
// null handle also gives false.
bool IP_IsLargerGrey(const DIBHandle& source, SIZE target) {
  return source && source->GetPixelFormat() == PF_Grey8 && source->GetWidth() > target.cx &&
         source->GetHeight() > target.cy;
}

}  // namespace qor
