#include "effects/framework/image_filter.h"

#include <algorithm>

#include "effects/framework/bands.h"
#include "image/format_conversion.h"
#include "image/row_driver.h"

namespace qor {

DIBHandle CImageFilter::Apply(const DIBHandle& source, const CFilterParams& params) noexcept try {
  if (!source) return {};
  // Read now: the run may drop the image that `source` refers to, when that is one of this object's caches.
  const PixelFormatCode format = source->GetPixelFormat();
  const std::uint32_t flags = source->GetFlags();

  const bool convert = params.m_bConvertFormat && !IsFormatSupported(format);
  DIBHandle working = convert ? ConvertToSupportedFormat(source) : source;
  if (!working) return {};

  const int bands = CountBands(*this, *working, params);
  DIBHandle result = bands > 1 ? RunInBands(*this, working, params, bands) : RunUnbanded(working, params);
  working.Release();

  if (convert) result = IP_ConvertDIB(result, format);
  if (result) result->AddFlags(flags);
  return result;
} catch (...) {
  return {};
}

DIBHandle CImageFilter::RunUnbanded(const DIBHandle& source, const CFilterParams& params) {
  return Run(source, params);
}

void CImageFilter::SetKeepCache(bool keep) {
  m_bKeepCache = keep;
  if (!keep) ClearHelperCaches();
}

DIBHandle CImageFilter::RunOpenCL(const DIBHandle&, const CFilterParams&, bool&) { return {}; }

SIZE CImageFilter::GetOutputSize(const DIBHandle& source, const CFilterParams&) const {
  return source ? source->GetSize() : SIZE{};
}

int CImageFilter::GetOverlapRows(int, const CFilterParams&) const { return m_Identity.OverlapRows; }

int CImageFilter::GetThreadCount() const {
  const int processors = GetProcessorCount();
  return m_nMaxThreads == -1 ? processors : std::min(m_nMaxThreads, processors);
}

bool CImageFilter::IsFormatSupported(PixelFormatCode format) const {
  return std::ranges::count(m_Identity.Formats, format) != 0;
}

DIBHandle CImageFilter::ConvertToSupportedFormat(const DIBHandle& source) const {
  if (!source) return {};
  return IP_ConvertDIB(source, FindNearestFormat(source->GetPixelFormat(), m_Identity.Formats));
}

}  // namespace qor
