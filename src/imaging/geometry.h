// Small geometry of the mask generators and of view and crop rectangles: turning points about a centre, distances
// and angles, a quadrilateral whose corners are made equidistant from its centre, clipping and scaling of rectangles,
// the edges of the unit square, and a copy of rows between two images.
//
// Angles are in radians, measured with atan2 in the caller's own axes; nothing here flips an axis.
#pragma once

#include <optional>
#include <span>

#include "image/dib.h"
#include "imaging/points.h"

namespace qor {

/// The point turned by `angle` about (cx, cy).
PointD RotatePointAboutCentre(const PointD& point, double cx, double cy, double angle);
/// The same on integers: each coordinate of the turned point plus 0.5, truncated toward zero, so negative results
/// come out one higher than rounding would give ((10, 0) turned by pi about the origin gives (-9, 0)). Results that
/// pass the 32-bit range saturate.
POINT RotatePointAboutCentreInt(POINT point, int cx, int cy, double angle);

double IP_PointDistance(const PointD& a, const PointD& b);
double PointDistanceInt(POINT a, POINT b);
/// The angle of to - from: atan2(dy, dx).
double PointAngle(POINT from, POINT to);

/// The point at distance |to - from| + extra from `from`, toward `to`; a negative extra shortens the segment.
PointD ExtendSegment(const PointD& from, const PointD& to, double extra);
/// origin + distance x (cos angle, sin angle).
PointD PointAtAngle(const PointD& origin, double angle, double distance);

/// Moves the corners p0..p3 (p0-p2 and p1-p3 being the diagonals) along their rays from the crossing of the diagonals
/// until each lies as near to it as the nearest corner. When the diagonals are parallel or cross exactly at p0 or p2,
/// p1 stands in for the crossing. A corner at the smallest distance does not move.
void EqualizeQuadCorners(std::span<PointD, 4> quad);
/// The same on integer corners, truncated toward zero at the end.
void EqualizeQuadCornersInt(std::span<POINT, 4> quad);
/// The same in a space where x counts sx times and y sy times; a scale of 0 leaves the corners as they are.
void EqualizeQuadCornersScaled(std::span<PointD, 4> quad, int sx, int sy);
void EqualizeQuadCornersScaledInt(std::span<POINT, 4> quad, int sx, int sy);

/// The rectangle with its left raised to at least minLeft, its right lowered to at most maxRight, and likewise its
/// top and bottom. It may come out empty or inverted.
RECT IP_ClipRect(const RECT& rect, int minLeft, int maxRight, int minTop, int maxBottom);
/// Left and right scaled by sx, top and bottom by sy, each + 0.5 and truncated toward zero, saturating.
RECT IP_ScaleRect(const RECT& rect, double sx, double sy);
POINT IP_ScalePoint(POINT point, double sx, double sy);
SIZE IP_ScalePoint(SIZE size, double sx, double sy);

/// An edge from A to B.
struct Segment {
  PointD A;
  PointD B;

  bool operator==(const Segment&) const = default;
};

/// From (0, 1) to (0, 0).
Segment UnitSquareLeftEdge();
/// From (1, 1) to (1, 0).
Segment UnitSquareRightEdge();
/// From (0, 1) to (1, 1).
Segment UnitSquareTopEdge();
/// From (0, 0) to (1, 0).
Segment UnitSquareBottomEdge();
/// The edge of the unit square beyond which the point lies, asked in this order: x < 0 (or not a number) left, x > 1
/// right, y > 1 top, y < 0 bottom. None for a point inside or on the square.
std::optional<Segment> UnitSquareExitEdge(const PointD& point);

/// Copies the memory rows firstSource .. firstSource + (end - first) - 1 of `source` to rows first .. end - 1 of
/// `destination` (row 0 is the bottom one). True, copying nothing, when first >= end. False, copying nothing, when
/// either is empty, their widths or depths differ, first or firstSource is negative, end passes the destination's
/// height, or some of the source rows do not exist.
[[nodiscard]] bool IP_CopyRows(const DIBHandle& source, const DIBHandle& destination, int first, int end,
                               int firstSource);

}  // namespace qor
