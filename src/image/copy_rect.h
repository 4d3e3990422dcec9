// Copying rectangles of pixels out of one image and into another of the same depth.
#pragma once

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// Copies a rectangle (rows from the top, right and bottom exclusive) into an image of its size and the source's depth.
/// Reports each new percent of the source's height. False when the rectangle is empty or leaves the source, when the
/// destination does not match, or when cancelled.
bool IP_CopyRect(const CDIB& source, CDIB& destination, const RECT& rect, const Progress& progress = {});

/// Copies all of `source` into `destination` with its top-left pixel at (at.left, at.top), counted from the top; only
/// that corner of `at` counts. Pixels that fall outside the destination are skipped, so any position is safe. False
/// when the depths differ or are not 1, 4, 8, 16, 24, 32 or 64 bits.
bool IP_PasteDIB(CDIB& destination, const CDIB& source, const RECT& at);
/// The same with the corner given as a point.
bool IP_PasteDIBAt(CDIB& destination, const CDIB& source, POINT at);

}  // namespace qor
