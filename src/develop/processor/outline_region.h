// A region bounded by an outline of integer points, queried by rows and columns, and the placement of rectangles
// inside it: the largest one, the nearest shift that brings one inside, and shrinking one towards an anchor until it
// fits. It serves crop placement on areas that are not rectangles, such as what stays valid after a warp.
//
// Coordinates are pixels, x to the right and y downwards. Rectangles here are inclusive: right and bottom are the last
// column and row that they cover. Each row of a region is the whole interval between its leftmost and rightmost
// outline pixel, so a region is convex along rows.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/win32_types.h"

namespace qor {

/// The largest coordinate that an outline may reach, and the most pixels that it may rasterise to: beyond them a
/// region is not built.
inline constexpr int kMaxOutlineExtent = 1 << 20;
inline constexpr std::int64_t kMaxOutlinePixels = std::int64_t{1} << 24;
/// The most rows that the search for the largest rectangle takes on: it tries every pair of rows, which at this
/// height already takes seconds.
inline constexpr int kMaxLargestRectRows = 1 << 16;

/// Moves every point into the size: x to 0 .. width - 1, y to 0 .. height - 1 (0 for a side of 0).
void ClampPointsToSize(SIZE size, std::span<POINT> points);

/// The pixels of the segments between consecutive points, each segment walked by Bresenham's rule without its end
/// point, then the last point. Equal neighbours add nothing. None when there would be more than kMaxOutlinePixels.
std::optional<std::vector<POINT>> RasteriseOutline(std::span<const POINT> points);

/// {min x, min y, max x, max y}; all zero for no points.
RECT BoundingRectOfPoints(std::span<const POINT> points);

/// left = max(min(maxX, left), minX), right = max(min(maxX, right), minX), top and bottom likewise; then a left beyond
/// the right becomes the right, and a top below the bottom the bottom.
RECT ClampRectToBounds(RECT r, int minX, int minY, int maxX, int maxY);

/// What an anchored fit keeps of the rectangle that it shrinks.
enum class RectAnchor : int {
  Centre,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
  TopEdge,
  LeftEdge,
  RightEdge,
  BottomEdge,
};

/// The outline pixels of one row (first and last x) or of one column (first and last y); empty when first > last.
struct OutlineSpan {
  int First;
  int Last;
};

class COutlineRegion {
 public:
  /// Rasterises the closed or open outline and records the span of every row and column. False, with the region
  /// empty, for no points, a negative coordinate, an outline without width or height, or one that passes the limits.
  bool Build(std::span<const POINT> outline);

  /// {min x, min y, max x, max y} of the outline's pixels.
  const RECT& GetBounds() const { return m_Bounds; }
  /// Rows and columns from 0 to the bounds' bottom and right; any other is empty.
  OutlineSpan GetRowSpan(int y) const;
  OutlineSpan GetColumnSpan(int x) const;

  /// Inside the bounds and within its row's span.
  bool ContainsPoint(POINT p) const;

  /// Well-formed, inside the bounds, and both its top and its bottom row's spans cover its columns. The rows between
  /// are not looked at.
  bool RectFits(const RECT& r) const;

  /// The largest rectangle whose rows all lie within the region, searched over every band of rows: a larger one
  /// (by more than its perimeter) wins, and among those of about the same area the one nearer `centre` (by default
  /// the centre of the bounds). With `keepAspect` its width is rows x aspect, rounded, and it is placed about the
  /// centre within the band. A band whose rows share no column holds none, however close it lies. None when no band
  /// holds a rectangle, or for a region of more than kMaxLargestRectRows rows. Quadratic in the height.
  std::optional<RECT> FindLargestRect(std::optional<POINT> centre, bool keepAspect, double aspect) const;

  /// `r` itself when it fits, else `r` moved by the smallest shift (in the sum of squares) after which all its rows
  /// lie within the region. None when there is no such shift, or `r` is not well-formed.
  std::optional<RECT> MoveRectInside(const RECT& r) const;

  /// Makes `r` fit: without `keepAspect`, one that fits stays; otherwise the anchor's fit replaces it. True when the
  /// result fits. False, with `r` unchanged, for an anchor that is not one of the nine.
  bool PlaceRect(RECT& r, bool keepAspect, double aspect, RectAnchor anchor, bool keepInside) const;

  // The anchored fits. All but the centre's first clamp the rectangle into the bounds.
  /// Keeps the centre: the largest rectangle about it bounds the size (with `keepAspect` the area, kept at the
  /// aspect; with `keepInside` only when `r` reaches outside it), then the result is moved inside.
  RECT FitAroundCentre(const RECT& r, bool keepAspect, double aspect, bool keepInside) const;
  /// Keep a corner, moved inside along its row and column, and search for the opposite corner nearest `r`'s; with
  /// `keepAspect` along the aspect's diagonal, from the largest down.
  RECT FitFromTopLeft(const RECT& r, bool keepAspect, double aspect) const;
  RECT FitFromTopRight(const RECT& r, bool keepAspect, double aspect) const;
  RECT FitFromBottomLeft(const RECT& r, bool keepAspect, double aspect) const;
  RECT FitFromBottomRight(const RECT& r, bool keepAspect, double aspect) const;
  /// Keep an edge and move the opposite one towards it until the rectangle fits; with `keepAspect` the other two
  /// edges follow about their middle.
  RECT FitFromTopEdge(const RECT& r, bool keepAspect, double aspect) const;
  RECT FitFromLeftEdge(const RECT& r, bool keepAspect, double aspect) const;
  RECT FitFromRightEdge(const RECT& r, bool keepAspect, double aspect) const;
  RECT FitFromBottomEdge(const RECT& r, bool keepAspect, double aspect) const;

 private:
  enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };
  enum class Edge { Top, Left, Right, Bottom };

  RECT FitFromCorner(const RECT& r, bool keepAspect, double aspect, Corner corner) const;
  RECT FitFromEdge(const RECT& r, bool keepAspect, double aspect, Edge edge) const;
  bool RowCovers(int y, std::int64_t left, std::int64_t right) const;

  std::vector<OutlineSpan> m_RowSpans;     // Indexed by y, 0 .. bounds bottom.
  std::vector<OutlineSpan> m_ColumnSpans;  // Indexed by x, 0 .. bounds right.
  RECT m_Bounds{};
};

/// Whether the region of the outline holds p; false when it cannot be built.
bool OutlineContainsPoint(std::span<const POINT> outline, POINT p);
/// COutlineRegion::FindLargestRect on the outline's region; none when it cannot be built.
std::optional<RECT> OutlineLargestRect(std::span<const POINT> outline, std::optional<POINT> centre, bool keepAspect,
                                       double aspect);
/// COutlineRegion::MoveRectInside on the outline's region; none when it cannot be built.
std::optional<RECT> OutlineMoveRectInside(const RECT& r, std::span<const POINT> outline);
/// COutlineRegion::PlaceRect on the outline's region; false, with `r` unchanged, when it cannot be built.
bool OutlinePlaceRect(RECT& r, std::span<const POINT> outline, bool keepAspect, double aspect, RectAnchor anchor,
                      bool keepInside);

}  // namespace qor
