// From any pixel format to any other.
#pragma once

#include <span>

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// The source in the target format: the source itself when nothing has to change, so copy it before editing it.
/// Palette targets use `palette` when one is given, and else choose `colours` entries (0: as many as the depth has).
/// Empty when there is no such conversion, memory runs out or the callback cancels.
DIBHandle IP_ConvertDIB(const DIBHandle& source, PixelFormatCode target, const Progress& progress = {},
                        std::span<const RGBQUAD> palette = {}, int colours = 0);

/// The source in a working format: PF_RGBA64 when it has 16 bits per channel, else PF_BGR24.
DIBHandle IP_ToRGBDIB(const DIBHandle& source, const Progress& progress = {});

}  // namespace qor
