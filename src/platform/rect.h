// Rectangles whose right and bottom edges are exclusive. Nothing here overflows, whatever the coordinates.
#pragma once

#include <algorithm>

#include "platform/rounding.h"
#include "platform/win32_types.h"

namespace qor {

constexpr int Width(const RECT& rect) { return Saturate<int>(std::int64_t{rect.right} - rect.left); }
constexpr int Height(const RECT& rect) { return Saturate<int>(std::int64_t{rect.bottom} - rect.top); }
constexpr SIZE SizeOf(const RECT& rect) { return {Width(rect), Height(rect)}; }
constexpr RECT RectOf(SIZE size) { return {0, 0, size.cx, size.cy}; }

constexpr bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

constexpr bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

/// The part that both cover; all zero when there is none.
constexpr RECT Intersection(const RECT& a, const RECT& b) {
  const RECT common{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
  return IsEmpty(common) ? RECT{} : common;
}

constexpr RECT Offset(const RECT& rect, std::int64_t dx, std::int64_t dy) {
  return {Saturate<int>(rect.left + dx), Saturate<int>(rect.top + dy), Saturate<int>(rect.right + dx),
          Saturate<int>(rect.bottom + dy)};
}

}  // namespace qor
