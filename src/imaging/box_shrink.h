// Reducing an image by averaging a small sub-sampled box of source pixels for each target pixel: an 8 x 8, 4 x 4 or
// 2 x 2 block picked by how many source pixels the target pixel covers, or one sample below 2. At most 64 source
// pixels are read for a target pixel whatever the reduction. The same scalers serve drawing to a device.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "image/dib.h"
#include "image/image_view.h"
#include "image/row_driver.h"
#include "platform/rounding.h"

namespace qor {

/// For a short side of `shortSide` elements against a long side of `longSide`: how many elements of the long side
/// belong to each element of the short side, floor((i + 1) N / n) - floor(i N / n), with one more entry (0) at the
/// end. The first `shortSide` counts add up to `longSide`. Empty when the short side is not positive.
std::vector<int> BresenhamCounts(int shortSide, int longSide);

/// Reads the pixels of an image of 1, 4 or 8 bits (through its colour table), 16 bits (5-5-5, each field v as v x 8,
/// or the high byte of a grey sample), 24 bits or 64 bits (the high bytes of the first three words) as B, G, R
/// bytes. Positions outside the image take the nearest pixel inside.
class BgrPixelReader {
 public:
  /// None for any other depth, or an image without pixels.
  static std::optional<BgrPixelReader> For(const CDIB& image);
  /// The same over rows held elsewhere: `bytes` holds each row's used bytes, `table` the colours of the indices
  /// (those past its end read as its last entry, or black when it is empty), `grey16` marks one grey sample per
  /// 16-bit pixel.
  static std::optional<BgrPixelReader> For(ImageView<const std::uint8_t> bytes, int width, int bitCount,
                                           std::span<const RGBQUAD> table, bool grey16);

  Bgr24 operator()(int x, int y) const;
  int Width() const { return m_Bytes.Width() == 0 ? 0 : m_Width; }
  int Height() const { return m_Bytes.Height(); }
  int BitCount() const { return m_BitCount; }

 private:
  BgrPixelReader() = default;

