/*
 * Answers size, outline and single-pixel questions by arithmetic alone, with no picture involved.
 * The size queries and the outline share QueryPlan, so they read the same geometry stages; the
 * outline sends its points through those stages in order: quarter turn, lens, then perspective or
 * straighten. These queries are free functions that keep no state between calls. PreviewRawPixel
 * instead reads the processor's render settings and colour renderer, which must be initialised
 * first unless the source has fewer than two colours.
 */
#include "develop/processor/develop_queries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/develop_processor.h"
#include "develop/processor/outline_region.h"
#include "develop/processor/render_terms.h"
#include "develop/settings/develop_params.h"
#include "imaging/point_geometry.h"
#include "imaging/rotate.h"
#include "platform/rounding.h"

namespace qor {

namespace {

bool Fits(SIZE size, SIZE target) { return size.cx <= target.cx && size.cy <= target.cy; }

// The plan of a query: the RAW orientation of a RAW source, no mirror (it keeps every size and the frame), with or
// without the crop.
DevelopGeometryPlan QueryPlan(SIZE source, const CDevelopParams& settings, const DevelopRenderSettings& r,
                              bool orientation, bool withCrop) {
  return PlanDevelopGeometry(settings, {.Source = source,
                                        .OrientationAngle = r.IsRaw && orientation ? r.Raw.OrientationAngle : 0,
                                        .Mirror = false,
                                        .WithCrop = withCrop});
}

SIZE DevelopedSizeOf(SIZE source, const CDevelopParams& settings, const DevelopRenderSettings& r) {
  return QueryPlan(source, settings, r, true, true).Sizes.Final;
}

// Decides between tracing four corners and tracing a whole ring of pixels. GetDevelopedOutline and
// TraceDevelopedOutline both ask it, and they have to agree, because the first scales the source
// in advance only for the ring.
bool StretchingLens(const CDevelopParams& s) {
  return s.LensDistortion.bActive != 0 && s.LensDistortion.nCorrection < 0;
}

struct RealPoint {
  double x = 0;
  double y = 0;
};

// Two points that coincide give a zero vector rather than a division by zero, so a collapsed edge
// adds nothing to the bisector built from it.
RealPoint UnitTowards(RealPoint from, RealPoint to) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  return length > 0 ? RealPoint{dx / length, dy / length} : RealPoint{};
}

// Whether b's component has the sign of d (which is not 0); 0 has no sign.
bool SameSign(double b, double d) { return (b > 0 && d > 0) || (b < 0 && d < 0); }

// What the truncation of a scaled coordinate takes off, in pixels of the unscaled side: the scaled coordinate's
// place along its scaled side minus the unscaled one's along its side. A side of one pixel has no places.
double TruncationLoss(double scaled, int unscaled, int scaledSide, int side) {
  // Guards both divisions below. For example, 300 on a side of 1000 at scale 0.5 becomes 150 on a
  // side of 500: 150/499 - 300/999, times 999, is about 0.3, so the truncated place lies 0.3
  // pixels further along than the unscaled one.
  if (scaledSide <= 1 || side <= 1) return 0;
  return (std::trunc(scaled) / (scaledSide - 1) - static_cast<double>(unscaled) / (side - 1)) * (side - 1);
}

}  // namespace

SIZE GetDevelopedSize(SIZE source, DevelopMode mode, const CDevelopParams& settings,
                      const DevelopRenderSettings& renderSettings) {
  if (!IsGeometryActive(settings, renderSettings)) return source;
  if (mode != DevelopMode::Full && mode != DevelopMode::Geometry) return source;
  return DevelopedSizeOf(source, settings, renderSettings);
}

