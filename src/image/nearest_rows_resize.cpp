/*
 * Resizes by picking one source row for each target row and stretching it sideways into a new
 * image of the same depth. The rows run in order and share one success flag, which is looked at
 * only after the last of them.
 */
#include "image/nearest_rows_resize.h"

#include <algorithm>
#include <cstdint>

#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/row_convert.h"
#include "image/row_driver.h"
#include "platform/rounding.h"

namespace qor {

DIBHandle IP_ResizeByNearestRows(const DIBHandle& source, SIZE target, const Progress& progress) {
  if (!source || target.cx < 1 || target.cy < 1) return {};
  const int sourceWidth = source->GetWidth();
  const int sourceHeight = source->GetHeight();
  const int bitCount = source->GetBitCount();
  return Filled(NewDIBLike(*source, target.cx, target.cy), [&](CDIB& result) {
    const auto in = ReadBytes(*source);
    const auto out = WriteBytes(result);
    bool stretched = true;
    const RowReporter report([&](RowsDone done) { return progress.Report(done.Row, sourceHeight); });
    const bool done = ForEachRowInOrder(target.cy, report, [&](int y) {
      // MulDiv rounds to nearest, so the clamp is needed: from 3 rows to 6, y = 5 gives 2.5,
      // rounded to 3, one past the last row.
      const int from = std::clamp(MulDiv(y, sourceHeight, target.cy), 0, sourceHeight - 1);
      const auto row = out.Row(y);
      // The packed depths set their bits one by one, so every row starts clear.
      std::ranges::fill(row, std::uint8_t{0});
      // A failed row does not end the loop, but the flag stays false from then on.
      stretched &= bitCount == 64 ? IP_StretchRow64(in.Row(from), sourceWidth, row, target.cx)
                                  : IP_StretchRow(in.Row(from), sourceWidth, row, target.cx, bitCount);
    });
    return done && stretched;
  });
}

}  // namespace qor
