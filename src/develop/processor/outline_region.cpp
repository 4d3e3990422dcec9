/*
 * Turns a polyline into spans of its pixels per row and per column, and uses them to tell whether
 * points and rectangles lie inside and how a rectangle can be shrunk or moved to fit. Build comes
 * first: it rasterises the outline, checks its bounds and fills the spans the queries read.
 * PlaceRect picks a fitting routine by anchor, and its closing RectFits decides whether the result
 * counts. The region's rectangles include their right and bottom pixels, so right - left is one
 * less than the width in pixels. The free functions at the end build a region for a single query.
 */
#include "develop/processor/outline_region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>

#include "platform/rounding.h"

namespace qor {
namespace {

// Squared distances of any two int points fit, which the 2^63 of a signed sum would not.
using SquaredDistance = std::uint64_t;
// Start value of the nearest-candidate searches, so that the first acceptable candidate replaces
// it.
constexpr SquaredDistance kFar = std::numeric_limits<SquaredDistance>::max();

SquaredDistance SquaredLength(std::int64_t dx, std::int64_t dy) {
  const auto magnitude = [](std::int64_t d) { return static_cast<SquaredDistance>(d < 0 ? -d : d); };
  return magnitude(dx) * magnitude(dx) + magnitude(dy) * magnitude(dy);
}

RECT MakeRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
  return {Saturate<int>(left), Saturate<int>(top), Saturate<int>(right), Saturate<int>(bottom)};
}

// Win32's point-in-rectangle rule: right and bottom are outside.
bool IsPointIn(const RECT& r, std::int64_t x, std::int64_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

std::int64_t Magnitude(std::int64_t value) { return value < 0 ? -value : value; }

}  // namespace

void ClampPointsToSize(SIZE size, std::span<POINT> points) {
  // The upper limit is applied before the 0, so a size of 0 (lastX = -1) still gives 0 and not -1.
  // With a width of 100, x = 130 becomes 99 and x = -5 becomes 0.
  const std::int64_t lastX = std::int64_t{size.cx} - 1;
  const std::int64_t lastY = std::int64_t{size.cy} - 1;
  for (POINT& point : points) {
    point.x = static_cast<int>(std::max<std::int64_t>(std::min<std::int64_t>(point.x, lastX), 0));
    point.y = static_cast<int>(std::max<std::int64_t>(std::min<std::int64_t>(point.y, lastY), 0));
  }
}

// Walks the points with an integer line algorithm, giving an 8-connected chain of pixels. No
// segment joins the last point to the first, so a closed shape must repeat its first point at the
// end. Returns nullopt when the chain would be too long, and an empty list for no points.
std::optional<std::vector<POINT>> RasteriseOutline(std::span<const POINT> points) {
  if (points.empty()) return std::vector<POINT>();
  std::int64_t total = 1;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    total += std::max(Magnitude(std::int64_t{points[i + 1].x} - points[i].x),
                      Magnitude(std::int64_t{points[i + 1].y} - points[i].y));
    // Tested after each segment and before anything is reserved, so neither the sum nor the
    // allocation can run away on a long list of far-apart points.
    if (total > kMaxOutlinePixels) return std::nullopt;
  }
  std::vector<POINT> pixels;
  pixels.reserve(static_cast<std::size_t>(total));
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const POINT from = points[i];
    const POINT to = points[i + 1];
    const std::int64_t dx = std::int64_t{to.x} - from.x;
    const std::int64_t dy = std::int64_t{to.y} - from.y;
    const int stepX = dx < 0 ? -1 : 1;
    const int stepY = dy < 0 ? -1 : 1;
    const bool alongX = Magnitude(dx) > Magnitude(dy);
    const std::int64_t major = std::max(Magnitude(dx), Magnitude(dy));
    const std::int64_t minor = std::min(Magnitude(dx), Magnitude(dy));
    // The sign of the error says whether the next step is straight or diagonal. From (0,0) to
    // (4,2), major is 4, minor 2 and the error starts at 0: a diagonal step to (1,1) makes it -4,
    // a straight one to (2,1) brings it back to 0, then follow (3,2) and (4,2).
    std::int64_t error = 2 * minor - major;
    POINT at = from;
    for (std::int64_t step = 0; step < major; ++step) {
      // The pixel is stored before the step, so a segment leaves out its end point. The next
      // segment starts with it, which keeps joints from appearing twice, and a repeated point
      // (major 0) adds nothing.
      pixels.push_back(at);
      if (error < 0) {
        (alongX ? at.x : at.y) += alongX ? stepX : stepY;
        error += 2 * minor;
      } else {
        at.x += stepX;
        at.y += stepY;
        error += 2 * (minor - major);
      }
    }
  }
  // The end of the last segment, which no following segment stores; it is the 1 that `total`
  // starts from. A single point gives just this pixel.
  pixels.push_back(points.back());
  return pixels;
}