SIZE FitSourceSizeToTarget(SIZE target, SIZE start, const CDevelopParams& settings,
                           const DevelopRenderSettings& renderSettings) {
  if (!IsGeometryActive(settings, renderSettings)) return target;
  if (Fits(start, target)) return start;
  // Multiplies in 64 bits before dividing, so a large side does not overflow on its way to the
  // percentage.
  const auto candidate = [&](int percent) {
    return SIZE{Saturate<LONG>(std::int64_t{start.cx} * percent / 100),
                Saturate<LONG>(std::int64_t{start.cy} * percent / 100)};
  };
  // Walks down from the largest share, so the first fit is the largest one tried. With a quarter
  // turn as the only geometry, a start of 6000 x 4000 and a target of 3000 x 3000, 51 % develops
  // to 2040 x 3060 and fails, while 50 % develops to 2000 x 3000 and is returned as 3000 x 2000.
  for (int percent = 100; percent >= 2; --percent) {
    const SIZE c = candidate(percent);
    if (Fits(DevelopedSizeOf(c, settings, renderSettings), target)) return c;
  }
  return candidate(3);
}

DevelopedOutline GetDevelopedOutline(SIZE source, const CDevelopParams& settings,
                                     const DevelopRenderSettings& renderSettings, double scale) {
  if (!StretchingLens(settings)) return TraceDevelopedOutline(source, settings, renderSettings, scale);
  // The bent ring is traced on the scaled picture itself, where its pixels are.
  const SIZE scaled{Truncate<LONG>(source.cx * scale), Truncate<LONG>(source.cy * scale)};
  // The extent limit for rings is therefore tested against the scaled sides, so a large source can
  // still have an outline at a small scale.
  return TraceDevelopedOutline(scaled, settings, renderSettings, 1.0);
}