  ImageView<const std::uint8_t> m_Bytes;
  std::span<const RGBQUAD> m_Table;
  int m_Width = 0;
  int m_BitCount = 0;
  bool m_Grey16 = false;
};

/// The bilinear sample at quarter-pixel steps of a 24-bit image at (x, y), both non-negative, in memory rows: the
/// pixel at (trunc x, trunc y), its right neighbour, the pixel on the next row in memory and its right neighbour,
/// weighted by the quarters of the fractions (truncated), the sum divided by 16 and truncated. At the last column or
/// row the neighbour is the pixel itself.
Bgr24 SampleQuarterPel(ImageView<const Bgr24> image, double x, double y);

/// The pixel at `column` of one row of `bitCount` bits as B, G, R bytes: its colour-table entry at 1, 4 and 8 bits
/// (an index past the table reads its last entry), the 5-5-5 pixel with each field v as v x 8 at 16 bits, or the
/// pixel itself at 24 bits. `row` holds the row's bytes. None for another depth, a column outside the row, or indices
/// without a table.
std::optional<Bgr24> IP_PeekPixelBGR(int bitCount, std::span<const RGBQUAD> colourTable,
                                     std::span<const std::uint8_t> row, int column);

/// SampleQuarterPel under the name that the drawing and thumbnail code know it by.
Bgr24 IP_SampleQuarterPel(ImageView<const Bgr24> image, double x, double y);

/// The sums of each channel over a run of pixels, 8-bit values each.
struct PixelRunSums {
  std::int64_t Red = 0;
  std::int64_t Green = 0;
  std::int64_t Blue = 0;
  bool operator==(const PixelRunSums&) const = default;
};

/// The sums of `count` pixels from `column` on of one row of 1, 4, 8, 15 or 16 (both 5-5-5) or 24 bits, each read as
/// by IP_PeekPixelBGR. Pixels outside the row add nothing, nor does a row of another depth or indices without a
/// table.
PixelRunSums IP_SumPixelRun(int bitCount, std::span<const RGBQUAD> colourTable, std::span<const std::uint8_t> row,
                            int column, int count);
/// The sum of the grey levels of `count` 8-bit indices from `column` on: the red bytes of their colour-table entries
/// (an index past the table reads its last entry). Indices outside the row, or without a table, add nothing.
std::int64_t IP_SumGreyRun(std::span<const RGBQUAD> colourTable, std::span<const std::uint8_t> row, int column,
                           int count);
/// The sums of `count` 64-bit pixels from `column` on, by the high bytes of words R, G and B. Pixels outside the row
/// add nothing.
PixelRunSums IP_SumPixelRun64(std::span<const Rgba64> row, int column, int count);

/// The part of a source that a box shrink reads: columns X to X + Width - 1 of memory rows Row to Row + Height - 1.
struct ShrinkSource {
  int X = 0;
  int Row = 0;
  int Width = 0;
  int Height = 0;
};

/// What a target pixel gives that covers fewer than two source pixels in either direction.
enum class SmallCells {
  Single,         ///< The single value.
  Blocks,         ///< The 2 x 2 block, as for 1-bit sources; the single value at the image's last row.
  ClampedBlocks,  ///< The 2 x 2 block everywhere; at the image's last row or column it holds that row or column twice.
};

/// Sums of the channels of a block, and their average by a shift.
template <class Value>
struct BoxSum {
  std::array<int, 3> Channels{};
  void Add(Value pixel) {
    if constexpr (std::is_same_v<Value, Bgr24>) {
      Channels[0] += pixel.B;
      Channels[1] += pixel.G;
      Channels[2] += pixel.R;
    } else {
      Channels[0] += pixel;
    }
  }
  Value Shifted(int shift) const {
    if constexpr (std::is_same_v<Value, Bgr24>) {
      return {static_cast<std::uint8_t>(Channels[0] >> shift), static_cast<std::uint8_t>(Channels[1] >> shift),
              static_cast<std::uint8_t>(Channels[2] >> shift)};
    } else {
      return static_cast<Value>(Channels[0] >> shift);
    }
  }
};

/// The box shrink of `part` of an image `imageHeight` rows high into `out` (Bgr24 or 8-bit grey pixels), row j of
/// `out` from the part's row Row + j x ry, or, with `keepOrientation` false, from row Row + Height - 1 - j x ry.
/// `read(x, y)` gives the pixel at a column and memory row, and the nearest pixel inside for positions past the last
/// column or row; `single(c, r, x, y)` the value of a target pixel that covers less than two source pixels, from its
/// integer column and row and its exact position. `smallCells` says whether such pixels average 2 x 2 blocks
/// instead. Any other block that would pass the image's last row becomes smaller, down to the single value. Rows run
/// in parallel.
template <class Value, class Read, class Single>
void ShrinkByBoxes(ShrinkSource part, int imageHeight, ImageView<Value> out, bool keepOrientation,
                   SmallCells smallCells, const Read& read, const Single& single) {
  const int width = out.Width();
  const int height = out.Height();
  if (width <= 0 || height <= 0 || part.Width <= 0 || part.Height <= 0 || imageHeight <= 0) return;
  const std::vector<int> columnCounts = BresenhamCounts(width, part.Width);
  const std::vector<int> rowCounts = BresenhamCounts(height, part.Height);
  const double xRatio = static_cast<double>(part.Width) / width;
  const double yRatio = static_cast<double>(part.Height) / height;
  const auto average = [&](int c, int r, int side, int shift) {
    BoxSum<Value> sum;
    for (int dy = 0; dy < side; ++dy) {
      for (int dx = 0; dx < side; ++dx) sum.Add(read(c + dx, r + dy));
    }
    return sum.Shifted(shift);
  };
  ForEachRow(height, [&](int j) {
    const double y = keepOrientation ? part.Row + j * yRatio : part.Row + (part.Height - 1) - j * yRatio;
    const int r = std::clamp(Truncate(y), 0, imageHeight - 1);
    int c = part.X;
    double x = part.X;
    const auto row = out.Row(j);
    for (int i = 0; i < width; ++i) {
      const int n = std::min(columnCounts[i], rowCounts[j]);
      if (n >= 8 && r < imageHeight - 7) {
        row[i] = average(c, r, 8, 6);
      } else if (n >= 4 && r < imageHeight - 3) {
        row[i] = average(c, r, 4, 4);
      } else if (((n >= 2 || smallCells == SmallCells::Blocks) && r < imageHeight - 1) ||
                 (n < 2 && smallCells == SmallCells::ClampedBlocks)) {
        row[i] = average(c, r, 2, 2);
      } else {
        row[i] = single(c, r, x, std::max(y, 0.0));
      }
      c += columnCounts[i];
      x += xRatio;
    }
  });
}

/// The 8-bit grey level of a pixel of an 8-bit image: the red byte of its colour-table entry.
class GreyPixelReader {
 public:
  static std::optional<GreyPixelReader> For(const CDIB& image);
  std::uint8_t operator()(int x, int y) const;

 private:
  GreyPixelReader() = default;
  ImageView<const std::uint8_t> m_Indices;
  std::span<const RGBQUAD> m_Table;
};

/// Shrinks `source` (1, 4, 8, 16 or 24 bits) into the 24-bit `destination`, whose size is the new one. With
/// `keepOrientation` false the rows are mirrored too: the first target row samples the source's last row. False,
/// with nothing written, for another depth on either side or an empty image.
[[nodiscard]] bool IP_ShrinkBox(const CDIB& source, CDIB& destination, bool keepOrientation);
/// The same from an 8-bit source into an 8-bit destination, in grey levels: the red bytes of the source's colour
/// table.
[[nodiscard]] bool IP_ShrinkBoxGrey(const CDIB& source, CDIB& destination, bool keepOrientation);
/// The same from a 64-bit source into a 24-bit destination, by the high bytes of the first three words.
[[nodiscard]] bool IP_ShrinkBox64(const CDIB& source, CDIB& destination, bool keepOrientation);

/// Whether `source` is an 8-bit grey image wider and taller than `target`.
bool IP_IsLargerGrey(const DIBHandle& source, SIZE target);

}  // namespace qor
