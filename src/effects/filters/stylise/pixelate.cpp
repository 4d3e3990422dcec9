/*
 * Averages the picture cell by cell and fills each cell with its mean. Cell sides scale with the
 * diagonal, so the same settings give a similar look at any size. Render runs Pixelate over the
 * source and a new image, and GetPixelateImage caches the result by its three settings.
 */
#include "effects/filters/stylise/pixelate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qor {
namespace {

// A 640 x 480 picture has a diagonal of 800, so 80 percent of a tenth gives 64 pixels. The minimum
// of 1 keeps the cell loops advancing and the pixel count above 0.
int CellSide(int percent, double tenthOfDiagonal) {
  return std::max(Truncate(std::clamp(percent, 1, 100) * 0.01 * tenthOfDiagonal), 1);
}

bool Pixelate(ImageView<const Bgr24> in, ImageView<Bgr24> out, const CPixelateParams& params,
              const Progress& progress) {
  const int width = in.Width();
  const int height = in.Height();
  const std::int64_t w = width;
  const std::int64_t h = height;
  // The squares are taken in 64 bits, since a side above 46340 would overflow an int.
  const double tenth = std::sqrt(static_cast<double>(h * h + w * w)) * 0.1;
  const int cw = CellSide(params.CellWidth, tenth);
  const int ch = params.SquareCells ? cw : CellSide(params.CellHeight, tenth);
  // Each cell ends at its own side or at the picture's edge, whichever comes first.
  for (int y0 = 0; y0 < height; y0 += std::min(ch, height - y0)) {
    const int y1 = y0 + std::min(ch, height - y0);
    for (int x0 = 0; x0 < width; x0 += std::min(cw, width - x0)) {
      const int x1 = x0 + std::min(cw, width - x0);
      std::int64_t b = 0, g = 0, r = 0;
      for (int y = y0; y < y1; ++y) {
        for (const Bgr24 p : in.Row(y).subspan(x0, x1 - x0)) {
          b += p.B;
          g += p.G;
          r += p.R;
        }
      }
      // Counts the clipped cell, not the full one: with 64-pixel cells in 480 rows, the last row
      // of cells is 32 high and divides by 64 * 32 = 2048.
      const std::int64_t count = std::int64_t{y1 - y0} * (x1 - x0);
      const Bgr24 mean{static_cast<std::uint8_t>(b / count), static_cast<std::uint8_t>(g / count),
                       static_cast<std::uint8_t>(r / count)};
      for (int y = y0; y < y1; ++y) std::ranges::fill(out.Row(y).subspan(x0, x1 - x0), mean);
    }
    // Reports the row where the cells began, so the last report stays below the height: 448 of 480
    // in that example.
    if (!progress.Report(y0, height)) return false;
  }
  return true;
}

}  // namespace

CPixelate::CPixelate() : Effect({.NameStringID = 8184}) {}

DIBHandle CPixelate::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  return RenderLike<Bgr24>(
      *source, [&](ImageView<const Bgr24> in, ImageView<Bgr24> out) { return Pixelate(in, out, params, progress); });
}

DIBHandle CImageFilter::GetPixelateImage(const CPixelateParams& params) {
  const DIBHandle from = m_Source;
  const CacheKey key(params.CellWidth, params.CellHeight, params.SquareCells);
  return m_Caches.PixelateImage.Get(key, [&] { return CPixelate().Apply(from, params); });
}

}  // namespace qor
