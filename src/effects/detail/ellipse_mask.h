// A soft elliptic mask for local adjustments, drawn by the system's rasteriser and feathered by the Gaussian blur.
#pragma once

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

#ifdef _WIN32
/// A new 8-bit grey mask of `size` holding a filled ellipse centred half way between A and B, |AB| long along the
/// line AB and `width` pixels across it, black on white (white on black when `invert`), then blurred with a radius of
/// (|AB| + width) / 2 x feather / 200 pixels, feather being held at 1 or more. Points are in the mask's pixels: x a
/// column from the left, y a memory row, row 0 the bottom one. The progress serves the blur. Empty for a side below
/// 1, when the system cannot draw, when memory runs out or when cancelled.
DIBHandle IP_EllipseMaskDIB(SIZE size, POINT a, POINT b, double width, bool invert, int featherPercent,
                            const Progress& progress = {});
#endif

}  // namespace qor