DevelopedOutline TraceDevelopedOutline(SIZE source, const CDevelopParams& settings,
                                       const DevelopRenderSettings& renderSettings, double scale) {
  DevelopedOutline result;
  const LONG w = source.cx, h = source.cy;
  // The result goes back with no points and a zero size, so callers have to expect an empty
  // outline.
  if (w <= 0 || h <= 0) return result;
  const bool ring = StretchingLens(settings);
  // A ring is one point per border pixel; a picture larger than an outline may be has none.
  if (ring && std::int64_t{w} + h > kMaxOutlineExtent) return result;

  POINT centre{(w + 1) / 2, (h + 1) / 2};
  std::vector<POINT> points;
  if (!ring) {
    // The first corner is repeated to close the polygon. The corner loop further down relies on
    // this order, taking the neighbours of corner i as i + 1 and i + 3 modulo 4.
    points = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 0}};
  } else {
    // The ring has 2w + 2(h - 2) points: 10 for a 4 x 3 source. Without the max, a height of 1
    // would turn -1 into a huge unsigned count.
    points.reserve(2 * (std::size_t(w) + std::size_t(std::max<LONG>(h - 2, 0))));
    for (LONG x = 0; x < w; ++x) points.push_back({x, h - 2});
    for (LONG y = h - 2; y >= 1; --y) points.push_back({w - 2, y});
    for (LONG x = w - 1; x >= 0; --x) points.push_back({x, 1});
    for (LONG y = 1; y <= h - 2; ++y) points.push_back({1, y});
  }
  // The centre travels as the last point so that it passes through the same stages as the frame.
  // The span is taken only after this push, since growing the vector could move its storage.
  points.push_back(centre);
  const std::span<POINT> all(points);

  const DevelopGeometryPlan plan =
      QueryPlan(source, settings, renderSettings, renderSettings.Mode != DevelopMode::Geometry, false);
  // Tracks the picture size the points currently live in. Each stage takes its input size and the
  // variable then moves on to its output; the lens step leaves it as it is.
  SIZE size = source;
  if (plan.QuarterTurn % 360 != 0) {
    RotatePoints90(size, plan.QuarterTurn, all);
    size = plan.Sizes.QuarterTurnOutput;
  }
  if (ring) {
    // The plan's amount and scale: those of the render, with the most negative correction taken as the largest.
    LensDistortPoints(size, plan.LensAmount, plan.LensMode, plan.LensScale, all);
  }
  if (plan.Perspective) {
    PerspectiveMapPoints(plan.Sizes.PerspectiveInput, plan.Corners, all);
    size = plan.Sizes.PerspectiveOutput;
  } else if (plan.Straighten) {
    RotatePoints(plan.Sizes.StraightenInput, plan.StraightenAngle, all);
    size = plan.Sizes.StraightenOutput;
  }
  // Taken off before the clamp and the corner loop, so the centre is neither held within the
  // picture nor nudged, and points holds the frame alone again.
  centre = points.back();
  points.pop_back();
  ClampPointsToSize(size, points);

  std::vector<RealPoint> p(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) p[i] = {points[i].x * scale, points[i].y * scale};
  const int scaledWidth = Truncate<int>(size.cx * scale);
  const int scaledHeight = Truncate<int>(size.cy * scale);
  if (!ring) {
    // Truncating the scaled corners pulls the frame inwards; each corner is pushed back out along the bisector of
    // its two edges, by as much as the truncation took off.
    for (std::size_t i = 0; i < 4; ++i) {
      // p is updated in place, so a later corner measures its edges from neighbours that may
      // already have moved. Changing the order of the loop changes the result.
      const RealPoint u = UnitTowards(p[i], p[(i + 1) % 4]);
      const RealPoint v = UnitTowards(p[i], p[(i + 3) % 4]);
      RealPoint b{u.x + v.x, u.y + v.y};
      const double dx = TruncationLoss(p[i].x, points[i].x, scaledWidth, size.cx);
      const double dy = TruncationLoss(p[i].y, points[i].y, scaledHeight, size.cy);
      // The bisector is a sum of two unit vectors, about 1.41 long at a right angle. It is
      // lengthened only when this reach exceeds its own length, and never shortened.
      const double reach = std::sqrt((dx * dx + dy * dy) * scale);
      const double length = std::hypot(b.x, b.y);
      if (length > 0 && length < reach) b = {b.x * reach / length, b.y * reach / length};
      if ((dx != 0 && !SameSign(b.x, dx)) || (dy != 0 && !SameSign(b.y, dy))) p[i] = {p[i].x + b.x, p[i].y + b.y};
      points[i] = {Truncate<LONG>(p[i].x), Truncate<LONG>(p[i].y)};
    }
    // Keeps the polygon closed, as the loop adjusts only the first four points.
    points[4] = points[0];
  } else {
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = {Truncate<LONG>(p[i].x), Truncate<LONG>(p[i].y)};
  }

  result.Points = std::move(points);
  result.Centre = {Truncate<LONG>(centre.x * scale), Truncate<LONG>(centre.y * scale)};
  result.Size = {Truncate<LONG>(size.cx * scale), Truncate<LONG>(size.cy * scale)};
  return result;
}

// An outer corner at (10, 20) turns an inner rectangle of (15, 30, 40, 60) into (5, 10, 30, 40).
// The inner rectangle is not clipped to the outer one.
RECT GetRelativeRect(const RECT& outer, const RECT& inner) {
  const auto less = [](LONG a, LONG b) { return Saturate<LONG>(std::int64_t{a} - b); };
  return {less(inner.left, outer.left), less(inner.top, outer.top), less(inner.right, outer.left),
          less(inner.bottom, outer.top)};
}