// The right and bottom returned are the largest coordinates found, not one past them. No points
// give the same zero rectangle as a single point at (0,0), so callers that care must test for
// emptiness first.
RECT BoundingRectOfPoints(std::span<const POINT> points) {
  if (points.empty()) return {};
  RECT bounds{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const POINT& point : points) {
    bounds.left = std::min(bounds.left, point.x);
    bounds.top = std::min(bounds.top, point.y);
    bounds.right = std::max(bounds.right, point.x);
    bounds.bottom = std::max(bounds.bottom, point.y);
  }
  return bounds;
}

// Sides are clamped one by one, so a rectangle wholly outside collapses onto the nearest bound. An
// inverted one collapses onto its right or bottom side, so the result has left <= right and top <=
// bottom.
RECT ClampRectToBounds(RECT r, int minX, int minY, int maxX, int maxY) {
  const auto clamp = [](LONG value, int low, int high) { return std::max<LONG>(std::min<LONG>(high, value), low); };
  r.left = clamp(r.left, minX, maxX);
  r.right = clamp(r.right, minX, maxX);
  r.top = clamp(r.top, minY, maxY);
  r.bottom = clamp(r.bottom, minY, maxY);
  if (r.left > r.right) r.left = r.right;
  if (r.top > r.bottom) r.top = r.bottom;
  return r;
}

// Resets the region first and stores nothing until the checks have passed, so a failed Build
// leaves it empty and not with the previous outline. Each span runs from the first to the last
// outline pixel of its row or column, so a hollow between two parts of the outline in the same row
// counts as inside.
bool COutlineRegion::Build(std::span<const POINT> outline) {
  *this = {};
  if (outline.empty()) return false;
  const std::optional<std::vector<POINT>> pixels = RasteriseOutline(outline);
  if (!pixels) return false;
  const RECT bounds = BoundingRectOfPoints(*pixels);
  // Coordinates index the span vectors directly, so negative ones must be turned away before the
  // loop below. The shape also needs at least two columns and two rows.
  if (bounds.left < 0 || bounds.top < 0 || bounds.right <= bounds.left || bounds.bottom <= bounds.top) return false;
  if (bounds.right > kMaxOutlineExtent || bounds.bottom > kMaxOutlineExtent) return false;

  // Rows are indexed from 0, not from the top of the bounds, so rows above the shape exist and
  // keep this empty span. First past the right bound and Last at -1 let the min and max below take
  // the first pixel as it is, and make coverage tests fail on an untouched row.
  m_RowSpans.assign(static_cast<std::size_t>(bounds.bottom) + 1, {bounds.right + 1, -1});
  m_ColumnSpans.assign(static_cast<std::size_t>(bounds.right) + 1, {bounds.bottom + 1, -1});
  for (const POINT& pixel : *pixels) {
    OutlineSpan& row = m_RowSpans[pixel.y];
    row = {std::min<int>(row.First, pixel.x), std::max<int>(row.Last, pixel.x)};
    OutlineSpan& column = m_ColumnSpans[pixel.x];
    column = {std::min<int>(column.First, pixel.y), std::max<int>(column.Last, pixel.y)};
  }
  m_Bounds = bounds;
  return true;
}

// Any row may be asked for: outside the table the answer is the same kind of empty span that
// untouched rows hold.
OutlineSpan COutlineRegion::GetRowSpan(int y) const {
  if (y >= 0 && y < std::ssize(m_RowSpans)) return m_RowSpans[y];
  return {m_Bounds.right + 1, -1};
}

OutlineSpan COutlineRegion::GetColumnSpan(int x) const {
  if (x >= 0 && x < std::ssize(m_ColumnSpans)) return m_ColumnSpans[x];
  return {m_Bounds.bottom + 1, -1};
}

// Testing the two ends is enough, because a span has no gaps.
bool COutlineRegion::RowCovers(int y, std::int64_t left, std::int64_t right) const {
  const OutlineSpan span = GetRowSpan(y);
  return span.First <= left && right <= span.Last;
}

