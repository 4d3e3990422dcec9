// The detail preview: one rectangle of the developed full-resolution picture, made from only the part of the source
// that it needs, for a loupe or a 100 % view.
#pragma once

#include "develop/processor/develop_render_params.h"
#include "platform/win32_types.h"

namespace qor {

/// Widens a region (pixels, rows from the top) of a RAW mosaic of `image` pixels in place so that it keeps the phase
/// of the colour filter pattern and has room for the demosaic's border, and returns where the asked region lies
/// inside the widened one. Each side grows by 3 pixels where the picture has room; then the bottom moves down until
/// its distance from the picture's bottom edge is a multiple of twice the sub-image count down, and the left edge
/// moves left until it is a multiple of twice the count across (counts below 1 count as 1). A source that is not RAW
/// keeps the region, and the result is (0, 0, right, bottom). The region should lie within the picture; where it does
/// not, the phase steps still keep it from growing past the edges that it already passes.
RECT AlignMosaicRect(const DevelopRenderSettings& renderSettings, SIZE image, RECT& region);

}  // namespace qor
