// Laying a layer image onto a base image at an offset, under optional masks, a clip, an opacity and a blend mode.
#pragma once

#include <optional>

#include "image/dib.h"
#include "image/progress.h"
#include "imaging/blend.h"

namespace qor {

struct CompositeParams {
  /// The base column at which the layer's left edge lies; may be negative.
  int X = 0;
  /// Rows from the base's top edge down to the layer's top edge; may be negative.
  int Y = 0;
  BlendMode Mode = BlendMode::Normal;
  /// Percent, held within 0..100.
  int Opacity = 100;
  /// In the base's pixels from the top, right and bottom exclusive; none means the whole base.
  std::optional<RECT> Clip;
  /// For BlendMode::OverlayScreenMix, 0..255; none makes that mode act as normal.
  std::optional<int> MixWeight;
};

/// Composites `layer` onto `image` in place. The masks may be empty: the image mask is read at the base pixel, the
/// layer mask at the layer pixel, and their product (>> 8 or >> 16) is the coverage; without either, full coverage.
/// The opacity becomes o = percent x 255 / 100 (x 65535 / 100 at 16 and 64 bits), and each pixel is blended at
/// o x coverage / max. Only the overlap of the layer, the base and the clip changes; an empty overlap succeeds.
///
/// Depths: 24 and 64 bits blend with IP_BlendPixel8 and IP_BlendPixel16; 8- and 16-bit pixels are blended as grey
/// levels whatever their palette; 1- and 4-bit pixels take the layer's index where the coverage is not 0, mode and
/// opacity aside; 32-bit images are left as they are. Dissolve draws from a generator of each base row of its own,
/// so the pattern does not depend on the threads.
///
/// False, with nothing changed, when the image or the layer is empty or their depths differ, or when a mask does not
/// fit: masks are 16-bit grey for 16-bit grey and 64-bit images, 8-bit for 1-, 4-, 8-, 24- and 32-bit ones, and none
/// fits a 5-5-5 image; each has the size of the image it belongs to.
[[nodiscard]] bool IP_Composite(const DIBHandle& image, const DIBHandle& imageMask, const DIBHandle& layer,
                                const DIBHandle& layerMask, const CompositeParams& params);

/// IP_Composite, under the name that the callers that change their image in place use.
[[nodiscard]] bool IP_CompositeInPlace(const DIBHandle& image, const DIBHandle& imageMask, const DIBHandle& layer,
                                       const DIBHandle& layerMask, const CompositeParams& params);

/// A copy of the image with the layer composited onto it; the image is not changed. An 8-bit mask that goes with a
/// layer or image of 16 bits per channel is first widened to 16-bit grey (x 256), which is all that `progress`
/// reports. Empty when the copy or a widening fails or IP_Composite refuses.
DIBHandle IP_CompositeDIB(const DIBHandle& image, const DIBHandle& imageMask, const DIBHandle& layer,
                          const DIBHandle& layerMask, const CompositeParams& params, const Progress& progress = {});

}  // namespace qor
