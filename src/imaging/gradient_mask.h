// 8-bit masks for local adjustments, defined by two points.
#pragma once

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// A new 8-bit grey mask of `size` that is full (255) on A's side of the line through A at right angles to AB, falls
/// off as 255 x exp(-(d1 / |AB|)^2 / 0.2) (truncated; about 1 at B) with d1 the distance from that line, and is
/// empty (0) beyond the parallel line through B. Points are in the mask's pixels: x a column from the left, y a
/// memory row, row 0 the bottom one. Reports (1, 100) after every tenth row of the calling thread, which serves to
/// cancel. Empty for a side below 1, coincident points (there is no direction to fall off along), when memory runs
/// out or when cancelled.
DIBHandle IP_LinearGradientMaskDIB(SIZE size, POINT a, POINT b, const Progress& progress = {});

}  // namespace qor
