// How the warps read their source at the position that a destination pixel maps back to.
#pragma once

#include <optional>

#include "image/image_view.h"
#include "imaging/sample.h"
#include "platform/rounding.h"

namespace qor {

/// The resample method of a warp's record. Any value beyond these is bicubic.
enum class WarpSampling : int {
  Nearest = 0,   ///< The pixel at the truncated position.
  Bilinear = 1,  ///< Between the four pixels around it.
  Bicubic = 2,   ///< Over the sixteen pixels around it.
};

/// The pixel of a 24-bit source at a position inside it, by the point warps' rules: nearest by truncation, bilinear,
/// or bicubic without background taps.
inline Bgr24 SampleBgr24(ImageView<const Bgr24> source, double x, double y, WarpSampling sampling) {
  switch (sampling) {
    case WarpSampling::Nearest: return source(Truncate(x), Truncate(y));
    case WarpSampling::Bilinear: return IP_SampleBilinear24(source, x, y);
    default: return IP_SampleBicubic24(source, x, y, std::nullopt);
  }
}

}  // namespace qor
