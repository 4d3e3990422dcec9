// Reducing an image that arrives one scan line at a time, without holding the source or a full-size intermediate:
// sums in 12-bit fixed point (4096 = one destination pixel or row), first down the columns, then along the finished
// row, to 8-bit grey or 24-bit B, G, R rows. Each finished row may go through a 3 x 3 sharpening ring.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/win32_types.h"

namespace qor {

/// What a pushed line gave.
enum class LineResult {
  Held,     ///< Taken, but no destination row is ready yet (or all of them have been given).
  Written,  ///< A destination row was written.
  Refused,  ///< Not set up, or a row shorter than its width needs; nothing was taken or written.
};

/// Bytes from one row to the next of a row of `width` pixels at `bitCount` bits, padded to whole 32-bit words.
std::int64_t PaddedStride(int width, int bitCount);

/// Sharpens a stream of rows with the 3 x 3 kernel 28 at the centre, -2 at the four sides and -1 at the corners
/// (the weights add up to 16), keeping a ring of the last three rows. Output is delayed by one row; the first and
/// last rows and columns pass unchanged.
class CLineSharpener {
 public:
  /// Prepares for `size.cy` rows of `size.cx` pixels of 8 (grey) or 24 bits (B, G, R). False, and not set up, for
  /// another depth or a size that is not positive.
  bool Setup(SIZE size, int bitCount);
  /// Lets go of the ring; Setup is needed again.
  void Release();

  /// Feeds the next row and writes into `out` the row one behind it; `row` and `out` hold at least the row's used
  /// bytes, and up to one padded stride of `out` is written. Below 3 rows or 3 columns each row is copied straight
  /// through. The first call holds its row; the call after the last row gives the last row; later calls are Held.
  LineResult PutLine(std::span<const std::uint8_t> row, std::span<std::uint8_t> out);

#ifdef _WIN32
  /// Sharpens a packed DIB (header, colour table, rows) of 8 or 24 bits in place, rows in memory order. False when
  /// the block cannot be locked, is shorter than its header says, or holds another depth; the block is then untouched.
  bool SharpenDIB(HGLOBAL packedDib);
#endif

 private:
  void SharpenMiddle(std::span<std::uint8_t> out) const;

  int m_Width = 0;
  int m_Height = 0;
  int m_BitCount = 0;
  int m_Stride = 0;
  std::vector<std::uint8_t> m_Ring;  // Three strides: the rows that m_Oldest, m_Middle and m_Newest index.
  int m_Oldest = 0;
  int m_Middle = 1;
  int m_Newest = 2;
  int m_RowsReceived = 0;
};

/// Shrinks an image fed one source row at a time. Destination row k averages the source rows between k - 1/2 and
/// k + 1/2 destination rows (the first row thus only the first half row), and likewise along the row.
class CLineShrinker {
 public:
  CLineShrinker() = default;
  CLineShrinker(const CLineShrinker&) = delete;
  CLineShrinker& operator=(const CLineShrinker&) = delete;

  /// Prepares a shrink from `source` to `destination` pixels. Grey output takes a source of 1, 4 or 8 bits and
  /// gives each pixel the green byte of its colour-table entry; colour output takes 1, 4, 8, 16 (5-5-5) or 24 bits
  /// and gives B, G, R. Depths up to 8 need a colour table: entries beyond the given ones are black. With `sharpen`
  /// each finished row passes through CLineSharpener. False, and not set up, for another depth, a size that is not
  /// positive, a destination larger than the source in either direction, or a missing colour table.
  bool Setup(SIZE source, SIZE destination, int sourceBitCount, bool greyOutput, std::span<const RGBQUAD> colourTable,
             bool sharpen);

  /// Pushes the next source row (rows in memory order) and writes a finished destination row into `destination`
  /// when one is ready; the caller then moves on by DestinationStride(). Once the source rows are used up, the caller
  /// goes on pushing the last one until every destination row is written (with sharpening, one push more than
  /// without, which gives the row the sharpener held back).
  LineResult PutLine(std::span<const std::uint8_t> sourceRow, std::span<std::uint8_t> destination);

  /// Shrinks one source row along its length only into `destination`: no vertical sums, no sharpening. False when
  /// not set up or a row is too short.
  bool ShrinkLine(std::span<const std::uint8_t> sourceRow, std::span<std::uint8_t> destination);

  /// 8 for grey output, else 24.
  int OutputBitCount() const { return m_GreyOutput ? 8 : 24; }
  int DestinationStride() const { return m_DestinationStride; }
  int RowsWritten() const { return m_RowsWritten; }

 private:
  int Channels() const { return m_GreyOutput ? 1 : 3; }
  // The source row as one byte (grey) or three bytes (B, G, R) a pixel, in m_Converted.
  void ConvertSource(std::span<const std::uint8_t> sourceRow);
  // Shrinks m_Converted's or m_Finished's values along the row into `target` (its padding cleared).
  void ShrinkAlong(std::span<const std::uint8_t> values, std::span<std::uint8_t> target) const;
  bool Fits(std::span<const std::uint8_t> sourceRow, std::span<const std::uint8_t> destination) const;

  SIZE m_Source{};
  SIZE m_Destination{};
  int m_SourceBitCount = 0;
  bool m_GreyOutput = false;
  bool m_Ready = false;
  std::vector<RGBQUAD> m_ColourTable;
  std::vector<std::uint8_t> m_Converted;  // Source width x channels values.
  std::vector<std::uint8_t> m_Finished;   // The vertically finished row, source width x channels values.
  std::vector<std::uint8_t> m_Unsharpened;
  std::vector<std::uint32_t> m_Sums;  // Source width x channels accumulators, in 1/4096 of a row.
  int m_HorizontalStep = 0;           // Weight of one source column in a destination pixel, in 1/4096; at least 1.
  int m_VerticalStep = 0;             // Weight of one source row in a destination row, in 1/4096; at least 1.
  int m_Capacity = 0;                 // Weight still missing from the row being built.
  int m_Weight = 0;                   // Weight that the next source row brings.
  int m_RowsWritten = 0;
  int m_SourceStride = 0;
  int m_DestinationStride = 0;
  bool m_Sharpen = false;
  CLineSharpener m_Sharpener;
};

}  // namespace qor
