/*
 * Measures edge strength per channel in a 24-bit picture by comparing each pixel with its eight
 * neighbours. Render settles which image may be read and passes each range of rows to Detect,
 * which writes only the rows of its range. GetSobelImage starts the same run from inside a cache
 * entry, so the parameters are built only when that entry calls for them.
 */
#include "effects/detail/sobel.h"

#include <algorithm>
#include <cstdlib>

namespace qor {
namespace {

// The weights of the three columns (or rows) of the window: 1, 2, 1.
int Weighted(int before, int middle, int after) { return before + 2 * middle + after; }

std::uint8_t Response(int gx, int gy) {
  // Each response can reach 4 x 255 = 1020, hence the cap: gx = 300 with gy = -40 gives 255, while
  // gx = -90 with gy = 40 gives 90.
  return static_cast<std::uint8_t>(std::min(255, std::max(std::abs(gx), std::abs(gy))));
}

bool Detect(ImageView<const Bgr24> in, ImageView<Bgr24> out, RowRange rows, const Progress& progress) {
  const int width = in.Width();
  const int height = in.Height();
  // Rows not divisible by 10 count as accepted without a call, so the callback can stop the run
  // only at rows 0, 10, 20 and so on.
  const RowReporter report = [&](RowsDone done) { return done.Row % 10 != 0 || progress.Report(done.Row, height); };
  return ForEachRow(rows, report, [&](int y) {
    const auto target = out.Row(y);
    // The first and last rows lack a neighbour; returning here keeps Row(y - 1) and Row(y + 1)
    // below inside the picture.
    if (y < 1 || y >= height - 1) {
      std::ranges::fill(target, Bgr24{});
      return;
    }
    const auto below = in.Row(y - 1);
    const auto row = in.Row(y);
    const auto above = in.Row(y + 1);
    target.front() = target.back() = Bgr24{};
    for (int x = 1; x < width - 1; ++x) {
      Bgr24 result;
      for (int c = 0; c < 3; ++c) {
        const auto at = [c](std::span<const Bgr24> line, int column) { return int{Channel(line[column], c)}; };
        const int gx = Weighted(at(below, x + 1), at(row, x + 1), at(above, x + 1)) -
                       Weighted(at(below, x - 1), at(row, x - 1), at(above, x - 1));
        const int gy = Weighted(at(below, x - 1), at(below, x), at(below, x + 1)) -
                       Weighted(at(above, x - 1), at(above, x), at(above, x + 1));
        Channel(result, c) = Response(gx, gy);
      }
      target[x] = result;
    }
  });
}

}  // namespace

CSobel::CSobel() : Effect({.FilterID = 2, .NameStringID = 8167, .Bands = Banding::WholeSource}) {}

DIBHandle CSobel::Render(const DIBHandle& source, const Params& params) {
  // A destination that is the source itself would be read after it was written.
  const DIBHandle input = params.m_Destination.Get() == source.Get() ? CopyDIB(source) : source;
  if (!input) return {};
  const Progress progress = params.GetProgress();
  return RenderRows<Bgr24>(*input, params,
                           [&](auto in, auto out, RowRange rows) { return Detect(in, out, rows, progress); });
}

DIBHandle CImageFilter::GetSobelImage(const Progress& progress) {
  const DIBHandle from = m_Source;
  return m_Caches.SobelImage.Get(CacheKey(), [&] {
    CSobelParams params;
    params.SetProgress(progress);
    return CSobel().Apply(from, params);
  });
}

}  // namespace qor
