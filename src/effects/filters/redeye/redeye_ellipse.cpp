#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "effects/filters/redeye/redeye.h"
#include "effects/filters/redeye/redeye_pixels.h"
#include "image/dib_factory.h"
#include "image/plane.h"
#include "image/row_driver.h"
#include "imaging/hsl.h"
#include "platform/rect.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// The ellipse inscribed in the caller's rectangle, by rows in memory order: row y (First < y < Last) spans the
// columns strictly between CentreX - HalfWidth(y) and CentreX + HalfWidth(y). The halves are integer halves. The
// rectangle may reach beyond the picture, or lie wholly outside it: the ellipse keeps its shape, and only its pixels
// inside the picture are visited. 64-bit, since sums and differences of any two coordinates pass 2^31.
struct EllipseRows {
  std::int64_t First, Last, CentreX, CentreY, A, B;
  // The part of the rectangle inside the picture: columns ClipLeft..ClipRight and rows ClipFirst..ClipLast, the
  // second of each exclusive; empty when the rectangle misses the picture or is inverted.
  int ClipLeft, ClipRight, ClipFirst, ClipLast;
  int Width;

  EllipseRows(const RECT& rect, int width, int height)
      : First(std::int64_t{height} - rect.bottom),
        Last(std::int64_t{height} - rect.top),
        CentreX((std::int64_t{rect.left} + rect.right) / 2),
        CentreY((First + Last) / 2),
        A((std::int64_t{rect.right} - rect.left) / 2),
        B((Last - First) / 2),
        ClipLeft(static_cast<int>(std::clamp<std::int64_t>(rect.left, 0, width))),
        ClipRight(static_cast<int>(std::clamp<std::int64_t>(rect.right, ClipLeft, width))),
        ClipFirst(static_cast<int>(std::clamp<std::int64_t>(First, 0, height))),
        ClipLast(static_cast<int>(std::clamp<std::int64_t>(Last, ClipFirst, height))),
        Width(width) {}

  // The rows of the picture that hold ellipse pixels: strictly between First and Last.
  RowRange Rows() const {
    return {static_cast<int>(std::clamp<std::int64_t>(First + 1, ClipFirst, ClipLast)), ClipLast};
  }

  // The columns from and to (exclusive) of row y inside the picture; from >= to when there are none.
  std::pair<int, int> Columns(int y) const {
    const double dy = static_cast<double>(y - CentreY);
    const double b = static_cast<double>(B);
    const std::int64_t half = Truncate<std::int64_t>(std::sqrt(std::max(1 - dy * dy / (b * b), 0.0)) * double(A));
    const std::int64_t from = std::max<std::int64_t>(CentreX - half + 1, 0);
    const std::int64_t to = std::min<std::int64_t>(CentreX + half, Width);
    return {static_cast<int>(std::min<std::int64_t>(from, Width)), static_cast<int>(std::max<std::int64_t>(to, 0))};
  }
};

// The I chroma of YIQ over the cube roots of the levels.
template <class Pixel>
double ChromaI(const Pixel& pixel) {
  return 0.596 * std::cbrt(static_cast<double>(pixel.R)) - 0.275 * std::cbrt(static_cast<double>(pixel.G)) -
         0.321 * std::cbrt(static_cast<double>(pixel.B));
}

// Rises from 1 at the top of the level to 2 at level 0, and falls to 0.25 at the full level; the level is at the
// pixel's own depth.
template <class Pixel>
double LevelFactor(std::int64_t level) {
  constexpr double kMax = kMaxLevel<Pixel>;
  constexpr double kHalf = (kMaxLevel<Pixel> + 1) / 2.0;
  constexpr double kBelowHalf = kHalf - 1;
  const double rest = kMax - static_cast<double>(level);
  return static_cast<double>(level) < kHalf ? rest / kBelowHalf : rest * 0.75 / kBelowHalf + 0.25;
}

template <class Pixel>
Pixel Recolour(Pixel pixel, RedEyeRecolour method, const Hsl& colour) {
  constexpr int d = kMaxLevel<Pixel>;
  const int r = pixel.R;
  const int g = pixel.G;
  const int b = pixel.B;
  switch (method) {
    case RedEyeRecolour::Bluish: return WithRgb(pixel, (r + 2 * (g + b)) / 5, g, std::max(g, b + 10 <= d ? b + 10 : b));
    case RedEyeRecolour::Neutral: return WithRgb(pixel, (r + 2 * (b + g)) / 5, std::min(b, g), std::min(b, g));
    case RedEyeRecolour::Greenish: return WithRgb(pixel, std::max(g, b), g + 10 <= d ? g + 10 : g, b);
    case RedEyeRecolour::Grey: {
      const int grey = RoundHalfUp((std::min({r, g, b}) + std::max({r, g, b})) / (2.0 * d) * 0.8 * d);
      return WithRgb(pixel, grey, grey, grey);
    }
  }
  const double lightness = (std::min({r, g, b}) + std::max({r, g, b})) / (2.0 * d);
  return WithHsl(pixel, Hsl{colour.H, colour.S, static_cast<float>(colour.L * lightness)});
}

