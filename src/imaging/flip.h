// Mirroring images, at every depth but 32 bits.
#pragma once

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// Writes `source` into `target`, which must be another image of the same size and depth, mirrored left to right
/// when `horizontal` and top to bottom when `vertical` (neither copies it). Depths 1, 4, 8, 16, 24 and 64 bits.
///
/// Progress after each row y of the n rows: cb(context, f(y + 1), 100) whenever f(y + 1) > f(y), with
/// f(k) = (start + (end - start) x k / n) x 100 rounded half away from zero, start and end being the slice of
/// `progress`. False, with nothing written, for another depth or an unlike target; false when cancelled, with the
/// rows before it written.
[[nodiscard]] bool IP_Flip(const CDIB& source, CDIB& target, bool horizontal, bool vertical,
                           const Progress& progress = {});

/// A new image like the source (size, depth, colour table, 16-bit grey marker) holding it mirrored as IP_Flip does.
/// Empty for an empty source, a depth that IP_Flip refuses, when memory runs out or when cancelled.
DIBHandle IP_FlipDIB(const DIBHandle& source, bool horizontal, bool vertical, const Progress& progress = {});

}  // namespace qor
