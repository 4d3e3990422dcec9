/*
 * Shades a picture as a relief lit from one direction. Render obtains an 8-bit grey image, lets
 * Relief fill a second one of the same kind, and converts that back to the source's format on
 * request. Relief treats grey levels as heights: differences between neighbours tilt a normal, and
 * its product with the vector from LightOf gives the brightness.
 */
#include "effects/filters/stylise/emboss.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "image/format_conversion.h"

namespace qor {
namespace {

constexpr double kRadiansPerDegree = 0.005555555555555556 * 3.141592653589793;
// The normals' height for a depth of 1.
constexpr int kFullHeight = 1530;

struct Light {
  int X, Y, Z;
};

// The default angles 0 and 15 give (247, 0, 66). Scaling by 255.9 keeps the vector shorter than
// 256, so the level at each pixel fits a byte.
Light LightOf(const CEmbossParams& params) {
  const double azimuth = params.Azimuth * kRadiansPerDegree;
  const double elevation = params.Elevation * kRadiansPerDegree;
  return {Truncate(std::cos(azimuth) * std::cos(elevation) * 255.9),
          Truncate(std::sin(azimuth) * std::cos(elevation) * 255.9), Truncate(std::sin(elevation) * 255.9)};
}

bool Relief(ImageView<const Grey8> in, ImageView<Grey8> out, const CEmbossParams& params, const Progress& progress) {
  const Light light = LightOf(params);
  const int depth = params.Depth == 0 ? 1 : params.Depth;
  // Integer division: depth 15 gives 102, and a depth above 1530 gives 0. A smaller nz makes the
  // same grey difference tilt the normal further.
  const int nz = kFullHeight / depth;
  const auto flat = static_cast<Grey8>(light.Z & 255);
  const int width = in.Width();
  const int height = in.Height();
  const RowReporter report([&](RowsDone done) { return progress.Report(done.Row + 1, height); });
  return ForEachRowInOrder(height, report, [&](int y) {
    const auto to = out.Row(y);
    // The first and last rows lack a neighbour on one side, so they must leave before the row
    // reads below.
    if (y == 0 || y == height - 1) {
      std::ranges::fill(to, flat);
      return;
    }
    // Rows are stored from the bottom up, so y - 1 lies beneath; swapping the two would turn the
    // light upside down.
    const auto below = in.Row(y - 1);
    const auto row = in.Row(y);
    const auto above = in.Row(y + 1);
    to[0] = flat;
    to[width - 1] = flat;
    for (int x = 1; x < width - 1; ++x) {
      const int nx = below[x - 1] + row[x - 1] + above[x - 1] - below[x + 1] - row[x + 1] - above[x + 1];
      const int ny = above[x - 1] + above[x] + above[x + 1] - below[x - 1] - below[x] - below[x + 1];
      // Also keeps the square root below from being 0 when nz is 0.
      if (nx == 0 && ny == 0) {
        to[x] = flat;
        continue;
      }
      const std::int64_t dot = std::int64_t{nx} * light.X + std::int64_t{ny} * light.Y + std::int64_t{nz} * light.Z;
      const std::int64_t squares = std::int64_t{nx} * nx + std::int64_t{nz} * nz + std::int64_t{ny} * ny;
      // With the default settings and a left column 34 levels brighter per row than the right, nx
      // = 102 and ny = 0: 31926 / 144.25 gives 221.
      to[x] = dot < 0 ? Grey8{0} : Truncate<Grey8>(static_cast<double>(dot) / std::sqrt(double(squares)));
    }
  });
}

// Entry i is the grey of level i, so the relief's bytes show directly as brightness.
std::array<RGBQUAD, 256> GreyTable() {
  std::array<RGBQUAD, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    table[i] = {level, level, level, 0};
  }
  return table;
}

}  // namespace

// Three rows of overlap give each piece's inner edge rows their neighbours.
CEmboss::CEmboss() : Effect({.FilterID = 13, .NameStringID = 8150, .Bands = Banding::Pieces, .OverlapRows = 3}) {}

DIBHandle CEmboss::Render(const DIBHandle& source, const Params& params) {
  const PixelFormatCode format = source->GetPixelFormat();
  const DIBHandle grey = format == PF_Grey8 ? source : IP_ConvertDIB(source, PF_Grey8);
  if (!grey) return {};
  m_Source = grey;
  const Progress progress = params.GetProgress();
  DIBHandle relief = Filled(NewDIBLike(*grey), [&](CDIB& result) {
    result.SetColorTable(GreyTable());
    return TransformPixels<Grey8>(*grey, result, [&](ImageView<const Grey8> in, ImageView<Grey8> out) {
      return Relief(in, out, params, progress);
    });
  });
  // An empty relief is returned before any conversion is tried.
  if (!relief || params.RestoreFormat != 1 || format == PF_Grey8) return relief;
  return IP_ConvertDIB(relief, format);
}

}  // namespace qor
