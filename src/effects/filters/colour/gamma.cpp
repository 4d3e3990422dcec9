/*
 * Applies one gamma table either to an image's colour table or to its pixels, depending on the bit
 * depth. Both routes can work on a new image or on the source itself.
 */
#include "effects/filters/colour/gamma.h"

#include "image/gamma_table.h"

namespace qor {
namespace {

void MapEntries(std::span<RGBQUAD> entries, const CGammaTable& table) {
  for (RGBQUAD& entry : entries) {
    entry.rgbBlue = table.Map8(entry.rgbBlue);
    entry.rgbGreen = table.Map8(entry.rgbGreen);
    entry.rgbRed = table.Map8(entry.rgbRed);
  }
}

// The shifted values still carry the higher fields, so this relies on Map5 looking at the low five
// bits alone.
Rgb555 Mapped(Rgb555 pixel, const CGammaTable& table) {
  const int bits = pixel.Bits;
  return {static_cast<std::uint16_t>(table.Map5(bits >> 10) << 10 | table.Map5(bits >> 5) << 5 | table.Map5(bits))};
}

Bgr24 Mapped(Bgr24 pixel, const CGammaTable& table) {
  return {table.Map8(pixel.B), table.Map8(pixel.G), table.Map8(pixel.R)};
}

bool HasColorTableDepth(int bitCount) { return bitCount == 1 || bitCount == 4 || bitCount == 8; }

}  // namespace

CGamma::CGamma()
    : Effect({.Formats = {PF_Grey1, PF_Indexed1, PF_Grey4, PF_Indexed4, PF_Grey8, PF_Indexed8, PF_RGB555, PF_BGR24}}) {}

DIBHandle CGamma::ApplyWithDefaults(double gamma, const DIBHandle& source) {
  CGammaParams params;
  params.Gamma = gamma;
  return Apply(source, params);
}

DIBHandle CGamma::Render(const DIBHandle& source, const Params& params) {
  CGammaTable table;
  table.SetGamma(params.Gamma);

  if (HasColorTableDepth(source->GetBitCount())) {
    // The copy is made before any entry is mapped: if it fails, the caller's ColorTable is still
    // unchanged.
    DIBHandle result = params.m_bInPlace ? source : CopyDIB(source);
    if (!result) return {};
    // The caller may have handed in the result's own table, which must not be mapped twice.
    MapEntries(params.ColorTable, table);
    if (result->GetColorTable().data() != params.ColorTable.data()) MapEntries(result->GetColorTable(), table);
    return result;
  }

  const auto map = [&](auto in, auto out) {
    return MapPixels(in, out, RowReporter(), [&](auto pixel) { return Mapped(pixel, table); });
  };
  if (params.m_bInPlace) {
    // Input and output are the same image here, which works because each pixel is computed from
    // its own old value and no neighbour is read.
    return Filled(source, [&](CDIB& image) { return TransformPixels<Rgb555, Bgr24>(image, image, map); });
  }
  return RenderLike<Rgb555, Bgr24>(*source, map);
}

}  // namespace qor
