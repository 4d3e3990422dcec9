// Whole-image steps behind the operations on Windows DIB sections: right-angle turns and the shrink of a 1-bit
// picture to grey levels. The pixels are portable; row_convert_dib_windows.cpp puts them into DIB sections.
#pragma once

#include "image/dib.h"

#ifdef _WIN32
#include "platform/win32_types.h"
#endif

namespace qor {

/// The image turned by a multiple of 90 degrees, with its depth and colour table: 90 clockwise as displayed, -90 or
/// 270 anticlockwise, 180 half a turn. Empty for 0, any other angle, or when memory runs out.
DIBHandle IP_RotateRightAngle(const CDIB& source, int angle);

/// A 1-bit image shrunk to an 8-bit one of `target` size whose pixels count set bits in `levels` steps 0..levels - 1.
/// Target pixel (i, j) covers source columns trunc(i sx) to min(trunc((i + 1) sx) - 1, width - 1), rows likewise
/// (s = source size / target size), sampled on a grid of max(trunc(s / 15), 1) starting half a step in; the value
/// (levels - 1) x set / samples is written as it is, or as levels - 1 - value when `countDown`. Rows from the top.
/// Empty when the target is empty or larger than the source in either direction, the source is not 1-bit, or
/// `levels` is not 2..256. The colour table is the grey ramp of `levels` entries.
DIBHandle IP_ShrinkBitsToGrey(const CDIB& source, SIZE target, int levels, bool countDown);

#ifdef _WIN32
/// A new DIB section of the same depth turned as IP_RotateRightAngle, made on the screen; with a palette, that is
/// selected and the colour table holds the indices 0..n - 1. Null for angle 0, on any other angle and on any failure.
HBITMAP RotateDIBSection(HBITMAP dibSection, HPALETTE palette, int angle);
/// An 8-bit DIB section (72 pixels per metre, colour table the indices of the grey palette) of the 1-bit section
/// shrunk as IP_ShrinkBitsToGrey, counting towards the palette end whose brightness matches the set colour. Null when
/// the target exceeds the source or on any failure.
HBITMAP ShrinkBitmapToGrey(HBITMAP dibSection, HPALETTE greyPalette, SIZE target);
#endif

}  // namespace qor
