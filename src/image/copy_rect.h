#pragma once

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// Copies a rectangle (rows from the top, right and bottom exclusive) into an image of its size and the source's depth.
/// Reports each new percent of the source's height. False when the rectangle is empty or leaves the source, when the
/// destination does not match, or when cancelled.
bool IP_CopyRect(const CDIB& source, CDIB& destination, const RECT& rect, const Progress& progress = {});

}  // namespace qor
