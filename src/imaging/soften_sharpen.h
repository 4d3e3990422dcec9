// 3 x 3 soften and sharpen with one strength from 0 to 100.
#pragma once

#include "image/dib.h"
#include "image/progress.h"

#ifdef _WIN32
#include "platform/win32_types.h"
#endif

namespace qor {

/// Softens a 24-bit image into a target of its size and depth (it may be the source) with the kernel
/// 1 2 1 / 2 c 2 / 1 2 1, c = trunc((100 - amount) / 2), divided by c + 12 with half of it added first: amount 0 is
/// the weakest (divisor 62), 100 leaves the centre out (divisor 12). The first and last rows and columns keep their
/// source values, and an image of fewer than 4 rows is copied unchanged. Reports (row, height) for the rows from 1 to
/// height - 2. False for another depth, a target that does not match, an amount outside 0..100, or when cancelled.
bool IP_Soften3x3(const CDIB& source, CDIB& target, int amount, const Progress& progress = {});
/// The same for 64-bit images. The fourth word is the source's.
bool IP_Soften3x3_64(const CDIB& source, CDIB& target, int amount, const Progress& progress = {});

/// Sharpens like IP_Soften3x3 with the kernel -1 -2 -1 / -2 c -2 / -1 -2 -1, c = trunc((140 - amount) / 2), divided by
/// c - 12 (58 for amount 0, 8 for 100) with the quotient truncated towards zero and clipped to 0..255.
bool IP_Sharpen3x3(const CDIB& source, CDIB& target, int amount, const Progress& progress = {});
/// The same for 64-bit images, clipped to 0..65535. The fourth word is the source's.
bool IP_Sharpen3x3_64(const CDIB& source, CDIB& target, int amount, const Progress& progress = {});

/// A softened copy of a 24-bit, 64-bit or 16-bit grey image, in the source's format; 16-bit grey is filtered as the
/// 64-bit kernel filters a grey pixel. Empty for other formats, an amount outside 0..100, when memory runs out or
/// when cancelled.
DIBHandle IP_SoftenDIB(const DIBHandle& source, int amount, const Progress& progress = {});
/// A sharpened copy, likewise.
DIBHandle IP_SharpenDIB(const DIBHandle& source, int amount, const Progress& progress = {});

#ifdef _WIN32
/// A DIB section made on the screen with the 24-bit source's header, holding the source softened as IP_Soften3x3.
/// The caller owns it. Null for another depth, an amount outside 0..100, when cancelled or on any failure.
HBITMAP IP_SoftenToBitmap(const DIBHandle& source, int amount, const Progress& progress = {});
/// The same, sharpened as IP_Sharpen3x3.
HBITMAP IP_SharpenToBitmap(const DIBHandle& source, int amount, const Progress& progress = {});
#endif

}  // namespace qor