bool COutlineRegion::ContainsPoint(POINT p) const {
  return p.x >= m_Bounds.left && p.x <= m_Bounds.right && p.y >= m_Bounds.top && p.y <= m_Bounds.bottom &&
         RowCovers(p.y, p.x, p.x);
}

// Tests the spans of the top and bottom rows only, not those between. Rows above the shape need no
// test of their own, since their empty spans cover nothing.
bool COutlineRegion::RectFits(const RECT& r) const {
  return r.left <= r.right && r.top <= r.bottom && r.left >= 0 && r.right <= m_Bounds.right && r.top >= 0 &&
         r.bottom <= m_Bounds.bottom && RowCovers(r.top, r.left, r.right) && RowCovers(r.bottom, r.left, r.right);
}

// Tries every band of rows top..bottom, keeping the columns common to all its rows, and weighs
// area against nearness to the centre. `aspect` is width over height, both counted in pixels here.
std::optional<RECT> COutlineRegion::FindLargestRect(std::optional<POINT> centre, bool keepAspect, double aspect) const {
  // The work grows with the square of the number of rows, hence the limit on the height of the
  // shape.
  if (m_RowSpans.empty() || std::int64_t{m_Bounds.bottom} - m_Bounds.top >= kMaxLargestRectRows) return std::nullopt;
  // By default the middle of the bounds, wherever they lie.
  const std::int64_t px = centre ? centre->x : m_Bounds.left + (std::int64_t{m_Bounds.right} - m_Bounds.left + 1) / 2;
  const std::int64_t py = centre ? centre->y : m_Bounds.top + (std::int64_t{m_Bounds.bottom} - m_Bounds.top + 1) / 2;
  // Doubles, since the centre may lie anywhere: exact up to 2^26 from it, and never overflowing.
  const auto distance = [&](const RECT& r) {
    // The rectangle's middle pixel, in whole pixels as the default centre is.
    const std::int64_t mx = (std::int64_t{r.left} + r.right) / 2;
    const std::int64_t my = (std::int64_t{r.top} + r.bottom) / 2;
    const double dx = static_cast<double>(mx - px);
    const double dy = static_cast<double>(my - py);
    return dx * dx + dy * dy;
  };

  std::int64_t bestArea = 0;
  RECT best{};
  for (int top = m_Bounds.top; top <= m_Bounds.bottom; ++top) {
    std::int64_t low = std::numeric_limits<int>::min();
    std::int64_t high = std::numeric_limits<int>::max();
    for (int bottom = top; bottom <= m_Bounds.bottom; ++bottom) {
      low = std::max<std::int64_t>(low, m_RowSpans[bottom].First);
      high = std::min<std::int64_t>(high, m_RowSpans[bottom].Last);
      const std::int64_t span = high - low + 1;
      // Without a common column the band's "rectangle" would have no width, or a negative one, and could still
      // replace the best as the nearer one. The span only narrows as the band grows, so no taller band has one.
      if (span < 1) break;
      const std::int64_t rows = bottom - top + 1;
      RECT candidate{};
      std::int64_t width = span;
      if (!keepAspect) {
        candidate = MakeRect(low, top, high, bottom);
      } else {
        // Width for this number of rows, rounded: 20 rows at aspect 1.5 give 30. A result just one
        // pixel wider than the common span is trimmed to fit instead of being dropped.
        width = Truncate<std::int64_t>(static_cast<double>(rows) * aspect + 0.5);
        if (width == span + 1) --width;
        // This must go on to the next band, not stop: with a small aspect the low bands round to
        // no width while taller ones are usable. At 0.3, one row gives 0 and two rows give 1.
        if (width > span || width < 1) continue;
        // Centred on px, then pushed back into low..high. With px = 10, width 6 and high = 11 it
        // starts as 7..12 and moves to 6..11. As width <= span, the push cannot carry it past low.
        std::int64_t left = px - (width + 1) / 2;
        if (left < low) {
          left = low;
        } else if (left + width - 1 > high) {
          left -= left + width - 1 - high;
        }
        candidate = MakeRect(left, top, left + width - 1, bottom);
      }
      const std::int64_t area = rows * width;
      const std::int64_t perimeter = 2 * (rows + width);
      const std::int64_t gain = area - bestArea;
      const double candidateDistance = distance(candidate);
      const double bestDistance = distance(best);
      // A gain above the candidate's own perimeter wins at any distance; a smaller gain wins if
      // the candidate is at most 1 farther in squared distance; a near-equal area wins if it is
      // nearer by more than 1. Against a best of 100, a 10 x 12 band gains 20 with perimeter 44,
      // so distance decides; a 9 x 10 one loses 10 and can still win by being nearer.
      if (gain > perimeter || (gain >= 1 && candidateDistance <= bestDistance + 1) ||
          (Magnitude(gain) < perimeter && candidateDistance < bestDistance - 1)) {
        // The area kept is the largest taken so far, even when a smaller but nearer one takes its place.
        bestArea = std::max(bestArea, area);
        best = candidate;
      }
    }
  }
  // Nothing was taken, for instance because no band could hold the wanted aspect.
  if (bestArea <= 0) return std::nullopt;
  return best;
}

