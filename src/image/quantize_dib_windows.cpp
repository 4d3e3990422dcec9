/*
 * Reads the screen's bits per pixel and reduces for it; without a device context, depth 0 returns
 * the source unchanged.
 */
#include "image/quantize_dib.h"

namespace qor {

DIBHandle IP_ReduceForDisplayDIB(const DIBHandle& source, bool dither) {
  const HDC screen = GetDC(nullptr);
  const int depth = screen ? GetDeviceCaps(screen, BITSPIXEL) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return IP_ReduceForDepthDIB(source, depth, dither);
}

}  // namespace qor
