#include "effects/resize/resample_effect.h"

#include <algorithm>

#include "effects/resize/thumbnail.h"
#include "imaging/resample.h"
#include "imaging/resample7.h"

namespace qor {
namespace {

// The bits per pixel that the size limit counts for a source.
int CountedDepth(const CDIB& source) {
  if (source.GetBitCount() == 64) return 64;
  if (source.GetBitmapInfo()->bmiHeader.biCompression == BI_GREY16) return 16;
  if (IsGreyPalette(&source.GetBitmapInfo()->bmiHeader)) return 8;
  return 24;
}

// A new image like the source at the new size, in one block: the edge-adaptive resampler's result is handed on to
// code that takes the pixels as one block. Should the factory have stored it in strips, a copy in one block
// replaces it; the factory's own setting is left alone, since other threads may be making images meanwhile.
DIBHandle NewOneBlockLike(const CDIB& source, SIZE size) {
  DIBHandle image = NewDIBLike(source, size.cx, size.cy);
  if (image && image->IsInStrips()) image = IP_MakeContiguousDIB(image);
  return image;
}

}  // namespace

CResample::CResample() : Effect({.FilterID = 7, .NameStringID = 8162, .Formats = {PF_Grey8, PF_BGR24, PF_RGBA64}}) {
  m_nMaxThreads = 2;
}

SIZE CResample::GetOutputSize(const DIBHandle& source, const CFilterParams& params) const {
  const Params* own = OwnParams(params);
  return own ? own->m_NewSize : CImageFilter::GetOutputSize(source, params);
}

int CResample::GetThreadCount() const { return m_nMaxThreads == 1 ? 1 : 2; }

DIBHandle CResample::Render(const DIBHandle& source, const Params& params) {
  const CDIB& in = *source;
  const SIZE size = params.m_NewSize;
  const bool thumbnail = std::min<int>({in.GetWidth(), in.GetHeight(), size.cx, size.cy}) < 3;
  // A thumbnail is 24-bit, but on its way there it is resampled at the source's depth: the limit counts the deeper.
  const int depth = thumbnail ? std::max(CountedDepth(in), 24) : CountedDepth(in);
  // A side below 1 is refused by the thumbnail; counted as 0 here, the product of two sides cannot overflow.
  const std::uint64_t pixels = std::uint64_t(std::max<int>(size.cx, 0)) * std::uint64_t(std::max<int>(size.cy, 0));
  if (pixels > 0x7FFFFFFFu / static_cast<unsigned>(depth / 8)) return {};
  if (thumbnail) return IP_MakeThumbnailDIB(source, size, true);

  const bool edgeAdaptive = params.m_Method == ResampleMethod::EdgeAdaptive;
  DIBHandle target = params.m_Destination;
  if (!target) target = edgeAdaptive ? NewOneBlockLike(in, size) : NewDIBLike(in, size.cx, size.cy);
  return Filled(target, [&](CDIB& result) {
    if (edgeAdaptive) {
      return IP_Resample7(in, result, {params.m_fSharpness, params.m_bColourAdaptive}, params.GetProgress().Whole());
    }
    return IP_ResampleEx(in, result, params);
  });
}

bool IP_ResampleEx(const CDIB& source, CDIB& target, const CResampleParams& params) {
  ZoomOptions options;
  options.ReportInSlice = true;
  if (params.m_Destination) options.Band = RowRange(params.m_nFirstRow, params.m_nEndRow);
  return IP_Resample(source, target, params.m_Method, params.m_bFloatPath, options, params.GetProgress());
}

}  // namespace qor
