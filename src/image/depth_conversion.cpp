/*
 * Converts whole images pixel by pixel: each converter hands Convert a source pixel type, a target
 * format and a function for one pixel, and Convert checks the source, makes the new image and runs
 * the function over it. Widening and then narrowing gives the first bytes back, since one shifts a
 * byte up and the other takes the high byte. IP_ReduceTo8BitsPerChannel builds on two of the
 * converters and replaces the caller's image.
 */
#include "image/depth_conversion.h"

#include <cstdint>

#include "image/dib_factory.h"
#include "image/row_driver.h"

namespace qor {
namespace {

constexpr Grey16 kOpaque = 65535;

// 255 becomes 65280, not 65535, so widened white stays a little below the full level, while the
// opacity word gets all of it.
constexpr Grey16 Widen(std::uint8_t level) { return static_cast<Grey16>(level << 8); }

// The target's pixel type is deduced from what `map` returns, so `format` must name that same
// type: a map that returns Rgba64 goes with PF_RGBA64.
template <class In, class Map>
DIBHandle Convert(const DIBHandle& source, PixelFormatCode format, const Progress& progress, const Map& map) {
  // The handle is tested before Holds dereferences it.
  if (!source || !Holds<In>(*source)) return {};
  return Filled(NewDIB(source->GetWidth(), source->GetHeight(), format), [&](CDIB& result) {
    return MapPixels(ReadView<In>(*source), WriteView<decltype(map(In{}))>(result), progress, map);
  });
}

}  // namespace

DIBHandle IP_Convert24To64DIB(const DIBHandle& source, const Progress& progress) {
  return Convert<Bgr24>(source, PF_RGBA64, progress, [](Bgr24 p) {
    return Rgba64{Widen(p.R), Widen(p.G), Widen(p.B), kOpaque};
  });
}

DIBHandle IP_ConvertGrey16To64DIB(const DIBHandle& source, const Progress& progress) {
  // All 16 bits go into each channel, so IP_Convert64RedToGrey16DIB gets the same levels back.
  return Convert<Grey16>(source, PF_RGBA64, progress, [](Grey16 grey) { return Rgba64{grey, grey, grey, kOpaque}; });
}

DIBHandle IP_ConvertGrey8ToGrey16DIB(const DIBHandle& source, const Progress& progress) {
  return Convert<Grey8>(source, PF_Grey16, progress, [](Grey8 grey) { return Widen(grey); });
}

DIBHandle IP_Convert64To24DIB(const DIBHandle& source, const Progress& progress) {
  return Convert<Rgba64>(source, PF_BGR24, progress, [](Rgba64 p) { return ToBgr24(p); });
}

DIBHandle IP_ConvertGrey16To24DIB(const DIBHandle& source, const Progress& progress) {
  return Convert<Grey16>(source, PF_BGR24, progress, [](Grey16 grey) {
    return Bgr24{HighByte(grey), HighByte(grey), HighByte(grey)};
  });
}

DIBHandle IP_ConvertGrey16ToGrey8DIB(const DIBHandle& source, const Progress& progress) {
  return Convert<Grey16>(source, PF_Grey8, progress, [](Grey16 grey) { return HighByte(grey); });
}

DIBHandle IP_Convert24ToGrey16DIB(const DIBHandle& source, const Progress& progress) {
  return Convert<Bgr24>(source, PF_Grey16, progress, [](Bgr24 p) {
    // Bytes are scaled by 65535 / 255 = 257 here, not by the 256 of Widen: grey 128 comes out near
    // 32896 instead of 32768.
    return Truncate<Grey16>((0.59 * p.G + 0.11 * p.B + 0.3 * p.R) * (1.0 / 255) * 65535.0);
  });
}

DIBHandle IP_Convert64ToGrey16DIB(const DIBHandle& source, const Progress& progress) {
  // The weights in hundredths, summed exactly: in doubles 0.59 g + 0.3 g + 0.11 g falls just short of g for 15,173
  // of the 65,536 levels and truncates to g - 1, so every grey picture that went to 64 bits and back would darken.
  // Elsewhere the exact sum truncates to what the doubles give, as it lies at least 0.01 from an integer.
  return Convert<Rgba64>(source, PF_Grey16, progress, [](Rgba64 p) {
    // The weights add up to 100, so the sum is at most 6,553,500 and fits in 32 bits. A grey of
    // 1000 gives 100,000 / 100 = 1000.
    return static_cast<Grey16>((59 * std::uint32_t{p.G} + 30 * std::uint32_t{p.R} + 11 * std::uint32_t{p.B}) / 100);
  });
}

DIBHandle IP_Convert64RedToGrey16DIB(const DIBHandle& source, const Progress& progress) {
  return Convert<Rgba64>(source, PF_Grey16, progress, [](Rgba64 p) { return p.R; });
}

bool IP_ReduceTo8BitsPerChannel(DIBHandle& image, const Progress& progress) {
  if (!image) return false;
  // An image already at 8 bits per channel is a success, with no copy made.
  if (!image->Is16BitPerChannel()) return true;
  // The result goes into a handle of its own, so that a failure or cancellation leaves the
  // caller's image alone.
  DIBHandle reduced =
      image->IsGrey() ? IP_ConvertGrey16ToGrey8DIB(image, progress) : IP_Convert64To24DIB(image, progress);
  if (!reduced) return false;
  // The flags must be taken over before the move below, after which `image` no longer refers to
  // the old picture.
  reduced->AddFlags(image->GetFlags());
  image = std::move(reduced);
  return true;
}

}  // namespace qor
