// Pasting one image into a copy of another, whatever their pixel formats.
#pragma once

#include "image/dib.h"

namespace qor {

/// A copy of `destination` (pixels, colour table and flags) with all of `source` pasted into it, its top-left pixel at
/// (at.left, at.top) counted from the top; parts that fall outside are left out. A source of another format, or one
/// with another colour table when the destination has one, is first converted to the destination's format and
/// colour table. Empty when either image is empty, the conversion fails, the format cannot be pasted (see
/// IP_PasteDIB) or memory runs out.
DIBHandle IP_PasteDIBCopy(const DIBHandle& destination, const DIBHandle& source, const RECT& at);

}  // namespace qor
