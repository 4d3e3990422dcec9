#include "effects/detail/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/rounding.h"

namespace qor {
namespace {

// Both line filters run `lanes` lines side by side: in(j) points at the lanes of position j of the line (0 <= j <
// length) and out(k) at where output k goes. Outside the line the end samples repeat; at output time the taps that fell
// outside are taken out again with their whole-number weight, so each output is a weighted mean of the line's own
// samples. The running sums make the cost per sample independent of the half width n.

// A fractional tent evaluated with a running sum S and its slope D. In double, every step is exact for any radius
// below some ten thousand pixels, which keeps a flat picture flat even where the result is truncated.
template <class Sample, bool kRoundHalf>
struct PreciseTent {
  using Sum = double;

  template <class In, class Out>
  static void Run(const TentKernel& kernel, std::int64_t length, int lanes, Sum* sums, Sum* slopes, const In& in,
                  const Out& out) {
    const std::int64_t n = kernel.HalfWidth;
    const double alpha = kernel.Fraction;
    const auto at = [&](std::int64_t j) { return in(std::clamp<std::int64_t>(j, 0, length - 1)); };
    const Sample* first = in(0);
    const Sample* last = in(length - 1);
    for (int i = 0; i < lanes; ++i) {
      sums[i] = first[i];
      slopes[i] = -static_cast<double>(first[i]);
    }
    for (std::int64_t k = -2 * n - 1; k < length; ++k) {
      const Sample* entering = at(k + n);
      for (int i = 0; i < lanes; ++i) {
        sums[i] += alpha * entering[i] + slopes[i];
        slopes[i] += entering[i];
      }
      if (k >= 0) {
        const double top = BorderWeight(n - k, kernel.Fraction);
        const double bottom = BorderWeight(k + 1 + n - length, kernel.Fraction);
        const double weight = kernel.Norm - (top + bottom);
        const Sample* leaving = at(k - n - 1);
        const Sample* trailing = at(k - n);
        const Sample* centre = in(k);
        Sample* target = out(k);
        for (int i = 0; i < lanes; ++i) {
          sums[i] -= alpha * leaving[i];
          slopes[i] += int{trailing[i]} - 2 * int{centre[i]};
          const double mean = (sums[i] - (first[i] * top + last[i] * bottom)) / weight;
          // Saturating: rounding errors may carry the mean of white past the maximum.
          target[i] = kRoundHalf ? RoundHalfUp<Sample>(mean) : Truncate<Sample>(mean);
        }
      } else if (k >= -n) {
        for (int i = 0; i < lanes; ++i) slopes[i] -= 2.0 * first[i];
      }
    }
  }

  // The whole-number part of the weight of `outside` taps beyond an end; its fraction stays with the end sample.
  static double BorderWeight(std::int64_t outside, float alpha) {
    if (outside <= 0) return 0;
    const std::int64_t wholeTaps = outside * (outside - 1) / 2;  // exact: one of two neighbours is even
    return Truncate<std::int64_t>(static_cast<float>(wholeTaps) + static_cast<float>(outside) * alpha);
  }
};

// A whole-number tent in integers; each output is the exact weighted mean, rounded to nearest with halves up.
template <class Sample>
struct FastTent {
  using Sum = std::int64_t;

  template <class In, class Out>
  static void Run(const TentKernel& kernel, std::int64_t length, int lanes, Sum* sums, Sum* slopes, const In& in,
                  const Out& out) {
    const std::int64_t n = kernel.HalfWidth;
    const std::int64_t start = n * n / 2;
    const auto at = [&](std::int64_t j) { return in(std::clamp<std::int64_t>(j, 0, length - 1)); };
    const Sample* first = in(0);
    const Sample* last = in(length - 1);
    std::fill_n(sums, lanes, start);
    std::fill_n(slopes, lanes, 0);
    for (std::int64_t k = -2 * n; k < length; ++k) {
      if (k >= 0) {
        const std::int64_t top = BorderWeight(n - k);
        const std::int64_t bottom = BorderWeight(k + 1 + n - length);
        const std::int64_t divisor = n * n - (top + bottom);
        const Sample* trailing = at(k - n);
        const Sample* centre = in(k);
        Sample* target = out(k);
        for (int i = 0; i < lanes; ++i) {
          slopes[i] += std::int64_t{trailing[i]} - 2 * std::int64_t{centre[i]};
          const std::int64_t inside = sums[i] - start - (first[i] * top + last[i] * bottom);
          target[i] = Saturate<Sample>((inside + divisor / 2) / divisor);
        }
      } else if (k >= -n) {
        for (int i = 0; i < lanes; ++i) slopes[i] -= 2 * std::int64_t{first[i]};
      }
      const Sample* entering = at(k + n);
      for (int i = 0; i < lanes; ++i) {
        slopes[i] += entering[i];
        sums[i] += slopes[i];
      }
    }
  }

