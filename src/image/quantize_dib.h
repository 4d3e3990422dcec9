// Reducing the colours of whole images: to a palette of up to 256 entries, to 5-5-5 words, or to what the screen
// shows.
#pragma once

#include <span>

#include "image/dib.h"

#ifdef _WIN32
#include "platform/win32_types.h"
#endif

namespace qor {

/// How IP_QuantizeDIB chooses colours. The numbers are those that callers pass.
enum class QuantizeMode {
  Nearest = 0,         ///< The nearest colour of a regular cube, or of 5-5-5.
  OrderedDither = 1,   ///< An ordered dither onto the cube, or onto 5-5-5.
  ErrorDiffusion = 2,  ///< Error diffusion onto the cube, or onto the given palette by the median-cut mapper.
  MedianCut = 3,       ///< A palette of up to 236 colours chosen by median cut, mapped with error diffusion.
};

/// The most colours that the median cut chooses, which leaves room for a display's own colours.
inline constexpr int kMedianCutColours = 236;

/// The image in a form whose rows the quantisers and the line shrinker read: itself when it has 1, 4, 8, 16 (5-5-5)
/// or 24 bits per pixel, else a BGR24 copy (16-bit samples narrowed to their high byte, the fourth byte of 32-bit
/// pixels dropped). Empty for an empty image or when memory runs out.
DIBHandle IP_ToReadableRowsDIB(const DIBHandle& source);

/// The image with fewer colours, of its size, at `bitsPerPixel`:
///  - 8: an index a pixel and a colour table of `colours` entries (2..256). MedianCut, and ErrorDiffusion with a
///    `palette`, choose up to min(colours, 236) colours by median cut, or map onto the first min(colours, 236) entries
///    of the palette; the others map onto a colour cube of up to `colours` entries (at least 8), and any mode outside
///    the list counts as Nearest.
///  - 16: a 5-5-5 word a pixel, ordered-dithered for OrderedDither and the nearest word otherwise; `colours` must be 0.
/// Sources of other depths are brought to BGR24 first. Reports no progress. Empty for an empty source, a palette
/// with a mode other than ErrorDiffusion, a colour count or depth outside the above, or when memory runs out.
DIBHandle IP_QuantizeDIB(const DIBHandle& source, QuantizeMode mode, int bitsPerPixel, int colours,
                         std::span<const RGBQUAD> palette = {});

/// What a screen of `screenBitsPerPixel` shows of the image: at 8 bits, a source of more than 8 bits per pixel
/// quantised to 236 colours (by error diffusion when `dither` is set, else by median cut), and a shallower one, when
/// `dither` is set, error-diffused onto a cube of 240 colours; at 16 bits, a source of more than 16 bits per pixel
/// ordered-dithered to 5-5-5. Otherwise the source itself. Empty when a quantisation fails.
DIBHandle IP_ReduceForDepthDIB(const DIBHandle& source, int screenBitsPerPixel, bool dither);

#ifdef _WIN32
/// IP_ReduceForDepthDIB for the depth of the screen.
DIBHandle IP_ReduceForDisplayDIB(const DIBHandle& source, bool dither);
#endif

}  // namespace qor
