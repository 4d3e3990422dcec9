/*
 * Finds red pupils in an area and mixes their pixels toward a tint. IP_RedeyeRemove runs the
 * chain: blur a cut around the area, take redness statistics, threshold the redness into a mask,
 * label the mask, flag the components that score as eyes, and turn those into one weight per
 * pixel. The analysis reads the blurred cut, while the correction applies the weights to the sharp
 * source. Mask, labels and weights all count from the area's own corner, width times height
 * entries row by row, so the area given to each stage must have the same size.
 */
#include "effects/filters/redeye/redeye.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <numbers>

#include "effects/detail/gaussian_blur.h"
#include "effects/filters/redeye/redeye_pixels.h"
#include "effects/filters/warp/crop.h"
#include "image/dib_factory.h"
#include "image/row_driver.h"
#include "platform/rect.h"
#include "platform/rounding.h"
#include "platform/trace.h"

namespace qor {
namespace {

using redeye::IsRed;
using redeye::LevelsOf;
using redeye::WithView;

// Blobs below this many pixels are never eyes.
constexpr int kMinEyePixels = 10;
// The analysis reads the source through a light blur in the fast mode.
constexpr float kAnalysisBlurRadius = 1.0f;

double RednessOf(const redeye::Levels& levels) { return RednessMetric(levels.R, levels.G, levels.B); }

// The view of an area that lies inside the image, or an empty view when it does not.
template <class Pixel>
std::optional<ImageView<const Pixel>> AreaOf(ImageView<const Pixel> image, const RECT& area) {
  // An area partly outside is refused, not clipped, so a result has the size of the area asked
  // for; IP_RedeyeRemove clips beforehand.
  if (IsEmpty(area) || !Contains(RectOf(image.Size()), area)) return std::nullopt;
  return image.Window(area.left, area.top, Width(area), Height(area));
}

// The ellipse inscribed in a box that may reach beyond the area: the area's corner lies at (Left, Top) in the box.
struct EllipseBox {
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;

  EllipseBox(const RECT& area, const RECT& box)
      : Left(static_cast<double>(std::int64_t{area.left} - box.left)),
        Top(static_cast<double>(std::int64_t{area.top} - box.top)),
        Width(static_cast<double>(std::int64_t{box.right} - box.left)),
        Height(static_cast<double>(std::int64_t{box.bottom} - box.top)) {}

  // Whether the centre of the area's pixel (x, y) lies in the ellipse.
  bool Holds(int x, int y) const {
    return IsInsideEllipse(Left + x + 0.5 - Width / 2, Top + y + 0.5 - Height / 2, Width / 2, Height / 2);
  }
};

// Takes the largest and the mean redness over the pixels that are both red and inside the ellipse.
// Other pixels do not lower the mean, so a wide selection around a small pupil does not dilute it.
template <class Pixel>
std::optional<RedEyeAreaStatistics> AreaStatistics(ImageView<const Pixel> area, const EllipseBox& ellipse) {
  const int width = area.Width();
  const int height = area.Height();
  double max = 0;
  double sum = 0;
  std::int64_t count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Pixel pixel = area(x, y);
      if (!ellipse.Holds(x, y) || !IsRed(pixel)) continue;
      const double redness = RednessOf(LevelsOf(redeye::EightBitOf(pixel)));
      max = std::max(max, redness);
      sum += redness;
      ++count;
    }
  }
  if (count == 0) return std::nullopt;
  return RedEyeAreaStatistics{max, sum / static_cast<double>(count)};
}

// Marks with 1 the pixels redder than the threshold, over the whole rectangle and not just the
// ellipse; a redness equal to the threshold gives 0.
template <class Pixel>
std::vector<int> Mask(ImageView<const Pixel> area, double threshold) {
  const int width = area.Width();
  std::vector<int> mask(static_cast<std::size_t>(width) * area.Height());
  ForEachRow(area.Height(), [&](int y) {
    const auto row = area.Row(y);
    int* out = mask.data() + static_cast<std::size_t>(y) * width;
    // RednessMetric is a ratio of channels, so levels at the pixel's own depth compare with a
    // threshold taken from eight-bit ones.
    for (int x = 0; x < width; ++x) out[x] = RednessOf(LevelsOf(row[x])) > threshold ? 1 : 0;
  });
  return mask;
}

