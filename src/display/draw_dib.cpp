/*
 * Scales a part of an image into a new 24-bit block in memory, by averaging, by linear
 * interpolation or by repeating pixels. Each Compose function has Check validate the request and
 * pair a pixel reader with the part's first row, has DrawBlock::Make allocate the block, fills it
 * through DrawBlock::Rows and ends with Finish, which applies the byte table and the display
 * transform. The shrinker and the pixel zoom tint clipped pixels before Finish. A refused request
 * and a failed allocation both come back as an empty optional.
 */
#include "display/draw_dib.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

#include "image/row_driver.h"
#include "imaging/box_shrink.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// The enlargers' weights are 23-bit fractions of a pixel.
constexpr int kFractionBits = 23;

// What every scaler knows about its source once the request has been checked.
struct CheckedSource {
  BgrPixelReader Read;
  ImageView<const std::uint8_t> Bytes;
  int BitCount = 0;
  int ImageWidth = 0;
  int ImageRows = 0;
  int FirstRow = 0;  // The part's first memory row.
};

// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes. The sum is 64-bit because a wide row's bit count can exceed an int.
std::int64_t SourceStride(const BITMAPINFOHEADER& header) {
  return (std::int64_t{header.biWidth} * header.biBitCount + 31) / 32 * 4;
}

std::optional<CheckedSource> Check(const DrawSource& source, const SourceRect& part, SIZE destination) {
  if (!source.Header || !source.Bits || destination.cx < 1 || destination.cy < 1) return std::nullopt;
  const BITMAPINFOHEADER& header = *source.Header;
  const int bitCount = header.biBitCount;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24) return std::nullopt;
  if (bitCount <= 8 && source.ColorTable.empty()) return std::nullopt;
  // Must come before the narrowing below: it refuses a width of 0 or less and a row count that is
  // 0 or above INT_MAX, so the casts of width and rows keep their values.
  const std::optional<int> firstRow = PartFirstRow(header, part);
  if (!firstRow) return std::nullopt;
  if (SourceStride(header) > INT_MAX) return std::nullopt;
  const int rows = static_cast<int>(std::abs(std::int64_t{header.biHeight}));
  // The bytes that hold pixels, without the row's padding: 10 pixels of 1 bit need (10 + 7) / 8 =
  // 2. This never exceeds the stride, which was just limited to INT_MAX.
  const auto usedBytes = static_cast<int>((std::int64_t{header.biWidth} * bitCount + 7) / 8);
  const ImageView<const std::uint8_t> bytes(source.Bits, usedBytes, rows, SourceStride(header));
  std::optional<BgrPixelReader> read =
      BgrPixelReader::For(bytes, header.biWidth, bitCount, source.ColorTable, header.biCompression == BI_GREY16);
  if (!read) return std::nullopt;
  return CheckedSource{*read, bytes, bitCount, static_cast<int>(header.biWidth), rows, *firstRow};
}

// Where each element of the short side starts on the long side: the running sums of the counts, one more at the end.
std::vector<int> Starts(const std::vector<int>& counts) {
  // The last count is never added, so counts {2, 1, 2, 0} give starts {0, 2, 3, 5}. An element
  // with count 0 gets the same start as the one after it.
  std::vector<int> starts(counts.size(), 0);
  for (std::size_t i = 1; i < counts.size(); ++i) starts[i] = starts[i - 1] + counts[i - 1];
  return starts;
}

// 2^31 / k in 23-bit fixed point, for the bands of k and k + 1 pixels; 1 for a band of none.
std::array<std::int64_t, 2> Reciprocals(int k) {
  // For a count of 3, 2^31 / 3 = 715827882, and shifted right by 8 that is 2796202, a third of
  // 2^23 rounded down. A count of 0 occurs when the destination side is shorter than the part; its
  // band has no pixels, so the 1 only avoids dividing by zero.
  const auto reciprocal = [](std::int64_t count) {
    return count == 0 ? std::int64_t{1} : (std::int64_t{1} << 31) / count >> 8;
  };
  return {reciprocal(k), reciprocal(std::int64_t{k} + 1)};
}

// From 10 to 20 in a band of 3, t = 1 adds 10 x 2796202 / 2^23 = 3.33 and gives 13; from 20 to 10
// it gives 16.67, cut to 16. With t below the band's count the weight stays under one, so the
// result lies between a and b and fits a byte.
std::uint8_t Step(int a, int b, int t, std::int64_t reciprocal) {
  return static_cast<std::uint8_t>(((std::int64_t{a} << kFractionBits) + t * (b - a) * reciprocal) >> kFractionBits);
}

