// Whole-image fills and copies, and the mean level of an image under a mask.
#pragma once

#include <cstdint>

#include "image/dib.h"

namespace qor {

/// Sets every pixel: 24-bit ones to the colour's blue, green and red bytes, 64-bit ones to the words red x 256,
/// green x 256, blue x 256 and `fourth`, 8-bit ones to the red byte and 16-bit ones to red x 256. Row padding is
/// left alone. False for an empty handle or another depth.
bool IP_FillColor(const DIBHandle& image, COLORREF colour, std::uint16_t fourth);
/// Sets every pixel of a 16-bit image to `value`. False for an empty handle or another depth.
bool IP_FillGrey16(const DIBHandle& image, std::uint16_t value);
/// Copies every row of the source into the same row of the destination. False, copying nothing, when either is
/// empty, or their pixel formats or sizes differ.
bool IP_CopyPixels(const DIBHandle& source, const DIBHandle& destination);

/// Writes source pixel (i, j) to destination pixel (area.left + i, area.bottom + j), for i < area.right - area.left
/// and j < area.top - area.bottom: the area's rows count from the bottom, area.bottom the first and area.top the end.
/// Pixels whose source or destination lies outside its image are skipped. False unless both are 24-bit.
bool IP_PasteRegion24(const DIBHandle& source, const DIBHandle& destination, const RECT& area);
/// The other way: destination pixel (i, j) takes source pixel (area.left + i, area.bottom + j).
bool IP_CopyRegion24(const DIBHandle& source, const DIBHandle& destination, const RECT& area);

/// The mean of (R + G + B) / 3 (in integers) over the pixels of a 24-bit image, truncated; with a mask only over those
/// whose mask byte is not 0, and 0 when none is. -1 for an empty or other image, or a mask that is not 8-bit and of
/// the image's size.
int IP_MeanLevel24(const DIBHandle& image, const DIBHandle& mask);
/// The same over the colour words of a 64-bit image. An 8-bit mask counts the pixels whose byte is not 0, a 16-bit
/// one those whose word is not 0, and a mask of any other depth counts every pixel. -1 for an empty or other image,
/// or an 8- or 16-bit mask of another size.
int IP_MeanLevel64(const DIBHandle& image, const DIBHandle& mask);

}  // namespace qor
