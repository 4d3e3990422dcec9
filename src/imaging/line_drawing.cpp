#include "imaging/line_drawing.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/rounding.h"

namespace qor {
namespace {

/// 1 in the middle of [a, b], falling to one half at the ends; 1 for a segment of no length.
class Fade {
 public:
  Fade(std::int64_t a, std::int64_t b) : m_Length(std::abs(b - a)), m_Middle(std::min(a, b) + m_Length / 2) {}
  double At(std::int64_t p) const {
    return m_Length == 0 ? 1.0 : 1.0 - static_cast<double>(std::abs(m_Middle - p)) / static_cast<double>(m_Length);
  }

 private:
  std::int64_t m_Length;
  std::int64_t m_Middle;
};

void SetGrey(ImageView<Bgr24> canvas, std::int64_t x, std::int64_t y, int level) {
  if (x < 0 || y < 0 || x >= canvas.Width() || y >= canvas.Height()) return;
  const auto grey = static_cast<std::uint8_t>(level);
  canvas(static_cast<int>(x), static_cast<int>(y)) = {grey, grey, grey};
}

void BlendAt(ImageView<Bgr24> canvas, std::int64_t x, std::int64_t y, int coverage, double factor) {
  if (x < 0 || y < 0 || x >= canvas.Width() || y >= canvas.Height()) return;
  BlendPixelTowardGrey(static_cast<int>(x), static_cast<int>(y), static_cast<std::uint8_t>(coverage), canvas, factor);
}

/// The positions from `first` up to, not including, `end` that lie in [0, size): every pixel of a step shares its
/// major coordinate, so the rest draw nothing. Keeps huge coordinates from looping for ever.
std::pair<std::int64_t, std::int64_t> VisibleRange(std::int64_t first, std::int64_t end, int size) {
  return {std::max<std::int64_t>(first, 0), std::min<std::int64_t>(end, size)};
}

}  // namespace

void BlendPixelTowardGrey(int x, int y, std::uint8_t coverage, ImageView<Bgr24> canvas, double factor) {
  if (!canvas.Contains(x, y)) return;
  const double a = Truncate((255 - coverage) * (1.0 / 255) * 255 * factor) * (1.0 / 255);
  Bgr24& pixel = canvas(x, y);
  for (std::uint8_t* byte : {&pixel.B, &pixel.G, &pixel.R}) {
    *byte = Truncate<std::uint8_t>(*byte * (1 - a) + a * 200);
  }
}

void IP_DrawAxisLine24(const RECT& line, ImageView<Bgr24> canvas, bool outlined) {
  const std::int64_t x0 = line.left, y0 = line.top, x1 = line.right, y1 = line.bottom;
  const bool level = x0 != x1;
  const std::int64_t a = level ? x0 : y0, b = level ? x1 : y1;
  const Fade fade(a, b);
  const auto [first, end] = VisibleRange(std::min(a, b), std::max(a, b), level ? canvas.Width() : canvas.Height());
  for (std::int64_t p = first; p < end; ++p) {
    const std::int64_t x = level ? p : x0, y = level ? y0 : p;
    if (outlined) {
      SetGrey(canvas, x, y, 0);
      SetGrey(canvas, level ? x : x + 1, level ? y + 1 : y, 254);
    } else {
      SetGrey(canvas, x, y, Truncate(fade.At(p) * 255));
    }
  }
}

void IP_DrawAntialiasedLine24(RECT& line, ImageView<Bgr24> canvas, bool outlined, bool blended) {
  std::int64_t dx = std::int64_t{line.right} - line.left, dy = std::int64_t{line.bottom} - line.top;
  if ((dx == 0 || dy == 0) && !blended) {
    IP_DrawAxisLine24(line, canvas, outlined);
    return;
  }
  if (dx == 0 && dy == 0) return;  // a point of no length has no direction to spread along

  const bool steep = std::abs(dx) <= std::abs(dy);
  if ((steep && dy < 0) || (!steep && dx < 0)) {
    std::swap(line.left, line.right);
    std::swap(line.top, line.bottom);
    dx = -dx;
    dy = -dy;
  }
  const std::int64_t x0 = line.left, y0 = line.top;
  // The major axis runs from `start` for `major` steps; the minor one moves by `step` (16.16) per step.
  const std::int64_t start = steep ? y0 : x0;
  const std::int64_t major = steep ? dy : dx;
  // NOLINTNEXTLINE(clang-analyzer-core.DivideZero): the major side is the longer one, and a point returned above.
  const std::int64_t step = (steep ? dx : dy) * 65536 / major;
  const Fade fade(start, start + major);
  const auto [first, end] = VisibleRange(start, start + major, steep ? canvas.Height() : canvas.Width());
  for (std::int64_t p = first; p < end; ++p) {
    const std::int64_t minor = (steep ? x0 : y0) * 65536 + (p - start) * step;
    const std::int64_t at = minor >> 16;
    const int frac = static_cast<int>((minor >> 8) & 0xFF);
    const double f = fade.At(p);
    // Pixel k steps along the minor axis from `at`.
    const auto pixelX = [&](int k) { return steep ? at + k : p; };
    const auto pixelY = [&](int k) { return steep ? p : at + k; };
    if (steep) {
      if (!outlined) {
        SetGrey(canvas, pixelX(0), pixelY(0), Truncate((255 - frac) * f));
        SetGrey(canvas, pixelX(1), pixelY(1), Truncate(frac * f));
      } else if (blended) {
        BlendAt(canvas, pixelX(0), pixelY(0), frac, 1.0);
        BlendAt(canvas, pixelX(1), pixelY(1), 255 - frac, 1.0);
      } else {
        SetGrey(canvas, pixelX(0), pixelY(0), 255 - frac);
        SetGrey(canvas, pixelX(1), pixelY(1), frac);
        SetGrey(canvas, pixelX(2), pixelY(2), 0);
      }
    } else if (!outlined) {
      if (blended) {
        BlendAt(canvas, pixelX(0), pixelY(0), frac, f);
        BlendAt(canvas, pixelX(1), pixelY(1), 255 - frac, f);
      } else {
        SetGrey(canvas, pixelX(0), pixelY(0), Truncate((255 - frac) * f));
        SetGrey(canvas, pixelX(1), pixelY(1), Truncate(frac * f));
      }
    } else if (blended) {
      BlendAt(canvas, pixelX(1), pixelY(1), frac, 1.0);
      BlendAt(canvas, pixelX(2), pixelY(2), 255 - frac, 1.0);
    } else {
      SetGrey(canvas, pixelX(1), pixelY(1), 255 - frac);
      SetGrey(canvas, pixelX(2), pixelY(2), frac);
      SetGrey(canvas, pixelX(0), pixelY(0), 0);
    }
  }
}

}  // namespace qor