Bgr24 Step(Bgr24 a, Bgr24 b, int t, std::int64_t reciprocal) {
  return {Step(a.B, b.B, t, reciprocal), Step(a.G, b.G, t, reciprocal), Step(a.R, b.R, t, reciprocal)};
}

// The reciprocal of a band of `count` pixels, whose counts are `whole` or one more.
std::int64_t ReciprocalFor(const std::array<std::int64_t, 2>& reciprocals, int count, int whole) {
  return reciprocals[std::clamp(count - whole, 0, 1)];
}

void Finish(DrawBlock& block, const DrawFinish& finish) {
  if (finish.Table) {
    // Walks the rows in memory order, unlike Rows(), which is flipped; each row is mapped on its
    // own, so the order does not matter.
    const ImageView<std::uint8_t> bytes(block.Bits(), 3 * block.Width(), block.Height(), block.Stride());
    for (int y = 0; y < bytes.Height(); ++y) finish.Table->ApplyRow24InPlace(bytes.Row(y), block.Width());
  }
  if (finish.Transform) {
    // The result is not needed: when the transform returns false the rows are unchanged, and the
    // block goes out with its untransformed colours.
    finish.Transform->TransformRows(block.Bits(), block.Height(), block.Width(), block.Stride());
  }
}

void Tint(const DrawBlock& block, const ClippingWarning& warning) {
  if (!warning.IsOn()) return;
  const ImageView<Bgr24> rows = block.Rows();
  ForEachRow(rows.Height(), [&](int y) {
    for (Bgr24& pixel : rows.Row(y)) pixel = warning.Tint(pixel);
  });
}

}  // namespace

Bgr24 ClippingWarning::Tint(Bgr24 pixel) const {
  const int channels[] = {pixel.R, pixel.G, pixel.B};
  const auto high = std::ranges::count_if(channels, [&](int c) { return c >= High; });
  const auto low = std::ranges::count_if(channels, [&](int c) { return c <= Low; });
  // High channels win over low ones. With the default limits, R, G, B = 100, 100, 0 has one low
  // channel, so f = 1/3 and the pixel becomes 66, 151, 0. White has three high channels, so f = 1
  // and it becomes pure red.
  if (high == 0 && low == 0) return pixel;
  const double f = static_cast<double>(high > 0 ? high : low) / 3;
  const auto towards = [&](int c, int target) { return Truncate<std::uint8_t>(c * (1 - f) + target * f); };
  if (high > 0) return WithRgb(Bgr24{}, towards(pixel.R, 255), towards(pixel.G, 0), towards(pixel.B, 0));
  return WithRgb(Bgr24{}, towards(pixel.R, 0), towards(pixel.G, 255), towards(pixel.B, 0));
}

DrawPath ChooseDrawPath(SIZE source, SIZE destination) {
  // Tested first, since equal sizes would also pass both tests below. One equal side is no
  // obstacle: 100 x 100 to 200 x 100 enlarges, while 100 x 100 to 200 x 50 is None.
  if (source == destination) return DrawPath::Unscaled;
  if (source.cx <= destination.cx && source.cy <= destination.cy) return DrawPath::Enlarge;
  if (source.cx >= destination.cx && source.cy >= destination.cy) return DrawPath::Shrink;
  return DrawPath::None;
}

std::optional<int> PartFirstRow(const BITMAPINFOHEADER& header, SourceRect part) {
  const std::int64_t rows = std::abs(std::int64_t{header.biHeight});
  if (header.biWidth <= 0 || rows == 0 || rows > INT_MAX || part.Width < 1 || part.Height < 1) return std::nullopt;
  if (SourceStride(header) * rows > PTRDIFF_MAX) return std::nullopt;
  // In an image of height 100, a part with Y = 10 and Height = 20 from the top starts at memory
  // row 70. A negative height with FromTop and a Y of 0 or more makes this negative, and the part
  // is refused.
  const std::int64_t first = part.FromTop ? std::int64_t{header.biHeight} - part.Y - part.Height : part.Y;
  // Both sums are 64-bit, so an offset near INT_MAX cannot wrap around and pass as inside.
  if (part.X < 0 || first < 0 || std::int64_t{part.X} + part.Width > header.biWidth || first + part.Height > rows) {
    return std::nullopt;
  }
  return static_cast<int>(first);
}

