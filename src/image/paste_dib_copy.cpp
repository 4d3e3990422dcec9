/*
 * Brings the source to the destination's format and colour table where they differ, then pastes it
 * into a copy, so the destination itself is not drawn on.
 */
#include "image/paste_dib_copy.h"

#include <algorithm>

#include "image/copy_rect.h"
#include "image/dib_factory.h"
#include "image/format_conversion.h"

namespace qor {

DIBHandle IP_PasteDIBCopy(const DIBHandle& destination, const DIBHandle& source, const RECT& at) {
  if (!destination || !source) return {};
  const PixelFormatCode format = destination->GetPixelFormat();
  const auto table = destination->GetColorTable();
  // Indices mean nothing under another image's colour table.
  const auto sameColour = [](RGBQUAD a, RGBQUAD b) {
    // The reserved byte is left out because it carries no colour.
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
  };
  // Lengths count too: a 16-entry table does not equal one of 256, even if the first 16 colours
  // agree.
  const bool samePalette =
      destination->GetBitCount() > 8 || std::ranges::equal(table, source->GetColorTable(), sameColour);
  DIBHandle pasted = source;
  if (source->GetPixelFormat() != format || !samePalette) {
    pasted = IP_ConvertDIB(source, format, {}, destination->GetBitCount() <= 8 ? table : std::span<const RGBQUAD>{});
  }
  if (!pasted) return {};
  return Filled(CopyDIB(destination), [&](CDIB& copy) { return IP_PasteDIB(copy, *pasted, at); });
}

}  // namespace qor
