#include "effects/detail/convolve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <type_traits>
#include <vector>

#include "image/format_conversion.h"
#include "imaging/reciprocal_division.h"
#include "platform/wide_kernels.h"

namespace qor {
namespace {

// A coefficient that is not 0, at kernel row `Row` and `Offset` samples into the window's part of that row.
struct Tap {
  int Row;
  int Offset;
  std::int32_t Coefficient;
};

// How the sums of a row are divided in signed lanes of `Lane` (16 or 32 bits), whose magnitudes the reciprocal
// takes: not at all for a divisor of 1, which a 16-bit reciprocal cannot express.
template <class Lane>
struct LaneDivision {
  using Reciprocal = ReciprocalDivisor<std::make_unsigned_t<Lane>>;

  bool Divides;
  Reciprocal Magnitude;
  Lane Bias;

  // Whether every sum (up to `largest` in magnitude), its quotient and the bias fit the lane.
  static std::optional<LaneDivision> For(std::int64_t divisor, std::int64_t largest, std::int64_t bias) {
    // The largest sum plus the bias within the lane's positive half; 32-bit lanes keep a bit in hand.
    constexpr std::int64_t kRoom = sizeof(Lane) == 2 ? INT16_MAX : std::int64_t{1} << 30;
    if (largest + std::abs(bias) > kRoom || divisor > kRoom) return std::nullopt;
    if (divisor == 1) return LaneDivision{false, {}, static_cast<Lane>(bias)};
    const auto reciprocal = Reciprocal::For(static_cast<std::uint32_t>(divisor), static_cast<std::uint32_t>(largest));
    if (!reciprocal) return std::nullopt;
    return LaneDivision{true, *reciprocal, static_cast<Lane>(bias)};
  }
};

// Worked out once per run. Sums are 64-bit, so that no coefficient or size can overflow them.
struct ConvolutionPlan {
  std::span<const int> Kernel;
  int Size;
  std::int64_t CoefficientSum;
  std::int64_t Divisor;  // 1 when the sums are not divided.
  std::int64_t Bias;
  bool RestoreBorder;
  // When the sums fit 16-bit lanes (every stylise kernel does), else 32-bit ones, the sums of a row's inner pixels
  // are added up in lanes over the taps that are not 0. Kernels too large for either sum each pixel in 64 bits.
  std::optional<LaneDivision<std::int16_t>> HalfLanes;
  std::optional<LaneDivision<std::int32_t>> FullLanes;
  std::vector<Tap> Taps;
  // Where the kernel does not fit, every tap reads the pixel itself: the result of each level.
  std::array<std::uint8_t, 256> OfCentre;

