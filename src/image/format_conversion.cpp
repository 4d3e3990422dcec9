#include "image/format_conversion.h"

#include "image/depth_conversion.h"

namespace qor {

DIBHandle IP_ConvertDIB(const DIBHandle& source, PixelFormatCode target, const Progress& progress,
                        std::span<const RGBQUAD> palette, int colours) {
  if (!source) return {};
  const PixelFormatCode format = source->GetPixelFormat();
  if (format == target && (source->GetBitCount() > 8 || palette.empty())) return source;
  if (GetFormatConversionCost(format, target) < 0) return {};

  if (format == PF_RGBA64 && target == PF_Grey16) return IP_Convert64ToGrey16DIB(source, progress);
  if (format == PF_Grey16 && target == PF_RGBA64) return IP_ConvertGrey16To64DIB(source, progress);

  // Every other way into or out of 16 bits per channel leads through PF_BGR24.
  if (target == PF_RGBA64) return IP_Convert24To64DIB(IP_ConvertDIB(source, PF_BGR24, progress), progress);
  if (target == PF_Grey16) return IP_Convert24ToGrey16DIB(IP_ConvertDIB(source, PF_BGR24, progress), progress);
  if (source->Is16BitPerChannel()) {
    const DIBHandle narrowed =
        format == PF_RGBA64 ? IP_Convert64To24DIB(source, progress) : IP_ConvertGrey16To24DIB(source, progress);
    return IP_ConvertDIB(narrowed, target, progress, palette, colours);
  }
  return {};
}

DIBHandle IP_ToRGBDIB(const DIBHandle& source, const Progress& progress) {
  if (!source) return {};
  return IP_ConvertDIB(source, source->Is16BitPerChannel() ? PF_RGBA64 : PF_BGR24, progress);
}

}  // namespace qor
