/*
 * Mirrors an image into a second one of the same size and depth, building each target row in order
 * from one source row.
 */
#include "imaging/flip.h"

#include "image/dib_factory.h"
#include "imaging/flip_pixels.h"

namespace qor {

using namespace flip_detail;

bool IP_Flip(const CDIB& source, CDIB& target, bool horizontal, bool vertical, const Progress& progress) {
  // Source and target must be different images: flipped in place, row y would be overwritten
  // before row height - 1 - y is built from it. With 5 rows, target row 0 reads source row 4.
  if (&source == &target || source.GetSize() != target.GetSize() || source.GetBitCount() != target.GetBitCount()) {
    return false;
  }
  return WithGeometryPixels(source.GetBitCount(), [&]<class Kind>(Kind) {
    PrepareTarget<Kind>(target);
    const auto in = Kind::Read(source);
    const auto out = Kind::Write(target);
    const int height = in.Height();
    return ForEachRowInOrder(height, ReportRows(progress, height), [&](int y) {
      const auto from = in.Row(vertical ? height - 1 - y : y);
      if (horizontal) {
        MirrorRow<Kind>(from, out.Row(y), source.GetWidth());
      } else {
        std::ranges::copy(from, out.Row(y).begin());
      }
    });
  });
}

DIBHandle IP_FlipDIB(const DIBHandle& source, bool horizontal, bool vertical, const Progress& progress) {
  if (!source) return {};
  return Filled(NewDIBLike(*source),
                [&](CDIB& result) { return IP_Flip(*source, result, horizontal, vertical, progress); });
}

}  // namespace qor
