#include "develop/processor/repair_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qor {
namespace {

const FilterIdentity kRepairFilterIdentity = {.Formats = {PF_BGR24, PF_RGBA64}};

template <class Pixel>
constexpr int kMidGrey = (kMaxLevel<Pixel> + 1) / 2;

template <class Pixel>
int ClampLevel(std::int64_t level) {
  return static_cast<int>(std::clamp<std::int64_t>(level, 0, kMaxLevel<Pixel>));
}

// The mean of the three colour channels, rounded down.
template <class Pixel>
int GreyLevel(const Pixel& pixel) {
  return (int{pixel.R} + pixel.G + pixel.B) / 3;
}

template <class Pixel>
bool ExtractTexture(ImageView<const Pixel> in, ImageView<Pixel> out, int meanLevel, const Progress& progress) {
  return MapPixels(in, out, ByRow(progress, in.Height()), [&](const Pixel& pixel) {
    const int level = ClampLevel<Pixel>(std::int64_t{GreyLevel(pixel)} - meanLevel + kMidGrey<Pixel>);
    return WithRgb(pixel, level, level, level);
  });
}

template <class Pixel>
bool AddTexture(ImageView<const Pixel> texture, ImageView<const Pixel> fill, ImageView<Pixel> out,
                const Progress& progress) {
  return ForEachRow(out.Height(), ByRow(progress, out.Height()), [&](int y) {
    std::ranges::transform(texture.Row(y), fill.Row(y), out.Row(y).begin(), [](const Pixel& detail, Pixel base) {
      const int shift = int{detail.B} - kMidGrey<Pixel>;
      return MapChannels(base, [&](int level) { return ClampLevel<Pixel>(level + shift); });
    });
  });
}

// The brush's radius and the sample distances of its rays, worked out once for all stroke points.
struct RayPlan {
  double Radius;
  std::vector<double> SampleDistances;  // Radius + i / 2 for the i-th pixel of a ray.
  double AngleStep;                     // About one pixel of arc at the radius.
};

// One ray of the fan: a pixel at distance i from the point takes the source pixel at distance Radius + i / 2.
template <class Pixel>
void FillRay(ImageView<const Pixel> in, ImageView<Pixel> out, std::int64_t x, std::int64_t row, double angle,
             const RayPlan& plan, double length) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  for (int i = 0; i < length; ++i) {
    const std::int64_t targetX = x + Truncate(i * c);
    const std::int64_t targetY = row + Truncate(i * s);
    const std::int64_t sampleX = x + Truncate(plan.SampleDistances[i] * c);
    const std::int64_t sampleY = row + Truncate(plan.SampleDistances[i] * s);
    if (targetX < 0 || targetX >= out.Width() || targetY < 0 || targetY >= out.Height()) return;
    if (sampleX < 0 || sampleX >= in.Width() || sampleY < 0 || sampleY >= in.Height()) return;
    out(static_cast<int>(targetX), static_cast<int>(targetY)) =
        in(static_cast<int>(sampleX), static_cast<int>(sampleY));
  }
}

template <class Pixel>
void FillRays(ImageView<const Pixel> in, ImageView<Pixel> out, const COutsideInParams& params) {
  CopyPixels(in, out);
  const std::vector<POINT>& points = params.StrokePoints;
  const double radius = params.BrushDiameter * 0.5;
  // The first sample of every ray lies at the radius: beyond the diagonal none of them is inside.
  if (!(radius > 0) || points.empty() || radius > std::hypot(in.Width(), in.Height()) + 2) return;
  RayPlan plan{
      .Radius = radius, .SampleDistances = {}, .AngleStep = 360.0 / (2 * 3.1415927410125732 * radius) * 0.0174532925};
  plan.SampleDistances.resize(static_cast<std::size_t>(std::ceil(radius)));
  for (std::size_t i = 0; i < plan.SampleDistances.size(); ++i) plan.SampleDistances[i] = radius + i / 2.0;

  const std::size_t count = points.size();
  for (std::size_t k = 0; k < count; ++k) {
    const std::int64_t x = points[k].x;
    // The point's own row: one row higher, the fill would sample the lower edge of the stroke's area from inside it
    // and leave a crescent of what was to be covered.
    const std::int64_t row = std::int64_t{in.Height()} - 1 - points[k].y;
    // Every ray starts with the point itself as its target, and stops there when that lies outside.
    if (x < 0 || x >= out.Width() || row < 0 || row >= out.Height()) continue;
    // Rows count upwards, so the direction's y is turned over.
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    if (k > 2 && k + 2 < count) {
      dx = std::int64_t{points[k + 2].x} - points[k - 2].x;
      dy = std::int64_t{points[k - 2].y} - points[k + 2].y;
    } else {
      const POINT next = k + 1 < count ? points[k + 1] : POINT{0, 0};
      dx = std::int64_t{next.x} - points[k].x;
      dy = std::int64_t{points[k].y} - next.y;
    }
    const double theta = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
    const double fan = k == 0 || k + 1 == count ? 6.2831853 : 0.2617993875;
    const auto fillFan = [&](double base, double length) {
      for (double phi = -fan; phi < fan; phi += plan.AngleStep) FillRay(in, out, x, row, base + phi, plan, length);
    };
    fillFan(theta - 1.570796325, static_cast<double>(plan.SampleDistances.size()));
    fillFan(theta + 1.570796325, radius);
  }
}