struct ComponentMetrics {
  double Redness = 0;
  double Roundness = 0;
  double MaxMinSample = 0;
  double Score = 0;
};

// (in - out - holes) / area + 1 over the box without its last row and column, with in and out the member pixels
// within and beyond the inscribed circle's radius and holes the others within it.
double Roundness(const CConnectedComponents& components, const CConnectedComponents::Component& c) {
  const int a = c.Width / 2;
  const int b = c.Height / 2;
  // A component one pixel wide or high has a half side of 0, hence no area, and the 0 returned
  // here makes its score 0 too.
  const double area = std::numbers::pi * a * b;
  if (area <= 0) return 0;
  const std::int64_t r = std::min(a, b);
  std::int64_t in = 0, out = 0, holes = 0;
  for (int y = c.MinY; y < c.MaxY; ++y) {
    for (int x = c.MinX; x < c.MaxX; ++x) {
      const std::int64_t dx = x - c.CenterX;
      const std::int64_t dy = y - c.CenterY;
      const bool within = dx * dx + dy * dy <= r * r;
      const bool member = components.GetLabel(x, y) == c.Id;
      if (member) {
        ++(within ? in : out);
      } else if (within) {
        ++holes;
      }
    }
  }
  // A full 10 x 10 square has a = b = 5 and an area of 78.5. Of the 81 pixels scanned 77 lie
  // within the radius and 4 corners beyond it, so the result is 73 / 78.5 + 1 = 1.93. Long shapes
  // and rings come out lower.
  return static_cast<double>(in - out - holes) / area + 1;
}

// Running totals over the members measured in all components; ComponentFlags uses them for its
// trace line, not for the flags.
struct RednessTotals {
  double Sum = 0;
  double Max = 0;
  std::int64_t Count = 0;
};

template <class Pixel>
ComponentMetrics MeasureComponent(ImageView<const Pixel> area, const CConnectedComponents& components,
                                  const CConnectedComponents::Component& c, RednessTotals& totals) {
  constexpr double kMaxValue = kMaxLevel<Pixel>;
  ComponentMetrics metrics;
  metrics.Roundness = Roundness(components, c);
  // The component's box widened by a third on each side, without the area's last row and column.
  const int tx = c.Width / 3;
  const int ty = c.Height / 3;
  const int x0 = std::max(c.MinX - tx, 0);
  const int x1 = std::min(c.MaxX + tx, area.Width() - 1);
  const int y0 = std::max(c.MinY - ty, 0);
  const int y1 = std::min(c.MaxY + ty, area.Height() - 1);
  double rednessSum = 0;
  std::int64_t members = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Pixel pixel = area(x, y);
      // The largest of the smallest channels tells a whitish glint from plain red: (250, 240, 235)
      // gives 235 / 255 = 0.92, (200, 0, 0) gives 0. A glint has little redness and may be no
      // member, so this comes before the label test.
      if (IsPixelInEllipse(x - x0, y - y0, x1 - x0, y1 - y0)) {
        metrics.MaxMinSample = std::max(metrics.MaxMinSample, std::min({pixel.R, pixel.G, pixel.B}) / kMaxValue);
      }
      if (components.GetLabel(x, y) != c.Id) continue;
      const double redness = RednessOf(LevelsOf(pixel));
      rednessSum += redness;
      ++members;
      totals.Sum += redness;
      totals.Max = std::max(totals.Max, redness);
      ++totals.Count;
    }
  }
  // A component that its window misses scores 0.
  metrics.Redness = members > 0 ? rednessSum / static_cast<double>(members) : 0;
  // As a product, the score is 0 for a component lacking any one of the three; a small one keeps
  // the initial 0.
  if (c.PixelCount >= kMinEyePixels) metrics.Score = metrics.Redness * metrics.Roundness * metrics.MaxMinSample;
  return metrics;
}

