// Per-pixel colour maps: gamma into an output range, a balance that greys a reference colour, a one-pixel
// desaturation, markers for clipped pixels and mask edges, and a level offset driven by a map.
#pragma once

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// Maps each byte of a 24-bit image through one table: entry i = pow(i / 255, 1 / gamma) x 255 x s + low + 0.5
/// truncated and held within 0..255, where s = (high - low) / 256 in single precision; so with low 0 and high 255
/// the top level maps to 254. Reports (row, height) after each row but cannot be cancelled. False when either image
/// is not 24-bit or the sizes differ. Source and target may be one image.
bool IP_GammaRange(const CDIB& source, CDIB& target, float gamma, int high, int low, const Progress& progress = {});
/// IP_GammaRange into a new image like the source; empty when that fails.
DIBHandle IP_GammaRangeDIB(const DIBHandle& source, float gamma, int high, int low, const Progress& progress = {});

/// Divides each channel C of a 24- or 64-bit image by (C0 / L0 - 1) x percent / 100 + 1, where C0 is that channel
/// of the 8-bit reference colour and L0 = (306 R0 + 601 G0 + 117 B0) >> 10 (1 when 0); results are held within the
/// depth's range and truncated, and the fourth word is copied. At 100 % the reference becomes the grey L0; at 0 %
/// nothing changes. Reports (row, height) after each row. False when the depths or sizes differ, for another depth,
/// or when cancelled. Source and target may be one image.
bool IP_BalanceToColor(const CDIB& source, CDIB& target, int percent, Bgr24 reference, const Progress& progress = {});
/// IP_BalanceToColor into a new image like the source; empty when that fails.
DIBHandle IP_BalanceToColorDIB(const DIBHandle& source, int percent, Bgr24 reference, const Progress& progress = {});

/// Moves a pixel toward the grey of its luminance L = (306 R + 601 G + 117 B) >> 10 (1 when 0): each channel C
/// becomes C / ((C / L - 1) x percent / 100 + 1), held within 0..255 and truncated. 100 % gives (L, L, L).
Bgr24 IP_DesaturatePixel(Bgr24 pixel, int percent);

/// All three bytes above 254.
bool IsWhitePixel(Bgr24 pixel);
/// All three bytes 0.
bool IsBlackPixel(Bgr24 pixel);

/// Writes into `target` the adjusted image, but with the highlight colour (0x00BBGGRR) where the adjusted pixel is
/// white and the unadjusted one is not, and the shadow colour where it is black and the unadjusted one is not.
/// Reports (row, height) after each row. False when the three are not 24-bit images of one size, or when cancelled.
bool IP_MarkClippedPixels(CDIB& target, const CDIB& unadjusted, const CDIB& adjusted, COLORREF highlight,
                          COLORREF shadow, const Progress& progress = {});
/// IP_MarkClippedPixels into a new image like the unadjusted one; empty when that fails.
DIBHandle IP_MarkClippedPixelsDIB(const DIBHandle& unadjusted, const DIBHandle& adjusted, COLORREF highlight,
                                  COLORREF shadow, const Progress& progress = {});

/// Sets to 80 each pixel of the 8-bit target where the 8-bit mask is set and some but not all of its eight
/// neighbours are 255 or above 0 (their sum is 1..2039); the border pixels and all others are left. The target may
/// be the mask itself. False when either is not 8-bit or their sizes differ.
bool IP_MarkMaskBoundary(const CDIB& mask, CDIB& target);

/// Adds (v - 98) to each channel of the 24-bit image, v being the byte of the 8-bit map at the same pixel, held
/// within 0..255. False when the depths are not 24 and 8 bits or the sizes differ.
bool IP_AddLevelOffset(CDIB& image, const CDIB& levelMap);

}  // namespace qor
