// Handing an image to a device context in a form that GDI reads.
#pragma once

#include "image/dib.h"

#ifdef _WIN32
#include "platform/win32_types.h"
#endif

namespace qor {

/// The image as GDI can read it: in one block, and without the private formats of 16 bits per sample, which become
/// BGR24 (each sample narrowed to its high byte). The image itself when it needs neither. Empty for an empty image or
/// when memory runs out.
DIBHandle IP_ForDeviceDIB(const DIBHandle& image);

#ifdef _WIN32
/// Draws the whole image into `rect` (right and bottom exclusive) of the device context: unscaled when the rectangle
/// has the image's size, else stretched by the device, with `stretchMode` set first when it is not 0. Images of 16
/// bits per sample are drawn through a BGR24 copy in either case. Returns the scan lines drawn; 0 for an empty image,
/// a null rectangle, or when the copy or the drawing fails.
int IP_RenderDIB(const DIBHandle& image, HDC dc, const RECT* rect, int stretchMode);
#endif

}  // namespace qor
