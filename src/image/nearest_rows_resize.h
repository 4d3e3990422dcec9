// The quickest resize: each target row takes the nearest source row, stretched by nearest pixels.
#pragma once

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// A new image of `target` pixels with the source's depth and colour table, where target row y is source row
/// MulDiv(y, source height, target height) (rows in memory order) stretched by nearest pixels. Works at every depth;
/// the packed depths get cleared rows before their bits are set. Progress is (source row, source height) for each
/// target row. Empty for an empty source, a size below 1, a row that cannot be stretched, no memory or a cancel.
DIBHandle IP_ResizeByNearestRows(const DIBHandle& source, SIZE target, const Progress& progress = {});

}  // namespace qor
