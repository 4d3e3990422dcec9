// The filtered resampler: any image to any size with one of seven separable kernels, in 16.16 fixed point.
//
// The target is worked in strips of adjacent columns: each source row is filtered horizontally into the strip's
// levels, which are then filtered vertically into the strip of each target row. With progress reports the strips are
// narrow and spread over the threads; without, each is as wide as a few megabytes of levels allow and its rows are
// spread over the threads, pass by pass. The result depends neither on the threads nor on the strips.
#pragma once

#include <optional>

#include "image/dib.h"
#include "image/progress.h"
#include "image/row_driver.h"
#include "imaging/resample_kernels.h"

namespace qor {

/// How 64-bit images are summed: in integers, or in single-precision floats (the vector path).
enum class DeepArithmetic { Integer, Float };

/// Scales `source` into `target`, whose header gives the new size and depth, with kernel `method` (0 to 6). When the
/// target width or height is below the kernel's support, both axes use the box kernel instead.
///
/// Accepted depths, source to target: 1, 4 or 8 to 8 (palette images give the green of their entries, 8-bit ones
/// their raw indices); 1, 4, 8, 16 (5-5-5), 24 to 24; 16 to 16 (grey samples); 64 to 64. An 8-bit target gets the
/// grey ramp as its colour table. 64-bit images are summed in floats on processors with SSE2.
///
/// Where all taps of an output pixel read the same value, the value is copied unchanged (at 64 bits all four words,
/// though only three are compared). Otherwise 8-bit levels are floor(sum / 65536) held within 0..255, 16-bit ones the
/// same within 0..65535, and float sums are divided by 65535, held within 0..65535 and rounded to the nearest, ties
/// to even.
///
/// Progress: cb(context, percent of the target columns done, 100) whenever the rounded percentage grows.
/// False, with nothing written, for a method above 6, a source compression other than none, 16-bit grey or 16 bits
/// per channel, a pair of depths not listed, or the same image on both sides; false when memory runs out or the
/// callback cancels, with the target partly written.
[[nodiscard]] bool IP_Resample(const CDIB& source, CDIB& target, ResampleMethod method, const Progress& progress = {});

/// The driver under IP_Resample, which checks nothing but the depths: `kernel` along both axes, and at 64 bits the
/// arithmetic given. For the resampling effect and for tests of the integer path.
[[nodiscard]] bool ZoomBits(const CDIB& source, CDIB& target, ResampleKernel kernel, DeepArithmetic arithmetic,
                            const Progress& progress = {});

/// The target as a window of the picture that resampling to `Whole` would give: its column 0 is column `Origin.x` of
/// that picture and its row 0 (the bottom row, counted in memory order) row `Origin.y`. The window gets the same bytes
/// as the cut of the whole picture would, at the cost of the window alone: every output pixel's taps depend only on
/// the scales (whole size / source size) and its position in the whole. The kernel, and its fallback to the box, are
/// chosen by `Whole`, not by the target's own size. The window must lie inside `Whole` and cannot be combined with a
/// band; the resampling fails, with nothing written, otherwise.
struct ZoomWindow {
  SIZE Whole;
  POINT Origin;
};

/// What the resampling effect and the frame pipeline ask of the driver beyond ZoomBits.
struct ZoomOptions {
  /// Only these target rows, for one of two bands that split the target at its middle and run side by side. A band
  /// that starts at row 0 reads the source rows below its middle plus the kernel's reach, any other band those above
  /// the middle less the reach; taps beyond them are mirrored back at the band's first row, or held at its last.
  std::optional<RowRange> Band;
  /// Progress as trunc((start + (end - start) x percent / 100) x 100) of the slice, instead of the bare percentage.
  bool ReportInSlice = false;
  /// Only a window of the resampled picture: see ZoomWindow.
  std::optional<ZoomWindow> Window;
};

/// IP_Resample with the driver's options, and with the float sums of 64-bit images allowed or not.
[[nodiscard]] bool IP_Resample(const CDIB& source, CDIB& target, ResampleMethod method, bool allowFloat,
                               const ZoomOptions& options, const Progress& progress = {});

/// ZoomBits with those options. 64-bit images in strips are read and written as well as those in one block.
[[nodiscard]] bool IP_Zoom(const CDIB& source, CDIB& target, ResampleKernel kernel, DeepArithmetic arithmetic,
                           const ZoomOptions& options, const Progress& progress = {});

}  // namespace qor
