// From any pixel format to any other that the cost table allows.
#pragma once

#include <cstdint>
#include <span>

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// The source in the target format: the source itself when nothing has to change, so copy it before editing it.
/// Palette targets use `palette` when one is given, and else choose `colours` entries from the picture (0 or more
/// than the depth holds: as many as it holds). A palette image of 8 bits or less given a palette of its own format is
/// remapped to it. Ways into 16 bits per channel pass through a BGR24 image; when there is no room for that one,
/// PF_RGBA64 is made in one step. Empty when the cost table has no such conversion, memory runs out or the callback
/// cancels.
DIBHandle IP_ConvertDIB(const DIBHandle& source, PixelFormatCode target, const Progress& progress = {},
                        std::span<const RGBQUAD> palette = {}, int colours = 0);

/// The source in a working format: itself when it is PF_BGR24 or PF_RGBA64, PF_RGBA64 for 16-bit grey, else PF_BGR24.
DIBHandle IP_ToRGBDIB(const DIBHandle& source, const Progress& progress = {});

/// One conversion step from a source of 5-5-5, BGR24 or palette pixels (or any source to its own format, which
/// copies it) into a new image, on the calling thread in memory row order:
///  - PF_RGB555: 5-5-5 copied; others through BGR24 and an ordered dither to 5 bits a channel.
///  - PF_BGR24: widened or looked up in the source's table. PF_RGBA64: the same, each byte x 256, fourth word 65535.
///  - PF_Grey1, PF_Grey4: error-diffused onto black and white, or onto the 16 greys 17 i (a 1-bit grey source keeps
///    its 2 entries, widened to nibbles; a 4-bit grey one is copied). PF_Indexed1 copies a 1-bit colour source,
///    else is PF_Grey1.
///  - PF_Grey8: (601 G + 306 R + 117 B) >> 10 of each pixel or palette entry, with the grey ramp.
///  - PF_Indexed4, PF_Indexed8: error-diffused onto the given palette (at most `colours`, capped at 2^depth), or onto
///    that many colours chosen by median cut from 5-5-5 and BGR24 sources (and 8-bit ones for 4 bits); shallower
///    palette sources are widened with their table, those of the same depth copied.
/// Reports (row, height); a palette chosen from the picture reports (row, 2 height) while counting and
/// (height + row, 2 height) while mapping, and mapping onto a fixed or given palette reports the latter alone. Empty
/// for PF_Grey16, PF_BGRA32 and 64-bit or 16-bit grey sources, when memory runs out or when cancelled.
DIBHandle IP_ConvertPixels(const CDIB& source, PixelFormatCode target, const Progress& progress = {},
                           std::span<const RGBQUAD> palette = {}, int colours = 0);
/// The same for a header (its colour table following it) and rows that stay the caller's. Where the image needs no
/// change (its own format, and a depth above 8 or no palette) the result is an image over those very rows, not a
/// copy: it is valid only while they are, and writing to it writes to them. Empty for a header that describes no
/// valid image or rows stored top down.
DIBHandle IP_ConvertPixels(const BITMAPINFO& info, const std::uint8_t* bits, PixelFormatCode target,
                           const Progress& progress = {}, std::span<const RGBQUAD> palette = {}, int colours = 0);

}  // namespace qor