// Keeps the size and finds the smallest shift that puts the rectangle inside. Unlike RectFits it
// looks at every row the rectangle would cover. Nullopt when no position holds that size.
std::optional<RECT> COutlineRegion::MoveRectInside(const RECT& r) const {
  if (m_RowSpans.empty()) return std::nullopt;
  if (RectFits(r)) return r;
  const std::int64_t width = std::int64_t{r.right} - r.left;
  const std::int64_t height = std::int64_t{r.bottom} - r.top;
  if (width < 0 || height < 0 || height > m_Bounds.bottom) return std::nullopt;

  // The common span of each window of height + 1 rows, from the running maximum of the firsts and minimum of the
  // lasts.
  SquaredDistance bestDistance = kFar;
  RECT best = r;
  std::deque<int> largestFirst;
  std::deque<int> smallestLast;
  for (int y = 0; y <= m_Bounds.bottom; ++y) {
    // Rows leave the back once a later row is at least as restrictive, so the front is always the
    // tightest row of the window. Each row enters and leaves a queue at most once, which keeps the
    // whole search linear in the rows.
    while (!largestFirst.empty() && m_RowSpans[largestFirst.back()].First <= m_RowSpans[y].First) {
      largestFirst.pop_back();
    }
    largestFirst.push_back(y);
    while (!smallestLast.empty() && m_RowSpans[smallestLast.back()].Last >= m_RowSpans[y].Last) {
      smallestLast.pop_back();
    }
    smallestLast.push_back(y);
    const std::int64_t top = y - height;
    // The window does not yet hold height + 1 rows.
    if (top < 0) continue;
    while (largestFirst.front() < top) largestFirst.pop_front();
    while (smallestLast.front() < top) smallestLast.pop_front();
    const std::int64_t low = std::max(0, m_RowSpans[largestFirst.front()].First);
    const std::int64_t high = std::min<std::int64_t>(m_Bounds.right, m_RowSpans[smallestLast.front()].Last);
    // Also skips windows that reach into rows above the shape: their empty spans make high smaller
    // than low.
    if (high - low < width) continue;
    // The least sideways move into low..high. A rectangle 2..6 with low = 5 and high = 12 moves by
    // 3 to 5..9; one already between them moves only vertically.
    const std::int64_t shiftX = r.left < low ? low - r.left : r.right > high ? high - r.right : 0;
    const std::int64_t shiftY = top - r.top;
    const SquaredDistance distance = SquaredLength(shiftX, shiftY);
    // Strictly nearer, so among equal distances the topmost position stays.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = MakeRect(r.left + shiftX, top, r.right + shiftX, top + height);
    }
  }
  // If no window was wide enough, `best` is still the given rectangle, which has already failed
  // this test, so the answer is nullopt.
  if (!RectFits(best)) return std::nullopt;
  return best;
}

