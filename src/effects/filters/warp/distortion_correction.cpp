#include "effects/filters/warp/distortion_correction.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "effects/detail/gaussian_blur.h"
#include "effects/filters/stylise/edge_detect.h"
#include "effects/filters/warp/inverse_map.h"
#include "image/format_conversion.h"
#include "image/picture_fingerprint.h"
#include "imaging/hsl.h"
#include "imaging/shared_primitives.h"
#include "platform/trace.h"

namespace qor {
namespace {

// Each step of the aberration strengths changes a channel's magnification by this much.
constexpr double kAberrationStep = 0.01 * 0.008;
// A position that should be whole comes out a rounding error off it in places (the centre taken away and added back).
// Below it, rounding down would turn it into the pixel before; above it, the samplers would weigh in the next pixel by
// a hair, and rounding the level down would then lose one. Positions this near a whole one are taken as it, which is
// far below any real move.
constexpr double kWholeSlack = 1e-9;

double SnappedToWhole(double position) {
  const double whole = std::round(position);
  return std::abs(position - whole) <= kWholeSlack ? whole : position;
}

// The radius table has ten entries for each pixel of the diagonal. Frames whose diagonal passes 400000 pixels get no
// more than this, so that no frame size makes the table take all memory.
constexpr std::int64_t kMaxRadiusSteps = std::int64_t{1} << 22;
// White-balanced levels are held below this, so that the sums of the hue conversion cannot overflow.
constexpr int kMaxBalancedLevel = 1 << 24;
// The side of the edge detector's kernel, below which a picture has no edges to find.
constexpr int kEdgeKernelSize = 3;

// Where each destination pixel reads each channel. Positions are in source pixels, rows counted from the bottom, as
// the frame's are.
class LensMap {
 public:
  // None for a scale of 0 or a frame of no area, which would make every position not a number.
  static std::optional<LensMap> Of(const CDistortionCorrectionParams& params, SIZE source) {
    const SIZE frame = params.UseFrame ? params.FrameSize : source;
    if (params.Scale == 0 || frame.cx <= 0 || frame.cy <= 0) return std::nullopt;
    LensMap map;
    map.m_Source = source;
    map.m_EdgeClamp = params.EdgeClamp;
    map.m_Left = params.UseFrame ? params.SourceRect.left : 0;
    // The source's bottom edge in the frame, counted from the top and exclusive: a part that reaches the frame's
    // bottom has none of the frame's rows below it.
    const std::int64_t bottom =
        params.UseFrame ? std::clamp<std::int64_t>(params.SourceRect.bottom, 0, frame.cy) : source.cy;
    map.m_RowsBelow = frame.cy - bottom;
    map.m_FrameWidth = frame.cx;
    map.m_CentreX = static_cast<double>(frame.cx) * params.CentreX * 0.001;
    map.m_CentreY = static_cast<double>(frame.cy) * params.CentreY * 0.001;
    map.m_SourceCentreX = map.m_CentreX - static_cast<double>(map.m_Left);
    map.m_SourceCentreY = map.m_CentreY - static_cast<double>(map.m_RowsBelow);
    const std::int64_t w = frame.cx;
    const std::int64_t h = frame.cy;
    map.m_Diagonal = std::sqrt(static_cast<double>(h * h + w * w));
    map.m_Inverse = 100.0 / params.Scale;
    map.m_RedFactor = 1 - params.RedCyan * kAberrationStep;
    map.m_BlueFactor = 1 + params.BlueYellow * kAberrationStep;
    map.m_K = LensCoefficient(params.Amount, params.Mode);
    map.m_Fisheye = params.Mode == LensDistortionMode::Fisheye;
    const bool polynomial = params.Mode == LensDistortionMode::Barrel || params.Mode == LensDistortionMode::Pincushion;
    if (polynomial && params.Amount != 0) map.BuildRadiusTable();
    return map;
  }

