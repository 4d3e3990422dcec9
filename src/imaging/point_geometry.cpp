/*
 * Moves points the way the image warps move pixels: rotation, lens distortion and its inverse, and
 * perspective in both directions. Points are in pixels with y counted from the top, and most
 * functions rewrite them in place. The lens functions share one coefficient and a whole-pixel
 * centre, and work on distances from it. The perspective functions first scale the corners to a
 * unit frame with y pointing up, reject degenerate quads, then apply the square-to-quad map or its
 * inverse. Input that cannot be mapped, such as an unknown lens mode or an empty perspective
 * frame, leaves the points as they were.
 */
#include "imaging/point_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/rounding.h"

namespace qor {

// The warps convert degrees with these very products, and points must land where their pixels go.
double RotationRadians(double degrees) { return degrees * 3.141592653589793 * 0.005555555555555556; }

// fmod keeps the sign of its argument, so a negative remainder is moved up by one turn: -90
// becomes 270, and 725 becomes 5. A tiny negative angle can round to 360 itself, which
// RotatedBoundingSize folds to 0.
double OneTurn(double degrees) {
  const double turn = std::fmod(degrees, 360.0);
  return turn < 0 ? turn + 360.0 : turn;
}

// The squares are formed in 64 bits, where sides of 32-bit range cannot overflow.
double Diagonal(SIZE size) {
  const std::int64_t w = size.cx;
  const std::int64_t h = size.cy;
  return std::sqrt(static_cast<double>(h * h + w * w));
}

namespace {

// Has fewer digits than the product in RotationRadians, so the two differ slightly and are not
// interchangeable.
constexpr double kFisheyeRadiansPerDegree = 0.0174532925;
// Single-precision pi, as the quad check has always used it.
constexpr double kQuadPi = 3.1415927410125732;

// pow gives NaN for a negative base with a fractional exponent, so the root is taken of the
// magnitude and the sign put back: -8 gives -2.
double CubeRoot(double value) { return std::copysign(std::pow(std::abs(value), 0.3333333333333333), value); }

// The point functions ask this first, because LensCoefficient treats a mode it does not list as
// fisheye.
bool IsKnown(LensDistortionMode mode) {
  return mode == LensDistortionMode::Barrel || mode == LensDistortionMode::Pincushion ||
         mode == LensDistortionMode::Fisheye;
}

// tan t / t or atan t / t, which tend to 1 at the centre.
template <class Function>
double FisheyeFactor(double t, const Function& function) {
  // Without this test the centre point would compute 0 / 0 and turn into NaN.
  return t == 0 ? 1.0 : function(t) / t;
}

// The square-to-quad map x = (a u + b v + c) / (g u + h v + 1), y = (d u + e v + f) / (g u + h v + 1).
struct SquareToQuad {
  // The order matters: Of fills these by position, and the structured bindings in other functions
  // unpack them by position.
  double a, b, c, d, e, f, g, h;

