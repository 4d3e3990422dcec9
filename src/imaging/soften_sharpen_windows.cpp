/*
 * Filters a 24-bit image straight into the memory of a new DIB section. Both entry points hand
 * their filter to one routine, which gives the section to the caller only on success.
 */
#include "image/dib_factory.h"
#include "imaging/soften_sharpen.h"

namespace qor {
namespace {

using Filter = bool (*)(const CDIB&, CDIB&, int, const Progress&);

// The section's rows, bottom first as the header says, seen as an image that only borrows them.
bool FilterInto(void* bits, const CDIB& source, Filter filter, int amount, const Progress& progress) noexcept try {
  // The borrowing image ends with this function, before the section is returned or deleted.
  const DIBHandle target =
      CDIBFactory::GetInstance()->BorrowBits({source.GetWidth(), source.GetHeight(), source.GetBitCount()}, bits);
  return target && filter(source, *target, amount, progress);
} catch (...) {
  // An exception becomes false, so the caller still reaches DeleteObject.
  return false;
}

HBITMAP FilterToBitmap(const DIBHandle& source, Filter filter, int amount, const Progress& progress) {
  if (!source || source->GetBitCount() != 24) return nullptr;
  const HDC screen = GetDC(nullptr);
  if (!screen) return nullptr;
  void* bits = nullptr;
  const HBITMAP section = CreateDIBSection(screen, source->GetBitmapInfo(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!section) return nullptr;
  // GDI may batch its work; it must finish before the bits are written directly.
  GdiFlush();
  // An amount such as 101 is refused only here, by the filter.
  if (!bits || !FilterInto(bits, *source, filter, amount, progress)) {
    DeleteObject(section);
    return nullptr;
  }
  return section;
}

}  // namespace

HBITMAP IP_SoftenToBitmap(const DIBHandle& source, int amount, const Progress& progress) {
  return FilterToBitmap(source, &IP_Soften3x3, amount, progress);
}

HBITMAP IP_SharpenToBitmap(const DIBHandle& source, int amount, const Progress& progress) {
  return FilterToBitmap(source, &IP_Sharpen3x3, amount, progress);
}

}  // namespace qor
