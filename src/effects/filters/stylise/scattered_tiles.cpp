/*
 * Paints shifted, framed copies of a picture's tiles over a plain background. Render hands both
 * images to Scatter, which turns the per-mille settings into pixels through Side, then draws one
 * random shift per tile, row by row from the first stored row. That order matters: it fixes which
 * shift a tile gets and which tile ends on top.
 */
#include "effects/filters/stylise/scattered_tiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/random.h"

namespace qor {
namespace {

int Side(int perMille, double diagonal, double share) {
  return std::max(Truncate(std::clamp(perMille, 1, 1000) * 0.001 * diagonal * share), 1);
}

bool Scatter(ImageView<const Bgr24> in, ImageView<Bgr24> out, const CScatteredTilesParams& params,
             const Progress& progress) {
  const int width = in.Width();
  const int height = in.Height();
  RandomGenerator random(static_cast<std::uint32_t>(std::clamp(params.Seed, 1, 999)));
  // Squared as 64-bit: a side of 50000 would already overflow a 32-bit int.
  const std::int64_t w = width;
  const std::int64_t h = height;
  const double diagonal = std::sqrt(static_cast<double>(h * h + w * w));
  const int range = Side(params.MaximumOffset, diagonal, 0.3);
  const int tw = Side(params.TileWidth, diagonal, 0.1);
  const int th = params.SquareTiles ? tw : Side(params.TileHeight, diagonal, 0.1);
  // A range wider than the generator's would divide by 0; such a range takes every draw as it comes.
  const int divisor = std::max(RandomGenerator::kMax / range, 1);
  const Bgr24 background =
      WithRgb(Bgr24{}, RedOf(params.Background), GreenOf(params.Background), BlueOf(params.Background));
  FillPixels(out, background);
  for (std::int64_t y0 = 0; y0 < height; y0 += th) {
    for (std::int64_t x0 = 0; x0 < width; x0 += tw) {
      // Drawn before any clipping, so a tile that lands wholly outside still uses up its number. A
      // range of 52 subtracts 26.
      const std::int64_t shift = random.Next() / divisor - range / 2;
      const std::int64_t rows = std::min<std::int64_t>(th, height - y0);
      const std::int64_t columns = std::min<std::int64_t>(tw, width - x0);
      for (std::int64_t j = 0; j < rows; ++j) {
        const std::int64_t ty = y0 + j + shift;
        if (ty < 0) continue;
        if (ty >= height) break;
        const auto from = in.Row(static_cast<int>(y0 + j));
        const auto to = out.Row(static_cast<int>(ty));
        // Tested against the full tile height, so a tile cut short by the picture's end has no
        // border on that side.
        const bool edgeRow = j == 0 || j == th - 1;
        for (std::int64_t i = 0; i < columns; ++i) {
          const std::int64_t tx = x0 + i + shift;
          if (tx < 0) continue;
          if (tx >= width) break;
          const bool edge = edgeRow || i == 0 || i == tw - 1;
          to[static_cast<std::size_t>(tx)] = edge ? background : from[static_cast<std::size_t>(x0 + i)];
        }
      }
    }
    if (!progress.Report(static_cast<int>(y0), height)) return false;
  }
  return true;
}

}  // namespace

CScatteredTiles::CScatteredTiles() : Effect({.FilterID = 34, .NameStringID = 8186}) {}

DIBHandle CScatteredTiles::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  return RenderLike<Bgr24>(
      *source, [&](ImageView<const Bgr24> in, ImageView<Bgr24> out) { return Scatter(in, out, params, progress); });
}

}  // namespace qor
