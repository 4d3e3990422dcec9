/*
 * Reduces an image row by row by averaging areas, in fixed point with 4096 units to one
 * destination pixel or row. CLineShrinker::PutLine converts each source row to bytes, adds it to
 * per-column sums by its share of a destination row and, once that row is full, shrinks it
 * sideways. With sharpening on, finished rows pass through CLineSharpener, which keeps three rows
 * in a ring and delivers each one a call late. Setup must succeed before rows are put, and with
 * sharpening one more call is needed to fetch the last row.
 */
#include "image/line_shrinker.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "image/row_convert.h"
#include "platform/rounding.h"

namespace qor {
namespace {

constexpr int kOne = 4096;   // One destination pixel or row, in 1/4096.
constexpr int kHalf = 2048;  // The first destination value collects only this much; later ones start from it.

// The first destination value of a row or of the image is normalised over its half weight, without rounding.
constexpr int ShiftFor(bool first) { return first ? 11 : 12; }

// A step of 0 (reductions beyond 8192:1) would never fill a destination value.
int StepFor(int destination, int source) { return std::max(MulDiv(destination, kOne, source), 1); }

// Counts in 64 bits and rounds up to whole bytes: 10 pixels of 1 bit take 2 bytes.
std::int64_t UsedBytes(int width, int bitCount) { return (std::int64_t{width} * bitCount + 7) / 8; }

}  // namespace

// Rounds up to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
// so 16 bytes.
std::int64_t PaddedStride(int width, int bitCount) { return (std::int64_t{width} * bitCount + 31) / 32 * 4; }

// ---- CLineSharpener ----

bool CLineSharpener::Setup(SIZE size, int bitCount) {
  // Released first, so a refused setup leaves a bit count of 0, by which PutLine knows to refuse
  // rows.
  Release();
  if ((bitCount != 8 && bitCount != 24) || size.cx <= 0 || size.cy <= 0) return false;
  const std::int64_t stride = PaddedStride(size.cx, bitCount);
  if (stride > INT_MAX / 3) return false;
  try {
    m_Ring.assign(static_cast<std::size_t>(stride) * 3, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_Width = size.cx;
  m_Height = size.cy;
  m_BitCount = bitCount;
  m_Stride = static_cast<int>(stride);
  return true;
}

void CLineSharpener::Release() {
  m_Ring = {};
  m_Width = m_Height = m_BitCount = m_Stride = 0;
  // These three are slot numbers in the ring; the rows stay where they are and the numbers rotate.
  m_Oldest = 0;
  m_Middle = 1;
  m_Newest = 2;
  m_RowsReceived = 0;
}

LineResult CLineSharpener::PutLine(std::span<const std::uint8_t> row, std::span<std::uint8_t> out) {
  const std::int64_t used = UsedBytes(m_Width, m_BitCount);
  if (m_BitCount == 0 || std::ssize(row) < used || std::ssize(out) < used) return LineResult::Refused;
  // The output may be shorter than the padded stride; padding is written only as far as it
  // reaches.
  const auto stride = std::min<std::size_t>(static_cast<std::size_t>(m_Stride), out.size());
  const auto ring = [&](int which) {
    return std::span(m_Ring).subspan(static_cast<std::size_t>(which) * m_Stride, m_Stride);
  };

  // With fewer than 3 columns or rows no pixel has neighbours on all sides, so rows pass straight
  // through without delay. The input and output may be the same memory, hence memmove.
  if (m_Width < 3 || m_Height < 3) {
    if (row.data() != out.data()) std::memmove(out.data(), row.data(), static_cast<std::size_t>(used));
    std::fill(out.begin() + used, out.begin() + stride, std::uint8_t{0});
    return LineResult::Written;
  }
  // Once all rows are in, a further call must not turn the ring, or the last row would no longer
  // be the newest. The row passed to that call is not used.
  if (m_RowsReceived < m_Height) {
    const int formerOldest = m_Oldest;
    m_Oldest = m_Middle;
    m_Middle = m_Newest;
    m_Newest = formerOldest;
    // Only the used bytes are copied, so the padding in the ring keeps the zeros from Setup.
    std::ranges::copy(row.first(static_cast<std::size_t>(used)), ring(m_Newest).begin());
  }
  if (m_RowsReceived <= m_Height + 1) ++m_RowsReceived;  // Beyond one past the last row the count no longer matters.
  const int received = m_RowsReceived;
  // For a height of 4, call 1 is held, call 2 writes row 1, calls 3 and 4 write rows 2 and 3
  // sharpened, and call 5 writes row 4. Later calls are held.
  if (received == 1 || received > m_Height + 1) return LineResult::Held;
  if (received == 2 || received == m_Height + 1) {
    // The first and the last rows are not sharpened.
    std::ranges::copy(ring(received == 2 ? m_Middle : m_Newest).first(stride), out.begin());
    return LineResult::Written;
  }
  SharpenMiddle(out.first(stride));
  return LineResult::Written;
}

void CLineSharpener::SharpenMiddle(std::span<std::uint8_t> out) const {
  const auto row = [&](int which) {
    return std::span(m_Ring).subspan(static_cast<std::size_t>(which) * m_Stride, m_Stride);
  };
  const auto a = row(m_Oldest);
  const auto m = row(m_Middle);
  const auto b = row(m_Newest);
  std::ranges::copy(m.first(out.size()), out.begin());  // The first and last pixels and the padding stay.
  // The distance to the same channel of the next pixel: 1 byte for grey, 3 for colour.
  const int step = m_BitCount / 8;
  const std::size_t end = static_cast<std::size_t>(m_Width - 1) * step;
  for (std::size_t i = step; i < end; ++i) {
    // The weights add up to 28 - 8 - 4 = 16, so flat areas stay as they are. A pixel of 110 among
    // 100s gives 3080 - 800 - 400 = 1880, and (1880 + 7) >> 4 is 117.
    const int v = 28 * m[i] - 2 * (m[i - step] + m[i + step] + a[i] + b[i]) -
                  (a[i - step] + a[i + step] + b[i - step] + b[i + step]);
    // 4080 is 255 x 16; beyond it the result would no longer fit a byte.
    out[i] = v < 0 ? 0 : v > 4080 ? 255 : static_cast<std::uint8_t>((v + 7) >> 4);
  }
}

// ---- CLineShrinker ----

bool CLineShrinker::Setup(SIZE source, SIZE destination, int sourceBitCount, bool greyOutput,
                          std::span<const RGBQUAD> colourTable, bool sharpen) {
  // Cleared before anything can fail, so that after a failed setup Fits refuses every row, even if
  // some buffers have already changed.
  m_Ready = false;
  m_Sharpener.Release();
  const bool depthFits = greyOutput ? (sourceBitCount == 1 || sourceBitCount == 4 || sourceBitCount == 8)
                                    : (sourceBitCount == 1 || sourceBitCount == 4 || sourceBitCount == 8 ||
                                       sourceBitCount == 16 || sourceBitCount == 24);
  if (!depthFits || source.cx <= 0 || source.cy <= 0 || destination.cx <= 0 || destination.cy <= 0 ||
      destination.cx > source.cx || destination.cy > source.cy || (sourceBitCount <= 8 && colourTable.empty())) {
    return false;
  }
  const std::int64_t sourceStride = PaddedStride(source.cx, sourceBitCount);
  const std::int64_t destinationStride = PaddedStride(destination.cx, greyOutput ? 8 : 24);
  if (sourceStride > INT_MAX || std::int64_t{source.cx} * 3 > INT_MAX / 4) return false;

  m_Source = source;
  m_Destination = destination;
  m_SourceBitCount = sourceBitCount;
  m_GreyOutput = greyOutput;
  const auto values = static_cast<std::size_t>(source.cx) * Channels();
  try {
    // The table is filled up with black to 2^depth entries, so an index beyond the given colours
    // still finds one.
    m_ColourTable.assign(sourceBitCount <= 8 ? std::size_t{1} << sourceBitCount : 0, RGBQUAD{});
    std::copy_n(colourTable.begin(), std::min(colourTable.size(), m_ColourTable.size()), m_ColourTable.begin());
    // Room for B, G, R of every column: grey output expands through the table before taking the green byte.
    m_Converted.assign(static_cast<std::size_t>(source.cx) * 3, 0);
    m_Finished.assign(values, 0);
    m_Unsharpened.assign(static_cast<std::size_t>(destinationStride), 0);
    m_Sums.assign(values, 0);
    m_Sharpen = sharpen;
    // The sharpener works on reduced rows and so gets the destination's size and depth.
    if (sharpen && !m_Sharpener.Setup(destination, OutputBitCount())) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_SourceStride = static_cast<int>(sourceStride);
  m_DestinationStride = static_cast<int>(destinationStride);
  // Each source column adds this much to a destination pixel: 300 columns to 100 give 4096 / 3,
  // rounded to 1365.
  m_HorizontalStep = StepFor(destination.cx, source.cx);
  m_VerticalStep = StepFor(destination.cy, source.cy);
  m_Capacity = kHalf;
  m_Weight = m_VerticalStep;
  m_RowsWritten = 0;
  m_Ready = true;
  return true;
}

bool CLineShrinker::Fits(std::span<const std::uint8_t> sourceRow, std::span<const std::uint8_t> destination) const {
  // The destination needs room for the pixels only; its padding is optional.
  return m_Ready && std::ssize(sourceRow) >= UsedBytes(m_Source.cx, m_SourceBitCount) &&
         std::ssize(destination) >= std::int64_t{m_Destination.cx} * Channels();
}

void CLineShrinker::ConvertSource(std::span<const std::uint8_t> sourceRow) {
  const int width = m_Source.cx;
  const ByteRow converted(m_Converted);
  switch (m_SourceBitCount) {
    case 16:
      for (int x = 0; x < width; ++x) {
        // The low byte comes first in the row.
        const int word = sourceRow[2 * x] | sourceRow[2 * x + 1] << 8;
        // Each 5-bit field to the full byte range, rounded: (c x 255 + 16) / 31.
        const auto widen = [](int field) { return static_cast<std::uint8_t>((field * 255 + 16) / 31); };
        // A field of 16 gives (4080 + 16) / 31 = 132.
        converted[3 * x] = widen(word & 31);
        converted[3 * x + 1] = widen(word >> 5 & 31);
        converted[3 * x + 2] = widen(word >> 10 & 31);
      }
      return;
    case 24: std::copy_n(sourceRow.begin(), std::size_t{3} * width, converted.begin()); return;
    default:
      ExpandIndicesToBgr24Row(sourceRow, m_SourceBitCount, m_ColourTable, converted, width);
      if (m_GreyOutput) {
        // Grey output takes the green byte as the grey value. Packing in place works because
        // position x is never beyond 3x + 1, so no green byte is overwritten before it is read.
        for (int x = 0; x < width; ++x) converted[x] = converted[3 * x + 1];
      }
  }
}

void CLineShrinker::ShrinkAlong(std::span<const std::uint8_t> values, std::span<std::uint8_t> target) const {
  const int channels = Channels();
  const auto pixels = static_cast<std::size_t>(m_Destination.cx);
  const std::size_t used = pixels * channels;
  const std::size_t padded = std::min(target.size(), static_cast<std::size_t>(m_DestinationStride));
  std::fill(target.begin() + used, target.begin() + padded, std::uint8_t{0});
  // Equal widths must skip the averaging: with a step of 4096 and a first share of 2048, each
  // pixel after the first would be a mix of two source pixels.
  if (m_Destination.cx == m_Source.cx) {
    std::copy_n(values.begin(), used, target.begin());
    return;
  }
  for (int c = 0; c < channels; ++c) {
    std::uint32_t capacity = kHalf;
    std::uint32_t sum = 0;
    std::size_t written = 0;
    std::uint32_t value = 0;
    // The rounded step can also be too large, so the loop stops once the target row is full.
    for (int x = 0; x < m_Source.cx && written < pixels; ++x) {
      value = values[static_cast<std::size_t>(x) * channels + c];
      std::uint32_t weight = m_HorizontalStep;
      // This source value completes the destination pixel: `capacity` of its weight goes there and
      // the rest starts the next one.
      if (weight >= capacity) {
        target[written * channels + c] = static_cast<std::uint8_t>((value * capacity + sum) >> ShiftFor(written == 0));
        ++written;
        weight -= capacity;
        capacity += kOne;
        // Starting from half a unit makes the later shift by 12 round to nearest.
        sum = kHalf;
      }
      sum += value * weight;
      capacity -= m_HorizontalStep;
    }
    // The rounded step can fall short of the row by a fraction of a pixel: the last source value fills it.
    if (written < pixels) {
      // For 10000 columns to 3 the step is 1, while three pixels take 2048 + 2 x 4096 = 10240
      // units, so the last one still lacks 240 and gets them from the final value.
      target[written * channels + c] = static_cast<std::uint8_t>((value * capacity + sum) >> ShiftFor(written == 0));
      for (++written; written < pixels; ++written) target[written * channels + c] = static_cast<std::uint8_t>(value);
    }
  }
}

LineResult CLineShrinker::PutLine(std::span<const std::uint8_t> sourceRow, std::span<std::uint8_t> destination) {
  if (!Fits(sourceRow, destination)) return LineResult::Refused;
  // All destination rows are done. For a destination of at least 3 by 3, the first such call makes
  // the sharpener give up its last row.
  if (m_RowsWritten == m_Destination.cy) {
    return m_Sharpen ? m_Sharpener.PutLine(m_Unsharpened, destination) : LineResult::Held;
  }
  ConvertSource(sourceRow);
  // The sums keep the full source width, so the sideways reduction runs once per destination row
  // and not once per source row.
  const std::size_t values = m_Sums.size();
  const auto source = [&](std::size_t i) -> std::uint32_t { return m_Converted[i]; };
  LineResult result = LineResult::Held;
  // At 2:1 the step is 2048: source row 1 fills destination row 1 alone, row 2 is only summed, and
  // row 3 completes destination row 2 as the mean of rows 2 and 3.
  if (m_Weight >= m_Capacity) {
    const int shift = ShiftFor(m_RowsWritten == 0);
    const auto capacity = static_cast<std::uint32_t>(m_Capacity);
    for (std::size_t i = 0; i < values; ++i) {
      m_Finished[i] = static_cast<std::uint8_t>((source(i) * capacity + m_Sums[i]) >> shift);
      m_Sums[i] = kHalf;
    }
    if (m_Sharpen) {
      ShrinkAlong(m_Finished, m_Unsharpened);
      // The sharpener's answer is passed on, so the first finished row is reported as held.
      result = m_Sharpener.PutLine(m_Unsharpened, destination);
    } else {
      ShrinkAlong(m_Finished, destination);
      result = LineResult::Written;
    }
    ++m_RowsWritten;
    m_Weight -= m_Capacity;
    m_Capacity += kOne;
  }
  const auto weight = static_cast<std::uint32_t>(m_Weight);
  // What is left of this row's weight goes to the next destination row; a row that completed
  // nothing adds its whole weight.
  for (std::size_t i = 0; i < values; ++i) m_Sums[i] += source(i) * weight;
  m_Capacity -= m_VerticalStep;
  // The weight was reduced if a row was completed, so it is set afresh for the next source row.
  m_Weight = m_VerticalStep;
  return result;
}

bool CLineShrinker::ShrinkLine(std::span<const std::uint8_t> sourceRow, std::span<std::uint8_t> destination) {
  if (!Fits(sourceRow, destination)) return false;
  ConvertSource(sourceRow);
  // Only the width is reduced: the sums and row counts stay untouched, and PutLine refills
  // m_Converted itself, so calls to the two can be mixed.
  ShrinkAlong(m_Converted, destination);
  return true;
}

}  // namespace qor