// Measures every component first, because the threshold depends on all the scores, and sets the
// flags in a second pass. Entry i of the flags and scores belongs to component Id i + 1.
template <class Pixel>
std::vector<int> ComponentFlags(ImageView<const Pixel> area, const CConnectedComponents& components,
                                std::span<double> scoresOut) {
  const int count = components.GetComponentCount();
  if (count == 0) return {};
  std::vector<ComponentMetrics> metrics(count);
  std::vector<double> scores(count);
  RednessTotals totals;
  double roundnessSum = 0;
  std::int64_t pixels = 0;
  int largest = 0;
  for (int i = 0; i < count; ++i) {
    const CConnectedComponents::Component& c = *components.GetComponent(i + 1);
    metrics[i] = MeasureComponent(area, components, c, totals);
    scores[i] = metrics[i].Score;
    roundnessSum += metrics[i].Roundness * c.PixelCount;
    pixels += c.PixelCount;
    largest = std::max(largest, c.PixelCount);
  }
  const double threshold = EyeScoreThreshold(scores);
  std::vector<int> flags(count);
  for (int i = 0; i < count; ++i) {
    // The size is tested again because the threshold is 0 when every score is 0, and a tiny blob
    // would then pass.
    flags[i] = components.GetComponent(i + 1)->PixelCount >= kMinEyePixels && scores[i] >= threshold ? 1 : 0;
  }

  const double averageRedness = totals.Count > 0 ? totals.Sum / static_cast<double>(totals.Count) : 0;
  const double averageRoundness = pixels > 0 ? roundnessSum / static_cast<double>(pixels) : 0;
  DebugTrace(
      "GetComponentFlags: Average/Max Metrics: Redness = %5.3lf/%5.3lf Roundness = %5.3lf Combined = %5.3lf "
      "Threshold = %4.3lf\n",
      averageRedness, totals.Max, averageRoundness, averageRedness * averageRoundness, threshold);
  DebugTrace("GetComponentFlags: Size Metrics:    Max = %4d Thresh = %4d\n", largest, kMinEyePixels);
  for (int i = 0; i < count; ++i) {
    const CConnectedComponents::Component& c = *components.GetComponent(i + 1);
    DebugTrace(
        "GetComponentFlags: %c Component[%3d] Metrics: %4d Pels Redness-Ave = %5.3lf Roundness = %5.3lf "
        "MaxMinSample = %5.3lf Overall = %5.3lf \n",
        flags[i] ? '*' : ' ', c.Id, c.PixelCount, metrics[i].Redness, metrics[i].Roundness, metrics[i].MaxMinSample,
        metrics[i].Score);
  }
  DebugTrace("GetComponentFlags:-------------------------------------------------\n");
  if (std::ssize(scoresOut) >= count) std::ranges::copy(scores, scoresOut.begin());
  return flags;
}

// Gives each pixel near a flagged component its red-luma value, whole inside an inner ellipse and
// fading to 0 at k times its size. Entries beyond every such ellipse stay 0, which makes
// CorrectRedEyePixel return the pixel unchanged.
template <class Pixel>
std::vector<double> Weights(ImageView<const Pixel> area, const CConnectedComponents& components,
                            std::span<const int> flags, double s) {
  constexpr double kMaxValue = kMaxLevel<Pixel>;
  const int width = area.Width();
  const int height = area.Height();
  std::vector<double> weights(static_cast<std::size_t>(width) * height, 0.0);
  // k must exceed 1 for the divisor k * k - 1 below; with s in 0..1 it runs from 1.4 to 2.4.
  const double k = s + 1.4;
  for (int i = 0; i < std::ssize(flags); ++i) {
    if (!flags[i]) continue;
    const CConnectedComponents::Component& c = *components.GetComponent(i + 1);
    const double cx = c.CenterX;
    const double cy = c.CenterY;
    // The half axes are a third of the box, not half: a box 30 wide has a = 10, and with s = 1 its
    // reach is 24 pixels from the centre.
    const double a = c.Width / 3.0;
    const double b = c.Height / 3.0;
    const int x0 = std::max(Truncate(cx - k * a), 0);
    const int y0 = std::max(Truncate(cy - k * b), 0);
    const int x1 = std::min(Truncate(cx + k * a + 0.5), width - 1);
    const int y1 = std::min(Truncate(cy + k * b + 0.5), height - 1);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const redeye::Levels levels = LevelsOf(area(x, y));
        // RedLumaMetric compares brightness with a fixed 0.33, so the levels are first brought to
        // 0..1.
        double m = RedLumaMetric(levels.R / kMaxValue, levels.G / kMaxValue, levels.B / kMaxValue);
        const double d = (x - cx) * (x - cx) / (a * a) + (y - cy) * (y - cy) / (b * b);
        // d is the squared distance in units of the inner ellipse. With k = 2.4 and d = 3, m is
        // scaled by (5.76 - 3) / 4.76 = 0.58; the factor is 1 at d = 1, so the fade begins without
        // a step.
        if (d > 1) m = d > k * k ? 0 : m * (k * k - d) / (k * k - 1);
        double& weight = weights[static_cast<std::size_t>(y) * width + x];
        // The reaches of two eyes may overlap; their sum is capped, as a weight above 1 would give
        // CorrectRedEyePixel a negative share of the pixel.
        weight = std::min(weight + m, 1.0);
      }
    }
  }
  // Scaling after the cap limits every weight to s, and strength 0 leaves all of them 0.
  for (double& weight : weights) weight *= s;
  return weights;
}

