/*
 * Builds GDI palettes from colour entries: the two IP_ functions only choose the entries and leave
 * the rest, including null for an empty list, to CreateLogicalPalette.
 */
#include <cstddef>
#include <vector>

#include "image/palette.h"
#include "image/quantize.h"

namespace qor {

HPALETTE CreateLogicalPalette(std::span<const RGBQUAD> entries) {
  if (entries.empty() || entries.size() > 256) return nullptr;
  // LOGPALETTE ends in a one-entry array that really holds them all.
  std::vector<std::byte> storage(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = static_cast<WORD>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // RGBQUAD stores blue first and PALETTEENTRY red first, so the channels are matched by name; a
    // block copy would swap red and blue.
    palette->palPalEntry[i] = {entries[i].rgbRed, entries[i].rgbGreen, entries[i].rgbBlue, 0};
  }
  return ::CreatePalette(palette);
}

HPALETTE IP_CreateHalftonePalette(double gamma) { return CreateLogicalPalette(GetHalftonePalette(gamma)); }

HPALETTE IP_CreateDIBPalette(const CDIB& image, double gamma) {
  return CreateLogicalPalette(GetPaletteColours(image, gamma));
}

}  // namespace qor
