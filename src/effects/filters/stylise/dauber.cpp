#include "effects/filters/stylise/dauber.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>

#include "platform/random.h"

namespace qor {
namespace {

constexpr int kBrushes = 30;
constexpr int kDabFlags = 3000;
// A brush walk longer than this would give sums of 255 x its points beyond 2^31; such a brush is cut to it.
constexpr std::int64_t kLongestBrush = 8421504;
constexpr double kRadiansPerDegree = 0.0174532925;

struct Sums {
  std::int64_t B = 0, G = 0, R = 0;
};

int BrushLength(int brushSize, int width, int height) {
  brushSize = std::min(brushSize, kLargestBrushSize);
  const std::int64_t w = width;
  const std::int64_t h = height;
  const float perMille = static_cast<float>(brushSize) * 0.001f;
  const double length = perMille * std::sqrt(static_cast<double>(h * h + w * w)) * 0.5 + 0.5;
  const auto size = std::max<std::int64_t>(Truncate<std::int64_t>(length), 2);
  return static_cast<int>(size * 255 > (std::int64_t{1} << 31) ? kLongestBrush : size);
}

// A walk of `size` diagonal steps whose x and y steps follow the walk flags from a and b on. A point at least a
// picture's width or height from the origin lies outside wherever the brush is laid, so the points after it are never
// reached, and the walk stops there; this also bounds the work for walks far longer than the picture.
void WalkBrush(CPointList& brush, std::span<const std::uint8_t> walk, int a, int b, int size, int width, int height) {
  int x = 0;
  int y = 0;
  for (int i = 0; i < size; ++i) {
    x += walk[static_cast<std::size_t>(std::int64_t{a} + i)] ? 1 : -1;
    y += walk[static_cast<std::size_t>(std::int64_t{b} + i)] ? 1 : -1;
    if (!brush.Contains(x, y) && !brush.Add(x, y)) return;
    if (std::abs(x) >= width || std::abs(y) >= height) return;
  }
}

bool Daub(ImageView<const Bgr24> in, ImageView<Bgr24> out, const CDauberParams& params, const Progress& progress) {
  const int width = in.Width();
  const int height = in.Height();
  // Seeded as given: every seed is a pattern of its own.
  RandomGenerator random(static_cast<std::uint32_t>(params.Seed));
  const int size = BrushLength(params.BrushSize, width, height);
  if (params.KeepSource) {
    CopyPixels(in, out);
  } else {
    FillPixels(out, WithRgb(Bgr24{}, RedOf(params.Background), GreenOf(params.Background), BlueOf(params.Background)));
  }

  std::vector<std::uint8_t> walk(2 * static_cast<std::size_t>(size));
  for (std::uint8_t& flag : walk) flag = random.Next() < 16383;
  const std::int64_t dabLimit = std::int64_t{params.Density} * 8;
  std::array<bool, kDabFlags> dabs;
  for (bool& flag : dabs) flag = random.Next() <= dabLimit;

  // A brush longer than the generator's range would get a step of 0; it takes every start that the range gives.
  const int step = std::max(RandomGenerator::kMax / size, 1);
  std::array<CPointList, kBrushes> brushes;
  for (CPointList& brush : brushes) {
    const int a = std::min(random.Next() / step, size);
    const int b = std::min(random.Next() / step, size);
    if (!brush.Init(size)) return false;
    WalkBrush(brush, walk, a, b, size, width, height);
  }

  std::vector<POINT> visited;
  int t = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool dab = dabs[static_cast<std::size_t>(t)];
      t = t == kDabFlags - 1 ? 0 : t + 1;
      if (!dab) continue;
      const CPointList& brush = brushes[static_cast<std::size_t>(std::min(random.Next() / 1092, kBrushes - 1))];
      visited.clear();
      Sums sums;
      for (const POINT& offset : brush.Points()) {
        const int px = x + offset.x;
        const int py = y + offset.y;
        if (!in.Contains(px, py)) break;
        const Bgr24 p = in(px, py);
        sums.B += p.B;
        sums.G += p.G;
        sums.R += p.R;
        visited.push_back({px, py});
      }
      const auto count = static_cast<std::int64_t>(visited.size());
      if (count < 2) continue;
      const Bgr24 mean{static_cast<std::uint8_t>(sums.B / count), static_cast<std::uint8_t>(sums.G / count),
                       static_cast<std::uint8_t>(sums.R / count)};
      for (const POINT& point : visited) out(point.x, point.y) = mean;
    }
    if (!progress.Report(y, height)) return false;
  }
  return true;
}

}  // namespace

bool CPointList::Init(int capacity) {
  m_Points.clear();
  m_Index.clear();
  m_Capacity = 0;
  if (capacity < 0) return false;
  try {
    // Storage grows with the points, so a large capacity that is never used costs nothing.
    m_Points.reserve(static_cast<std::size_t>(std::min(capacity, 4096)));
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_Capacity = capacity;
  return true;
}

bool CPointList::Add(int x, int y) {
  if (Count() >= m_Capacity) return false;
  m_Points.push_back({x, y});
  m_Index.insert(KeyOf(x, y));
  return true;
}

bool CPointList::Contains(int x, int y) const { return m_Index.contains(KeyOf(x, y)); }

void CPointList::Rotate(int angle) {
  m_Index.clear();
  for (POINT& point : m_Points) {
    const std::int64_t x = point.x;
    const std::int64_t y = point.y;
    const double r = std::sqrt(static_cast<double>(x * x + y * y));
    const double theta = std::atan2(static_cast<double>(y), static_cast<double>(x)) + angle * kRadiansPerDegree;
    point = {Floor(std::cos(theta) * r + 0.5), Floor(std::sin(theta) * r + 0.5)};
    m_Index.insert(KeyOf(point.x, point.y));
  }
}

CDauber::CDauber() : Effect({.FilterID = 5, .NameStringID = 8146}) {}

DIBHandle CDauber::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  return RenderLike<Bgr24>(
      *source, [&](ImageView<const Bgr24> in, ImageView<Bgr24> out) { return Daub(in, out, params, progress); });
}

DIBHandle CImageFilter::GetDauberImage(const CDauberParams& params) {
  const DIBHandle from = m_Source;
  const CacheKey key(params.BrushSize, params.Density, params.KeepSource, params.Background, params.Seed);
  return m_Caches.DauberImage.Get(key, [&] { return CDauber().Apply(from, params); });
}

}  // namespace qor
