/*
 * Draws an image with GDI: IP_ForDeviceDIB first gives it a form that GDI reads, then equal sizes
 * go through SetDIBitsToDevice and others through StretchDIBits.
 */
#include <cstdint>
#include <utility>

#include "image/render_dib.h"

namespace qor {

int IP_RenderDIB(const DIBHandle& image, HDC dc, const RECT* rect, int stretchMode) {
  if (!image || !rect) return 0;
  // Taken in 64 bits because the edges of a RECT can lie further apart than an int holds: from
  // -2147483648 to 1 is 2147483649, which is refused below.
  const std::int64_t width = std::int64_t{rect->right} - rect->left;
  const std::int64_t height = std::int64_t{rect->bottom} - rect->top;
  if (!std::in_range<int>(width) || !std::in_range<int>(height)) return 0;
  const DIBHandle ready = IP_ForDeviceDIB(image);
  if (!ready) return 0;
  const BITMAPINFO* info = ready->GetBitmapInfo();
  const void* bits = ready->GetBits();
  int lines = 0;
  if (width == ready->GetWidth() && height == ready->GetHeight()) {
    lines = SetDIBitsToDevice(dc, rect->left, rect->top, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                              static_cast<UINT>(ready->GetHeight()), bits, info, DIB_RGB_COLORS);
  } else {
    if (stretchMode != 0) SetStretchBltMode(dc, stretchMode);
    lines = StretchDIBits(dc, rect->left, rect->top, static_cast<int>(width), static_cast<int>(height), 0, 0,
                          ready->GetWidth(), ready->GetHeight(), bits, info, DIB_RGB_COLORS, SRCCOPY);
  }
  // StretchDIBits reports failure as GDI_ERROR, which is not 0.
  return lines > 0 ? lines : 0;
}

}  // namespace qor
