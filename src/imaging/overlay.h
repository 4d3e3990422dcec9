// Mixing a second picture into an image, tiled or at a place, with an optional transparent key colour.
#pragma once

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

struct OverlayParams {
  int Opacity = 100;            ///< Percent of the overlay in the mix; held within 0..100.
  bool Tile = false;            ///< Repeat the overlay over the whole base, from its bottom-left corner.
  bool UseKey = false;          ///< Overlay pixels of the key colour leave the base visible.
  bool KeyFromOverlay = false;  ///< Take the key from the overlay's top-left pixel and store it below.
  int KeyRed = 0;               ///< 0..255.
  int KeyGreen = 0;
  int KeyBlue = 0;
  int XOffset = 0;  ///< Without tiling: the base column of the overlay's left column.
  int YOffset = 0;  ///< Without tiling: the base row, counted from the bottom, of the overlay's bottom row.
};

/// Writes the base with the overlay mixed in into a target of the base's size. All three are 8-bit or all 24-bit
/// (the target may be the base). Each covered byte becomes trunc(((100 - opacity) base + opacity overlay) / 100);
/// pixels that the overlay does not cover, or that are of the key colour (at 8 bits: whose level equals the key's
/// red, green and blue), keep the base's. Any offset is safe. Reports (rows done, height). False when the depths or
/// sizes do not match, or when cancelled.
bool IP_Overlay(const CDIB& base, const CDIB& overlay, CDIB& target, OverlayParams& params,
                const Progress& progress = {});

/// IP_Overlay into a new image of the base's size: 8-bit grey (with the grey ramp) when the base is grey, else 24-bit,
/// both images brought to that format first. Empty when either is empty or cannot be converted, when memory runs out
/// or when cancelled.
DIBHandle IP_OverlayDIB(const DIBHandle& base, const DIBHandle& overlay, OverlayParams& params,
                        const Progress& progress = {});

}  // namespace qor
