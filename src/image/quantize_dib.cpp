/*
 * Turns images into ones of fewer colours, at 8 or 16 bits per pixel. IP_QuantizeDIB checks the
 * request and picks one of two routes: OnePass maps the rows straight onto fixed colours, while
 * MedianCut works from BGR24 rows and, unless it is given a palette, reads them all once to choose
 * colours before it maps them. Both routes bring the source to rows that the quantisers read and
 * then fill a new image. IP_ReduceForDepthDIB picks the request that suits a screen depth.
 */
#include "image/quantize_dib.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "image/depth_conversion.h"
#include "image/dib_factory.h"
#include "image/format_conversion.h"
#include "image/image_view.h"
#include "image/quantize.h"
#include "image/row_convert.h"
#include "image/row_driver.h"

namespace qor {
namespace {

DIBHandle Convert32To24(const DIBHandle& source) {
  return Filled(NewDIB({source->GetWidth(), source->GetHeight(), 24}), [&](CDIB& target) {
    const auto in = ReadBytes(*source);
    const auto out = WriteBytes(target);
    ForEachRow(in.Height(), [&](int y) { Convert32To24Row(in.Row(y), out.Row(y), source->GetWidth()); });
    return true;
  });
}

// The quantiser's colours as the result's colour table of `count` entries.
template <class Quantizer>
void TakePalette(const Quantizer& quantizer, CDIB& result, int count) {
  // Starts zeroed, so an entry that GetPalette leaves alone is black. The count must not pass 256,
  // the length of the array.
  std::array<RGBQUAD, 256> colours{};
  quantizer.GetPalette(colours);
  result.SetColorTable(std::span(colours).first(static_cast<std::size_t>(count)));
}

bool MapOnePass(COnePassQuantizer& quantizer, const CDIB& source, CDIB& result) {
  const auto in = ReadBytes(source);
  const auto out = WriteBytes(result);
  // Error diffusion carries errors from row to row, so the rows go in order.
  return ForEachRowInOrder(in.Height(), {}, [&](int y) { quantizer.ConvertRow(in.Row(y), out.Row(y), y, 0, -1); });
}

DIBHandle MedianCut(const DIBHandle& source, int colours, std::span<const RGBQUAD> palette) {
  const DIBHandle bgr = IP_ConvertDIB(IP_ToReadableRowsDIB(source), PF_BGR24);
  if (!bgr) return {};
  const int width = bgr->GetWidth();
  // The choice is capped but the colour table is not: a request for 256 gives at most 236 colours
  // to map onto and a table of 256 entries.
  const int chosen = std::min(colours, kMedianCutColours);
  return Filled(NewDIB({width, bgr->GetHeight(), 8}), [&](CDIB& result) {
    CTwoPassQuantizer quantizer(chosen, true, width);
    const auto in = ReadBytes(*bgr);
    const auto out = WriteBytes(result);
    if (palette.empty()) {
      // Every row must be counted before SelectColors, and the colours must exist before the first
      // ConvertRow.
      for (int y = 0; y < in.Height(); ++y) quantizer.CountRow(in.Row(y));
      quantizer.SelectColors();
    } else {
      // A given palette takes the place of the counting pass; its entries beyond the chosen number
      // are ignored.
      quantizer.SetPalette(palette.first(std::min<std::size_t>(palette.size(), chosen)));
    }
    for (int y = 0; y < in.Height(); ++y) quantizer.ConvertRow(in.Row(y), out.Row(y), width);
    TakePalette(quantizer, result, colours);
    return true;
  });
}

DIBHandle OnePass(const DIBHandle& source, int colours, OnePassMode mode, int bitsPerPixel) {
  const DIBHandle readable = IP_ToReadableRowsDIB(source);
  if (!readable) return {};
  // The depth of the rows that the quantiser is given, which it must be told truly.
  auto quantizer = COnePassQuantizer::Create(colours, mode, readable->GetWidth(), readable->GetBitCount(),
                                             readable->GetFullColorTable());
  if (!quantizer) return {};
  return Filled(NewDIB({readable->GetWidth(), readable->GetHeight(), bitsPerPixel}), [&](CDIB& result) {
    if (!MapOnePass(*quantizer, *readable, result)) return false;
    // A 16-bit result holds its colours in the pixels. Its count of 65536 would also overrun the
    // 256 entries in TakePalette.
    if (bitsPerPixel == 8) TakePalette(*quantizer, result, colours);
    return true;
  });
}

}  // namespace

DIBHandle IP_ToReadableRowsDIB(const DIBHandle& source) {
  if (!source) return {};
  // Chosen by format, not by depth, since 16-bit grey and 5-5-5 both take 16 bits and only the
  // grey needs converting.
  switch (source->GetPixelFormat()) {
    case PF_RGBA64: return IP_Convert64To24DIB(source);
    case PF_Grey16: return IP_ConvertGrey16To24DIB(source);
    case PF_BGRA32: return Convert32To24(source);
    default: return source;
  }
}

DIBHandle IP_QuantizeDIB(const DIBHandle& source, QuantizeMode mode, int bitsPerPixel, int colours,
                         std::span<const RGBQUAD> palette) {
  if (!source || (!palette.empty() && mode != QuantizeMode::ErrorDiffusion)) return {};
  if (bitsPerPixel == 8) {
    if (colours < 2 || colours > 256) return {};
    if (mode == QuantizeMode::MedianCut || !palette.empty()) return MedianCut(source, colours, palette);
    // MedianCut has returned by now, so any other number falls back to Nearest. The cast needs
    // OnePassMode to number the two dithers as QuantizeMode does.
    const bool known = mode == QuantizeMode::OrderedDither || mode == QuantizeMode::ErrorDiffusion;
    return OnePass(source, colours, known ? static_cast<OnePassMode>(mode) : OnePassMode::Nearest, 8);
  }
  if (bitsPerPixel == 16) {
    if (colours != 0) return {};
    const OnePassMode words = mode == QuantizeMode::OrderedDither ? OnePassMode::Dither555 : OnePassMode::Nearest;
    return OnePass(source, 65536, words, 16);
  }
  return {};
}

DIBHandle IP_ReduceForDepthDIB(const DIBHandle& source, int screenBitsPerPixel, bool dither) {
  if (!source) return {};
  const int depth = source->GetBitCount();
  if (screenBitsPerPixel == 8) {
    if (depth > 8) {
      return IP_QuantizeDIB(source, dither ? QuantizeMode::ErrorDiffusion : QuantizeMode::MedianCut, 8,
                            kMedianCutColours);
    }
    // Without dither, an image of up to 8 bits passes both tests by and comes back as it is.
    if (dither) return IP_QuantizeDIB(source, QuantizeMode::ErrorDiffusion, 8, 240);
  }
  if (screenBitsPerPixel == 16 && depth > 16) return IP_QuantizeDIB(source, QuantizeMode::OrderedDither, 16, 0);
  return source;
}

}  // namespace qor
