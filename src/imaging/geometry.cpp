/*
 * Works out points, angles and rectangles in doubles or Win32 integers, and copies rows between
 * images. The integer variants widen their coordinates before calculating and convert back to LONG
 * only at the end. All the equalizing functions end in EqualizeQuadCorners, reached directly,
 * through a scaled space, through a temporary copy in doubles, or through both. No state is kept
 * between calls.
 */
#include "imaging/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "image/image_view.h"
#include "platform/rounding.h"

namespace qor {
namespace {

double Hypotenuse(double dx, double dy) { return std::sqrt(dy * dy + dx * dx); }

PointD ToPointD(POINT point) { return {static_cast<double>(point.x), static_cast<double>(point.y)}; }

POINT Truncated(const PointD& point) { return {Truncate<LONG>(point.x), Truncate<LONG>(point.y)}; }

/// The crossing of the diagonals p0-p2 and p1-p3, or p1 when there is none strictly inside the first one's ends.
PointD QuadCentre(std::span<const PointD, 4> p) {
  // The cross product of the two diagonals, which is zero when they are parallel or one has no
  // length, so the division below needs the test. For (0,0), (2,0), (2,2), (0,2) it is -8 and t is
  // -4 / -8 = 0.5, which gives the centre (1, 1).
  const double cross = (p[3].x - p[1].x) * (p[2].y - p[0].y) - (p[3].y - p[1].y) * (p[2].x - p[0].x);
  if (cross != 0) {
    const double t = ((p[0].x - p[1].x) * (p[3].y - p[1].y) + (p[1].y - p[0].y) * (p[3].x - p[1].x)) / cross;
    if (t != 0 && t != 1) return {p[0].x + t * (p[2].x - p[0].x), p[0].y + t * (p[2].y - p[0].y)};
  }
  return p[1];
}

// Distances become equal in the scaled space, and generally not in the original one when sx and sy
// differ. Neither scale may be 0, because the way back uses their reciprocals; the callers check
// this.
void EqualizeScaled(std::span<PointD, 4> quad, double sx, double sy) {
  for (PointD& corner : quad) corner = {corner.x * sx, corner.y * sy};
  EqualizeQuadCorners(quad);
  for (PointD& corner : quad) corner = {corner.x * (1 / sx), corner.y * (1 / sy)};
}

// Lends `run` a copy in doubles, so that nothing is truncated between its steps. A double holds
// every LONG exactly, so a corner that `run` leaves alone comes back unchanged.
template <class Run>
void OnDoubles(std::span<POINT, 4> quad, const Run& run) {
  PointD corners[4];
  std::ranges::transform(quad, corners, ToPointD);
  run(std::span<PointD, 4>(corners));
  std::ranges::transform(corners, quad.begin(), Truncated);
}

LONG Scaled(LONG value, double scale) { return RoundHalfUp<LONG>(value * scale); }

}  // namespace

// Goes through polar form: the radius is kept and the angle added. A point on the centre has
// radius 0 and stays there, since atan2(0, 0) is 0.
PointD RotatePointAboutCentre(const PointD& point, double cx, double cy, double angle) {
  const double r = Hypotenuse(point.x - cx, point.y - cy);
  const double t = std::atan2(point.y - cy, point.x - cx) + angle;
  return {cx + r * std::cos(t), cy + r * std::sin(t)};
}

POINT RotatePointAboutCentreInt(POINT point, int cx, int cy, double angle) {
  // Offsets beyond 46340 would overflow 32-bit squares, so they are taken in 64 bits.
  const std::int64_t dx = std::int64_t{point.x} - cx;
  const std::int64_t dy = std::int64_t{point.y} - cy;
  const double r = std::sqrt(static_cast<double>(dy * dy) + static_cast<double>(dx * dx));
  const double t = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
  return {Truncate<LONG>(std::cos(t + angle) * r + cx + 0.5), Truncate<LONG>(std::sin(t + angle) * r + cy + 0.5)};
}

double IP_PointDistance(const PointD& a, const PointD& b) { return Hypotenuse(a.x - b.x, a.y - b.y); }

double PointDistanceInt(POINT a, POINT b) {
  // The first operand is widened before the subtraction, as the difference of two distant LONG
  // values may not fit in 32 bits.
  return Hypotenuse(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

double PointAngle(POINT from, POINT to) {
  return std::atan2(static_cast<double>(std::int64_t{to.y} - from.y), static_cast<double>(std::int64_t{to.x} - from.x));
}

// Coincident points have no direction; atan2 then gives 0 and the result lies along the x axis. A
// negative extra longer than the segment puts the result behind `from`.
PointD ExtendSegment(const PointD& from, const PointD& to, double extra) {
  const double t = std::atan2(to.y - from.y, to.x - from.x);
  return PointAtAngle(from, t, IP_PointDistance(from, to) + extra);
}

PointD PointAtAngle(const PointD& origin, double angle, double distance) {
  return {origin.x + distance * std::cos(angle), origin.y + distance * std::sin(angle)};
}

void EqualizeQuadCorners(std::span<PointD, 4> quad) {
  const PointD centre = QuadCentre(quad);
  double distances[4];
  std::ranges::transform(quad, distances, [&](const PointD& corner) { return IP_PointDistance(corner, centre); });
  const double nearest = std::ranges::min(distances);
  for (int i = 0; i < 4; ++i) {
    // Corners already nearest are skipped, so that they keep their exact coordinates instead of
    // passing through sine and cosine.
    if (distances[i] <= nearest) continue;
    const double a = std::atan2(quad[i].y - centre.y, quad[i].x - centre.x);
    quad[i] = PointAtAngle(centre, a, nearest);
  }
}

void EqualizeQuadCornersInt(std::span<POINT, 4> quad) {
  OnDoubles(quad, [](auto corners) { EqualizeQuadCorners(corners); });
}

void EqualizeQuadCornersScaled(std::span<PointD, 4> quad, int sx, int sy) {
  if (sx != 0 && sy != 0) EqualizeScaled(quad, sx, sy);
}

void EqualizeQuadCornersScaledInt(std::span<POINT, 4> quad, int sx, int sy) {
  if (sx != 0 && sy != 0) OnDoubles(quad, [&](auto corners) { EqualizeScaled(corners, sx, sy); });
}

RECT IP_ClipRect(const RECT& rect, int minLeft, int maxRight, int minTop, int maxBottom) {
  return {std::max<LONG>(rect.left, minLeft), std::max<LONG>(rect.top, minTop), std::min<LONG>(rect.right, maxRight),
          std::min<LONG>(rect.bottom, maxBottom)};
}

// Each edge is scaled by itself rather than as origin plus size, so rectangles that share an edge
// still share it afterwards.
RECT IP_ScaleRect(const RECT& rect, double sx, double sy) {
  return {Scaled(rect.left, sx), Scaled(rect.top, sy), Scaled(rect.right, sx), Scaled(rect.bottom, sy)};
}

POINT IP_ScalePoint(POINT point, double sx, double sy) { return {Scaled(point.x, sx), Scaled(point.y, sy)}; }

SIZE IP_ScalePoint(SIZE size, double sx, double sy) { return {Scaled(size.cx, sx), Scaled(size.cy, sy)}; }

Segment UnitSquareLeftEdge() { return {{0, 1}, {0, 0}}; }
Segment UnitSquareRightEdge() { return {{1, 1}, {1, 0}}; }
Segment UnitSquareTopEdge() { return {{0, 1}, {1, 1}}; }
Segment UnitSquareBottomEdge() { return {{0, 0}, {1, 0}}; }

// The order decides for points off a corner: (-1, 2) is both left of and above the square, and
// gives the left edge.
std::optional<Segment> UnitSquareExitEdge(const PointD& point) {
  if (point.x < 0 || std::isnan(point.x)) return UnitSquareLeftEdge();
  if (point.x > 1) return UnitSquareRightEdge();
  if (point.y > 1) return UnitSquareTopEdge();
  if (point.y < 0) return UnitSquareBottomEdge();
  return std::nullopt;
}

bool IP_CopyRows(const DIBHandle& source, const DIBHandle& destination, int first, int end, int firstSource) {
  if (!source || !destination) return false;
  // Equal width and depth give both images the same row layout, which the row-by-row copy relies
  // on.
  if (source->GetWidth() != destination->GetWidth() || source->GetBitCount() != destination->GetBitCount()) {
    return false;
  }
  if (first < 0 || end > destination->GetHeight() || firstSource < 0) return false;
  // Taken in 64 bits because `end` has no lower bound here. An empty range succeeds before the
  // source rows are checked, so firstSource may then lie past the source's end.
  const std::int64_t count = std::int64_t{end} - first;
  if (count <= 0) return true;
  if (firstSource + count > source->GetHeight()) return false;
  const auto from = ReadBytes(*source);
  const auto to = WriteBytes(*destination);
  for (int k = 0; k < count; ++k) std::ranges::copy(from.Row(firstSource + k), to.Row(first + k).begin());
  return true;
}

}  // namespace qor