// kernel(view of the area) when the image is accepted and the area lies inside it, else `refused`.
template <class Result, class Kernel>
Result WithArea(const CDIB& image, const RECT& area, Result refused, const Kernel& kernel) {
  Result result = std::move(refused);
  WithView(image, [&](auto view) {
    const auto window = AreaOf(view, area);
    if (window) result = kernel(*window);
    return true;
  });
  return result;
}

// The source's pixels that the analysis of `area` reads, blurred; `around` receives where they lie in the source.
// The blur reaches a few pixels, so a margin of a few more gives the same pixels in the area as blurring the whole
// source would, at a fraction of the cost on a photograph.
DIBHandle BlurAround(const DIBHandle& source, const RECT& area, RECT& around) {
  const int margin = static_cast<int>(CGaussianBlur::GetFastHalfWidth(kAnalysisBlurRadius)) + 2;
  around = Intersection({area.left - margin, area.top - margin, area.right + margin, area.bottom + margin},
                        source->GetRect());
  // The cut counts its rows from the top, and the area from the bottom.
  const int height = source->GetHeight();
  // In a picture 100 rows high, rows 10 to 30 from the bottom are rows 70 to 90 from the top.
  const DIBHandle cut = CropDIB(source, {around.left, height - around.bottom, around.right, height - around.top});
  if (!cut) return {};
  CGaussianBlurParams blur;
  blur.Radius = kAnalysisBlurRadius;
  blur.Mode = GaussianBlurMode::Fast;
  return CGaussianBlur().Apply(cut, blur);
}

}  // namespace

COLORREF RedEyeTintColour(RedEyeTint preset, COLORREF custom) {
  switch (preset) {
    case RedEyeTint::Black: return MakeColorRef(16, 16, 16);
    case RedEyeTint::Blue: return MakeColorRef(16, 32, 48);
    case RedEyeTint::Hazel: return MakeColorRef(32, 32, 0);
    case RedEyeTint::Green: return MakeColorRef(16, 48, 32);
    case RedEyeTint::Grey: return MakeColorRef(32, 32, 32);
  }
  // The switch has no default, so a preset it does not list also takes the custom colour.
  return custom;
}

double RednessMetric(double red, double green, double blue) {
  // Grey gives 0.1 - 0.1 = 0 and pure red (1 - 0.1) x 10 / 9 = 1. Red 200 with green and blue 50
  // has the denominator 65 and gives (20 / 65 - 0.1) x 10 / 9 = 0.23.
  const double denominator = 0.8 * green + 0.1 * red + 0.1 * blue;
  // Black has a denominator of 0; written as a negation, the test also turns NaN away.
  if (!(denominator > 0)) return 0;
  return std::max(0.1 * red / denominator - 0.1, 0.0) * 10.0 / 9.0;
}

