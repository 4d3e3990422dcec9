// Lossless turns by right angles, at every depth but 32 bits, and the same turn applied to points and sizes.
//
// Angles are in degrees; 90 turns the picture clockwise as it is displayed, 270 counter-clockwise. Any multiple of 90
// is accepted and reduced to 0, 90, 180 or 270 (-90 is 270, 450 is 90); other angles are refused.
#pragma once

#include <optional>
#include <span>

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// The angle reduced to 0, 90, 180 or 270; none when it is not a multiple of 90.
std::optional<int> ReduceRightAngle(int angle);

/// Writes `source` turned by `angle` into `target`, another image of the same depth whose size is the source's, or
/// the source's with width and height swapped for 90 and 270. Depths 1, 4, 8, 16, 24 and 64 bits.
///
/// Turns by 90 and 270 run over the source rows on all threads. Progress, except at 0 degrees: after source row y of
/// n, cb(context, f(y + 1), 100) whenever f(y + 1) > f(y), with f(k) = (start + (end - start) x k / n) x 100 rounded
/// half away from zero; in parallel only the calling thread reports, for its own rows. False, with nothing written,
/// for another angle or depth or an unlike target; false when cancelled, with part of the target written.
[[nodiscard]] bool IP_Rotate90(const CDIB& source, CDIB& target, int angle, const Progress& progress = {});

/// The same on pixels that the caller holds, bottom-up rows with the usual 4-byte-aligned stride for each header's
/// width, height and depth (their signs are ignored), on the calling thread only. False as IP_Rotate90, and for
/// missing pixels or an invalid header.
[[nodiscard]] bool IP_Rotate90Bits(const BITMAPINFOHEADER& source, const void* sourceBits,
                                   const BITMAPINFOHEADER& target, void* targetBits, int angle,
                                   const Progress& progress = {});

/// Moves points of a picture of `frame` pixels (x from the left, y from the top) to where the same pixels lie once the
/// picture is turned: (x, y) becomes (h - 1 - y, x) for 90, (w - 1 - x, h - 1 - y) for 180 and (y, w - 1 - x) for
/// 270. Any other angle leaves them. Coordinates that would leave the 32-bit range saturate.
void RotatePoints90(SIZE frame, int angle, std::span<POINT> points);

/// The size of a picture once turned: width and height swapped for 90 and 270, otherwise unchanged.
SIZE RotatedSize90(SIZE size, int angle);

/// A new image holding the source turned as IP_Rotate90 does, with the source's depth, colour table and 16-bit grey
/// marker. Empty for an empty source, an angle or depth that IP_Rotate90 refuses, when memory runs out or when
/// cancelled.
DIBHandle IP_RotateDIB(const DIBHandle& source, int angle, const Progress& progress = {});

}  // namespace qor
