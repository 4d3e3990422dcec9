/*
 * Interpolates between control points, by standalone formulas or through a spline object that is
 * filled in steps. SetPoints stores the points, ComputeCoefficients solves a tridiagonal system
 * over them, and Evaluate finds the segment of x and applies the formula of the current type.
 * SampleToTable calls Evaluate once per column. After new points the natural cubic needs
 * ComputeCoefficients again, while the linear and cosine branches read the points alone.
 */
#include "platform/cubic_spline.h"

#include <cmath>

#include "platform/rounding.h"

namespace qor {

double Lerp(double a, double b, double t) { return (1 - t) * a + t * b; }

double CubicInterpolate(double y0, double y1, double y2, double y3, double t) {
  const double p = y3 - y2 - y0 + y1;
  return (y0 - y1 - p + p * t) * t * t + (y2 - y0) * t + y1;
}

double HermiteInterpolate(double y0, double y1, double y2, double y3, double t, double tension, double bias) {
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double m0 = (y1 - y0) * (1 + bias) * (1 - tension) / 2 + (y2 - y1) * (1 - bias) * (1 - tension) / 2;
  const double m1 = (y2 - y1) * (1 + bias) * (1 - tension) / 2 + (y3 - y2) * (1 - bias) * (1 - tension) / 2;
  return (2 * t3 - 3 * t2 + 1) * y1 + (t3 - 2 * t2 + t) * m0 + (t3 - t2) * m1 + (3 * t2 - 2 * t3) * y2;
}

CCubicSpline::CCubicSpline() = default;

void CCubicSpline::SetPoints(std::span<const POINT> points) {
  m_Count = 0;
  for (const POINT& point : points) {
    if (m_Count == kMaxPoints) break;
    // Rising x keeps the segment widths above zero, and they are divisors later: x of 0, 10, 10,
    // 5, 20 keeps 0, 10, 20.
    if (m_Count > 0 && point.x <= m_X[m_Count - 1]) continue;
    m_X[m_Count] = point.x;
    m_A[m_Count] = point.y;
    ++m_Count;
  }
}

void CCubicSpline::ComputeCoefficients() {
  const int n = m_Count;
  if (n < 2) return;
  for (int i = 0; i < n - 1; ++i) m_H[i] = m_X[i + 1] - m_X[i];
  m_L[0] = 1;
  m_Mu[0] = 0;
  m_Z[0] = 0;
  m_L[n - 1] = 1;
  m_Z[n - 1] = 0;
  m_C[n - 1] = 0;
  // Forward sweep over the inner points; each row uses m_Mu and m_Z of the row before. With two
  // points it does not run, and the curve is a straight line.
  for (int i = 1; i < n - 1; ++i) {
    m_Alpha[i] = 3 * (m_A[i + 1] - m_A[i]) / m_H[i] - 3 * (m_A[i] - m_A[i - 1]) / m_H[i - 1];
    m_L[i] = 2 * (m_X[i + 1] - m_X[i - 1]) - m_H[i - 1] * m_Mu[i - 1];
    m_Mu[i] = m_H[i] / m_L[i];
    m_Z[i] = (m_Alpha[i] - m_H[i - 1] * m_Z[i - 1]) / m_L[i];
  }
  // Runs backwards because m_C[j] needs m_C[j + 1], which starts from the 0 set for the last
  // point.
  for (int j = n - 2; j >= 0; --j) {
    m_C[j] = m_Z[j] - m_Mu[j] * m_C[j + 1];
    m_B[j] = (m_A[j + 1] - m_A[j]) / m_H[j] - m_H[j] * (m_C[j + 1] + 2 * m_C[j]) / 3;
    m_D[j] = (m_C[j + 1] - m_C[j]) / (3 * m_H[j]);
  }
}

double CCubicSpline::Evaluate(double x) const {
  // Written so that NaN fails the test too.
  if (m_Count < 2 || !(x >= m_X[0] && x <= m_X[m_Count - 1])) return 0.0;
  // Stops at the last segment, so x equal to the last point is still evaluated there.
  int i = 0;
  while (i < m_Count - 2 && m_X[i + 1] <= x) ++i;
  switch (m_Type) {
    case SplineType::Cosine: {
      const double t = (x - m_X[i]) / (m_X[i + 1] - m_X[i]);
      // The angle is scaled by pi in single precision.
      const double w = (1 - std::cos(t * static_cast<double>(3.14159265f))) / 2;
      return (1 - w) * m_A[i] + w * m_A[i + 1];
    }
    case SplineType::Linear: return Lerp(m_A[i], m_A[i + 1], (x - m_X[i]) / (m_X[i + 1] - m_X[i]));
    case SplineType::NaturalCubic: break;
  }
  const double dx = x - m_X[i];
  return dx * m_B[i] + m_A[i] + dx * dx * m_C[i] + dx * dx * dx * m_D[i];
}

void CCubicSpline::SampleToTable(std::span<int> out, double yRange, double xStart, double xEnd, double yOffset) const {
  const auto n = static_cast<double>(out.size());
  const double step = (xEnd - xStart) / n;
  for (std::size_t i = 0; i < out.size(); ++i) {
    double x = static_cast<double>(i) * step + xStart;
    // Evaluate gives 0 outside the points, so x is clamped to continue the end values instead.
    if (m_Count > 0) x = x < m_X[0] ? m_X[0] : (x > m_X[m_Count - 1] ? m_X[m_Count - 1] : x);
    // With n = 256, yRange = 256 and yOffset = 0, y = 64 gives 192; y = 0 gives 256, one past the
    // last row.
    out[i] = RoundHalfUp(n - (Evaluate(x) - yOffset) / yRange * n);
  }
}

}  // namespace qor
