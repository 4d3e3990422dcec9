// Integer and real points: conversions, midpoints, distances, line crossings and the densifying of polylines.
// Nothing here overflows, whatever the coordinates: sums and products are worked out in 64 bits or in doubles.
#pragma once

#include <optional>
#include <vector>

#include "platform/win32_types.h"

namespace qor {

struct PointD {
  double x = 0;
  double y = 0;

  bool operator==(const PointD&) const = default;
};

PointD IP_PointToPointD(POINT point);
/// Both coordinates truncated towards zero (and held within the 32-bit range).
POINT IP_PointDToPoint(const PointD& point);

/// a + (b - a) / 2 for each coordinate, the halving truncated towards zero: (0, 0) and (-3, 3) give (-1, 1).
POINT IP_MidpointInt(POINT a, POINT b);
PointD IP_MidpointD(const PointD& a, const PointD& b);

/// max(truncate(truncate(|(dx, dy)|) x scale), 1): a length that never drops to 0.
int IP_ScaledLength(int dx, int dy, double scale);

/// Whether b lies closer than d to a.
bool IP_IsPointNear(POINT a, POINT b, int d);
/// Whether the nearest point of `rect` (edges included) lies closer than d to p; a point inside is near for any d != 0.
bool IP_IsPointNearRect(POINT p, const RECT& rect, int d);

/// The signed distance of p from the line through a and b, positive on its left as seen from a towards b in a
/// y-down picture. A line with a == b divides by zero: infinite or not a number.
double IP_PointLineDistance(POINT a, POINT b, POINT p);

/// Where the line through a0 and a1 crosses the line through b0 and b1, which may lie beyond either segment. None
/// for parallel lines, and when the crossing is exactly at a0 or a1 or cannot be worked out.
std::optional<PointD> IP_IntersectLinesD(const PointD& a0, const PointD& a1, const PointD& b0, const PointD& b1);
/// The same on integer points, the crossing rounded half up.
std::optional<POINT> IP_IntersectLines(POINT a0, POINT a1, POINT b0, POINT b1);

/// The most points that IP_DensifyPolyline makes.
inline constexpr std::size_t kMaxDensePolylinePoints = std::size_t{1} << 24;

/// Fills each gap longer than sqrt(2) between neighbours with points one unit apart, so that a brush stroke has no
/// holes: between p and q at distance d, p + truncate(k (q - p) / d) for k = 1 .. d, then the same again from the last
/// of these towards q. When d is whole the last point made equals q, which then appears twice. False, with the points
/// as they were, when the result would pass kMaxDensePolylinePoints.
bool IP_DensifyPolyline(std::vector<POINT>& points);

}  // namespace qor
