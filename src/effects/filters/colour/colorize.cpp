#include "effects/filters/colour/colorize.h"

#include <array>

#include "imaging/hsl.h"

namespace qor {
namespace {

using Palette = std::array<Bgr24, 256>;

// Entry i has lightness i / 256, in single precision.
Palette Tints(const CColorizeParams& params) {
  const float hue = static_cast<float>(params.Hue) * 0.01f;
  const float saturation = static_cast<float>(params.Saturation) * 0.01f;
  Palette tints;
  for (int i = 0; i < 256; ++i) tints[i] = HSLToRGB8({hue, saturation, static_cast<float>(i) * 0.00390625f});
  return tints;
}

std::uint8_t Luminance(Bgr24 pixel) {
  return static_cast<std::uint8_t>((299 * pixel.R + 587 * pixel.G + 114 * pixel.B + 500) / 1000);
}
std::uint8_t Luminance(Grey8 index) { return index; }

}  // namespace

CColorize::CColorize()
    : Effect({.FilterID = 18, .NameStringID = 8141, .Bands = Banding::Pieces, .Formats = {PF_Grey8, PF_BGR24}}) {}

DIBHandle CColorize::Render(const DIBHandle& source, const Params& params) {
  const CDIB& from = *source;
  // 16-bit and deep images have private compressions, and 8-bit ones of any colour table count by their bytes.
  if (from.GetBitmapInfo()->bmiHeader.biCompression != 0) return {};
  const Palette tints = Tints(params);
  return Filled(NewDIB({from.GetWidth(), from.GetHeight(), 24}), [&](CDIB& result) {
    const auto out = WriteView<Bgr24>(result);
    return ReadPixels<Grey8, Bgr24>(from, [&](auto in) {
      return MapPixels(in, out, ByRow(params.GetProgress(), in.Height()),
                       [&](auto pixel) { return tints[Luminance(pixel)]; });
    });
  });
}

}  // namespace qor
