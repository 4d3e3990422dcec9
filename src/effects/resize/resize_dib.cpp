#include "effects/resize/resize_dib.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "effects/resize/resample_effect.h"
#include "image/copy_rect.h"
#include "image/dib_factory.h"
#include "image/format_conversion.h"
#include "image/image_view.h"
#include "image/line_shrinker.h"
#include "image/nearest_rows_resize.h"
#include "image/quantize_dib.h"
#include "image/row_convert.h"
#include "image/row_driver.h"
#include "imaging/fill.h"

namespace qor {
namespace {

DIBHandle Resample(const DIBHandle& source, SIZE target, ResampleMethod method, bool floatPath,
                   const Progress& progress) {
  CResampleParams params;
  params.m_NewSize = target;
  params.m_Method = method;
  params.m_bFloatPath = floatPath;
  params.m_pfnProgress = progress.Callback;
  params.m_pProgressContext = progress.Context;
  params.m_dProgressStart = progress.Start;
  params.m_dProgressEnd = progress.End;
  return CResample().Apply(source, params);
}

DIBHandle Average(const DIBHandle& source, SIZE target, bool sharpen, const Progress& progress) {
  const DIBHandle readable = IP_ToReadableRowsDIB(source);
  if (!readable) return {};
  const bool grey = IsGreyPalette(&readable->GetBitmapInfo()->bmiHeader);
  CLineShrinker shrinker;
  if (!shrinker.Setup(readable->GetSize(), target, readable->GetBitCount(), grey, readable->GetColorTable(), sharpen)) {
    return {};
  }
  return Filled(NewDIB({target.cx, target.cy, shrinker.OutputBitCount()}), [&](CDIB& result) {
    const auto in = ReadBytes(*readable);
    const auto out = WriteBytes(result);
    const int sourceHeight = in.Height();
    // After the last source row it is pushed again until the last target row is out. The row weights are rounded
    // to 1/4096, so the last target row can need up to about one target row's worth of extra pushes, and the
    // sharpener hands rows out one push late; more pushes than that mean that something has gone wrong.
    // Images are held below 4 GiB, so no source has 2^30 rows and the limit fits an int.
    const int pushLimit = sourceHeight + sourceHeight / target.cy + 4;
    int written = 0;
    for (int pushed = 0; written < target.cy; ++pushed) {
      if (pushed > pushLimit) return false;
      const LineResult line = shrinker.PutLine(in.Row(std::min(pushed, sourceHeight - 1)), out.Row(written));
      if (line == LineResult::Refused || !progress.Report(pushed + 1, sourceHeight)) return false;
      if (line == LineResult::Written) ++written;
    }
    return true;
  });
}

}  // namespace

DIBHandle IP_ResizeDIB(const DIBHandle& source, SIZE target, ResizeMode mode, ResampleMethod method, bool floatPath,
                       const Progress& progress) {
  if (!source || target.cx < 1 || target.cy < 1) return {};
  if (source->GetWidth() < target.cx || source->GetHeight() < target.cy) mode = ResizeMode::Resample;
  switch (mode) {
    case ResizeMode::Resample: return Resample(source, target, method, floatPath, progress);
    case ResizeMode::NearestRows: return IP_ResizeByNearestRows(source, target, progress);
    case ResizeMode::AverageSharpened: return Average(source, target, true, progress);
    default: return Average(source, target, false, progress);
  }
}

DIBHandle IP_ResampleIntoCanvasDIB(const DIBHandle& source, SIZE canvas, const RECT& rect, COLORREF background,
                                   ResampleMethod method, const Progress& progress) {
  const std::int64_t width = std::int64_t{rect.right} - rect.left + 1;
  const std::int64_t height = std::int64_t{rect.bottom} - rect.top + 1;
  if (!source || width < 1 || height < 1 || !std::in_range<int>(width) || !std::in_range<int>(height)) return {};
  const DIBHandle resampled =
      Resample(source, {static_cast<int>(width), static_cast<int>(height)}, method, true, progress);
  if (!resampled) return {};

  const bool greyBackground = RedOf(background) == GreenOf(background) && GreenOf(background) == BlueOf(background);
  PixelFormatCode format = PF_None;
  switch (resampled->GetPixelFormat()) {
    case PF_Grey8: format = greyBackground ? PF_Grey8 : PF_BGR24; break;
    case PF_Indexed8: format = PF_BGR24; break;
    case PF_Grey16: format = greyBackground ? PF_Grey16 : PF_RGBA64; break;
    case PF_BGR24: format = PF_BGR24; break;
    case PF_RGBA64: format = PF_RGBA64; break;
    default: return {};
  }
  // The paste copies rows as they are, so the picture must be in the canvas's format already.
  const DIBHandle picture = IP_ConvertDIB(resampled, format);
  if (!picture) return {};
  DIBHandle result = NewDIB(canvas.cx, canvas.cy, format);
  if (!result || !IP_FillColor(result, background, 0)) return {};
  if (!IP_PasteDIBAt(*result, *picture, {rect.left, rect.top})) return {};
  return result;
}

}  // namespace qor
