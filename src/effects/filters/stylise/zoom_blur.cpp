#include "effects/filters/stylise/zoom_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qor {
namespace {

// A centre farther out would only cost time: its rays cross the picture nearly in parallel.
constexpr int kLowestCentre = -1000;
constexpr int kHighestCentre = 2000;

struct Sample {
  int X, Y;
  Bgr24 Colour;
};

struct Sums {
  std::int64_t B = 0, G = 0, R = 0;
  Sums operator-(const Sums& o) const { return {B - o.B, G - o.G, R - o.R}; }
};

// Box averages along one ray, the list running from the border inwards. A window is cut off at the ends of the list;
// summing it from prefix sums gives what a sliding window would.
void PaintRay(const std::vector<Sample>& ray, std::vector<Sums>& prefix, std::int64_t length, bool outwards,
              ImageView<Bgr24> out) {
  const auto n = std::ssize(ray);
  prefix.assign(static_cast<std::size_t>(n + 1), {});
  for (std::int64_t i = 0; i < n; ++i) {
    const Bgr24 c = ray[static_cast<std::size_t>(i)].Colour;
    const Sums& before = prefix[static_cast<std::size_t>(i)];
    prefix[static_cast<std::size_t>(i + 1)] = {before.B + c.B, before.G + c.G, before.R + c.R};
  }
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int64_t first = outwards ? std::max<std::int64_t>(j - length + 1, 0) : j;
    const std::int64_t end = outwards ? j + 1 : std::min(j + length, n);
    const Sums sums = prefix[static_cast<std::size_t>(end)] - prefix[static_cast<std::size_t>(first)];
    const std::int64_t count = end - first;
    const Sample& sample = ray[static_cast<std::size_t>(j)];
    out(sample.X, sample.Y) = {static_cast<std::uint8_t>(sums.B / count), static_cast<std::uint8_t>(sums.G / count),
                               static_cast<std::uint8_t>(sums.R / count)};
  }
}

bool ZoomBlur(ImageView<const Bgr24> in, ImageView<Bgr24> out, const CZoomBlurParams& params,
              const Progress& progress) {
  CopyPixels(in, out);
  const int width = in.Width();
  const int height = in.Height();
  const float share = 0.001f;
  const int cx = Truncate(static_cast<float>(std::clamp(params.CentreX, kLowestCentre, kHighestCentre)) * share *
                          static_cast<float>(width));
  const int cy = Truncate(static_cast<float>(std::clamp(params.CentreY, kLowestCentre, kHighestCentre)) * share *
                          static_cast<float>(height));
  const double diagonal = std::sqrt(double(std::int64_t{height} * height + std::int64_t{width} * width));
  const std::int64_t length =
      std::clamp<std::int64_t>(Truncate<std::int64_t>(params.Length * 0.001 * diagonal * 0.2), 1, INT32_MAX);
  const auto capacity = static_cast<std::size_t>(std::max<std::int64_t>(Truncate<std::int64_t>(2 * diagonal), 0));
  const bool outwards = params.Direction != 0;

  std::vector<Sample> ray;
  ray.reserve(capacity);
  std::vector<Sums> prefix;
  // The edges in turn, left, top, right, bottom, as offsets from the centre; the top edge lies one row above the top
  // row, and the right edge one column beyond the last.
  for (int edge = 0; edge < 4; ++edge) {
    const bool upright = edge % 2 == 0;
    const int points = upright ? height : width;
    for (int i = 0; i <= points; ++i) {
      const std::int64_t bx = edge == 0 ? -cx : edge == 2 ? width - cx : i - cx;
      const std::int64_t by = edge == 1 ? height - cy : edge == 3 ? -cy : i - cy;
      const double distance = std::sqrt(double(bx * bx + by * by));
      const double angle = std::atan2(double(by), double(bx));
      const double c = std::cos(angle);
      const double s = std::sin(angle);
      ray.clear();
      for (double rho = distance; rho > 0; rho -= 1) {
        const int x = Truncate(c * rho) + cx;
        const int y = Truncate(s * rho) + cy;
        if (in.Contains(x, y) && ray.size() < capacity) ray.push_back({x, y, in(x, y)});
      }
      if (ray.empty()) continue;  // A report of a ray without samples would have a total of 0.
      PaintRay(ray, prefix, length, outwards, out);
      const int n = static_cast<int>(ray.size());
      if (!progress.Report(n * (edge + 1), 4 * n)) return false;
    }
  }
  return true;
}

}  // namespace

CZoomBlur::CZoomBlur() : Effect({.NameStringID = 8134}) {}

DIBHandle CZoomBlur::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  return RenderLike<Bgr24>(
      *source, [&](ImageView<const Bgr24> in, ImageView<Bgr24> out) { return ZoomBlur(in, out, params, progress); });
}

DIBHandle CImageFilter::GetZoomBlurImage(const CZoomBlurParams& params) {
  const DIBHandle from = m_Source;
  const CacheKey key(params.CentreX, params.CentreY, params.Length, params.Direction);
  return m_Caches.ZoomBlurImage.Get(key, [&] { return CZoomBlur().Apply(from, params); });
}

}  // namespace qor