  static std::int64_t BorderWeight(std::int64_t outside) { return outside > 0 ? outside * (outside - 1) / 2 : 0; }
};

// Columns are filtered this many pixels at a time, stepping down the rows together: the reads stay in a few cache
// lines per row, and the sums of a group fit in the first-level cache.
constexpr int kColumnGroup = 64;

template <class Pixel, class Tent>
bool Blur(ImageView<const Pixel> source, ImageView<Pixel> result, const TentKernel& kernel, const Progress& progress) {
  using Sample = SampleOf<Pixel>;
  using Sum = typename Tent::Sum;
  constexpr int kLanes = kSamplesPerPixel<Pixel>;
  const int width = source.Width();
  const int height = source.Height();
  const auto in = source.Samples();
  const auto out = result.Samples();
  const double total = static_cast<double>(width) + height;
  const auto reportFrom = [&](int done) {
    return RowReporter(
        [progress, done, total](RowsDone rows) { return progress.ReportFraction((done + rows.Count) / total); });
  };

  const bool columnsDone = ForEachBlock(width, reportFrom(0), [&](RowRange columns, RowFinished finished) {
    std::vector<Sum> sums(kColumnGroup * kLanes);
    std::vector<Sum> slopes(kColumnGroup * kLanes);
    for (int x = columns.First; x < columns.End; x += kColumnGroup) {
      const int end = std::min(x + kColumnGroup, columns.End);
      const std::ptrdiff_t offset = std::ptrdiff_t{x} * kLanes;
      Tent::Run(
          kernel, height, (end - x) * kLanes, sums.data(), slopes.data(),
          [&](std::int64_t y) { return in.Row(static_cast<int>(y)).data() + offset; },
          [&](std::int64_t y) { return out.Row(static_cast<int>(y)).data() + offset; });
      for (int column = x; column < end; ++column) {
        if (!finished(column)) return;
      }
    }
  });
  if (!columnsDone) return false;

  struct RowScratch {
    std::vector<Sample> Line;
    std::vector<Sum> Sums, Slopes;
  };
  const auto makeScratch = [&] {
    return RowScratch{std::vector<Sample>(static_cast<std::size_t>(width) * kLanes), std::vector<Sum>(kLanes),
                      std::vector<Sum>(kLanes)};
  };
  return ForEachRow(height, reportFrom(width), makeScratch, [&](int y, RowScratch& scratch) {
    // The row is filtered in place, so the filter reads a copy of it.
    const auto row = out.Row(y);
    std::ranges::copy(row, scratch.Line.begin());
    Tent::Run(
        kernel, width, kLanes, scratch.Sums.data(), scratch.Slopes.data(),
        [&](std::int64_t x) { return scratch.Line.data() + x * kLanes; },
        [&](std::int64_t x) { return row.data() + x * kLanes; });
    if constexpr (kLanes == 4) {
      for (Pixel& pixel : result.Row(y)) pixel.A = 255;
    }
  });
}

template <class Pixel>
bool BlurInMode(ImageView<const Pixel> source, ImageView<Pixel> result, const TentKernel& kernel, bool fast,
                bool roundHalf, const Progress& progress) {
  using Sample = SampleOf<Pixel>;
  if (fast) return Blur<Pixel, FastTent<Sample>>(source, result, kernel, progress);
  if (roundHalf) return Blur<Pixel, PreciseTent<Sample, true>>(source, result, kernel, progress);
  return Blur<Pixel, PreciseTent<Sample, false>>(source, result, kernel, progress);
}

}  // namespace

TentKernel TentKernel::Of(float radius, GaussianBlurMode mode) {
  const float limited = std::min(radius, kMaxBlurRadius);
  if (mode != GaussianBlurMode::Precise) {
    const int n = static_cast<int>(CGaussianBlur::GetFastHalfWidth(limited));
    return {.HalfWidth = n, .Fraction = 0, .Norm = static_cast<double>(n) * n};
  }
  const float scaled = CGaussianBlur::GetScaledRadius(limited);
  const float s = std::sqrt(scaled * scaled + 1.0f);
  const int n = Floor<int>(s);
  const float alpha = s - static_cast<float>(n);
  return {.HalfWidth = n, .Fraction = alpha, .Norm = (2.0 * n + 1) * alpha + static_cast<double>(n) * n};
}

CGaussianBlur::CGaussianBlur()
    : Effect({.FilterID = 10, .NameStringID = 8152, .Formats = {PF_BGR24, PF_RGBA64, PF_Grey8, PF_Grey16}}) {}

unsigned CGaussianBlur::GetFastHalfWidth(float radius) {
  return std::min(Truncate<unsigned>(0.75f * radius + 0.5f), 0xFFFFFFFEu) + 1;
}

float CGaussianBlur::GetScaledRadius(float radius) { return 0.75f * radius; }

DIBHandle CGaussianBlur::Render(const DIBHandle& source, const Params& params) {
  if (!(params.Radius >= 0)) return {};
  const TentKernel kernel = TentKernel::Of(params.Radius, params.Mode);
  const bool fast = params.Mode != GaussianBlurMode::Precise;
  const Progress progress = params.GetProgress();
  return Filled(NewDIBLike(*source), [&](CDIB& result) {
    const bool inStrips = source->IsInStrips() || result.IsInStrips();
    return TransformPixels<Grey8, Grey16, Bgr24, Rgba64>(*source, result, [&](auto in, auto out) {
      using Pixel = typename decltype(out)::Value;
      constexpr bool kGrey = !ColourPixel<Pixel>;
      if (kGrey && inStrips) return false;
      // Grey pictures and pictures in strips truncate their means, the others round them.
      return BlurInMode(in, out, kernel, fast, !kGrey && !inStrips, progress);
    });
  });
}

DIBHandle CImageFilter::GetBlurredImage(float radius, GaussianBlurMode mode, const Progress& progress,
                                        const DIBHandle& source) {
  // A copy: the request may name the cached image itself, which is dropped before the new one is made.
  const DIBHandle from = source ? source : m_Source;
  return m_Caches.BlurredImage.Get(RadiusKey{radius}, [&] {
    CGaussianBlurParams params;
    params.Radius = radius;
    params.Mode = mode;
    params.SetProgress(progress);
    return CGaussianBlur().Apply(from, params);
  });
}

}  // namespace qor
