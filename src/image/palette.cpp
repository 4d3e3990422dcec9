#include "image/palette.h"

#include "image/gamma_table.h"

namespace qor {

std::vector<RGBQUAD> GetPaletteColours(const CDIB& image, double gamma) {
  if (image.GetBitCount() > 8) return {};
  const auto table = image.GetColorTable();
  std::vector<RGBQUAD> entries(table.begin(), table.end());
  if (gamma != 1.0) {
    CGammaTable curve;
    curve.SetGamma(gamma);
    for (RGBQUAD& entry : entries) {
      entry.rgbBlue = curve.Map8(entry.rgbBlue);
      entry.rgbGreen = curve.Map8(entry.rgbGreen);
      entry.rgbRed = curve.Map8(entry.rgbRed);
    }
  }
  return entries;
}

}  // namespace qor