// The anchor names the corner, edge or centre the rectangle is fitted from. `r` is overwritten
// even when the result does not fit and false is returned; only an unknown anchor leaves it as it
// was. `keepInside` matters for the centre anchor alone.
bool COutlineRegion::PlaceRect(RECT& r, bool keepAspect, double aspect, RectAnchor anchor, bool keepInside) const {
  // With a fixed aspect even a rectangle that fits goes on, since its proportions may still be
  // wrong.
  if (!keepAspect && RectFits(r)) return true;
  switch (anchor) {
    case RectAnchor::Centre: r = FitAroundCentre(r, keepAspect, aspect, keepInside); break;
    case RectAnchor::TopLeft: r = FitFromTopLeft(r, keepAspect, aspect); break;
    case RectAnchor::TopRight: r = FitFromTopRight(r, keepAspect, aspect); break;
    case RectAnchor::BottomLeft: r = FitFromBottomLeft(r, keepAspect, aspect); break;
    case RectAnchor::BottomRight: r = FitFromBottomRight(r, keepAspect, aspect); break;
    case RectAnchor::TopEdge: r = FitFromTopEdge(r, keepAspect, aspect); break;
    case RectAnchor::LeftEdge: r = FitFromLeftEdge(r, keepAspect, aspect); break;
    case RectAnchor::RightEdge: r = FitFromRightEdge(r, keepAspect, aspect); break;
    case RectAnchor::BottomEdge: r = FitFromBottomEdge(r, keepAspect, aspect); break;
    default: return false;
  }
  return RectFits(r);
}

// Takes the largest rectangle around the centre of `r` as the size limit, places the reduced size
// on that centre and lets MoveRectInside shift it if needed. Without a largest rectangle the
// limits are 0 and a single pixel is tried.
RECT COutlineRegion::FitAroundCentre(const RECT& r, bool keepAspect, double aspect, bool keepInside) const {
  const POINT centre{static_cast<int>((std::int64_t{r.left} + r.right) / 2),
                     static_cast<int>((std::int64_t{r.top} + r.bottom) / 2)};
  const RECT largest = FindLargestRect(centre, keepAspect, aspect).value_or(RECT{});
  // IsPointIn leaves out the right and bottom sides, so a rectangle that merely reaches those
  // sides of the largest one already counts as outside.
  const bool outside = keepInside && (!IsPointIn(largest, r.right, r.bottom) || !IsPointIn(largest, r.left, r.top));
  const std::int64_t largestWidth = std::int64_t{largest.right} - largest.left;
  const std::int64_t largestHeight = std::int64_t{largest.bottom} - largest.top;
  const std::int64_t width = std::int64_t{r.right} - r.left;
  const std::int64_t height = std::int64_t{r.bottom} - r.top;
  std::int64_t w = 0;
  std::int64_t h = 0;
  if (keepAspect && (!keepInside || outside)) {
    // Keeps the smaller of the two areas and reshapes it to the aspect: an area of 600 at 1.5
    // gives w = sqrt(900) = 30 and h = 20. Height is derived from w after the cap, so the
    // proportions survive it.
    const double area = static_cast<double>(std::min(largestWidth * largestHeight, width * height));
    w = std::min(largestWidth, Truncate<std::int64_t>(std::sqrt(area * aspect) + 0.5));
    h = Truncate<std::int64_t>(static_cast<double>(w) / aspect + 0.5);
  } else {
    w = std::min(largestWidth, width);
    h = std::min(largestHeight, height);
  }
  const std::int64_t left = centre.x - w / 2;
  const std::int64_t top = centre.y - h / 2;
  const RECT placed = MakeRect(left, top, left + w, top + h);
  // If it cannot be moved inside, the unshifted rectangle is returned and the RectFits in
  // PlaceRect turns it down.
  return MoveRectInside(placed).value_or(placed);
}

