#include "effects/filters/stylise/radial_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace qor {
namespace {

// A full turn, as the circles have always measured it: 2 pi in single precision.
constexpr double kFullTurn = 6.2831854820251465;
// Circles are sampled every this many pixels of arc.
constexpr double kArcStep = 0.4;
constexpr double kRadiansPerDegree = 0.0174532925;
// A centre farther out would only cost time: the arcs that cross the picture are then nearly straight.
constexpr int kLowestCentre = -1000;
constexpr int kHighestCentre = 2000;
constexpr std::int64_t kNoGap = std::numeric_limits<std::int64_t>::max();

struct Sample {
  int X, Y;
  Bgr24 Colour;
  bool AfterGap;  // The position before it on the circle lay outside the picture.
};

struct Sums {
  std::int64_t B = 0, G = 0, R = 0;
  Sums operator+(const Sums& o) const { return {B + o.B, G + o.G, R + o.R}; }
  Sums operator-(const Sums& o) const { return {B - o.B, G - o.G, R - o.R}; }
  Sums operator*(std::int64_t k) const { return {B * k, G * k, R * k}; }
};

// Box averages along one circle. Windows are summed from prefix sums, which gives what a window that slides or is
// rebuilt sample by sample would, in time independent of its length.
class Circle {
 public:
  Circle(std::span<const Sample> samples, std::int64_t length, bool forward)
      : m_Samples(samples), m_N(std::ssize(samples)), m_Length(length), m_Forward(forward) {
    m_Prefix.resize(static_cast<std::size_t>(m_N + 1));
    for (std::int64_t i = 0; i < m_N; ++i) {
      const Bgr24 c = samples[static_cast<std::size_t>(i)].Colour;
      m_Prefix[static_cast<std::size_t>(i + 1)] = m_Prefix[static_cast<std::size_t>(i)] + Sums{c.B, c.G, c.R};
    }
    FindGaps();
  }

  void Paint(ImageView<Bgr24> out) const {
    bool previousFull = false;
    bool previousMetGap = true;
    for (std::int64_t j = 0; j < m_N; ++j) {
      const Sample& sample = m_Samples[static_cast<std::size_t>(j)];
      // A full window without a gap slides by one sample while it stays inside the list; it then ignores gaps.
      const bool slides =
          previousFull && !previousMetGap && !sample.AfterGap && (m_Forward ? j + m_Length < m_N : m_Length < j);
      std::int64_t count = m_Length;
      Sums sums;
      bool metGap = false;
      if (slides) {
        sums = m_Forward ? Segment(j, m_Length) : Segment(j - m_Length + 1, m_Length);
      } else {
        // A rebuilt window wraps around the circle and ends after the first sample that follows a gap.
        const std::int64_t toGap =
            m_Forward ? m_ForwardToGap[static_cast<std::size_t>(j)] : m_BackwardToGap[static_cast<std::size_t>(j)];
        metGap = toGap <= m_Length;
        count = std::min(m_Length, toGap);
        sums = Window(j, count);
      }
      out(sample.X, sample.Y) = {static_cast<std::uint8_t>(sums.B / count), static_cast<std::uint8_t>(sums.G / count),
                                 static_cast<std::uint8_t>(sums.R / count)};
      previousFull = count == m_Length;
      previousMetGap = metGap;
    }
  }

 private:
  // Samples first <= i < first + count, with 0 <= first and count <= n, wrapping past the end.
  Sums Segment(std::int64_t first, std::int64_t count) const {
    const auto at = [&](std::int64_t i) { return m_Prefix[static_cast<std::size_t>(i)]; };
    if (first + count <= m_N) return at(first + count) - at(first);
    return at(m_N) - at(first) + at(first + count - m_N);
  }

  // `count` samples from j on in the window's direction, going around as often as it takes.
  Sums Window(std::int64_t j, std::int64_t count) const {
    const std::int64_t turns = count / m_N;
    const std::int64_t rest = count % m_N;
    const std::int64_t first = m_Forward ? j : ((j - rest + 1) % m_N + m_N) % m_N;
    return m_Prefix[static_cast<std::size_t>(m_N)] * turns + Segment(first, rest);
  }