ImageView<Bgr24> DrawBlock::Rows() const {
  return ImageView<Bgr24>(reinterpret_cast<Bgr24*>(m_Bits.get()), Width(), m_Height, m_Stride).Flipped();
}

std::optional<DrawBlock> DrawBlock::Make(int width, int height, bool fromTop) try {
  if (width < 1 || height < 1) return std::nullopt;
  const std::int64_t stride = (std::int64_t{width} * 24 + 31) / 32 * 4;
  if (stride * height > INT_MAX) return std::nullopt;
  DrawBlock block;
  block.m_Header.biSize = sizeof(BITMAPINFOHEADER);
  block.m_Header.biWidth = width;
  block.m_Header.biHeight = fromTop ? -height : height;
  block.m_Header.biPlanes = 1;
  block.m_Header.biBitCount = 24;
  block.m_Header.biCompression = BI_RGB;
  block.m_Height = height;
  block.m_Stride = static_cast<int>(stride);
  // make_unique zeroes the array, which is what makes the row padding 0; the scalers write only
  // pixels.
  block.m_Bits = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(stride * height));
  return block;
} catch (const std::bad_alloc&) {
  return std::nullopt;
}

std::optional<DrawBlock> ComposeShrink(const DrawSource& source, SourceRect part, SIZE destination,
                                       ClippingWarning warning, const DrawFinish& finish) try {
  const std::optional<CheckedSource> checked = Check(source, part, destination);
  if (!checked) return std::nullopt;
  std::optional<DrawBlock> block = DrawBlock::Make(destination.cx, destination.cy, part.FromTop);
  if (!block) return std::nullopt;
  const ShrinkSource cells{part.X, checked->FirstRow, part.Width, part.Height};
  const BgrPixelReader& read = checked->Read;
  if (checked->BitCount == 24) {
    // The view covers the whole image, not just the part, so the sampler takes x and y as image
    // coordinates.
    const ImageView<const Bgr24> pixels(reinterpret_cast<const Bgr24*>(source.Bits), checked->ImageWidth,
                                        checked->ImageRows, SourceStride(*source.Header));
    ShrinkByBoxes(cells, checked->ImageRows, block->Rows(), true, SmallCells::Single, read,
                  [&](int, int, double x, double y) { return SampleQuarterPel(pixels, x, y); });
  } else {
    // A 1-bit pixel alone is black or white; its 2 x 2 block gives grey levels at any scale.
    const SmallCells small = checked->BitCount == 1 ? SmallCells::ClampedBlocks : SmallCells::Single;
    ShrinkByBoxes(cells, checked->ImageRows, block->Rows(), true, small, read,
                  [&](int c, int r, double, double) { return read(c, r); });
  }
  // Before Finish, so the limits are compared with the scaled image colours and not with what the
  // table or the transform makes of them.
  Tint(*block, warning);
  Finish(*block, finish);
  return block;
} catch (const std::bad_alloc&) {
  return std::nullopt;
}

