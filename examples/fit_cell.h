// Fitting pictures into the cells of a sheet, for the example programs that lay results out side by side.
#pragma once

#include <algorithm>

#include "effects/resize/resample_dib.h"
#include "image/dib_factory.h"
#include "image/format_conversion.h"
#include "image/image_view.h"

namespace examples {

using namespace qor;

// `image` as 24 bits, fitted into a cell of this size with its aspect kept and centred, on grey. Empty when the
// picture cannot be converted or scaled.
inline DIBHandle Fitted(const DIBHandle& image, SIZE cell) {
  const DIBHandle colour = image->GetPixelFormat() == PF_BGR24 ? image : IP_ConvertDIB(image, PF_BGR24);
  if (!colour) return {};
  const double scale = std::min(double(cell.cx) / colour->GetWidth(), double(cell.cy) / colour->GetHeight());
  const SIZE size{std::max(1, int(colour->GetWidth() * scale)), std::max(1, int(colour->GetHeight() * scale))};
  const DIBHandle fitted = size == colour->GetSize() ? colour : IP_ResampleDIB(colour, size, ResampleMethod::Lanczos3);
  if (!fitted || fitted->GetPixelFormat() != PF_BGR24) return {};
  DIBHandle placed = NewDIB({cell.cx, cell.cy, 24});
  if (!placed) return {};
  FillPixels(WriteView<Bgr24>(*placed), Bgr24{96, 96, 96});
  CopyPixels(ReadView<Bgr24>(*fitted),
             WriteView<Bgr24>(*placed).Window((cell.cx - size.cx) / 2, (cell.cy - size.cy) / 2, size.cx, size.cy));
  return placed;
}

}  // namespace examples
