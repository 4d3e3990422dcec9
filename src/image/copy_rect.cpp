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
  if (IsEmpty(rect) || !Contains(source.GetRect(), rect)) return false;
  if (destination.GetSize() != SizeOf(rect) || destination.GetBitCount() != bitCount) return false;

  const auto percentAt = [&](int rows) {
    return RoundHalfAway(progress.At(static_cast<double>(rows) / source.GetHeight()) * 100);
  };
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
      for (int x = 0; x < Width(rect); ++x) SetIndex(to, bitCount, x, GetIndex(from, bitCount, rect.left + x));
    }
  });
}

}  // namespace qor
