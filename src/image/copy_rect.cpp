/*
 * Copies pixels between images of equal depth, as runs of bytes where a pixel fills whole bytes
 * and index by index where several share one. Both views are flipped so that row 0 is the top, as
 * in the callers' coordinates. Colour tables are neither compared nor copied: an index keeps its
 * number and takes its colour from the destination's table. IP_CopyRect refuses a rectangle that
 * leaves the source, while IP_PasteDIB clips to the destination.
 */
#include "image/copy_rect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/packed_indices.h"
#include "image/row_driver.h"
#include "platform/rect.h"

namespace qor {

bool IP_CopyRect(const CDIB& source, CDIB& destination, const RECT& rect, const Progress& progress) {
  const int bitCount = source.GetBitCount();
  // The row loop indexes without further checks and relies on this test and the next.
  if (IsEmpty(rect) || !Contains(source.GetRect(), rect)) return false;
  if (destination.GetSize() != SizeOf(rect) || destination.GetBitCount() != bitCount) return false;

  // The share is of the source's height, not the rectangle's: 50 rows out of a 200-row image end
  // at 0.25.
  const auto percentAt = [&](int rows) {
    return RoundHalfAway(progress.At(static_cast<double>(rows) / source.GetHeight()) * 100);
  };
  // Rows that bring no new percent give true, so the copy goes on without a report. Each count is
  // compared with the one before it, which is why the rows are taken in order.
  const auto reportNewPercent = [&](RowsDone done) {
    return percentAt(done.Count) <= percentAt(done.Count - 1) || progress.Report(percentAt(done.Count), 100);
  };

  const auto in = ReadBytes(source).Flipped();
  const auto out = WriteBytes(destination).Flipped();
  return ForEachRowInOrder(out.Height(), reportNewPercent, [&](int y) {
    const auto from = in.Row(rect.top + y);
    const auto to = out.Row(y);
    if (bitCount >= 8) {
      std::memmove(to.data(), &from[static_cast<std::size_t>(rect.left) * (bitCount / 8)], to.size());
    } else {
      std::ranges::fill(to, std::uint8_t{0});  // The spare bits of the last byte are written too.
      // Pixels may change their place within a byte: with rect.left at 3, source index 3 becomes
      // index 0. A byte copy could not do that.
      for (int x = 0; x < Width(rect); ++x) SetIndex(to, bitCount, x, GetIndex(from, bitCount, rect.left + x));
    }
  });
}

}  // namespace qor

namespace qor {

bool IP_PasteDIB(CDIB& destination, const CDIB& source, const RECT& at) {
  const int bitCount = source.GetBitCount();
  constexpr int kDepths[] = {1, 4, 8, 16, 24, 32, 64};
  if (destination.GetBitCount() != bitCount || std::ranges::count(kDepths, bitCount) == 0) return false;

  // The source columns and rows that land inside the destination, in 64 bits so that no position overflows.
  const std::int64_t left = at.left;
  const std::int64_t top = at.top;
  // For a source 30 wide and a destination 100 wide, left = -10 gives columns 10 to 29, pasted
  // from column 0; left = 90 gives columns 0 to 9, pasted from column 90.
  const auto firstX = static_cast<int>(std::clamp<std::int64_t>(-left, 0, source.GetWidth()));
  const auto endX = static_cast<int>(std::clamp<std::int64_t>(destination.GetWidth() - left, 0, source.GetWidth()));
  const auto firstY = static_cast<int>(std::clamp<std::int64_t>(-top, 0, source.GetHeight()));
  const auto endY = static_cast<int>(std::clamp<std::int64_t>(destination.GetHeight() - top, 0, source.GetHeight()));
  // An image wholly outside counts as pasted. Past this line the first target column and row lie
  // inside the destination, so the casts to int below lose nothing.
  if (firstX >= endX || firstY >= endY) return true;

  const auto in = ReadBytes(source).Flipped();
  const auto out = WriteBytes(destination).Flipped();
  const int toX = static_cast<int>(left) + firstX;
  ForEachRow(RowRange(firstY, endY), [&](int y) {
    const auto from = in.Row(y);
    const auto to = out.Row(static_cast<int>(top) + y);
    if (bitCount >= 8) {
      const std::size_t bytes = bitCount / 8;
      std::memmove(&to[toX * bytes], &from[firstX * bytes], static_cast<std::size_t>(endX - firstX) * bytes);
    } else {
      // The row is not cleared first, unlike in IP_CopyRect, because the destination's pixels
      // beside the pasted ones must stay.
      for (int x = firstX; x < endX; ++x)
        SetIndex(to, bitCount, x + static_cast<int>(left), GetIndex(from, bitCount, x));
    }
  });
  return true;
}

bool IP_PasteDIBAt(CDIB& destination, const CDIB& source, POINT at) {
  // The corner is repeated as right and bottom merely to fill the rectangle; IP_PasteDIB does not
  // read them.
  return IP_PasteDIB(destination, source, {at.x, at.y, at.x, at.y});
}

}  // namespace qor