  ChannelSpots At(int x, int y) const {
    double dx = (static_cast<double>(m_Left + x) - m_CentreX) * m_Inverse;
    double dy = (static_cast<double>(m_RowsBelow + y) - m_CentreY) * m_Inverse;
    ChannelSpots spots;
    if (m_Fisheye) {
      dx *= m_Inverse;
      dy *= m_Inverse;
      const double t = std::sqrt(dx * dx + dy * dy) * (m_K / m_FrameWidth);
      const double f = t == 0 ? 1.0 : std::atan(t) / t;
      spots.Green = Offset(f * dx, f * dy);
      spots.Red = spots.Blue = spots.Green;
    } else if (!m_Radii.empty()) {
      double r = std::sqrt(dx * dx + dy * dy) / m_Diagonal;
      double red = m_RedFactor * r;
      double blue = m_BlueFactor * r;
      r = std::min(r, 1.0);
      if (red > 1) red = r;
      if (blue > 1) blue = r;
      const double green = Ratio(r);
      spots.Green = Offset(green * dx, green * dy);
      spots.Red = Offset(m_RedFactor * dx * Ratio(red), m_RedFactor * dy * Ratio(red));
      spots.Blue = Offset(m_BlueFactor * dx * Ratio(blue), m_BlueFactor * dy * Ratio(blue));
    } else {
      spots.Green = Offset(dx, dy);
      spots.Red = Offset(m_RedFactor * dx, m_RedFactor * dy);
      spots.Blue = Offset(m_BlueFactor * dx, m_BlueFactor * dy);
    }
    // Tests that are false for positions that are not numbers too.
    const auto inside = [](double v, int size) { return v >= 0 && v < size; };
    bool insideX =
        inside(spots.Green.x, m_Source.cx) && inside(spots.Red.x, m_Source.cx) && inside(spots.Blue.x, m_Source.cx);
    bool insideY =
        inside(spots.Green.y, m_Source.cy) && inside(spots.Red.y, m_Source.cy) && inside(spots.Blue.y, m_Source.cy);
    if (m_EdgeClamp) {
      if (!insideX) spots.Green.x = spots.Red.x = spots.Blue.x = x;
      if (!insideY) spots.Green.y = spots.Red.y = spots.Blue.y = y;
      insideX = insideY = true;
    }
    spots.Inside = insideX && insideY;
    return spots;
  }

 private:
  // The source radius of each destination radius j / N, solved once for all pixels.
  void BuildRadiusTable() {
    const std::int64_t steps = std::clamp<std::int64_t>(Truncate<std::int64_t>(m_Diagonal) * 10, 1, kMaxRadiusSteps);
    m_Radii.resize(static_cast<std::size_t>(steps) + 1);
    for (std::int64_t j = 0; j <= steps; ++j) {
      m_Radii[j] = static_cast<float>(SolveDistortionRadius(m_K, static_cast<double>(j) / static_cast<double>(steps)));
    }
  }

  // How far a reading at the radius rho (in diagonals) moves out per unit of destination distance.
  double Ratio(double rho) const {
    if (!(rho > 0)) return 1.0;
    const auto steps = static_cast<float>(m_Radii.size() - 1);
    const int index = std::clamp(Floor(steps * static_cast<float>(rho)), 0, static_cast<int>(m_Radii.size() - 1));
    return m_Radii[index] / rho;
  }

  PointD Offset(double dx, double dy) const {
    return {SnappedToWhole(m_SourceCentreX + dx), SnappedToWhole(m_SourceCentreY + dy)};
  }

  SIZE m_Source{};
  bool m_EdgeClamp = false;
  std::int64_t m_Left = 0;
  std::int64_t m_RowsBelow = 0;  // rows of the frame below the source
  double m_FrameWidth = 1;
  double m_CentreX = 0, m_CentreY = 0;              // in the frame
  double m_SourceCentreX = 0, m_SourceCentreY = 0;  // the same in the source
  double m_Diagonal = 1;
  double m_Inverse = 1;
  double m_RedFactor = 1, m_BlueFactor = 1;
  double m_K = 0;
  bool m_Fisheye = false;
  std::vector<float> m_Radii;  // empty without radial distortion
};

// Desaturates the pixels of one hue where the edge guide is bright.
template <class Pixel>
class FringeRemoval {
 public:
  FringeRemoval(const CDistortionCorrectionParams& params, ImageView<const Grey8> guide,
                std::span<const float, 256> hueWeights, float radius)
      : m_Guide(guide),
        m_HueWeights(hueWeights),
        m_Strength(static_cast<float>(params.DefringeAmount) * 0.1f * ((radius - 1.0f) * 0.1f + 1.0f)),
        m_TargetHue((static_cast<double>(params.DefringeHue) - 50) * 0.005 + 0.8),  // any int, from a text
        m_GuideFactor(params.UseChannelMultipliers ? 16 : 2),
        m_Balanced(sizeof(Pixel) == 8 && params.UseChannelMultipliers),
        m_Multipliers{params.RedMultiplier, params.GreenMultiplier, params.BlueMultiplier} {}