// Holds one corner, moving it inside the shape if necessary, and searches for the free corner
// nearest the one asked for. If no candidate is accepted, the result is the clamped rectangle from
// the kept corner, which the caller still has to test.
RECT COutlineRegion::FitFromCorner(const RECT& original, bool keepAspect, double aspect, Corner corner) const {
  const bool keepLeft = corner == Corner::TopLeft || corner == Corner::BottomLeft;
  const bool keepTop = corner == Corner::TopLeft || corner == Corner::TopRight;
  const RECT r = ClampRectToBounds(original, 0, 0, m_Bounds.right, m_Bounds.bottom);

  // The kept corner moves inside along its row, then along its column.
  const OutlineSpan row = GetRowSpan(keepTop ? r.top : r.bottom);
  // An empty row has First = right bound + 1 and Last = -1; the inner min and max pull these back
  // to the right bound and 0, so keptX stays a usable column.
  const int keptX = keepLeft ? std::max<int>(std::min<int>(m_Bounds.right, row.First), r.left)
                             : std::min<int>(std::max(0, row.Last), r.right);
  const OutlineSpan column = GetColumnSpan(keptX);
  const int keptY = keepTop ? std::max<int>(std::min<int>(m_Bounds.bottom, column.First), r.top)
                            : std::min<int>(std::max(0, column.Last), r.bottom);
  RECT best =
      keepLeft ? RECT{keptX, 0, std::max<int>(r.right, keptX), 0} : RECT{std::min<int>(r.left, keptX), 0, keptX, 0};
  if (keepTop) {
    best.top = keptY;
    best.bottom = std::max<int>(r.bottom, keptY);
  } else {
    best.top = std::min<int>(r.top, keptY);
    best.bottom = keptY;
  }
  // The free corner is searched for nearest the requested one.
  const std::int64_t wantedX = keepLeft ? original.right : original.left;
  const std::int64_t wantedY = keepTop ? original.bottom : original.top;
  const int keptRow = keptY;
  const auto candidate = [&](std::int64_t x, std::int64_t y) {
    return keepLeft ? (keepTop ? MakeRect(keptX, keptY, x, y) : MakeRect(keptX, y, x, keptY))
                    : (keepTop ? MakeRect(x, keptY, keptX, y) : MakeRect(x, y, keptX, keptY));
  };
  // The same two-row test as RectFits, on the kept row and the free one, but with the left and top
  // bounds of the shape in place of 0.
  const auto accepted = [&](const RECT& c) {
    return c.left <= c.right && c.top <= c.bottom && c.left >= m_Bounds.left && c.right <= m_Bounds.right &&
           c.top >= m_Bounds.top && c.bottom <= m_Bounds.bottom && RowCovers(keptRow, c.left, c.right) &&
           RowCovers(keepTop ? c.bottom : c.top, c.left, c.right);
  };
  SquaredDistance bestDistance = kFar;
  const auto consider = [&](std::int64_t x, std::int64_t y) {
    const RECT c = candidate(x, y);
    if (!accepted(c)) return;
    const SquaredDistance distance = SquaredLength(x - wantedX, y - wantedY);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = c;
    }
  };

  if (keepAspect) {
    const double inverse = 1.0 / aspect;
    // The starting width is read once, before `consider` begins to change `best`. The aspect
    // applies to right - left and bottom - top here, not to pixel counts as in FindLargestRect: w
    // = 30 at 1.5 gives 20 rows. All widths are tried, because the nearest corner wins and not the
    // first that fits.
    for (std::int64_t w = std::int64_t{best.right} - best.left; w >= 0; --w) {
      const std::int64_t rows = Truncate<std::int64_t>(static_cast<double>(w) * inverse + 0.5);
      consider(keepLeft ? keptX + w : keptX - w, keepTop ? keptY + rows : keptY - rows);
    }
    return best;
  }
  // Every free corner in the box between the kept one and the requested one, rows in rising order, and in each row
  // the columns in rising order; the accepted ones of a row are an interval, so only its end nearest the requested
  // column can win there.
  const std::int64_t firstY = std::max<std::int64_t>(keepTop ? keptY : original.top, m_Bounds.top);
  const std::int64_t endY = std::min<std::int64_t>(keepTop ? original.bottom : keptY, m_Bounds.bottom);
  const std::int64_t lowX = keepLeft ? keptX : original.left;
  const std::int64_t highX = keepLeft ? original.right : keptX;
  for (std::int64_t y = firstY; y <= endY; ++y) {
    const OutlineSpan kept = GetRowSpan(keptRow);
    const OutlineSpan free = GetRowSpan(static_cast<int>(y));
    if (keepLeft) {
      // The farthest column that the request, both rows and the bounds allow: with highX = 100, a
      // kept row ending at 80 and a free row ending at 60, it is 60.
      const std::int64_t x = std::min<std::int64_t>({highX, kept.Last, free.Last, m_Bounds.right});
      if (x >= lowX) consider(x, y);
    } else {
      const std::int64_t x = std::max<std::int64_t>({lowX, kept.First, free.First, m_Bounds.left});
      if (x <= highX) consider(x, y);
    }
  }
  return best;
}

RECT COutlineRegion::FitFromTopLeft(const RECT& r, bool keepAspect, double aspect) const {
  return FitFromCorner(r, keepAspect, aspect, Corner::TopLeft);
}
RECT COutlineRegion::FitFromTopRight(const RECT& r, bool keepAspect, double aspect) const {
  return FitFromCorner(r, keepAspect, aspect, Corner::TopRight);
}
RECT COutlineRegion::FitFromBottomLeft(const RECT& r, bool keepAspect, double aspect) const {
  return FitFromCorner(r, keepAspect, aspect, Corner::BottomLeft);
}
RECT COutlineRegion::FitFromBottomRight(const RECT& r, bool keepAspect, double aspect) const {
  return FitFromCorner(r, keepAspect, aspect, Corner::BottomRight);
}

