#include <algorithm>
#include <cmath>

#include "effects/detail/ellipse_mask.h"
#include "effects/detail/gaussian_blur.h"
#include "image/dib_factory.h"
#include "image/dib_windows.h"
#include "image/format_conversion.h"
#include "imaging/fill.h"
#include "imaging/geometry.h"
#include "imaging/points.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// Slightly short of a quarter turn, as the masks saved with older settings were made with it.
constexpr double kQuarterTurn = 1.570796325;

/// Draws the ellipse into a copy of the canvas in a DIB section and gives that back as an image; empty on failure.
DIBHandle DrawEllipse(const CDIB& canvas, POINT a, POINT b, double width, bool invert) {
  const HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return {};
  const HBITMAP section = CreateDIBSectionOf(canvas);
  if (!section) {
    DeleteDC(dc);
    return {};
  }
  const HGDIOBJ previous = SelectObject(dc, section);
  SelectObject(dc, GetStockObject(invert ? WHITE_BRUSH : BLACK_BRUSH));

  // Turn the world about the centre so that its upright axis lies along AB, and put the centre at device row
  // height - C.y, since devices count rows from the top.
  const POINT centre = IP_MidpointInt(a, b);
  const double turn = -PointAngle(centre, a) - kQuarterTurn;
  const double cosine = std::cos(turn), sine = std::sin(turn);
  const double cx = centre.x, cy = centre.y;
  XFORM transform;
  transform.eM11 = static_cast<FLOAT>(cosine);
  transform.eM12 = static_cast<FLOAT>(sine);
  transform.eM21 = static_cast<FLOAT>(-sine);
  transform.eM22 = static_cast<FLOAT>(cosine);
  transform.eDx = static_cast<FLOAT>(cx - cx * cosine + cy * sine);
  transform.eDy = static_cast<FLOAT>((canvas.GetHeight() - cy) - cy * cosine - cx * sine);
  bool drawn = SetGraphicsMode(dc, GM_ADVANCED) != 0 && SetWorldTransform(dc, &transform) != 0;
  if (drawn) {
    const double length = PointDistanceInt(a, b);
    const int x0 = Saturate<int>(std::int64_t{centre.x} - Truncate((width + 1) * 0.5));
    const int y0 = Saturate<int>(std::int64_t{centre.y} - Truncate((length + 1) * 0.5));
    drawn = Ellipse(dc, x0, y0, Saturate<int>(std::int64_t{x0} + Truncate(width + 0.5)),
                    Saturate<int>(std::int64_t{y0} + Truncate(length + 0.5))) != 0;
  }
  GdiFlush();
  SelectObject(dc, previous);
  DeleteDC(dc);
  if (!drawn) {
    DeleteObject(section);
    return {};
  }
  return GetDIBFromBitmap(section);
}

}  // namespace

DIBHandle IP_EllipseMaskDIB(SIZE size, POINT a, POINT b, double width, bool invert, int featherPercent,
                            const Progress& progress) {
  if (size.cx < 1 || size.cy < 1) return {};
  const DIBHandle canvas = NewDIB(size.cx, size.cy, PF_BGR24);
  if (!canvas || !IP_FillColor(canvas, invert ? 0x000000 : 0xFFFFFF, 0)) return {};
  const DIBHandle drawn = DrawEllipse(*canvas, a, b, width, invert);
  if (!drawn) return {};
  const DIBHandle mask = IP_ConvertDIB(drawn, PF_Grey8);
  if (!mask) return {};

  CGaussianBlurParams params;
  params.Radius =
      static_cast<float>((PointDistanceInt(a, b) + width) * 0.5 * (std::max(featherPercent, 1) * 0.01 * 0.5));
  params.SetProgress(progress);
  return CGaussianBlur().Apply(mask, params);
}

}  // namespace qor