double RedLumaMetric(double red, double green, double blue) {
  const double redness = RednessMetric(red, green, blue);
  const double luma = 0.299 * red + 0.587 * green + 0.114 * blue;
  // Brightness above 0.33 raises the value, and the two branches meet there. The factor 7
  // saturates early: in darker pixels a redness of 1 / 7 is already enough for 1.
  const double value = 7 * (luma > 0.33 ? redness * luma / 0.33 : redness);
  return value == value ? std::clamp(value, 0.0, 1.0) : 0.0;
}

std::optional<RedEyeAreaStatistics> GetRedEyeAreaStatistics(const CDIB& image, const RECT& area) {
  return GetRedEyeAreaStatistics(image, area, area);
}

std::optional<RedEyeAreaStatistics> GetRedEyeAreaStatistics(const CDIB& image, const RECT& area,
                                                            const RECT& ellipseBox) {
  const EllipseBox ellipse(area, ellipseBox);
  const auto statistics = WithArea(image, area, std::optional<RedEyeAreaStatistics>{},
                                   [&](auto window) { return AreaStatistics(window, ellipse); });
  if (statistics) {
    DebugTrace("GetRedEyeAreaStatistics: MaxMetric = %lf\n", statistics->Max);
    DebugTrace("GetRedEyeAreaStatistics: AveMetric = %lf\n", statistics->Mean);
  }
  return statistics;
}

std::vector<int> GetRedEyeMask(const CDIB& image, const RECT& area, double threshold) {
  return WithArea(image, area, std::vector<int>{}, [&](auto window) { return Mask(window, threshold); });
}

double EyeScoreThreshold(std::span<const double> scores) {
  std::vector<double> sorted(scores.begin(), scores.end());
  std::ranges::sort(sorted, std::greater<>());
  const double best = sorted.empty() ? 0 : sorted[0];
  const double second = sorted.size() > 1 ? sorted[1] : 0;
  // Scores 0.9, 0.5 and 0.3 give max(0.603, 0.5), so one passes; 0.9 and 0.8 give 0.8, so both do.
  // As the threshold is never below the second score, a third passes only on a tie.
  return std::max(0.67 * best, second);
}

std::vector<int> GetComponentFlags(const CDIB& image, const RECT& area, const CConnectedComponents& components,
                                   std::span<double> scores) {
  if (components.GetWidth() != Width(area) || components.GetHeight() != Height(area)) return {};
  return WithArea(image, area, std::vector<int>{},
                  [&](auto window) { return ComponentFlags(window, components, scores); });
}

std::vector<double> GetRedEyeWeights(const CDIB& image, const RECT& area, const CConnectedComponents& components,
                                     std::span<const int> flags, double s) {
  // Weights pairs flag i with component i + 1 and reads pixels at area coordinates, so both the
  // count and the size must agree.
  if (components.GetWidth() != Width(area) || components.GetHeight() != Height(area) ||
      std::ssize(flags) != components.GetComponentCount()) {
    return {};
  }
  return WithArea(image, area, std::vector<double>{},
                  [&](auto window) { return Weights(window, components, flags, s); });
}

// Mixes a pixel toward the tint by the weight, which must lie in 0..1 so that each sum fits a
// byte. Red is treated twice: first pulled toward the smaller of half itself and the mean of green
// and blue, then mixed with the tint like the others.
Bgr24 CorrectRedEyePixel(Bgr24 pixel, double weight, COLORREF tint) {
  if (weight == 0) return pixel;
  const double v = 1 - weight;
  const double green = pixel.G * v;
  const double blue = pixel.B * v;
  // For red 200, green and blue 50, weight 0.5 and a tint of 16 this is 50 x 0.5 + 200 x 0.5 =
  // 125; red then becomes 62.5 + 8 + 0.5 = 71, and green and blue 25 + 8 + 0.5, truncated to 33.
  const double mixed = Truncate(std::min(pixel.R >> 1, (pixel.G + pixel.B) >> 1) * weight + pixel.R * v);
  const double red = mixed * v;
  return WithRgb(Bgr24{}, Truncate<std::uint8_t>(red + RedOf(tint) * weight + 0.5),
                 Truncate<std::uint8_t>(green + GreenOf(tint) * weight + 0.5),
                 Truncate<std::uint8_t>(blue + BlueOf(tint) * weight + 0.5));
}