template <class Pixel>
bool Recolour(ImageView<const Pixel> in, ImageView<Pixel> out, int level, const RECT& rect, RedEyeRecolour method,
              COLORREF colour, const Progress& progress) {
  const int width = in.Width();
  const int height = in.Height();
  const EllipseRows ellipse(rect, width, height);
  const RowRange ellipseRows = ellipse.Rows();
  const auto report = [&](int y) { return progress.Report(y, height); };
  const auto inEllipse = [&](int y, auto visit) {
    const auto [from, to] = ellipse.Columns(y);
    for (int x = from; x < to; ++x) visit(x);
  };

  // Pass 1: the spread and the mean of I over the ellipse. The count starts at 1 and the least I at 1.
  double sum = 0;
  double maxI = 0.0;
  double minI = 1.0;
  std::int64_t count = 1;
  for (int y = ellipseRows.First; y < ellipseRows.End; ++y) {
    inEllipse(y, [&](int x) {
      const double i = ChromaI(in(x, y));
      sum += i;
      ++count;
      if (i > maxI) {
        maxI = i;
      } else if (i < minI) {
        minI = i;
      }
    });
    if (!report(y)) return false;
  }
  const std::int64_t ownLevel = std::int64_t{level} << kLevelShift<Pixel>;
  const double threshold = ((maxI - minI) * 0.2 + sum / static_cast<double>(count)) * LevelFactor<Pixel>(ownLevel);

  // Pass 2: the pixels of the ellipse above the threshold, in a mask of the rectangle's part inside the picture with
  // a border of one pixel; mask(x, y) is the image's (ClipLeft - 1 + x, ClipFirst - 1 + y).
  const int maskWidth = ellipse.ClipRight - ellipse.ClipLeft + 2;
  const int maskHeight = ellipse.ClipLast - ellipse.ClipFirst + 2;
  Plane<std::uint8_t> above(maskWidth, maskHeight, 0);
  Plane<std::uint8_t> red(maskWidth, maskHeight, 0);
  const auto at = [&](Plane<std::uint8_t>& mask, int x, int y) -> std::uint8_t& {
    return mask(x - ellipse.ClipLeft + 1, y - ellipse.ClipFirst + 1);
  };
  for (int y = ellipseRows.First; y < ellipseRows.End; ++y) {
    inEllipse(y, [&](int x) { at(above, x, y) = ChromaI(in(x, y)) > threshold ? 1 : 0; });
    if (!report(y)) return false;
  }

  // Pass 3: a pixel stays red when at least 3 of its 3 x 3 neighbourhood are; on the image's border, when it is.
  for (int y = ellipseRows.First; y < ellipseRows.End; ++y) {
    inEllipse(y, [&](int x) {
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
        at(red, x, y) = at(above, x, y);
        return;
      }
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) neighbours += at(above, x + dx, y + dy);
      }
      at(red, x, y) = neighbours >= 3 ? 1 : 0;
    });
    if (!report(y)) return false;
  }

  const Hsl target = RGBToHSL8(RedOf(colour), GreenOf(colour), BlueOf(colour));
  for (int y = 0; y < height; ++y) {
    std::ranges::copy(in.Row(y), out.Row(y).begin());
    if (y >= ellipseRows.First && y < ellipseRows.End) {
      inEllipse(y, [&](int x) {
        if (at(red, x, y)) out(x, y) = Recolour(in(x, y), method, target);
      });
    }
    if (!report(y)) return false;
  }
  return true;
}

}  // namespace

bool IP_RedeyeEllipse(const CDIB& source, CDIB& target, int level, const RECT& area, RedEyeRecolour method,
                      COLORREF colour, const Progress& progress) {
  if (!redeye::AreAlike(source, target)) return false;
  // The ellipse is the caller's even where it reaches beyond the picture; an area that misses the picture, or is
  // inverted, leaves nothing to recolour.
  try {
    return TransformPixels<Bgr24, Rgba64>(
        source, target, [&](auto in, auto out) { return Recolour(in, out, level, area, method, colour, progress); });
  } catch (const std::bad_alloc&) {
    return false;
  }
}

DIBHandle IP_RedeyeEllipseDIB(const DIBHandle& source, int level, const RECT& area, RedEyeRecolour method,
                              COLORREF colour, const Progress& progress) {
  if (!source) return {};
  return Filled(NewDIBLike(*source),
                [&](CDIB& result) { return IP_RedeyeEllipse(*source, result, level, area, method, colour, progress); });
}

}  // namespace qor
