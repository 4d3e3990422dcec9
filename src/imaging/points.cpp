#include "imaging/points.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/rounding.h"

namespace qor {
namespace {

double Distance(double dx, double dy) { return std::sqrt(dy * dy + dx * dx); }

}  // namespace

PointD IP_PointToPointD(POINT point) { return {static_cast<double>(point.x), static_cast<double>(point.y)}; }

POINT IP_PointDToPoint(const PointD& point) { return {Truncate<LONG>(point.x), Truncate<LONG>(point.y)}; }

POINT IP_MidpointInt(POINT a, POINT b) {
  // The halfway point lies between a and b, so only the difference needs the wider type.
  return {static_cast<LONG>(a.x + (std::int64_t{b.x} - a.x) / 2),
          static_cast<LONG>(a.y + (std::int64_t{b.y} - a.y) / 2)};
}

PointD IP_MidpointD(const PointD& a, const PointD& b) { return {a.x + (b.x - a.x) * 0.5, a.y + (b.y - a.y) * 0.5}; }

int IP_ScaledLength(int dx, int dy, double scale) {
  const int length = Truncate(Distance(dx, dy));
  return std::max(Truncate(length * scale), 1);
}

bool IP_IsPointNear(POINT a, POINT b, int d) {
  return d > Distance(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

bool IP_IsPointNearRect(POINT p, const RECT& rect, int d) {
  const std::int64_t ex =
      std::int64_t{p.x} - std::max<std::int64_t>(std::min<std::int64_t>(rect.right, p.x), rect.left);
  const std::int64_t ey =
      std::int64_t{p.y} - std::max<std::int64_t>(std::min<std::int64_t>(rect.bottom, p.y), rect.top);
  const std::int64_t reach = std::abs(std::int64_t{d});
  // Either offset alone at least as long as d already fails; below that the squares cannot overflow.
  if (std::abs(ex) >= reach || std::abs(ey) >= reach) return false;
  return ex * ex + ey * ey < reach * reach;
}

double IP_PointLineDistance(POINT a, POINT b, POINT p) {
  // In doubles: exact wherever the products fit 53 bits, which covers every image coordinate.
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
  const double numerator = (ay - by) * p.x + (bx - ax) * p.y + ax * by - ay * bx;
  return numerator / Distance(bx - ax, by - ay);
}

std::optional<PointD> IP_IntersectLinesD(const PointD& a0, const PointD& a1, const PointD& b0, const PointD& b1) {
  const PointD u{a1.x - a0.x, a1.y - a0.y};
  const PointD v{b1.x - b0.x, b1.y - b0.y};
  const double denominator = v.x * u.y - v.y * u.x;
  if (denominator == 0) return std::nullopt;
  const double t = ((a0.x - b0.x) * v.y + (b0.y - a0.y) * v.x) / denominator;
  if (t == 0 || t == 1 || std::isnan(t)) return std::nullopt;
  return PointD{a0.x + t * u.x, a0.y + t * u.y};
}

std::optional<POINT> IP_IntersectLines(POINT a0, POINT a1, POINT b0, POINT b1) {
  const std::optional<PointD> crossing =
      IP_IntersectLinesD(IP_PointToPointD(a0), IP_PointToPointD(a1), IP_PointToPointD(b0), IP_PointToPointD(b1));
  if (!crossing) return std::nullopt;
  return POINT{RoundHalfUp<LONG>(crossing->x), RoundHalfUp<LONG>(crossing->y)};
}

bool IP_DensifyPolyline(std::vector<POINT>& points) {
  if (points.size() < 2) return true;
  // Each gap of length d gives at most floor(d) points and then, from less than 1 + sqrt(2) away, at most two more.
  double bound = static_cast<double>(points.size());
  for (std::size_t i = 1; i < points.size(); ++i) {
    bound += Distance(static_cast<double>(points[i].x) - points[i - 1].x,
                      static_cast<double>(points[i].y) - points[i - 1].y) +
             4;
  }
  if (bound > static_cast<double>(kMaxDensePolylinePoints)) return false;

  std::vector<POINT> dense;
  dense.reserve(static_cast<std::size_t>(bound));
  dense.push_back(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const POINT q = points[i];
    POINT p = dense.back();
    while (true) {
      const double dx = static_cast<double>(q.x) - p.x;
      const double dy = static_cast<double>(q.y) - p.y;
      // Squared, so that the test against sqrt(2) is exact.
      if (dx * dx + dy * dy <= 2) break;
      const double d = Distance(dx, dy);
      for (int k = 1; k <= d; ++k) {
        dense.push_back({static_cast<LONG>(p.x + Truncate<std::int64_t>(k * dx / d)),
                         static_cast<LONG>(p.y + Truncate<std::int64_t>(k * dy / d))});
      }
      p = dense.back();
    }
    dense.push_back(q);
  }
  points = std::move(dense);
  return true;
}

}  // namespace qor
