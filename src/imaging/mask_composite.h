// Compositing in which the layer lies on the base pixel for pixel and an 8-bit mask gives each pixel's opacity, and
// small operations on such masks.
#pragma once

#include "image/dib.h"
#include "imaging/composite.h"

namespace qor {

/// Blends `layer` onto `base` into `output` (which may be `base` itself) inside the clip (none: the whole output),
/// all four aligned at their bottom-left pixel. Of the record only the mode, the opacity p (percent, held within
/// 0..100) and the clip are read; OverlayScreenMix acts as normal. m is the mask byte, 0 = base, 255 = full.
///
/// By the depths of output, base and layer:
/// - 24, 24, 24: IP_BlendPixel8 at m x p / 100 (rounded to nearest, in single precision), or at m at 100 %; at
///   100 % the normal mode mixes b + ((l - b) m) >> 8 and takes the layer at m = 255.
/// - 64, 64, 64: IP_BlendPixel16 at m x p x 2.56 rounded, so full coverage is 65280, not 65535.
/// - 24, 64, 24: the base's high bytes blended as at 24 bits.
/// - 8-bit grey (format 72) and 16-bit grey throughout: blended as grey at m (x 256 at 16 bits); the opacity is not
///   applied.
/// - any other combination writes nothing and still succeeds.
/// Dissolve draws from a generator of each row of its own, so the thread count never changes the picture.
///
/// The clip is cut to the output, and the rows from its top down to the lower of the output's and the base's heights
/// are worked. False, with nothing written, when an image is empty, the mask is not 8 bits per pixel, or the area does
/// not lie inside all four images.
[[nodiscard]] bool IP_CompositeMasked(const DIBHandle& output, const DIBHandle& base, const DIBHandle& layer,
                                      const DIBHandle& mask, const CompositeParams& params);

/// Blends one colour (0x00BBGGRR) onto `base` into `output` by the mask, inside the clip cut to the output:
/// - 24, 24: as the 24-bit IP_CompositeMasked with the colour as the layer;
/// - 64, 64: IP_BlendPixel16 at m x 256 x p / 100 rounded, with the colour's bytes x 256; the base keeps its fourth
///   word in every mode;
/// - 24-bit output, 64-bit base: the base's high bytes blended at m; the opacity is not applied;
/// - any other pair writes nothing and still succeeds.
/// False, with nothing written, when an image is empty, the mask is not 8 bits per pixel, or the area does not lie
/// inside the base and the mask.
[[nodiscard]] bool IP_FillColorMasked(const DIBHandle& output, const DIBHandle& base, COLORREF colour,
                                      const DIBHandle& mask, const CompositeParams& params);

/// A new 8-bit grey mask of the 24-bit source's size: 0 where the pixel is the key colour (0x00BBGGRR), 255
/// elsewhere. Empty for an empty source, another depth, or when memory runs out.
DIBHandle IP_ColorKeyMask(const DIBHandle& source, COLORREF key);

/// A new 8-bit grey mask of the product of two 8-bit masks of one size: a x b / 255, truncated. Empty when either
/// is empty, not 8 bits per pixel or of another size, or when memory runs out.
DIBHandle IP_MultiplyMasks(const DIBHandle& a, const DIBHandle& b);

/// Raises each byte of the 8-bit mask `a` to that of `b` where b's is higher. False, with `a` unchanged, when
/// either is empty, not 8 bits per pixel, or their sizes differ.
[[nodiscard]] bool IP_MaxMask(const DIBHandle& a, const DIBHandle& b);

}  // namespace qor
