#include <algorithm>
#include <new>

#include "effects/detail/gaussian_blur.h"
#include "effects/filters/redeye/redeye.h"
#include "effects/filters/redeye/redeye_pixels.h"
#include "effects/filters/warp/crop.h"
#include "image/dib_factory.h"
#include "platform/rect.h"
#include "platform/rounding.h"
#include "platform/trace.h"

namespace qor {
namespace {

// The first half-size of both searches; below it the window is too small to look in.
constexpr int kFirstRadius = 5;
// The smallest redness of a pupil.
constexpr double kMinRedness = 0.1;
// The share of red pixels that keeps the square growing.
constexpr double kMinRedShare = 0.2;

int Grow(int radius) { return 1 + Truncate(1.1 * radius); }

// A box whose right and bottom are exclusive, and the pixels of its inscribed ellipse.
template <class Pixel, class Visit>
void ForEllipseIn(ImageView<const Pixel> view, int x0, int y0, int x1, int y1, const Visit& visit) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (IsPixelInEllipse(x - x0, y - y0, x1 - x0, y1 - y0)) visit(x, y, view(x, y));
    }
  }
}

// A position in the blurred window, in its own rows in memory order.
struct Position {
  int X, Y;
};

// The search in the blurred window. Returns the half-size of the square
// and its centre, or none.
template <class Pixel>
std::optional<std::pair<Position, int>> Search(ImageView<const Pixel> view, Position start, int searchRadius) {
  const int width = view.Width();
  const int height = view.Height();
  const auto redness = [](const Pixel& pixel) {
    const redeye::Levels levels = redeye::LevelsOf(pixel);
    return RednessMetric(levels.R, levels.G, levels.B);
  };
  DebugTrace("IP_RedeyeRectFromPoint: ----- Starting Search ----- \n");
  DebugTrace("IP_RedeyeRectFromPoint: Searching from point [%d,%d] = %5lf\n", start.X, start.Y,
             redness(view.Clamped(start.X, start.Y)));

  // Stage 1: the reddest pixel in growing ellipses, while they find red.
  double best = 0;
  Position bestAt = start;
  bool found = true;
  for (int r = kFirstRadius; found && r <= searchRadius;) {
    found = false;
    const int x0 = std::max(start.X - r, 0);
    const int y0 = std::max(start.Y - r, 0);
    const int x1 = std::min(start.X + r + 1, width - 1);
    const int y1 = std::min(start.Y + r + 1, height - 1);
    ForEllipseIn(view, x0, y0, x1, y1, [&](int x, int y, const Pixel& pixel) {
      if (!redeye::IsRed(pixel)) return;
      const double metric = redness(pixel);
      if (metric > best) {
        best = metric;
        bestAt = {x, y};
        found = true;
      } else if (best <= kMinRedness) {
        found = true;
      }
    });
    r = Grow(r);
    DebugTrace("IP_RedeyeRectFromPoint Stage 1 : [%3d , %3d - %3d , %3d (%3d x %3d) : MaxRedMetric=%5lf\n", x0, y0, x1,
               y1, x1 - x0, y1 - y0, best);
  }
  if (best < kMinRedness) return std::nullopt;
  DebugTrace("IP_RedeyeRectFromPoint: Max red point [%d,%d] = %5lf\n", bestAt.X, bestAt.Y, best);

  // Stage 2: grow an ellipse around the reddest pixel while it gains red pixels and they stay a fifth of it.
  const double redEnough = std::min(best * 0.5, kMinRedness);
  int r = kFirstRadius;
  for (int previous = 0;;) {
    const int x0 = std::max(bestAt.X - r, 0);
    const int y0 = std::max(bestAt.Y - r, 0);
    const int x1 = std::min(bestAt.X + r + 1, width - 1);
    const int y1 = std::min(bestAt.Y + r, height - 1);
    int total = 0;
    int red = 0;
    ForEllipseIn(view, x0, y0, x1, y1, [&](int, int, const Pixel& pixel) {
      ++total;
      if (redeye::IsRed(pixel) && redness(pixel) > redEnough) ++red;
    });
    r = Grow(r);
    const double share = total > 0 ? static_cast<double>(red) / total : 0;
    DebugTrace(
        "IP_RedeyeRectFromPoint Stage 2 : [%3d , %3d - %3d , %3d (%3d x %3d) : RedPixelCount=%3d TotPixelCount=%3d, "
        "Ratio=%5lf\n",
        x0, y0, x1, y1, x1 - x0, y1 - y0, red, total, share);
    if (red == previous || share < kMinRedShare) break;
    previous = red;
  }
  return std::pair{bestAt, r};
}

}  // namespace

std::optional<RECT> IP_RedeyeRectFromPoint(const DIBHandle& image, POINT point, const Progress& progress) {
  if (!image || !redeye::IsAccepted(*image)) return std::nullopt;
  const int width = image->GetWidth();
  const int height = image->GetHeight();
  const int px = std::clamp<int>(point.x, 0, width - 1);
  const int py = std::clamp<int>(point.y, 0, height - 1);
  const int searchRadius = Truncate(std::min(width, height) * 0.1 + 0.5);
  const int left = std::max(px - searchRadius, 0);
  const int top = std::max(py - searchRadius, 0);
  const RECT window{left, top, std::min(px + searchRadius, width - 1), std::min(py + searchRadius, height - 1)};
  std::optional<std::pair<Position, int>> found;
  try {
    const DIBHandle cut = CropDIB(image, window, progress);
    if (!cut) return std::nullopt;
    CGaussianBlurParams blur;
    blur.Radius = 1.0f;
    blur.Mode = GaussianBlurMode::Fast;
    const DIBHandle blurred = CGaussianBlur().Apply(cut, blur);
    if (!blurred) return std::nullopt;
    const int cutHeight = blurred->GetHeight();
    const Position start{px - left, cutHeight - 1 - (py - top)};
    redeye::WithView(*blurred, [&](auto view) {
      found = Search(view, start, searchRadius);
      return true;
    });
    if (!found) return std::nullopt;
    const auto [centre, r] = *found;
    const int x = left + centre.X;
    const int y = top + (cutHeight - 1 - centre.Y);
    const RECT square = Intersection({x - r, y - r, x + r, y + r}, image->GetRect());
    if (IsEmpty(square)) return std::nullopt;
    return square;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<RECT> IP_RedeyeRectFromPoint(const BITMAPINFOHEADER* header, const void* bits, POINT point,
                                           const Progress& progress) {
  if (!header || !bits || header->biWidth <= 0 || header->biHeight <= 0) return std::nullopt;
  // The layout keeps no compression code, so the header's own is checked here.
  if ((header->biBitCount != 24 && header->biBitCount != 64) ||
      (header->biCompression != BI_RGB && header->biCompression != BI_DEEP)) {
    return std::nullopt;
  }
  DIBLayout layout = DIBLayout::Of(*header);
  layout.Palette = {};  // Neither depth has a colour table.
  // The search only reads the pixels; the image over them never frees them.
  const DIBHandle image = CDIBFactory::GetInstance()->BorrowBits(layout, const_cast<void*>(bits));
  if (!image) return std::nullopt;
  return IP_RedeyeRectFromPoint(image, point, progress);
}

}  // namespace qor