  std::uint8_t Scaled(std::int64_t sum) const { return Saturate<std::uint8_t>(sum / Divisor + Bias); }
};

ConvolutionPlan PlanOf(const CConvolveParams& params, std::span<const int> kernel) {
  const std::int64_t sum = std::accumulate(kernel.begin(), kernel.end(), std::int64_t{0});
  const std::int64_t divisor = params.Divisor > 1 ? params.Divisor : sum > 1 ? sum : 1;
  const auto magnitude = [](std::int64_t total, int c) { return total + std::abs(std::int64_t{c}); };
  const std::int64_t largest = std::accumulate(kernel.begin(), kernel.end(), std::int64_t{0}, magnitude) * 255;
  ConvolutionPlan plan{.Kernel = kernel,
                       .Size = params.Size,
                       .CoefficientSum = sum,
                       .Divisor = divisor,
                       .Bias = params.Bias,
                       .RestoreBorder = params.RestoreBorder,
                       .HalfLanes = LaneDivision<std::int16_t>::For(divisor, largest, params.Bias),
                       .FullLanes = {},
                       .Taps = {},
                       .OfCentre = {}};
  for (int level = 0; level < 256; ++level) plan.OfCentre[level] = plan.Scaled(sum * level);
  if (!plan.HalfLanes) plan.FullLanes = LaneDivision<std::int32_t>::For(divisor, largest, params.Bias);
  if (plan.HalfLanes || plan.FullLanes) {
    for (int r = 0; r < plan.Size; ++r) {
      for (int k = 0; k < plan.Size; ++k) {
        if (const int c = kernel[static_cast<std::size_t>(r) * plan.Size + k]; c != 0)
          plan.Taps.push_back({r, 3 * k, c});
      }
    }
  }
  return plan;
}

// The taps that one pass over a row's sums adds: fewer passes than taps, with their coefficients and rows held in
// registers. Five take the edge kernel in two passes, the pencil's Laplacian in one and the hatching in three. A pass
// with fewer taps fills the rest with coefficient 0 on its first tap's samples.
constexpr int kTapsPerPass = 5;

struct TapPass {
  std::array<const std::uint8_t*, kTapsPerPass> Samples;
  std::array<std::int32_t, kTapsPerPass> Coefficients;
};

// The inner samples of one output row, where the whole kernel fits: inner sample j of a pass's tap t is
// Samples[t][j]. The first pass sets the sums, the others add to them; there is always one. Every sum fits the lane
// (the plan made sure), so the narrowing casts lose nothing. Quotients truncate towards zero, as the 64-bit path's do.
template <class Lane>
QORFX_KERNEL_BODY void ConvolveRowBody(const TapPass* passes, int passCount, int count, Lane* sums, std::uint8_t* out,
                                       LaneDivision<Lane> division) {
  using Magnitude = std::make_unsigned_t<Lane>;
  for (int p = 0; p < passCount; ++p) {
    // Copied out, so that the stores to the sums cannot be taken to change them.
    std::array<const std::uint8_t*, kTapsPerPass> tap;
    std::array<Lane, kTapsPerPass> weight;
    for (int t = 0; t < kTapsPerPass; ++t) {
      tap[t] = passes[p].Samples[t];
      weight[t] = static_cast<Lane>(passes[p].Coefficients[t]);
    }
    for (int j = 0; j < count; ++j) {
      Lane sum = p == 0 ? Lane{0} : sums[j];
      for (int t = 0; t < kTapsPerPass; ++t) sum = static_cast<Lane>(sum + weight[t] * tap[t][j]);
      sums[j] = sum;
    }
  }
  const Lane bias = division.Bias;
  constexpr Lane kWhite = 255;
  if (!division.Divides) {
    for (int j = 0; j < count; ++j)
      out[j] = static_cast<std::uint8_t>(std::clamp(static_cast<Lane>(sums[j] + bias), Lane{0}, kWhite));
    return;
  }
  const auto reciprocal = division.Magnitude;
  for (int j = 0; j < count; ++j) {
    const Lane sum = sums[j];
    const auto quotient = static_cast<Lane>(reciprocal.Divide(static_cast<Magnitude>(sum < 0 ? -sum : sum)));
    out[j] = static_cast<std::uint8_t>(
        std::clamp(static_cast<Lane>((sum < 0 ? -quotient : quotient) + bias), Lane{0}, kWhite));
  }
}

template <class Lane>
void ConvolveRowPlain(const TapPass* passes, int passCount, int count, Lane* sums, std::uint8_t* out,
                      LaneDivision<Lane> division) {
  ConvolveRowBody(passes, passCount, count, sums, out, division);
}

template <class Lane>
QORFX_WIDE_KERNEL void ConvolveRowWide(const TapPass* passes, int passCount, int count, Lane* sums, std::uint8_t* out,
                                       LaneDivision<Lane> division) {
  ConvolveRowBody(passes, passCount, count, sums, out, division);
}

bool Convolve(ImageView<const Bgr24> in, ImageView<Bgr24> out, const ConvolutionPlan& plan, const Progress& progress) {
  const int width = in.Width();
  const int height = in.Height();
  const int half = plan.Size / 2;
  const auto fillFromCentre = [&](std::span<const Bgr24> from, std::span<Bgr24> to, int first, int end) {
    for (int x = first; x < end; ++x) {
      const Bgr24 centre = from[x];
      to[x] = {plan.OfCentre[centre.B], plan.OfCentre[centre.G], plan.OfCentre[centre.R]};
    }
  };
  const auto sumPixels = [&](int y, std::span<Bgr24> target) {
    for (int x = half; x < width - half; ++x) {
      std::int64_t blue = 0, green = 0, red = 0;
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
      target[x] = {plan.Scaled(blue), plan.Scaled(green), plan.Scaled(red)};
    }
  };
  const auto halfRow = PickKernel(ConvolveRowPlain<std::int16_t>, ConvolveRowWide<std::int16_t>);
  const auto fullRow = PickKernel(ConvolveRowPlain<std::int32_t>, ConvolveRowWide<std::int32_t>);
  const auto samples = in.Samples();
  const auto outSamples = out.Samples();
  const std::size_t innerSamples = 3 * static_cast<std::size_t>(width - 2 * half);
  const std::size_t passCount = std::max<std::size_t>((plan.Taps.size() + kTapsPerPass - 1) / kTapsPerPass, 1);
  struct Scratch {
    std::vector<TapPass> Passes;
    std::vector<std::int16_t> HalfSums;
    std::vector<std::int32_t> FullSums;
  };
  const auto makeScratch = [&] {
    Scratch scratch;
    scratch.Passes.resize(passCount);
    scratch.HalfSums.resize(plan.HalfLanes ? innerSamples : 0);
    scratch.FullSums.resize(plan.FullLanes ? innerSamples : 0);
    return scratch;
  };
  const bool done = ForEachRow(height, ByRow(progress, height), makeScratch, [&](int y, Scratch& scratch) {
    const auto source = in.Row(y);
    const auto target = out.Row(y);
    if (y < half || y >= height - half) {
      fillFromCentre(source, target, 0, width);
      return;
    }
    fillFromCentre(source, target, 0, half);
    fillFromCentre(source, target, width - half, width);
    if (!plan.HalfLanes && !plan.FullLanes) {
      sumPixels(y, target);
      return;
    }
    const std::uint8_t* first = samples.Row(y - half).data();
    for (std::size_t t = 0; t < passCount * kTapsPerPass; ++t) {
      TapPass& pass = scratch.Passes[t / kTapsPerPass];
      if (t < plan.Taps.size()) {
        const Tap& tap = plan.Taps[t];
        pass.Samples[t % kTapsPerPass] = samples.Row(y - half + tap.Row).data() + tap.Offset;
        pass.Coefficients[t % kTapsPerPass] = tap.Coefficient;
      } else {
        pass.Samples[t % kTapsPerPass] = t % kTapsPerPass == 0 ? first : pass.Samples[0];
        pass.Coefficients[t % kTapsPerPass] = 0;
      }
    }
    std::uint8_t* inner = outSamples.Row(y).subspan(3 * static_cast<std::size_t>(half)).data();
    const auto count = static_cast<int>(innerSamples);
    if (plan.HalfLanes) {
      halfRow(scratch.Passes.data(), static_cast<int>(passCount), count, scratch.HalfSums.data(), inner,
              *plan.HalfLanes);
    } else {
      fullRow(scratch.Passes.data(), static_cast<int>(passCount), count, scratch.FullSums.data(), inner,
              *plan.FullLanes);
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
