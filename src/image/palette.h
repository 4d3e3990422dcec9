// Colour tables for display: the halftone palette (quantize.h) and an image's own table, as GDI palettes on Windows.
#pragma once

#include <span>
#include <vector>

#include "image/dib.h"
#include "platform/win32_types.h"

namespace qor {

/// The colour table of an image of up to 8 bits per pixel (its colour count's entries), each value passed through a
/// gamma table of `gamma` unless that is exactly 1. Empty for deeper images.
std::vector<RGBQUAD> GetPaletteColours(const CDIB& image, double gamma = 1.0);

#ifdef _WIN32
/// A logical palette (version 0x300, flags 0) of the entries; null when there are none or GDI fails. The caller owns
/// it.
HPALETTE CreateLogicalPalette(std::span<const RGBQUAD> entries);
/// The 240-colour halftone palette through `gamma`. The caller owns it.
HPALETTE IP_CreateHalftonePalette(double gamma);
/// The image's colour table as a palette; null for depths above 8. The caller owns it.
HPALETTE IP_CreateDIBPalette(const CDIB& image, double gamma);
#endif

}  // namespace qor
