/*
 * Mixes an overlay into a base of the same depth, pixel by pixel, with one template serving 8-bit
 * grey and 24-bit colour. For each base pixel a lookup finds the overlay pixel above it, by tiling
 * or by offset; where there is none, or it has the key colour, the base pixel is copied.
 * IP_Overlay checks depths and sizes and chooses the pixel type, while IP_OverlayDIB first
 * converts both images to one format and allocates the result. The parameter record is also an
 * output, since the key may be stored in it.
 */
#include "imaging/overlay.h"

#include <algorithm>
#include <cstdint>

#include "image/dib_factory.h"
#include "image/format_conversion.h"
#include "image/image_view.h"
#include "image/row_driver.h"

namespace qor {
namespace {

bool IsKey(Bgr24 pixel, const OverlayParams& p) {
  return pixel.B == p.KeyBlue && pixel.G == p.KeyGreen && pixel.R == p.KeyRed;
}

// A grey pixel is the colour of its level in all three channels.
bool IsKey(Grey8 level, const OverlayParams& p) {
  // A key whose three parts differ matches no grey level at all.
  return level == p.KeyRed && level == p.KeyGreen && level == p.KeyBlue;
}

void TakeKey(Bgr24 pixel, OverlayParams& p) {
  p.KeyBlue = pixel.B;
  p.KeyGreen = pixel.G;
  p.KeyRed = pixel.R;
}

void TakeKey(Grey8 level, OverlayParams& p) { p.KeyBlue = p.KeyGreen = p.KeyRed = level; }

template <class Pixel>
bool Overlay(ImageView<const Pixel> base, ImageView<const Pixel> overlay, ImageView<Pixel> target,
             OverlayParams& params, const Progress& progress) {
  // The key is read before the rows start, since they compare against it while running in
  // parallel. It is stored even when UseKey is off, and stays stored after a cancelled run.
  if (params.KeyFromOverlay) TakeKey(overlay.Flipped()(0, 0), params);
  const int opacity = std::clamp(params.Opacity, 0, 100);
  const OverlayParams& p = params;
  const int width = base.Width();
  // Offsets are subtracted in 64 bits, so that none can wrap round into the overlay.
  const auto covered = [&](int x, int y) -> const Pixel* {
    std::int64_t column = x;
    std::int64_t row = y;
    // Tiling ignores the offsets. x and y are never negative, so neither are the remainders.
    if (p.Tile) {
      column %= overlay.Width();
      row %= overlay.Height();
    } else {
      // With an XOffset of 10 and an overlay 5 wide, base columns 10 to 14 are covered.
      column -= p.XOffset;
      row -= p.YOffset;
      if (column < 0 || column >= overlay.Width() || row < 0 || row >= overlay.Height()) return nullptr;
    }
    return &overlay(static_cast<int>(column), static_cast<int>(row));
  };
  return ForEachRow(base.Height(), ByCount(progress), [&](int y) {
    const auto in = base.Row(y);
    const auto out = target.Row(y);
    for (int x = 0; x < width; ++x) {
      const Pixel* over = covered(x, y);
      // The null test has to come first, because the key test reads the overlay pixel.
      if (!over || (p.UseKey && IsKey(*over, p))) {
        out[x] = in[x];
        continue;
      }
      for (int c = 0; c < kChannels<Pixel>; ++c) {
        // The weights add up to 100, so the result stays within a byte: base 200 and overlay 100
        // at 30 % give (14000 + 3000) / 100 = 170.
        Channel(out[x], c) =
            static_cast<std::uint8_t>(((100 - opacity) * Channel(in[x], c) + opacity * Channel(*over, c)) / 100);
      }
    }
  });
}

}  // namespace

bool IP_Overlay(const CDIB& base, const CDIB& overlay, CDIB& target, OverlayParams& params, const Progress& progress) {
  const int bitCount = base.GetBitCount();
  // The overlay's size is not compared, as it may be smaller or larger than the base.
  if ((bitCount != 8 && bitCount != 24) || overlay.GetBitCount() != bitCount || target.GetBitCount() != bitCount ||
      target.GetSize() != base.GetSize()) {
    return false;
  }
  if (bitCount == 8) {
    return Overlay(ReadView<Grey8>(base), ReadView<Grey8>(overlay), WriteView<Grey8>(target), params, progress);
  }
  return Overlay(ReadView<Bgr24>(base), ReadView<Bgr24>(overlay), WriteView<Bgr24>(target), params, progress);
}

DIBHandle IP_OverlayDIB(const DIBHandle& base, const DIBHandle& overlay, OverlayParams& params,
                        const Progress& progress) {
  if (!base || !overlay) return {};
  // The base alone decides the format, so a colour overlay on a grey base is turned grey, and keys
  // are compared with the converted pixels.
  const PixelFormatCode format = base->IsGrey() ? PF_Grey8 : PF_BGR24;
  const DIBHandle from = IP_ConvertDIB(base, format);
  const DIBHandle over = IP_ConvertDIB(overlay, format);
  if (!from || !over) return {};
  return Filled(NewDIB(base->GetWidth(), base->GetHeight(), format),
                [&](CDIB& result) { return IP_Overlay(*from, *over, result, params, progress); });
}

}  // namespace qor
