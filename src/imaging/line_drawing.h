// Fading anti-aliased grey lines drawn into 24-bit pixels, as guides over a picture.
#pragma once

#include <cstdint>

#include "image/image_view.h"

namespace qor {

/// Draws the segment from (line.left, line.top) to (line.right, line.bottom), x a column and y a row of the
/// canvas, the end point itself left out; pixels outside the canvas are skipped. The line is full in its middle and
/// fades to half at its first point along its major axis. Sub-pixel position is spread over two neighbouring pixels
/// in 16.16 fixed point. `outlined` draws a pair of light and dark pixels instead of a grey line; `blended` mixes
/// toward grey (BlendPixelTowardGrey) instead of writing levels. A level or upright segment that is not blended is
/// drawn by IP_DrawAxisLine24; a blended point of no length draws nothing. May swap the two end points in `line`, so
/// that the major coordinate rises.
void IP_DrawAntialiasedLine24(RECT& line, ImageView<Bgr24> canvas, bool outlined, bool blended);

/// A level (when left and right differ) or upright segment from its lower end up to, not including, its higher
/// one, with the fade above. Outlined: black, with a light grey (254) neighbour one row or column further; else the
/// grey fade x 255, truncated.
void IP_DrawAxisLine24(const RECT& line, ImageView<Bgr24> canvas, bool outlined);

/// Mixes the pixel at (x, y) toward grey 200 by a = truncate((255 - coverage) x factor) / 255: each byte p becomes
/// p (1 - a) + 200 a, truncated. A factor of 0 leaves it; a pixel outside the canvas is skipped.
void BlendPixelTowardGrey(int x, int y, std::uint8_t coverage, ImageView<Bgr24> canvas, double factor);

}  // namespace qor