Rgba64 CorrectRedEyePixel(Rgba64 pixel, double weight, COLORREF tint) {
  if (weight == 0) return pixel;
  const double v = 1 - weight;
  const double green = pixel.G * v;
  const double blue = pixel.B * v;
  const double mixed = Truncate(std::min(pixel.R >> 1, (pixel.G + pixel.B) >> 1) * weight + pixel.R * v);
  const double red = mixed * v;
  // The tint's bytes are scaled by 256 to the 16-bit range: 16 becomes 4096, and 255 becomes
  // 65280, still below 65535.
  return WithRgb(Rgba64{}, Truncate<std::uint16_t>(RedOf(tint) * 256 * weight + red + 0.5),
                 Truncate<std::uint16_t>(GreenOf(tint) * 256 * weight + green + 0.5),
                 Truncate<std::uint16_t>(BlueOf(tint) * 256 * weight + blue + 0.5));
}

bool IP_RedeyeRemove(const DIBHandle& source, CDIB& target, const RECT& area, int strength, RedEyeTint preset,
                     COLORREF customTint, const Progress& progress) {
  if (!source || !redeye::AreAlike(*source, target)) return false;
  if (area.right < area.left || area.bottom < area.top) return false;
  const RECT clipped = Intersection(area, source->GetRect());
  if (IsEmpty(clipped)) return false;
  // The root lifts low strengths, 25 giving 0.5 and 50 about 0.71; a strength outside 0..100
  // counts as 50.
  const double s = std::sqrt((strength >= 0 && strength <= 100 ? strength : 50) / 100.0);
  const COLORREF tint = RedEyeTintColour(preset, customTint);
  const int width = Width(clipped);
  const int height = Height(clipped);

  std::vector<double> weights;
  // The analysis finishes before target is written, so a failure in it leaves target as it was.
  try {
    RECT around{};
    const DIBHandle blurred = BlurAround(source, clipped, around);
    if (!blurred) return false;
    // The shift moves the area into the cut's coordinates and keeps its size, so the weights still
    // match clipped.
    const RECT analysed = Offset(clipped, -around.left, -around.top);
    // The statistics keep the ellipse of the caller's area where it reaches beyond the picture.
    const auto statistics = GetRedEyeAreaStatistics(*blurred, analysed, Offset(area, -around.left, -around.top));
    if (!statistics) return false;
    // The two shares add up to 1, so the threshold lies between mean and maximum: a maximum of 0.8
    // and a mean of 0.3 give 0.173 + 0.235 = 0.408.
    const double threshold = statistics->Max * 55 / 255 + statistics->Mean * 200 / 255;
    CConnectedComponents components;
    if (!components.SetMask(GetRedEyeMask(*blurred, analysed, threshold), width, height) ||
        !components.FindComponents(true)) {
      return false;
    }
    const std::vector<int> flags = GetComponentFlags(*blurred, analysed, components);
    // Empty flags mean no component or a refused area. With components but none flagged, the
    // weights are all 0 and the pixels are copied unchanged.
    if (flags.empty()) return false;
    weights = GetRedEyeWeights(*blurred, analysed, components, flags, s);
  } catch (const std::bad_alloc&) {
    return false;
  }

  return TransformPixels<Bgr24, Rgba64>(*source, target, [&](auto in, auto out) {
    const auto from = in.Window(clipped.left, clipped.top, width, height);
    const auto to = out.Window(clipped.left, clipped.top, width, height);
    return ForEachRowInOrder(height, progress, [&](int y) {
      const auto row = from.Row(y);
      const auto written = to.Row(y);
      const double* weight = weights.data() + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) written[x] = CorrectRedEyePixel(row[x], weight[x], tint);
    });
  });
}

DIBHandle IP_RedeyeRemoveDIB(const DIBHandle& source, int strength, const RECT& area, RedEyeTint preset,
                             COLORREF customTint, const Progress& progress) {
  // The correction writes just the clipped area, so the result starts as a full copy.
  return Filled(CopyDIB(source), [&](CDIB& result) {
    return IP_RedeyeRemove(source, result, area, strength, preset, customTint, progress);
  });
}

}  // namespace qor