// Holds the named edge and draws the opposite one towards it a pixel at a time until the rectangle
// fits, so the first fit is also the longest. If nothing fits, the last try, with no extent, is
// returned for the caller to test.
RECT COutlineRegion::FitFromEdge(const RECT& original, bool keepAspect, double aspect, Edge edge) const {
  RECT r = ClampRectToBounds(original, 0, 0, m_Bounds.right, m_Bounds.bottom);
  const bool movesRows = edge == Edge::Top || edge == Edge::Bottom;
  // The sides that follow the aspect stay centred on the same middle.
  const std::int64_t middleTwice = movesRows ? std::int64_t{r.left} + r.right : std::int64_t{r.top} + r.bottom;
  const std::int64_t extent = movesRows ? std::int64_t{r.bottom} - r.top : std::int64_t{r.right} - r.left;
  for (std::int64_t k = extent; k >= 0; --k) {
    switch (edge) {
      case Edge::Top: r.bottom = Saturate<int>(r.top + k); break;
      case Edge::Bottom: r.top = Saturate<int>(r.bottom - k); break;
      case Edge::Left: r.right = Saturate<int>(r.left + k); break;
      case Edge::Right: r.left = Saturate<int>(r.right - k); break;
    }
    if (keepAspect) {
      const double across = movesRows ? static_cast<double>(k) * aspect : static_cast<double>(k) / aspect;
      // With sides 10 and 30 the middle is 20; k = 10 at aspect 1.5 gives across = 15, so start =
      // 20 - 8 = 12 and end = 27.
      const std::int64_t start = middleTwice / 2 - Truncate<std::int64_t>((across + 1) * 0.5);
      const std::int64_t end = start + Truncate<std::int64_t>(across + 0.5);
      (movesRows ? r.left : r.top) = Saturate<int>(start);
      (movesRows ? r.right : r.bottom) = Saturate<int>(end);
    }
    if (RectFits(r)) break;
  }
  return r;
}

RECT COutlineRegion::FitFromTopEdge(const RECT& r, bool keepAspect, double aspect) const {
  return FitFromEdge(r, keepAspect, aspect, Edge::Top);
}
RECT COutlineRegion::FitFromLeftEdge(const RECT& r, bool keepAspect, double aspect) const {
  return FitFromEdge(r, keepAspect, aspect, Edge::Left);
}
RECT COutlineRegion::FitFromRightEdge(const RECT& r, bool keepAspect, double aspect) const {
  return FitFromEdge(r, keepAspect, aspect, Edge::Right);
}
RECT COutlineRegion::FitFromBottomEdge(const RECT& r, bool keepAspect, double aspect) const {
  return FitFromEdge(r, keepAspect, aspect, Edge::Bottom);
}

// False also for an outline that Build refuses. Each call rasterises the outline anew, so for many
// points one COutlineRegion built once is cheaper.
bool OutlineContainsPoint(std::span<const POINT> outline, POINT p) {
  COutlineRegion region;
  return region.Build(outline) && region.ContainsPoint(p);
}

// Nullopt covers both an outline that cannot be built and one in which no rectangle is found.
std::optional<RECT> OutlineLargestRect(std::span<const POINT> outline, std::optional<POINT> centre, bool keepAspect,
                                       double aspect) {
  COutlineRegion region;
  if (!region.Build(outline)) return std::nullopt;
  return region.FindLargestRect(centre, keepAspect, aspect);
}

std::optional<RECT> OutlineMoveRectInside(const RECT& r, std::span<const POINT> outline) {
  COutlineRegion region;
  if (!region.Build(outline)) return std::nullopt;
  return region.MoveRectInside(r);
}

// When the outline cannot be built, `r` is left untouched; otherwise it may change even though
// false is returned, as in PlaceRect.
bool OutlinePlaceRect(RECT& r, std::span<const POINT> outline, bool keepAspect, double aspect, RectAnchor anchor,
                      bool keepInside) {
  COutlineRegion region;
  return region.Build(outline) && region.PlaceRect(r, keepAspect, aspect, anchor, keepInside);
}

}  // namespace qor
