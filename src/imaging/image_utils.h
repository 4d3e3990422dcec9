// Whole-image utilities: a scaled widening to 64 bits, pastes at a position, exact comparison and the mean colour.
#pragma once

#include "image/dib.h"

namespace qor {

/// A new 64-bit image of the 24-bit source whose words are each byte / 255 x 0.006 x 65535, truncated (255 gives
/// 393), the fourth word 0. Empty for an empty source, another depth, or when memory runs out.
DIBHandle IP_Convert24To64Scaled(const DIBHandle& source);

/// Writes the source into the 24-bit destination with its top-left pixel at (x, y from the top). A 24-bit source
/// is copied; any other is read through CDIB::GetPixel. Pixels that fall outside the destination are left out.
/// False when either image is empty or the destination is not 24-bit.
bool IP_PasteAt24(const DIBHandle& source, const DIBHandle& destination, int x, int y);
/// The same, leaving out the source pixels of the key colour.
bool IP_PasteAtKeyed24(const DIBHandle& source, const DIBHandle& destination, int x, int y, Bgr24 key);
/// The same, writing only where the mask (of the source's size, any depth) is not black at the same position.
/// False also when the mask is empty or of another size.
bool IP_PasteAtMasked24(const DIBHandle& source, const DIBHandle& mask, const DIBHandle& destination, int x, int y);

/// Whether both exist with the same size and depth, and every byte of every row, padding included, is the same. Where
/// one image's rows are padded further than the other's (strips against one block), the extra padding is not
/// compared.
bool IP_CompareDIB(const DIBHandle& a, const DIBHandle& b);

/// The mean colour of a BGR24 image as 0x00BBGGRR: each row's mean (truncated), then the mean of those (truncated).
/// 0 for an empty handle or another format.
COLORREF IP_MeanColor24(const DIBHandle& image);

}  // namespace qor
