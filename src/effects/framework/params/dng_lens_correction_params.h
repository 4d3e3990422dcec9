// The settings of the lens correction by a camera's rectilinear warp model, which the Develop processor fills.
#pragma once

#include "dng/dng_warp_params.h"
#include "effects/framework/filter_params.h"
#include "platform/win32_types.h"

namespace qor {

struct CDNGLensCorrectionParams : EffectParams<CDNGLensCorrectionParams> {
  /// The camera's model, evaluated through its own operations. Copies of the record copy it.
  dng_warp_params_rectilinear WarpParams;
  /// The part of the full image that the source shows, rows from the top; all zero for the whole of it.
  RECT Area{};
  /// The full image's size; 0 means the source's own width or height.
  int FullWidth = 0;
  int FullHeight = 0;
};

}  // namespace qor