  // For each sample, how many samples from it to the first one after a gap, both counted, in each direction.
  void FindGaps() {
    m_ForwardToGap.assign(static_cast<std::size_t>(m_N), kNoGap);
    m_BackwardToGap.assign(static_cast<std::size_t>(m_N), kNoGap);
    std::int64_t last = -1;
    for (std::int64_t i = 2 * m_N - 1; i >= 0; --i) {
      if (m_Samples[static_cast<std::size_t>(i % m_N)].AfterGap) last = i;
      if (i < m_N && last >= 0) m_ForwardToGap[static_cast<std::size_t>(i)] = last - i + 1;
    }
    last = -1;
    for (std::int64_t i = 0; i < 2 * m_N; ++i) {
      if (m_Samples[static_cast<std::size_t>(i % m_N)].AfterGap) last = i;
      if (i >= m_N && last >= 0) m_BackwardToGap[static_cast<std::size_t>(i - m_N)] = i - last + 1;
    }
  }

  std::span<const Sample> m_Samples;
  std::int64_t m_N;
  std::int64_t m_Length;
  bool m_Forward;
  std::vector<Sums> m_Prefix;
  std::vector<std::int64_t> m_ForwardToGap;
  std::vector<std::int64_t> m_BackwardToGap;
};

int CornerDistance(std::int64_t dx, std::int64_t dy) { return Truncate(std::sqrt(double(dx * dx + dy * dy))); }

bool SpinBlur(ImageView<const Bgr24> in, ImageView<Bgr24> out, const CRadialBlurParams& params,
              const Progress& progress) {
  CopyPixels(in, out);
  const int width = in.Width();
  const int height = in.Height();
  const int cx = Truncate(std::clamp(params.CentreX, kLowestCentre, kHighestCentre) * 0.001 * width);
  const int cy = Truncate(std::clamp(params.CentreY, kLowestCentre, kHighestCentre) * 0.001 * height);
  const int radii = 2 + std::max({CornerDistance(cx, height - cy), CornerDistance(width - cx, height - cy),
                                  CornerDistance(width - cx, cy), CornerDistance(cx, cy)});
  const auto capacity = static_cast<std::size_t>(3 * (1 + Truncate<std::int64_t>(kFullTurn * radii)));
  std::vector<Sample> samples;
  samples.reserve(capacity);
  const bool forward = params.Direction != 0;
  for (int r = 0; r < radii; ++r) {
    samples.clear();
    const double step = std::atan2(kArcStep, r);
    bool afterGap = false;
    for (std::int64_t k = 0;; ++k) {
      const double angle = static_cast<double>(k) * step;
      if (!(angle < kFullTurn)) break;
      const int x = Truncate(std::cos(angle) * r) + cx;
      const int y = Truncate(std::sin(angle) * r) + cy;
      if (!in.Contains(x, y)) {
        afterGap = true;
      } else if (samples.size() < capacity) {
        samples.push_back({x, y, in(x, y), afterGap});
        afterGap = false;
      }
    }
    if (!samples.empty()) {
      const std::int64_t length = Truncate<std::int64_t>(double(r) * params.Angle * kRadiansPerDegree) + 1;
      Circle(samples, std::clamp<std::int64_t>(length, 1, INT32_MAX), forward).Paint(out);
    }
    if (!progress.Report(r, radii)) return false;
  }
  return true;
}

}  // namespace

CRadialBlur::CRadialBlur() : Effect({.NameStringID = 8160}) {}

DIBHandle CRadialBlur::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  return RenderLike<Bgr24>(
      *source, [&](ImageView<const Bgr24> in, ImageView<Bgr24> out) { return SpinBlur(in, out, params, progress); });
}

DIBHandle CImageFilter::GetRadialBlurImage(const CRadialBlurParams& params) {
  const DIBHandle from = m_Source;
  const CacheKey key(params.CentreX, params.CentreY, params.Angle, params.Direction);
  return m_Caches.RadialBlurImage.Get(key, [&] { return CRadialBlur().Apply(from, params); });
}

}  // namespace qor