// Carries one sample set through scaling, balance, exposure, colour matrix, encoding and curves.
// The output bytes are written only at the very end, so a false return leaves them untouched.
bool CDevelopProcessor::PreviewRawPixel(const std::uint16_t raw[4], std::uint8_t bgr[3], bool useAsShotBalance) {
  const DevelopRenderSettings& r = m_RenderSettings;
  const RawImageInfo& info = r.Raw;
  const double maxValue = info.MaxSampleValue;
  if (maxValue <= 0) return false;
  const double s = 65535.0 / maxValue;
  // The bias counts in powers of two: +1 doubles the samples and -1 halves them.
  const double g = std::exp2(info.RenderProfile.GetExposureBias());
  if (!std::isfinite(g)) return false;
  const std::array<double, 4>& given = useAsShotBalance ? r.AsShotWhiteBalance : m_ColourRenderer.GetWhiteBalance();
  std::array<double, 4> v{};
  for (std::size_t i = 0; i < 4; ++i) {
    // A multiplier that is not a positive number balances nothing, as in the renders.
    const double m = given[i] > 0 && std::isfinite(given[i]) ? given[i] : 1.0;
    const double sample = std::min<double>(maxValue, raw[i]);
    // With a maximum of 16383, a sample of 4095, a multiplier of 2 and no bias, this gives 4095 x
    // 4.00018 x 2, truncated to 32761.
    v[i] = std::clamp(std::trunc(sample * s * m * g), 0.0, 65535.0);
  }

  std::array<int, 3> rgb{};
  if (info.ColourCount < 2) {
    rgb = {static_cast<int>(v[0]), static_cast<int>(v[0]), static_cast<int>(v[0])};
  } else {
    if (!m_ColourRenderer.IsInitialised()) return false;
    const dng_matrix p = m_ColourRenderer.WorkingSpaceMatrix() * m_ColourRenderer.AsShotCameraMatrix();
    // The product must give three rows and take at least three camera colours; a fourth is used
    // when the matrix has a column for it.
    if (p.Rows() != 3 || p.Cols() < 3) return false;
    const std::uint32_t columns = std::min<std::uint32_t>(p.Cols(), 4);
    const auto apply = [&](const std::array<double, 4>& x) {
      std::array<double, 3> out{};
      for (std::uint32_t row = 0; row < 3; ++row) {
        double sum = 0;
        for (std::uint32_t col = 0; col < columns; ++col) sum += p[row][col] * x[col];
        out[row] = std::isfinite(sum) ? std::clamp(std::trunc(sum), 0.0, 65535.0) : 0.0;
      }
      return out;
    };
    std::array<double, 3> c = apply(v);
    // A clipped sample would tint the highlight; the clipped colour is taken at the brightness of the unclipped one.
    const double limit = std::trunc(g * 65535.0);
    bool clipped = false;
    std::array<double, 4> held = v;
    for (std::uint32_t i = 0; i < columns; ++i) {
      if (held[i] > limit) held[i] = limit, clipped = true;
    }
    if (clipped) {
      const std::array<double, 3> d = apply(held);
      const double total = d[0] + d[1] + d[2];
      // Restores the sum of the unheld colour; a black held colour has no sum to divide by and
      // keeps a factor of 1.
      const double k = total > 0 ? (c[0] + c[1] + c[2]) / total : 1.0;
      for (std::size_t i = 0; i < 3; ++i)
        c[i] = std::clamp(RoundHalfAway<int>(static_cast<float>(k * d[i] + 0.5)), 0, 65535);
    }
    rgb = {static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2])};
  }

  const std::span<const std::uint32_t> encode = m_ColourRenderer.WorkingSpaceEncode();
  for (int i = 0; i < 3; ++i) {
    int level = rgb[i];
    // Encoding comes before the curve, which is indexed by the encoded level. A table too short
    // for the level, or empty, leaves the level as it is.
    if (encode.size() > static_cast<std::size_t>(level))
      level = static_cast<int>(std::min<std::uint32_t>(encode[level], 65535));
    if (r.UseCurves) {
      const std::span<const std::uint16_t> curve = m_ColourRenderer.Tones().ToneCurveTable(i);
      if (curve.size() > static_cast<std::size_t>(level)) level = curve[level];
    }
    rgb[i] = level;
  }
  // Rounds 16 bits to 8 and reverses the channel order. 32767 gives 128, while 65535 would give
  // 256, hence the clamp.
  for (int i = 0; i < 3; ++i) bgr[i] = static_cast<std::uint8_t>(std::clamp((rgb[2 - i] + 128) / 256, 0, 255));
  return true;
}

}  // namespace qor