std::optional<DrawBlock> ComposeEnlarge(const DrawSource& source, SourceRect part, SIZE destination,
                                        const DrawFinish& finish) try {
  const std::optional<CheckedSource> checked = Check(source, part, destination);
  if (!checked) return std::nullopt;
  std::optional<DrawBlock> block = DrawBlock::Make(destination.cx, destination.cy, part.FromTop);
  if (!block) return std::nullopt;
  const ImageView<Bgr24> out = block->Rows();
  // The whole part of the scale: 7 destination columns for 3 source columns give 2, so each band
  // has 2 or 3 pixels and picks its reciprocal accordingly.
  const int kx = destination.cx / part.Width;
  const int ky = destination.cy / part.Height;
  const std::array<std::int64_t, 2> xReciprocals = Reciprocals(kx);
  const std::array<std::int64_t, 2> yReciprocals = Reciprocals(ky);
  const std::vector<int> columnCounts = BresenhamCounts(part.Width, destination.cx);
  const std::vector<int> rowCounts = BresenhamCounts(part.Height, destination.cy);
  const std::vector<int> columnStarts = Starts(columnCounts);
  const std::vector<int> bandStarts = Starts(rowCounts);  // bandStarts[part.Height] is the row past the block.

  // The row past the block holds what the last band leans towards; it is not drawn.
  std::vector<Bgr24> pastTheEnd(destination.cx);
  // bandStarts[part.Height] equals the destination height, one past the last row, so that index is
  // sent to the spare row.
  const auto rowAt = [&](int j) { return j < out.Height() ? out.Row(j) : std::span<Bgr24>(pastTheEnd); };

  // Across: each source row, and the one after the part, into the first destination row of its band. A band of no
  // rows shares its row with the next band, which writes it.
  const BgrPixelReader& read = checked->Read;
  const int lastColumn = checked->ImageWidth - 1;
  ForEachRow(part.Height + 1, [&](int i) {
    if (i < part.Height && rowCounts[i] == 0) return;
    // When the part ends inside the image, the extra row is its real neighbour. At the image's end
    // the last row is read again: 100 rows with the part at 70..99 read row 99 for i = 30, so the
    // last band stays constant downwards.
    const int y = std::min(checked->FirstRow + i, checked->ImageRows - 1);
    const std::span<Bgr24> target = rowAt(bandStarts[i]);
    for (int s = 0; s < part.Width; ++s) {
      const int c = part.X + s;
      const Bgr24 a = read(c, y);
      const Bgr24 b = c >= lastColumn ? a : read(c + 1, y);
      const int k = columnCounts[s];
      const std::int64_t reciprocal = ReciprocalFor(xReciprocals, k, kx);
      for (int t = 0; t < k; ++t) target[columnStarts[s] + t] = Step(a, b, t, reciprocal);
    }
  });

  // Down: the rows between the first rows of two bands.
  std::vector<int> bandOf(destination.cy);
  for (int i = 0; i < part.Height; ++i) {
    for (int t = 0; t < rowCounts[i]; ++t) bandOf[bandStarts[i] + t] = i;
  }
  ForEachRow(out.Height(), [&](int j) {
    const int i = bandOf[j];
    const int t = j - bandStarts[i];
    // The across pass has already finished a band's first row. This pass reads only such rows (and
    // the spare one) and writes only the others, so its rows do not depend on each other and can
    // be done in any order.
    if (t == 0) return;
    const std::span<const Bgr24> a = rowAt(bandStarts[i]);
    const std::span<const Bgr24> b = rowAt(bandStarts[i + 1]);
    const std::int64_t reciprocal = ReciprocalFor(yReciprocals, rowCounts[i], ky);
    const std::span<Bgr24> target = out.Row(j);
    for (int x = 0; x < out.Width(); ++x) target[x] = Step(a[x], b[x], t, reciprocal);
  });
  Finish(*block, finish);
  return block;
} catch (const std::bad_alloc&) {
  return std::nullopt;
}

std::optional<DrawBlock> ComposePixelZoom(const DrawSource& source, SourceRect part, SIZE destination,
                                          ClippingWarning warning, const DrawFinish& finish) try {
  const std::optional<CheckedSource> checked = Check(source, part, destination);
  if (!checked) return std::nullopt;
  std::optional<DrawBlock> block = DrawBlock::Make(destination.cx, destination.cy, part.FromTop);
  if (!block) return std::nullopt;
  const ImageView<Bgr24> out = block->Rows();
  const std::vector<int> columnCounts = BresenhamCounts(part.Width, destination.cx);
  const std::vector<int> rowCounts = BresenhamCounts(part.Height, destination.cy);
  const std::vector<int> columnStarts = Starts(columnCounts);
  const std::vector<int> rowStarts = Starts(rowCounts);
  ForEachRow(part.Height, [&](int i) {
    // An empty band has no row of its own: its start belongs to the next band or, at the end, lies
    // past the block.
    if (rowCounts[i] == 0) return;
    const std::span<Bgr24> first = out.Row(rowStarts[i]);
    for (int s = 0; s < part.Width; ++s) {
      Bgr24 pixel = checked->Read(part.X + s, checked->FirstRow + i);
      // Tinted once per source pixel, before it is repeated, so all its copies match.
      if (warning.IsOn()) pixel = warning.Tint(pixel);
      std::fill_n(first.begin() + columnStarts[s], columnCounts[s], pixel);
    }
    // The band's first row is complete by now, so the remaining rows are plain copies; a band of
    // one row copies nothing.
    for (int t = 1; t < rowCounts[i]; ++t) std::ranges::copy(first, out.Row(rowStarts[i] + t).begin());
  });
  Finish(*block, finish);
  return block;
} catch (const std::bad_alloc&) {
  return std::nullopt;
}

}  // namespace qor