  Pixel operator()(const ChannelSpots& spots, Pixel pixel) const {
    if (!spots.Inside) return pixel;
    const int edge = m_GuideFactor * m_Guide.Clamped(Floor(spots.Green.x), Floor(spots.Green.y));
    if (edge == 0) return pixel;
    const std::array<int, 3> before{pixel.R, pixel.G, pixel.B};
    std::array<int, 3> levels = before;
    if (m_Balanced) {
      for (int c = 0; c < 3; ++c) levels[c] = std::clamp(Floor(before[c] * m_Multipliers[c]), 0, kMaxBalancedLevel);
    }
    Hsl hsl =
        sizeof(Pixel) == 3 ? RGBToHSL8(levels[0], levels[1], levels[2]) : RGBToHSL16(levels[0], levels[1], levels[2]);
    // A grey pixel (hue -1) and hues far from the target get an index below 0.
    const int index = Truncate(128 - std::abs(hsl.H - m_TargetHue) * 128);
    const float weight = index < 0 ? 0.0f : m_HueWeights[std::min(index, 255)];
    if (!(weight > 0.1f)) return pixel;
    const float amount = static_cast<float>(edge) * weight * m_Strength / 256;
    const float saturation = (1 - amount) * hsl.S;
    hsl.S = saturation > 0 ? std::min(saturation, 1.0f) : 0.0f;
    const Pixel changed = WithHsl(pixel, hsl);
    if (!m_Balanced) return changed;
    return WithRgb(pixel, Rebalanced(before, levels, changed, 0), pixel.G, Rebalanced(before, levels, changed, 2));
  }

 private:
  // The change of channel c relative to green's, in white-balanced values, carried over to the value before. A
  // channel or a green that was 0 gives no ratio: it counts as unchanged, so that a pure colour keeps its channels.
  static int Rebalanced(const std::array<int, 3>& before, const std::array<int, 3>& balanced, Pixel changed, int c) {
    const std::array<int, 3> after{changed.R, changed.G, changed.B};
    const auto relative = [&](int i) {
      return balanced[i] > 0 && after[i] > 0 ? static_cast<double>(after[i]) / balanced[i] : 1.0;
    };
    const double own = balanced[c] > 0 ? static_cast<double>(after[c]) / balanced[c] : 1.0;
    return Truncate<std::uint16_t>(own / relative(1) * before[c]);
  }

