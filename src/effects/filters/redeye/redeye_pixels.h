// What the red-eye routines share about the pixels they read: the accepted formats and the levels of a pixel.
#pragma once

#include "effects/filters/redeye/redeye.h"
#include "image/dib.h"
#include "image/image_view.h"
#include "image/pixel_format.h"

namespace qor::redeye {

/// 24 or 64 bits per pixel, compression plain RGB or 16 bits per channel.
inline bool IsAccepted(const CDIB& image) {
  const BITMAPINFOHEADER& header = image.GetBitmapInfo()->bmiHeader;
  return (header.biBitCount == 24 || header.biBitCount == 64) &&
         (header.biCompression == BI_RGB || header.biCompression == BI_DEEP);
}

/// Both accepted, of one size and depth.
inline bool AreAlike(const CDIB& source, const CDIB& target) {
  return IsAccepted(source) && IsAccepted(target) && source.GetSize() == target.GetSize() &&
         source.GetBitCount() == target.GetBitCount();
}

/// The levels of a pixel at its own depth, as reals.
struct Levels {
  double R, G, B;
};

template <ColourPixel Pixel>
Levels LevelsOf(const Pixel& pixel) {
  return {static_cast<double>(pixel.R), static_cast<double>(pixel.G), static_cast<double>(pixel.B)};
}

/// The pixel at 8 bits per channel: the high byte of each word.
inline Bgr24 EightBitOf(Bgr24 pixel) { return pixel; }
inline Bgr24 EightBitOf(Rgba64 pixel) { return ToBgr24(pixel); }

/// The red-pixel test reads 8-bit levels.
template <ColourPixel Pixel>
bool IsRed(const Pixel& pixel) {
  const Bgr24 levels = EightBitOf(pixel);
  return IsRedPixel(levels.R, levels.G, levels.B);
}

/// Calls kernel(view) with the image's view of its own pixel type; false for another format.
template <class Kernel>
bool WithView(const CDIB& image, const Kernel& kernel) {
  return IsAccepted(image) && ReadPixels<Bgr24, Rgba64>(image, kernel);
}

}  // namespace qor::redeye
