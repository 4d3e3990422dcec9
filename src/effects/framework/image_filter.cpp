#include "effects/framework/image_filter.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <vector>

#include "effects/framework/bands.h"
#include "effects/framework/opencl_access.h"
#include "image/dib_factory.h"
#include "image/format_conversion.h"
#include "image/row_driver.h"
#include "platform/trace.h"

namespace qor {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// Whole milliseconds, as traced.
std::string Whole(Milliseconds time) { return std::to_string(static_cast<std::int64_t>(time.count())); }

// How many times faster, with two decimals and without the locale's decimal point. The ratio comes from the exact
// times, so that runs of under a millisecond still compare.
std::string SpeedUp(Milliseconds before, Milliseconds after) {
  const float ratio = static_cast<float>(before.count() / std::max(after.count(), 1e-6));
  char text[48];
  const auto [end, error] = std::to_chars(std::begin(text), std::end(text), ratio, std::chars_format::fixed, 2);
  return error == std::errc() ? std::string(text, end) : std::string();
}

// A conversion makes an image of its own, which would lose what the effect set in the flags.
DIBHandle ConvertBack(const DIBHandle& result, PixelFormatCode format) {
  DIBHandle back = IP_ConvertDIB(result, format);
  if (back) back->AddFlags(result->GetFlags());
  return back;
}

}  // namespace

DIBHandle CImageFilter::Apply(const DIBHandle& source, const CFilterParams& params) noexcept try {
  if (!source) return {};
  // Held for the whole run, so that the images it makes outlive a release of the factory meanwhile.
  const DIBFactoryHandle factory = CDIBFactory::GetInstance();
  // Read now: the run may drop the image that `source` refers to, when that is one of this object's caches.
  const PixelFormatCode format = source->GetPixelFormat();
  const std::uint32_t flags = source->GetFlags();

  const bool convert = params.m_bConvertFormat && !IsFormatSupported(format);
  DIBHandle working = convert ? ConvertToSupportedFormat(source) : source;
  if (!working) return {};

  const BandPlan plan = PlanBands(*this, *working, params);
  if (plan.Bands < 2)
    return RunSingle(std::move(working), params, convert ? format : std::optional<PixelFormatCode>(), flags);

  DIBHandle result = RunInBands(*this, working, params, plan);
  working.Release();
  if (convert && result) result = ConvertBack(result, format);
  if (result) result->AddFlags(flags);
  return result;
} catch (...) {
  return {};
}

DIBHandle CImageFilter::RunSingle(DIBHandle working, const CFilterParams& params,
                                  std::optional<PixelFormatCode> convertBackTo, std::uint32_t flags) {
  DIBHandle result;
  try {
    const OpenCLAccessHandle device = GetOpenCLAccess();
    if (UsesOpenCL() && device && device->IsEnabled()) {
      bool runOnCpu = false;
      result = RunOpenCL(working, params, runOnCpu);
      if (runOnCpu) {
        result.Release();
        result = Run(working, params);
      }
    } else {
      result = Run(working, params);
    }
    if (convertBackTo) {
      working.Release();
      if (!result) return {};
      DIBHandle back = ConvertBack(result, *convertBackTo);
      if (back) back->AddFlags(flags);
      return back;
    }
  } catch (...) {
    // The result as it stood: empty when the effect threw, unconverted when the conversion back did.
  }
  if (result) result->AddFlags(flags);
  return result;
}

DIBHandle CImageFilter::Benchmark(const DIBHandle& source, const CFilterParams& params) {
  const int threads = SupportsMultithreading() ? GetThreadCount() : 1;
  const int capBefore = m_nMaxThreads;
  std::vector<Milliseconds> times(std::max(threads, 1));
  for (int t = 1; t < threads; ++t) {
    const Clock::time_point start = Clock::now();
    m_nMaxThreads = t;
    const DIBHandle result = Apply(source, params);
    if (!result) break;
    times[t] = Clock::now() - start;
  }
  m_nMaxThreads = -1;
  const Clock::time_point start = Clock::now();
  DIBHandle last = Apply(source, params);
  const Milliseconds total = Clock::now() - start;
  m_nMaxThreads = capBefore;
  if (!last) return last;

  std::string line = "Filter " + GetFilterName() + " - 1 thread in ";
  if (threads < 2) {
    line += Whole(total) + "ms\n";
  } else {
    line += Whole(times[1]) + "ms, ";
    for (int k = 2; k < threads; ++k) {
      line += std::to_string(k) + " threads " + Whole(times[k]) + "ms " + SpeedUp(times[1], times[k]) + "X faster, ";
    }
    line += std::to_string(threads) + " threads " + Whole(total) + "ms " + SpeedUp(times[1], total) + "X faster\n";
  }
  DebugTrace("%s", line.c_str());
  return last;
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

std::string CImageFilter::GetFilterName() const { return FindNameString(GetNameStringID()); }

bool CImageFilter::IsFormatSupported(PixelFormatCode format) const {
  return std::ranges::count(m_Identity.Formats, format) != 0;
}

DIBHandle CImageFilter::ConvertToSupportedFormat(const DIBHandle& source) const {
  if (!source || m_Identity.Formats.empty()) return {};
  return IP_ConvertDIB(source, FindNearestFormat(source->GetPixelFormat(), m_Identity.Formats));
}

}  // namespace qor
