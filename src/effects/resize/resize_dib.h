// Resizing whole images by one of several modes, and resampling into a letterboxed canvas.
#pragma once

#include "image/dib.h"
#include "image/progress.h"
#include "imaging/resample_kernels.h"

namespace qor {

/// How IP_ResizeDIB makes its result. The numbers are those that callers pass.
enum class ResizeMode {
  /// Averages boxes of source pixels while the rows stream past: 8-bit grey for a source with a grey palette, else
  /// BGR24.
  Average = 0,
  /// The same, each finished row sharpened by a 3 x 3 ring.
  AverageSharpened = 1,
  /// The resampling effect with the method given.
  Resample = 2,
  /// Nearest rows and columns, in the source's depth and colour table.
  NearestRows = 3,
};

/// `source` at `target` size. A target wider or taller than the source is always resampled, whatever the mode. In
/// the averaging modes sources of 32, 64 and 16-bit grey pixels are averaged from their BGR24 form, and the progress
/// gets (source rows pushed, source height); NearestRows takes source row MulDiv(y, source height, target height) for
/// target row y, counting rows in memory order, and reports (y, source height); Resample reports as the effect does.
/// An unknown mode averages. Empty for an empty source, a side below 1, when memory runs out or when cancelled.
DIBHandle IP_ResizeDIB(const DIBHandle& source, SIZE target, ResizeMode mode, ResampleMethod method, bool floatPath,
                       const Progress& progress = {});

/// A canvas of `canvas` size filled with `background` (the fourth word of 64-bit pixels 0), with `source` resampled
/// by `method` to the size of `rect` (right and bottom inclusive, rows from the top) and pasted with its top-left
/// pixel at (rect.left, rect.top); parts outside the canvas are left out. The canvas is 8-bit grey for an 8-bit
/// result on a grey background, 16-bit grey for a 16-bit grey result on one, else BGR24 for results of 8 bits per
/// channel and RGBA64 for those of 16; the resampled image is converted to it. Empty when the resampling fails or is
/// cancelled, its result has another format, a size is below 1, or memory runs out.
DIBHandle IP_ResampleIntoCanvasDIB(const DIBHandle& source, SIZE canvas, const RECT& rect, COLORREF background,
                                   ResampleMethod method, const Progress& progress = {});

}  // namespace qor