  // Corner 0 is the image of (u, v) = (0, 0), corner 1 of (1, 0), corner 2 of (1, 1) and corner 3
  // of (0, 1).
  static SquareToQuad Of(const PerspectiveQuad& quad) {
    const auto& [x0, x1, x2, x3] = quad.X;
    const auto& [y0, y1, y2, y3] = quad.Y;
    // Both sums are zero for a parallelogram; g and h then vanish and the map has no perspective
    // part.
    const double sumX = x0 - x1 + x2 - x3;
    const double sumY = y0 - y1 + y2 - y3;
    const double dx1 = x1 - x2;
    const double dx2 = x3 - x2;
    const double dy1 = y1 - y2;
    const double dy2 = y3 - y2;
    // Zero when corners 1, 2 and 3 lie on one line, so callers need to rule that out beforehand
    // with IsDegenerate.
    const double den = dy2 * dx1 - dy1 * dx2;
    const double g = (dy2 * sumX - sumY * dx2) / den;
    const double h = (sumY * dx1 - dy1 * sumX) / den;
    return {x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h};
  }
};

// Twice the signed area of the triangle, and the product of its two sides from p, for a relative test.
bool AreCollinear(double px, double py, double qx, double qy, double rx, double ry) {
  const double ax = qx - px;
  const double ay = qy - py;
  const double bx = rx - px;
  const double by = ry - py;
  const double cross = ax * by - ay * bx;
  // The bound grows with the side lengths, so the answer does not depend on the quad's scale.
  // Because equality counts, two coinciding points are collinear too.
  return std::abs(cross) <= 1e-14 * std::hypot(ax, ay) * std::hypot(bx, by);
}

bool HasArea(SIZE frame) { return frame.cx > 0 && frame.cy > 0; }

}  // namespace

// An amount of 50 gives 0.5 for barrel, -0.5 for pincushion, and 90 degrees, about 1.571 radians,
// for fisheye.
double LensCoefficient(int amount, LensDistortionMode mode) {
  switch (mode) {
    case LensDistortionMode::Barrel: return amount * 0.01;
    // Negated as a double: the int's least value has no negative int.
    case LensDistortionMode::Pincushion: return -(amount * 0.01);
    default: return amount * 1.8 * kFisheyeRadiansPerDegree;
  }
}

SIZE RotatedBoundingSize(SIZE size, double angle) {
  double a = OneTurn(angle);
  // Folded into the first quadrant where the formula needs it; in [180, 270) both terms are negative.
  if (a > 90 && a < 180) {
    // The sine is unchanged and the cosine turns positive, so the two terms add up instead of
    // partly cancelling: 120 degrees is measured as 60.
    a = 180 - a;
  } else if (a >= 270) {
    a = 360 - a;
  }
  const double r = RotationRadians(a);
  const double s = std::sin(r);
  const double c = std::cos(r);
  const double w = size.cx;
  const double h = size.cy;
  // A 200 x 100 image at 30 degrees needs 173.2 + 50 = 223.2 by 86.6 + 100 = 186.6, which is cut
  // to 223 x 186.
  return {Truncate<int>(std::abs(w * c + h * s)), Truncate<int>(std::abs(h * c + w * s))};
}

void RotatePoints(SIZE size, double angle, std::span<POINT> points) {
  // The angle is negated because y runs downwards here. At 90 degrees this gives 270, so s is -1
  // and c is 0, and a point to the right of the centre lands below it.
  const double a = OneTurn(-angle);
  const double r = RotationRadians(a);
  const double s = std::sin(r);
  const double c = std::cos(r);
  // The centres that the rotation turns its pixels about, counted from the top: it counts rows from the bottom and
  // turns about half the width and height there.
  const double cx = size.cx * 0.5;
  // In an image 100 high, row 50 from the bottom is row 49 from the top, hence the 1 taken off.
  const double cy = size.cy * 0.5 - 1;
  // Passing the negated angle does no harm: 330 degrees is folded back to 30, so the canvas has
  // the size that the original angle gives.
  const SIZE canvas = RotatedBoundingSize(size, a);
  const double ox = canvas.cx * 0.5;
  const double oy = canvas.cy * 0.5 - 1;
  for (POINT& point : points) {
    const double dx = point.x - cx;
    const double dy = point.y - cy;
    // Offsets are turned about the old centre and then placed about the new canvas's centre. The
    // added 0.5 makes truncation round to nearest for coordinates that are not negative.
    point = {Truncate<int>(dy * s + dx * c + ox + 0.5), Truncate<int>(dy * c - dx * s + oy + 0.5)};
  }
}

double DistortRadius(double k, double r) { return r * (k * r * r + 1); }

// Inverts DistortRadius: finds r with k r^3 + r = d. For k = 1 and d = 2 the first branch returns
// 1.
double SolveDistortionRadius(double k, double d) {
  // Without the cubic term the radius is unchanged, and the division below would fail.
  if (k == 0) return d;
  // The depressed cubic r^3 + p r + q = 0 of k r^3 + r - d = 0.
  const double p = 1 / k;
  const double q = -(p * d);
  // The discriminant p^3 / 27 + q^2 / 4. It is positive for a positive k, which leaves one real
  // root, found by Cardano's formula.
  const double delta = p * p * p * 0.037037037037037035 + q * q * 0.25;
  if (delta > 0) {
    const double root = std::sqrt(delta);
    return CubeRoot(-q / 2 + root) + CubeRoot(-q / 2 - root);
  }
  // Three real roots, which only a negative k reaches.
  const double m3 = std::sqrt(q * q / 4 - delta);
  const double m = std::pow(m3, 0.3333333333333333);
  // Rounding may carry the cosine a hair past 1.
  const double phi = std::acos(std::clamp(-q / (2 * m3), -1.0, 1.0));
  const double cosine = std::cos(phi / 3);
  const double sine = std::sqrt(3.0) * std::sin(phi / 3);
  // The three roots in trigonometric form. For k = -1 and d = 0.375 they are about 0.651, -1.151
  // and 0.5.
  const double t1 = 2 * m * cosine;
  const double t2 = -m * (cosine + sine);
  const double t3 = -m * (cosine - sine);
  double root = t1;
  double error = std::abs(d - t1);
  if (t1 < 0 || (t2 > 0 && d - t2 < error)) {
    root = t2;
    error = std::abs(d - t2);
  }
  // A negative t2 selects t3 whatever the errors are. In the example above that gives 0.5, the
  // smaller positive root, and 0.5 - 0.125 is indeed 0.375.
  if (t2 < 0 || (t3 > 0 && d - t3 < error)) root = t3;
  return root;
}

void LensDistortPoints(SIZE size, int amount, LensDistortionMode mode, int scale, std::span<POINT> points) {
  if (!IsKnown(mode)) return;
  const double k = LensCoefficient(amount, mode);
  // The centre is a whole pixel: half the size in integers.
  const LONG centreX = size.cx / 2, centreY = size.cy / 2;
  const auto cx = static_cast<double>(centreX);
  const auto cy = static_cast<double>(centreY);
  const double diagonal = Diagonal(size);
  const double s = scale * 0.01;
  for (POINT& point : points) {
    const double dx = point.x - cx;
    const double dy = point.y - cy;
    if (mode == LensDistortionMode::Fisheye) {
      // The angle grows with the distance from the centre, in units of the width. At an amount of
      // 50, a point half a width away has t of about 0.785 and is pushed out by tan t / t, about
      // 1.27.
      const double t = std::sqrt(dx * dx + dy * dy) * (k / size.cx);
      const double f = FisheyeFactor(t, [](double v) { return std::tan(v); });
      point = {Truncate<int>(f * dx * s + cx + 0.5), Truncate<int>(f * dy * s + cy + 0.5)};
    } else {
      const double theta = std::atan2(dy, dx);
      const double r = std::sqrt(dx * dx + dy * dy) / diagonal;
      // The same formula as DistortRadius, on a radius measured in diagonals: with k = 0.5, r =
      // 0.5 becomes 0.5 x 1.125 = 0.5625. Only the radius changes; the direction theta is kept.
      const double radius = (r * k * r + 1) * r * diagonal;
      point = {Truncate<int>(std::cos(theta) * radius * s + cx + 0.5),
               Truncate<int>(std::sin(theta) * radius * s + cy + 0.5)};
    }
  }
}

void LensUndistortPoints(SIZE size, int amount, LensDistortionMode mode, int scale, std::span<POINT> points) {
  if (!IsKnown(mode)) return;
  const double k = LensCoefficient(amount, mode);
  // The centre is a whole pixel: half the size in integers.
  const LONG centreX = size.cx / 2, centreY = size.cy / 2;
  const auto cx = static_cast<double>(centreX);
  const auto cy = static_cast<double>(centreY);
  const double diagonal = Diagonal(size);
  const double inverse = 100.0 / scale;
  for (POINT& point : points) {
    // LensDistortPoints scales last, so its scale is undone first, before the radius is solved.
    double dx = (point.x - cx) * inverse;
    double dy = (point.y - cy) * inverse;
    if (mode == LensDistortionMode::Fisheye) {
      dx *= inverse;
      dy *= inverse;
      const double t = std::sqrt(dx * dx + dy * dy) * (k / size.cx);
      const double f = FisheyeFactor(t, [](double v) { return std::atan(v); });
      point = {Truncate<int>(f * dx + cx + 0.5), Truncate<int>(f * dy + cy + 0.5)};
    } else {
      const double theta = std::atan2(dy, dx);
      // The radius goes into the solver in diagonals, the unit the coefficient applies to, and is
      // brought back to pixels afterwards.
      const double radius = SolveDistortionRadius(k, std::sqrt(dx * dx + dy * dy) / diagonal) * diagonal;
      point = {Truncate<int>(std::cos(theta) * radius + cx + 0.5), Truncate<int>(std::sin(theta) * radius + cy + 0.5)};
    }
  }
}

PerspectiveQuad PerspectiveQuad::Normalised(SIZE frame, std::span<const POINT, 4> corners) {
  const std::array<double, 4> x{double(corners[0].x), double(corners[1].x), double(corners[2].x), double(corners[3].x)};
  const std::array<double, 4> y{double(corners[0].y), double(corners[1].y), double(corners[2].y), double(corners[3].y)};
  return Normalised(frame, x, y);
}

PerspectiveQuad PerspectiveQuad::Normalised(SIZE frame, std::span<const double, 4> x, std::span<const double, 4> y) {
  const double width = frame.cx;
  const double height = frame.cy;
  PerspectiveQuad quad;
  for (int i = 0; i < 4; ++i) {
    quad.X[i] = x[i] / width;
    // y is flipped as well as scaled: in a frame 200 high, y = 50 becomes 0.75.
    quad.Y[i] = (height - y[i]) / height;
  }
  return quad;
}

bool PerspectiveQuad::IsDegenerate() const {
  for (int i = 0; i < 4; ++i) {
    // Comparisons with NaN are false, so the collinearity test alone would let such a corner
    // through. A frame with a zero side can produce these values.
    if (!std::isfinite(X[i]) || !std::isfinite(Y[i])) return true;
  }
  // Each three of the four corners: leave one out.
  for (int skip = 0; skip < 4; ++skip) {
    // Leaving out corners 0, 1, 2 and 3 in turn tests the triples 1 2 3, 0 2 3, 0 1 3 and 0 1 2.
    const int p = skip == 0 ? 1 : 0;
    const int q = skip <= 1 ? 2 : 1;
    const int r = skip <= 2 ? 3 : 2;
    if (AreCollinear(X[p], Y[p], X[q], Y[q], X[r], Y[r])) return true;
  }
  return false;
}

PerspectiveMatrix ComputePerspectiveMatrix(const PerspectiveQuad& quad) {
  const auto [a, b, c, d, e, f, g, h] = SquareToQuad::Of(quad);
  // The adjugate of the square-to-quad matrix, row by row. It is the inverse up to a common
  // factor, which cancels when PerspectiveUnmapPoints divides by the third row, so no determinant
  // is needed.
  return {e - f * h,     c * h - b,     b * f - c * e, f * g - d,    a - c * g,
          c * d - a * f, d * h - e * g, b * g - a * h, a * e - b * d};
}

bool IsValidPerspectiveQuad(const PerspectiveQuad& quad) {
  const auto& [x0, x1, x2, x3] = quad.X;
  const auto& [y0, y1, y2, y3] = quad.Y;
  // An upright edge has no slope; a steep one stands in for it.
  const auto slope = [](double xa, double ya, double xb, double yb) {
    return xa == xb ? 1000.0 : (yb - ya) / (xb - xa);
  };
  const double s01 = slope(x0, y0, x1, y1);
  const double s12 = slope(x1, y1, x2, y2);
  const double s23 = slope(x2, y2, x3, y3);
  const double s30 = slope(x3, y3, x0, y0);
  // Gives the angle between two slopes. kQuadPi lies slightly above the largest value atan2
  // returns, so without the extra half turn the test below passes for finite slopes; with it, the
  // angle has to be negative.
  const auto turn = [](double to, double from, bool halfTurnMore) {
    return std::atan2(to - from, to * from + 1) + (halfTurnMore ? kQuadPi : 0.0);
  };
  return turn(s12, s01, !(x1 >= x2)) < kQuadPi && turn(s23, s12, !(x2 >= x1)) < kQuadPi &&
         turn(s30, s23, x3 > x0) < kQuadPi && turn(s01, s30, !(x3 >= x0)) < kQuadPi;
}

void PerspectiveMapPoints(SIZE frame, std::span<const POINT, 4> corners, std::span<POINT> points) {
  const PerspectiveQuad quad = PerspectiveQuad::Normalised(frame, corners);
  // The quad is already normalised at this point, but a zero side only produced infinities or NaN,
  // and nothing has been written yet.
  if (!HasArea(frame) || quad.IsDegenerate()) return;
  const auto [a, b, c, d, e, f, g, h] = SquareToQuad::Of(quad);
  const double width = frame.cx;
  const double height = frame.cy;
  for (POINT& point : points) {
    const double u = point.x / width;
    const double v = point.y / height;
    const double q = v * h + u * g + 1;
    // The map yields y pointing up, so it is taken from the height to count from the top again.
    // The frame's top-left point (0, 0) lands on corner 0.
    point = {Truncate<int>((v * b + u * a + c) / q * width + 0.5),
             Truncate<int>(height - (v * e + u * d + f) / q * height + 0.5)};
  }
}

void PerspectiveUnmapPoints(SIZE frame, std::span<const POINT, 4> corners, std::span<POINT> points) {
  const PerspectiveQuad quad = PerspectiveQuad::Normalised(frame, corners);
  if (!HasArea(frame) || quad.IsDegenerate()) return;
  const PerspectiveMatrix m = ComputePerspectiveMatrix(quad);
  const double width = frame.cx;
  const double height = frame.cy;
  for (POINT& point : points) {
    const double p = point.x / width;
    // Flipped to match the corners, whose y points up. The result below is not flipped back,
    // because the unit square's v already counts from the top.
    const double t = (height - point.y) / height;
    const double den = t * m[7] + p * m[6] + m[8];
    point = {Truncate<int>((t * m[1] + p * m[0] + m[2]) / den * width + 0.5),
             Truncate<int>((t * m[4] + p * m[3] + m[5]) / den * height + 0.5)};
  }
}

void PerspectiveMapCoords(SIZE frame, std::span<const double, 4> cornerX, std::span<const double, 4> cornerY,
                          std::span<double> xs, std::span<double> ys) {
  const PerspectiveQuad quad = PerspectiveQuad::Normalised(frame, cornerX, cornerY);
  // Coordinate lists of different lengths are left unchanged, since the loop pairs them by index.
  if (xs.size() != ys.size() || !HasArea(frame) || quad.IsDegenerate()) return;
  const auto [a, b, c, d, e, f, g, h] = SquareToQuad::Of(quad);
  const double width = frame.cx;
  const double height = frame.cy;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double u = xs[i] / width;
    const double v = ys[i] / height;
    const double q = v * h + u * g + 1;
    // The same map as PerspectiveMapPoints, but the results keep their fractions instead of being
    // rounded to whole pixels.
    const double x = (v * b + u * a + c) / q * width;
    ys[i] = height - (v * e + u * d + f) / q * height;
    xs[i] = x;
  }
}

}  // namespace qor