int TruncatedDistance(std::int64_t dx, std::int64_t dy) {
  return Truncate(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

}  // namespace

CExtractTexture::CExtractTexture() : Effect(kRepairFilterIdentity) {}

DIBHandle CExtractTexture::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  return RenderLike<Bgr24, Rgba64>(
      *source, [&](auto in, auto out) { return ExtractTexture(in, out, params.MeanLevel, progress); });
}

COutsideIn::COutsideIn() : Effect(kRepairFilterIdentity) {}

bool COutsideIn::FillAlongStroke(const CDIB& source, CDIB& target, const COutsideInParams& params) {
  return source.GetSize() == target.GetSize() && TransformPixels<Bgr24, Rgba64>(source, target, [&](auto in, auto out) {
           FillRays(in, out, params);
           return true;
         });
}

bool COutsideIn::FillRing(const CDIB& source, CDIB& target, const Progress& progress) {
  if (!Holds<Bgr24>(source) || !Holds<Bgr24>(target) || source.GetSize() != target.GetSize()) return false;
  const auto in = ReadView<Bgr24>(source);
  const auto out = WriteView<Bgr24>(target);
  const int width = in.Width();
  const int height = in.Height();
  const int centreX = width / 2;
  const int centreY = height / 2;
  const int radius =
      Truncate(std::sqrt(static_cast<double>(std::int64_t{width} * width + std::int64_t{height} * height)) * 0.5 * 0.8);

  std::int64_t sums[3] = {};
  std::int64_t count = 0;
  const bool summed = ForEachRowInOrder(height, ByRow(progress, height), [&](int y) {
    for (int x = 0; x < width; ++x) {
      if (TruncatedDistance(x - centreX, y - centreY) <= radius) continue;
      for (int c = 0; c < 3; ++c) sums[c] += Channel(in(x, y), c);
      ++count;
    }
  });
  if (!summed) return false;

  // Without a border there is no colour to fill with, and the disc keeps its own.
  Bgr24 mean = {};
  for (int c = 0; c < 3; ++c) Channel(mean, c) = static_cast<std::uint8_t>(count > 0 ? sums[c] / count : 0);
  return ForEachRowInOrder(height, ByRow(progress, height), [&](int y) {
    for (int x = 0; x < width; ++x) {
      out(x, y) = count > 0 && TruncatedDistance(x - centreX, y - centreY) < radius ? mean : in(x, y);
    }
  });
}

DIBHandle COutsideIn::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  return Filled(NewDIBLike(*source), [&](CDIB& target) {
    return params.FollowStroke ? FillAlongStroke(*source, target, params) : FillRing(*source, target, progress);
  });
}

CRepair::CRepair() : Effect(kRepairFilterIdentity) {}

DIBHandle CRepair::Render(const DIBHandle& source, const Params& params) {
  if (!params.Texture || !params.Fill) return {};
  const CDIB& texture = *params.Texture;
  const CDIB& fill = *params.Fill;
  const int width = source->GetWidth();
  const int height = source->GetHeight();
  const auto fits = [&](const CDIB& image) { return image.GetWidth() >= width && image.GetHeight() >= height; };
  if (!fits(texture) || !fits(fill)) return {};
  const Progress progress = params.GetProgress();
  return Filled(NewDIBLike(*source), [&](CDIB& target) {
    return EditPixels<Bgr24, Rgba64>(target, [&]<class Pixel>(ImageView<Pixel> out) {
      return Holds<Pixel>(texture) && Holds<Pixel>(fill) &&
             AddTexture<Pixel>(ReadView<Pixel>(texture).Window(0, 0, width, height),
                               ReadView<Pixel>(fill).Window(0, 0, width, height), out, progress);
    });
  });
}

}  // namespace qor
