// A curve through control points, and the interpolation formulas that go with it.
#pragma once

#include <array>
#include <span>

#include "platform/win32_types.h"

namespace qor {

/// (1 - t) a + t b.
double Lerp(double a, double b, double t);
/// The cubic through four neighbours that runs from y1 at t = 0 to y2 at t = 1:
/// p t^3 + (y0 - y1 - p) t^2 + (y2 - y0) t + y1 with p = y3 - y2 - y0 + y1.
double CubicInterpolate(double y0, double y1, double y2, double y3, double t);
/// The Hermite curve from y1 (t = 0) to y2 (t = 1); tension 1 flattens the tangents, bias leans them to one side.
double HermiteInterpolate(double y0, double y1, double y2, double y3, double t, double tension, double bias);

enum class SplineType { Linear = 0, Cosine = 1, NaturalCubic = 2 };

/// A curve through up to 256 points with increasing x: straight lines, cosine ease or a natural cubic spline (second
/// derivative 0 at both ends). Outside its first and last x the curve is 0. About 20 kB: keep it off small stacks.
class CCubicSpline {
 public:
  static constexpr int kMaxPoints = 256;

  CCubicSpline();

  /// Takes the points, keeping only those whose x is above the x of the last point kept (a repeated or falling x
  /// would make a zero-width segment) and at most kMaxPoints of them. The coefficients are computed again by
  /// ComputeCoefficients.
  void SetPoints(std::span<const POINT> points);
  /// The curve type; a natural cubic spline unless set.
  void SetType(SplineType type) { m_Type = type; }
  SplineType GetType() const { return m_Type; }
  /// The points kept by SetPoints.
  int GetPointCount() const { return m_Count; }

  /// Works out the spline coefficients from the points (every type but the cosine uses them); needs two points.
  void ComputeCoefficients();

  /// The curve at x; 0.0 outside [first x, last x] or with fewer than two points.
  double Evaluate(double x) const;

  /// Draws the curve upside down into `out`, one entry per column, for a plot of n = out.size() rows whose row 0 is
  /// at the top: column i samples x = xStart + i (xEnd - xStart) / n, held within the points, and gets
  /// round-half-up(n - (y - yOffset) / yRange x n).
  void SampleToTable(std::span<int> out, double yRange, double xStart, double xEnd, double yOffset) const;

 private:
  using Column = std::array<double, kMaxPoints>;

  Column m_X{};  // the points' x
  Column m_A{};  // the points' y, and the constant coefficient
  Column m_D{};  // cubic coefficient
  Column m_L{};  // work arrays of the coefficient computation
  Column m_Mu{};
  Column m_Z{};
  Column m_Alpha{};
  Column m_B{};  // linear coefficient
  Column m_H{};  // interval widths
  Column m_C{};  // quadratic coefficient
  int m_Count = 0;
  SplineType m_Type = SplineType::NaturalCubic;
};

}  // namespace qor
