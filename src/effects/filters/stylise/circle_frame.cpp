/*
 * Keeps a centred disc of the picture, paints the rest in one colour and blends the two along the
 * rim. Render passes Frame to RenderRows, and Frame classes each pixel by its distance from the
 * centre. A pixel is computed from its own source value alone, so the order of the rows does not
 * affect the result.
 */
#include "effects/filters/stylise/circle_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qor {
namespace {

constexpr double kRadiusShare = 0.47619047619047616;  // 1 / 2.1 of the smaller side

bool Frame(ImageView<const Bgr24> in, ImageView<Bgr24> out, RowRange rows, COLORREF colourRef,
           const Progress& progress) {
  const int width = in.Width();
  const int height = in.Height();
  const double cx = width * 0.5;
  const double cy = height * 0.5;
  const std::int64_t icx = Truncate(cx);
  const std::int64_t icy = Truncate(cy);
  const double radius = std::min(width, height) * kRadiusShare;
  const std::int64_t ri = Truncate(radius);
  const Bgr24 colour = WithRgb(Bgr24{}, RedOf(colourRef), GreenOf(colourRef), BlueOf(colourRef));
  return ForEachRowInOrder(rows, ByRow(progress, height), [&](int y) {
    const auto row = in.Row(y);
    const auto target = out.Row(y);
    const double dy = y - cy;
    // In a 100 x 100 picture the radius is 47.6 and ri is 47, so rows up to 3 and from 97 on are
    // far. A smaller side of 1 or 2 gives ri = 0, and then every pixel takes the colour.
    const bool farRow = std::abs(y - icy) >= ri;
    for (int x = 0; x < width; ++x) {
      const double dx = x - cx;
      const double d = std::sqrt(dx * dx + dy * dy);
      if ((farRow && std::abs(x - icx) >= ri) || d >= radius + 1) {
        target[x] = colour;
        continue;
      }
      const double e = d - radius;
      if (e <= 0) {
        target[x] = row[x];
        continue;
      }
      // Here e lies between 0 and 1, so the mix stays within a byte: e = 0.25 turns source 200 and
      // paint 100 into 175.
      const auto mix = [e](std::uint8_t source, std::uint8_t paint) {
        return Truncate<std::uint8_t>(source * (1 - e) + paint * e);
      };
      target[x] = {mix(row[x].B, colour.B), mix(row[x].G, colour.G), mix(row[x].R, colour.R)};
    }
  });
}

}  // namespace

// The centre and radius come from the full width and height, so a band must see the whole source.
CAntialiasAroundCircle::CAntialiasAroundCircle()
    : Effect({.FilterID = 32, .NameStringID = 8136, .Bands = Banding::WholeSource}) {}

DIBHandle CAntialiasAroundCircle::Render(const DIBHandle& source, const Params& params) {
  // A destination that is the source itself is safe: each pixel reads only itself.
  const Progress progress = params.GetProgress();
  return RenderRows<Bgr24>(
      *source, params, [&](auto in, auto out, RowRange rows) { return Frame(in, out, rows, params.Colour, progress); });
}

}  // namespace qor
