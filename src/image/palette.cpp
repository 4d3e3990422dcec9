/*
 * Copies an image's colour table and applies gamma to the copy, so the image keeps its own
 * entries.
 */
#include "image/palette.h"

#include "image/gamma_table.h"

namespace qor {

std::vector<RGBQUAD> GetPaletteColours(const CDIB& image, double gamma) {
  if (image.GetBitCount() > 8) return {};
  const auto table = image.GetColorTable();
  std::vector<RGBQUAD> entries(table.begin(), table.end());
  ApplyGamma(entries, gamma);
  return entries;
}

}  // namespace qor
