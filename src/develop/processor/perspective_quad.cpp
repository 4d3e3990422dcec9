/*
 * Works out where the picture's corners land under the perspective sliders and the straighten
 * angle. ComputePerspectiveQuad starts from the picture's rectangle, passes it through the slider
 * maps and the rotation as doubles, and only then rounds, shifts to the origin and measures. The
 * corner order set there must hold throughout, since the slider formulas address corners by index.
 */
#include "develop/processor/perspective_quad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "develop/settings/develop_params.h"
#include "imaging/point_geometry.h"
#include "platform/rounding.h"

namespace qor {
namespace {

using Coords = std::array<double, 4>;

// A side times a slider, exact in 64 bits: 32-bit products of extreme values would wrap.
double Product(LONG side, int slider) { return static_cast<double>(std::int64_t{side} * slider); }

// Both offsets are taken before x is overwritten, because the new y needs the old x. Turning (1,
// 0) by 90 degrees about the origin gives (0, 1), which is clockwise with y running down.
void Turn(double& x, double& y, double cx, double cy, double degrees) {
  const double t = degrees * std::numbers::pi / 180.0;
  const double dx = x - cx;
  const double dy = y - cy;
  x = cx + dx * std::cos(t) - dy * std::sin(t);
  y = cy + dx * std::sin(t) + dy * std::cos(t);
}

}  // namespace

void ApplyPerspectiveSliders(std::span<double, 4> x, std::span<double, 4> y, SIZE size, int horizontal, int vertical,
                             int trapezoidH, int trapezoidV) {
  // With a height of 1200 and horizontal 50, a is 240 and sa is 20: the left corners go to -20 and
  // 1220, the right ones to 220 and 980.
  const double a = 0.004 * Product(size.cy, horizontal);
  const double sa = std::abs(a) / 12;
  const double b = 0.004 * Product(size.cx, vertical);
  const double sb = std::abs(b) / 12;
  const double c = 0.002 * Product(size.cx, trapezoidH);
  const double d = 0.002 * Product(size.cy, trapezoidV);
  const auto below = [](double m) { return std::min(m, 0.0); };
  const auto above = [](double m) { return std::max(m, 0.0); };
  const Coords x0{x[0], x[1], x[2], x[3]};
  const Coords y0{y[0], y[1], y[2], y[3]};

  // The quads are complete before the loop starts to overwrite x and y, so no slider's quad
  // depends on another slider's result.
  const struct {
    Coords X, Y;
  } quads[] = {
      {x0, {y0[0] - below(a) - sa, y0[1] + above(a) - sa, y0[2] - above(a) + sa, y0[3] + below(a) + sa}},
      {{x0[0] - below(b) - sb, x0[1] + below(b) + sb, x0[2] - above(b) + sb, x0[3] + above(b) - sb}, y0},
      {{x0[0] + c, x0[1] + c, x0[2] - c, x0[3] - c}, y0},
      {x0, {y0[0] - d, y0[1] + d, y0[2] + d, y0[3] - d}},
  };
  for (const auto& quad : quads) PerspectiveMapCoords(size, quad.X, quad.Y, x, y);
}

void RotateQuadAboutCentre(std::span<double, 4> x, std::span<double, 4> y, double degrees) {
  const auto [minX, maxX] = std::ranges::minmax(x);
  const auto [minY, maxY] = std::ranges::minmax(y);
  const double cx = (minX + maxX) / 2;
  const double cy = (minY + maxY) / 2;
  for (int i = 0; i < 4; ++i) Turn(x[i], y[i], cx, cy, degrees);
}

void RotatePointAboutOrigin(double& x, double& y, double degrees) { Turn(x, y, 0.0, 0.0, degrees); }

void NormaliseQuadOrigin(std::span<POINT, 4> corners) {
  // Both minima are copied before any point changes. The difference of two LONGs can need 33 bits,
  // hence the 64-bit subtraction.
  const LONG minX = std::ranges::min(corners, {}, &POINT::x).x;
  const LONG minY = std::ranges::min(corners, {}, &POINT::y).y;
  for (POINT& p : corners) {
    p.x = Saturate<LONG>(std::int64_t{p.x} - minX);
    p.y = Saturate<LONG>(std::int64_t{p.y} - minY);
  }
}

PerspectiveCorners ComputePerspectiveQuad(SIZE input, const CDevelopParams& settings) {
  const double w = input.cx;
  const double h = input.cy;
  Coords x{0.0, w, w, 0.0};
  Coords y{0.0, 0.0, h, h};
  const PerspectiveGroup& p = settings.Perspective;
  ApplyPerspectiveSliders(x, y, input, p.Horizontal, p.Vertical, p.TrapezoidH, p.TrapezoidV);
  if (settings.Rotation.Active != 0) RotateQuadAboutCentre(x, y, settings.Rotation.StraightenAngle);

  PerspectiveCorners result;
  for (int i = 0; i < 4; ++i) result.Corners[i] = {RoundHalfAway<LONG>(x[i]), RoundHalfAway<LONG>(y[i])};
  NormaliseQuadOrigin(result.Corners);
  // After the shift the smallest coordinates are 0, so the maxima are the box's extent: corners
  // from 0 to 100 give a width of 100, not 101.
  const LONG maxX = std::ranges::max(result.Corners, {}, &POINT::x).x;
  const LONG maxY = std::ranges::max(result.Corners, {}, &POINT::y).y;
  result.Size = {maxX, maxY};
  return result;
}

}  // namespace qor