  ImageView<const Grey8> m_Guide;
  std::span<const float, 256> m_HueWeights;
  float m_Strength;
  double m_TargetHue;
  int m_GuideFactor;
  bool m_Balanced;
  std::array<double, 3> m_Multipliers;
};

template <class Pixel>
Pixel AsRead(const ChannelSpots&, Pixel pixel) {
  return pixel;
}

bool SharePixels(const CDIB& a, const CDIB& b) { return &a == &b || a.GetRowBits(0) == b.GetRowBits(0); }

}  // namespace

bool CDistortionCorrection::GuideKey::Matches(const GuideKey& other) const {
  return Frame == other.Frame && Rect.left == other.Rect.left && Rect.top == other.Rect.top &&
         Rect.right == other.Rect.right && Rect.bottom == other.Rect.bottom &&
         std::abs(Radius - other.Radius) < 1e-5f && Picture == other.Picture;
}

CDistortionCorrection::CDistortionCorrection()
    : Effect({.FilterID = 22, .NameStringID = 8149, .Formats = {PF_BGR24, PF_RGBA64}}) {
  IP_GaussianCurve(128, 0, 1, 8, m_HueWeights);
}

float CDistortionCorrection::GetGuideRadius(int radius, float scale) {
  const float guide = static_cast<float>(radius) * scale + 0.5f;
  return guide >= 1.0f ? guide : 1.0f;
}

bool CDistortionCorrection::GetFringeGuideImage(const DIBHandle& source, SIZE frame, const RECT& key, float radius) {
  if (!source) return false;
  const GuideKey wanted{.Frame = frame, .Rect = key, .Radius = radius, .Picture = PictureFingerprint(*source)};
  if (m_Guide && m_GuideKey.Matches(wanted)) return true;
  m_Guide.Release();
  if (source->GetWidth() < kEdgeKernelSize || source->GetHeight() < kEdgeKernelSize) {
    // Too small for the edge kernel to find any edge: a guide without edges, which leaves every pixel as read.
    DIBHandle none = NewDIB(source->GetWidth(), source->GetHeight(), PF_Grey8);
    if (!none) return false;
    FillPixels(WriteView<Grey8>(*none), 0);
    m_Guide = std::move(none);
    m_GuideKey = wanted;
    return true;
  }
  DIBHandle grey = IP_ConvertDIB(CEdgeDetect().Apply(source, CEdgeDetectParams()), PF_Grey8);
  if (!grey) return false;
  CGaussianBlurParams blur;
  blur.Radius = radius;
  blur.Mode = GaussianBlurMode::Precise;
  DIBHandle guide = CGaussianBlur().Apply(grey, blur);
  if (!guide || guide->GetSize() != source->GetSize() || !Holds<Grey8>(*guide)) return false;
  m_Guide = std::move(guide);
  m_GuideKey = wanted;
  return true;
}

DIBHandle CDistortionCorrection::Render(const DIBHandle& source, const Params& params) {
  if (params.Amount == 0 && params.RedCyan == 0 && params.BlueYellow == 0 && params.DefringeAmount == 0) {
    return CopyDIB(source);
  }
  if (params.DefringeAmount > 0) {
    const RECT key = params.UseFrame ? params.SourceRect : source->GetRect();
    const float radius = GetGuideRadius(params.DefringeRadius, params.m_fSizeScale);
    if (!GetFringeGuideImage(source, params.FrameSize, key, radius)) return {};
  }
  DIBHandle target = params.m_Destination ? params.m_Destination : NewDIBLike(*source);
  // A destination that is the source itself is read from a copy, so that no pixel reads one already moved.
  const DIBHandle input = target && SharePixels(*source, *target) ? CopyDIB(source) : source;
  if (!input) return {};
  return Filled(std::move(target), [&](CDIB& result) { return IP_DistortionCorrection(*input, result, params); });
}

bool CDistortionCorrection::IP_DistortionCorrection(const CDIB& source, CDIB& destination, const Params& params) {
  const DeltaTimer timer("CDistortionCorrection::IP_DistortionCorrection");
  if (destination.GetSize() != source.GetSize() || SharePixels(source, destination)) return false;
  const std::optional<LensMap> map = LensMap::Of(params, source.GetSize());
  if (!map) return false;
  const bool defringe = params.DefringeAmount > 0;
  if (defringe && (!m_Guide || m_Guide->GetSize() != source.GetSize() || !Holds<Grey8>(*m_Guide))) return false;
  const bool chroma = params.RedCyan != 0 || params.BlueYellow != 0;
  const bool bicubic = params.Sampling != WarpSampling::Nearest && params.Sampling != WarpSampling::Bilinear;
  const bool taps = bicubic && params.BackgroundTaps && !params.EdgeClamp;
  const float radius = GetGuideRadius(params.DefringeRadius, params.m_fSizeScale);
  const RowReporter report = ByCount(params.GetProgress());
  return TransformPixels<Bgr24, Rgba64>(source, destination, [&](auto in, auto out) {
    using Pixel = typename decltype(out)::Value;
    // At 64 bits bilinear reads per channel even when the channels lie together.
    const bool apart = chroma || (sizeof(Pixel) == 8 && params.Sampling == WarpSampling::Bilinear);
    const ChannelReading<Pixel> reading{.Sampling = params.Sampling,
                                        .Rounding = BaseRounding::Down,
                                        .Apart = apart,
                                        .Background = FromColorRef<Pixel>(params.Background),
                                        .BackgroundTaps = taps ? std::optional(params.Background) : std::nullopt};
    const auto locate = [&](int x, int y) { return map->At(x, y); };
    if (!defringe) return InverseMap(in, out, reading, report, locate, AsRead<Pixel>);
    const FringeRemoval<Pixel> fringe(params, ReadView<Grey8>(*m_Guide), m_HueWeights, radius);
    return InverseMap(in, out, reading, report, locate, fringe);
  });
}

}  // namespace qor
