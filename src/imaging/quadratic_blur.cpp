#include "imaging/quadratic_blur.h"

#include <algorithm>
#include <new>
#include <vector>

#include "image/image_view.h"
#include "image/plane.h"
#include "image/row_driver.h"

namespace qor {
namespace {

// W[k] for k = 0..2r: (r + 1 - |k - r|)^2, so 1 at both ends and (r + 1)^2 at the centre.
std::vector<std::int64_t> QuadraticWeights(int radius) {
  std::vector<std::int64_t> weights(2 * static_cast<std::size_t>(radius) + 1);
  for (int k = 0; k <= 2 * radius; ++k) {
    const std::int64_t w = radius + 1 - std::abs(k - radius);
    weights[k] = w * w;
  }
  return weights;
}

// The weights of one output position whose window starts `first` positions before it on a line of `length`.
struct Window {
  int FirstWeight;  // Index into the weights of the first one inside the line.
  int LastWeight;
  std::int64_t Sum;
};

Window WindowAt(int position, int length, int radius, std::span<const std::int64_t> weights) {
  Window window{std::max(0, radius - position), std::min(2 * radius, length - 1 + radius - position), 0};
  for (int k = window.FirstWeight; k <= window.LastWeight; ++k) window.Sum += weights[k];
  return window;
}

// The percentage of the whole task after `step` of 2 x height rows.
RowReporter HalfOfTwo(const Progress& progress, int height, int before) {
  return RowReporter([&progress, height, before](RowsDone done) {
    const double share = (progress.End - progress.Start) * (before + done.Count - 1) / (2.0 * height);
    return progress.Report(Truncate((progress.Start + share) * 100), 100);
  });
}

template <class Pixel>
bool QuadraticBlur(ImageView<const Pixel> in, ImageView<Pixel> out, int radius, const Progress& progress) {
  using Sample = SampleOf<Pixel>;
  constexpr int kN = kChannels<Pixel>;
  const int width = in.Width();
  const int height = in.Height();
  const std::vector<std::int64_t> weights = QuadraticWeights(radius);

  // Along the rows, into n values a pixel without the fourth word.
  Plane<Sample> along(width * kN, height);
  const bool rowsDone = ForEachRow(RowRange(height), HalfOfTwo(progress, height, 0), [&](int y) {
    const auto source = in.Row(y);
    const auto target = along.Row(y);
    for (int x = 0; x < width; ++x) {
      const Window window = WindowAt(x, width, radius, weights);
      for (int c = 0; c < kN; ++c) {
        std::int64_t sum = 0;
        for (int k = window.FirstWeight; k <= window.LastWeight; ++k) {
          sum += weights[k] * Channel(source[x - radius + k], c);
        }
        target[x * kN + c] = static_cast<Sample>(sum / window.Sum);
      }
    }
  });
  if (!rowsDone) return false;

  // Down the columns, a whole row of sums at a time so that memory is walked by rows.
  const auto makeSums = [&] { return std::vector<std::int64_t>(static_cast<std::size_t>(width) * kN); };
  return ForEachRow(RowRange(height), HalfOfTwo(progress, height, height), makeSums,
                    [&](int y, std::vector<std::int64_t>& sums) {
                      const Window window = WindowAt(y, height, radius, weights);
                      std::ranges::fill(sums, 0);
                      for (int k = window.FirstWeight; k <= window.LastWeight; ++k) {
                        const auto row = along.Row(y - radius + k);
                        for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += weights[k] * row[i];
                      }
                      const auto target = out.Row(y);
                      for (int x = 0; x < width; ++x) {
                        Pixel pixel{};  // The fourth word of a 64-bit pixel is 0.
                        for (int c = 0; c < kN; ++c) {
                          Channel(pixel, c) = static_cast<Sample>(sums[x * kN + c] / window.Sum);
                        }
                        target[x] = pixel;
                      }
                    });
}

template <class... Pixels>
bool RunQuadratic(const CDIB& source, CDIB& target, int radius, const Progress& progress) {
  if (radius < 1 || radius > kQuadraticBlurMaxRadius || source.GetSize() != target.GetSize()) return false;
  try {
    return TransformPixels<Pixels...>(source, target,
                                      [&](auto in, auto out) { return QuadraticBlur(in, out, radius, progress); });
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool IP_QuadraticBlur8(const CDIB& source, CDIB& target, int radius, const Progress& progress) {
  return RunQuadratic<Grey8, Bgr24>(source, target, radius, progress);
}

bool IP_QuadraticBlur16(const CDIB& source, CDIB& target, int radius, const Progress& progress) {
  return RunQuadratic<Grey16, Rgba64>(source, target, radius, progress);
}

}  // namespace qor
