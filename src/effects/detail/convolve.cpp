#include "effects/detail/convolve.h"

#include <cmath>
#include <cstdint>
#include <numeric>

#include "image/format_conversion.h"

namespace qor {
namespace {

// Worked out once per run. Sums are 64-bit, so that no coefficient or size can overflow them.
struct ConvolutionPlan {
  std::span<const int> Kernel;
  int Size;
  std::int64_t CoefficientSum;
  std::int64_t Divisor;  // 1 when the sums are not divided.
  std::int64_t Bias;
  bool RestoreBorder;

  std::uint8_t Scaled(std::int64_t sum) const { return Saturate<std::uint8_t>(sum / Divisor + Bias); }
};

ConvolutionPlan PlanOf(const CConvolveParams& params, std::span<const int> kernel) {
  const std::int64_t sum = std::accumulate(kernel.begin(), kernel.end(), std::int64_t{0});
  return {.Kernel = kernel,
          .Size = params.Size,
          .CoefficientSum = sum,
          .Divisor = params.Divisor > 1 ? params.Divisor
                     : sum > 1          ? sum
                                        : 1,
          .Bias = params.Bias,
          .RestoreBorder = params.RestoreBorder};
}

bool Convolve(ImageView<const Bgr24> in, ImageView<Bgr24> out, const ConvolutionPlan& plan, const Progress& progress) {
  const int width = in.Width();
  const int height = in.Height();
  const int half = plan.Size / 2;
  const auto isInterior = [&](int x, int y) { return x >= half && x < width - half && y >= half && y < height - half; };
  const bool done = ForEachRow(height, ByRow(progress, height), [&](int y) {
    const auto target = out.Row(y);
    for (int x = 0; x < width; ++x) {
      std::int64_t blue = 0, green = 0, red = 0;
      if (isInterior(x, y)) {
        const int* coefficient = plan.Kernel.data();
        for (int r = 0; r < plan.Size; ++r) {
          const auto window = in.Row(y - half + r).subspan(x - half, plan.Size);
          for (const Bgr24 tap : window) {
            blue += std::int64_t{*coefficient} * tap.B;
            green += std::int64_t{*coefficient} * tap.G;
            red += std::int64_t{*coefficient} * tap.R;
            ++coefficient;
          }
        }
      } else {
        const Bgr24 centre = in(x, y);
        blue = plan.CoefficientSum * centre.B;
        green = plan.CoefficientSum * centre.G;
        red = plan.CoefficientSum * centre.R;
      }
      target[x] = {plan.Scaled(blue), plan.Scaled(green), plan.Scaled(red)};
    }
  });
  if (!done) return false;
  if (plan.RestoreBorder) {
    ForEachRow(height, [&](int y) {
      const auto from = in.Row(y);
      const auto to = out.Row(y);
      if (y < half || y >= height - half) {
        std::ranges::copy(from, to.begin());
        return;
      }
      std::ranges::copy(from.first(half), to.begin());
      std::ranges::copy(from.last(half), to.end() - half);
    });
  }
  return true;
}

}  // namespace

void CConvolveParams::SetKernel(const ConvolutionKernel& kernel) {
  Kernel = kernel.Coefficients;
  Size = kernel.Size;
  Divisor = kernel.Divisor;
  Bias = kernel.Bias;
}

CConvolve::CConvolve() : Effect({.FilterID = 4, .NameStringID = 8142}) {}

DIBHandle CConvolve::Render(const DIBHandle& source, const Params& params) {
  const int size = params.Size;
  const std::span<const int> kernel = params.Coefficients();
  if (size < 1 || size % 2 == 0 || size > source->GetWidth() || size > source->GetHeight()) return {};
  if (std::int64_t{size} * size > std::ssize(kernel)) return {};
  const std::span<const int> used = kernel.first(static_cast<std::size_t>(size) * size);
  // Only kernels of billions of coefficients near the limit could carry a sum past 64 bits.
  const double largestSum =
      std::accumulate(used.begin(), used.end(), 0.0,
                      [](double total, int c) { return total + std::abs(static_cast<double>(c)); }) *
      255;
  if (largestSum > 0x1p62) return {};
  const ConvolutionPlan plan = PlanOf(params, used);
  const Progress progress = params.GetProgress();
  return RenderLike<Bgr24>(*source, [&](auto in, auto out) { return Convolve(in, out, plan, progress); });
}

DIBHandle CImageFilter::GetConvolvedImage(const ConvolutionKernel& kernel, const Progress& progress) {
  const DIBHandle from = m_Source;
  return m_Caches.ConvolvedImage.Get(CacheKey(kernel.PresetIndex), [&] {
    CConvolveParams params;
    params.SetKernel(kernel);
    params.SetProgress(progress);
    const DIBHandle convolved = CConvolve().Apply(from, params);
    return convolved ? IP_ConvertDIB(convolved, PF_Grey8) : DIBHandle();
  });
}

}  // namespace qor
