#include "imaging/sample.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/rounding.h"

namespace qor {
namespace {

/// Not a number counts as 0, and so does [-0.5, 0): those positions round into the first pixel, and callers hand
/// them in for it.
double Settled(double v) { return std::isnan(v) || (v >= -0.5 && v < 0) ? 0 : v; }

/// For the samplers that read only the pixels next to the base: held within [0, size), so the base is a pixel.
double HeldInside(double v, int size) {
  v = Settled(v);
  if (v < 0) return 0;
  return v < size ? v : size - 1;
}

/// For the bicubic samplers: beyond two pixels outside, every tap is already outside, so further changes nothing.
double HeldNear(double v, int size) { return std::clamp(Settled(v), -4.0, size + 3.0); }

int BaseOf(double v, BaseRounding rounding) {
  const auto single = static_cast<float>(v);
  return rounding == BaseRounding::Nearest ? RoundToEven(single) : Floor(single);
}

/// A weighed value as a level, to the nearest or down; held within the level range.
template <class Sample>
Sample LevelOf(float value, BaseRounding rounding) {
  return rounding == BaseRounding::Nearest ? RoundToEven<Sample>(value) : Floor<Sample>(value);
}

/// The next pixel along an axis, or the base itself at the last one.
int Next(int base, int size) { return base + 1 < size ? base + 1 : base; }

template <class Pixel>
double Bilinear(ImageView<const Pixel> source, int sample, int ix, int iy, double fx, double fy) {
  const int nx = Next(ix, source.Width());
  const int ny = Next(iy, source.Height());
  const auto p = [&](int x, int y) { return static_cast<double>(Channel(source(x, y), sample)); };
  return (p(ix, ny) * (1 - fx) + p(nx, ny) * fx) * fy + (p(ix, iy) * (1 - fx) + p(nx, iy) * fx) * (1 - fy);
}

/// Bilinear on the truncated base, for one sample of the pixel.
template <class Pixel>
double BilinearAt(ImageView<const Pixel> source, int sample, const PointD& at) {
  const double x = HeldInside(at.x, source.Width());
  const double y = HeldInside(at.y, source.Height());
  const int ix = Truncate(x);
  const int iy = Truncate(y);
  return Bilinear(source, sample, ix, iy, x - ix, y - iy);
}

/// Bilinear on a rounded base, for one sample; a negative fraction extrapolates from the base and the next pixel.
template <class Pixel>
SampleOf<Pixel> BilinearPerChannel(ImageView<const Pixel> source, int sample, const PointD& at, BaseRounding rounding) {
  const double x = std::clamp(Settled(at.x), 0.0, source.Width() - 1.0);
  const double y = std::clamp(Settled(at.y), 0.0, source.Height() - 1.0);
  const int ix = BaseOf(x, rounding);
  const int iy = BaseOf(y, rounding);
  const double value = Bilinear(source, sample, ix, iy, x - ix, y - iy);
  return LevelOf<SampleOf<Pixel>>(static_cast<float>(value), rounding);
}

float Weight(double distance) { return CubicKernelWeight(static_cast<float>(distance)); }

bool IsInterior(int ix, int iy, int width, int height) { return iy > 0 && ix > 0 && iy < height - 4 && ix < width - 4; }

/// How rows beyond the image are read by the single-position bicubic samplers.
enum class OuterRows {
  EdgeRowAtItsDistance,  // the edge row, weighted as at the edge; with a background, the background at its own
  EdgeRowAtTheirOwn,     // the edge row, weighted by the row's own distance, background or not
};

template <class Pixel>
Pixel Bicubic(ImageView<const Pixel> source, double x, double y, int iy, OuterRows outerRows,
              const std::optional<Pixel>& background, BaseRounding levels) {
  constexpr int kSamples = kSamplesPerPixel<Pixel>;
  const int width = source.Width();
  const int height = source.Height();
  const int ix = Truncate(x);
  const int centre = std::clamp(ix, 0, width - 1);

  std::array<float, 4> wx{};
  std::array<bool, 4> columnOut{};
  for (int k = 0; k < 4; ++k) {
    const int c = ix - 1 + k;
    columnOut[k] = c < 0 || c >= width;
    wx[k] = Weight(std::abs(x - (columnOut[k] && !background ? ix : c)));
  }

  std::array<float, kSamples> sums{};
  float total = 0;
  for (int j = 0; j < 4; ++j) {
    const int r = iy - 1 + j;
    const int edge = std::clamp(r, 0, height - 1);
    const bool rowOut = r != edge;
    const bool rowIsBackground = rowOut && background && outerRows == OuterRows::EdgeRowAtItsDistance;
    const float wy = Weight(std::abs(y - (outerRows == OuterRows::EdgeRowAtTheirOwn || rowIsBackground ? r : edge)));
    const auto row = source.Row(edge);
    for (int k = 0; k < 4; ++k) {
      const float weight = wy * wx[k];
      const bool isBackground = rowIsBackground || (columnOut[k] && background);
      const Pixel& tap = isBackground ? *background : row[columnOut[k] ? centre : ix - 1 + k];
      for (int s = 0; s < kSamples; ++s) sums[s] += weight * static_cast<float>(Channel(tap, s));
      total += weight;
    }
  }

  const bool interior = IsInterior(ix, iy, width, height);
  Pixel result = source(centre, std::clamp(iy, 0, height - 1));
  if (!interior && total == 0) return result;  // every tap two rows away or more: the nearest pixel
  for (int s = 0; s < kSamples; ++s) {
    const float value = interior ? sums[s] : sums[s] / total;
    Channel(result, s) = LevelOf<SampleOf<Pixel>>(value, levels);
  }
  return result;
}

/// One position of a per-channel bicubic sample, with its base, taps and weights.
struct CubicTaps {
  int BaseX, BaseY;
  std::array<int, 4> Columns, Rows;  // the pixels read: held within the image
  std::array<bool, 4> ColumnOut, RowOut;
  std::array<float, 4> Wx, Wy;
};

CubicTaps TapsAt(const PointD& at, int width, int height, bool withBackground, BaseRounding rounding) {
  const double x = HeldNear(at.x, width);
  const double y = HeldNear(at.y, height);
  CubicTaps taps;
  taps.BaseX = BaseOf(x, rounding);
  taps.BaseY = BaseOf(y, rounding);
  for (int k = 0; k < 4; ++k) {
    const int c = taps.BaseX - 1 + k;
    taps.ColumnOut[k] = c < 0 || c >= width;
    taps.Columns[k] = taps.ColumnOut[k] ? std::clamp(taps.BaseX, 0, width - 1) : c;
    taps.Wx[k] = Weight(std::abs(x - (taps.ColumnOut[k] && !withBackground ? taps.BaseX : c)));
    const int r = taps.BaseY - 1 + k;
    taps.Rows[k] = std::clamp(r, 0, height - 1);
    taps.RowOut[k] = r != taps.Rows[k];
    taps.Wy[k] = Weight(std::abs(y - taps.Rows[k]));
  }
  return taps;
}

/// `positionOf[s]` says which of the positions (green, red, blue) sample s is read at.
template <class Pixel>
Pixel BicubicPerChannel(ImageView<const Pixel> source, const std::array<PointD, 3>& positions,
                        const std::array<int, kSamplesPerPixel<Pixel>>& positionOf,
                        const std::optional<Pixel>& background, BaseRounding rounding) {
  constexpr int kSamples = kSamplesPerPixel<Pixel>;
  const int width = source.Width();
  const int height = source.Height();
  std::array<CubicTaps, 3> taps;
  bool interior = true;
  for (int p = 0; p < 3; ++p) {
    taps[p] = TapsAt(positions[p], width, height, background.has_value(), rounding);
    interior = interior && IsInterior(taps[p].BaseX, taps[p].BaseY, width, height);
  }

  std::array<float, kSamples> sums{};
  std::array<float, kSamples> totals{};
  for (int j = 0; j < 4; ++j) {
    for (int k = 0; k < 4; ++k) {
      const bool anyOut = std::ranges::any_of(taps, [&](const CubicTaps& t) { return t.RowOut[j] || t.ColumnOut[k]; });
      for (int s = 0; s < kSamples; ++s) {
        const CubicTaps& t = taps[positionOf[s]];
        const float weight = t.Wy[j] * t.Wx[k];
        const Pixel& tap = anyOut && background ? *background : source(t.Columns[k], t.Rows[j]);
        sums[s] += weight * static_cast<float>(Channel(tap, s));
        totals[s] += weight;
      }
    }
  }

  Pixel result{};
  for (int s = 0; s < kSamples; ++s) {
    const CubicTaps& t = taps[positionOf[s]];
    if (!interior && totals[s] == 0) {
      Channel(result, s) = Channel(source(t.Columns[1], t.Rows[1]), s);
    } else {
      Channel(result, s) = LevelOf<SampleOf<Pixel>>(interior ? sums[s] : sums[s] / totals[s], rounding);
    }
  }
  return result;
}

std::optional<Bgr24> Background24(std::optional<COLORREF> colour) {
  if (!colour) return std::nullopt;
  return FromColorRef<Bgr24>(*colour);
}

std::optional<Rgba64> Background64(std::optional<COLORREF> colour) {
  if (!colour) return std::nullopt;
  Rgba64 words = FromColorRef<Rgba64>(*colour);
  words.A = words.R;
  return words;
}

/// The cubic through a, b, c, d at -1, 0, 1, 2, at t, in single precision.
float LagrangeInterpolatePixel(float a, float b, float c, float d, float t) {
  const float A = a - b;
  const float C = c - b;
  const float D = d - b;
  return b + t * (C - A * 0.33333334f - D * 0.16666667f) + t * t * (A * 0.5f + C * 0.5f) +
         t * t * t * (D * 0.16666667f - A * 0.16666667f - C * 0.5f);
}

}  // namespace

float CubicKernelWeight(float t) {
  const float a = std::abs(t);
  if (a < 1) return 1 - 2 * a * a + a * a * a;
  if (a < 2) return 4 - 8 * a + 5 * a * a - a * a * a;
  return 0;
}

Bgr24 IP_SampleBilinear24(ImageView<const Bgr24> source, double x, double y) {
  if (source.IsEmpty()) return {};
  Bgr24 result;
  for (int s = 0; s < 3; ++s) Channel(result, s) = Truncate<std::uint8_t>(BilinearAt(source, s, {x, y}));
  return result;
}

Bgr24 IP_SampleBilinearRedBlue24(ImageView<const Bgr24> source, const PointD& red, const PointD& blue,
                                 std::uint8_t green) {
  if (source.IsEmpty()) return {};
  return WithRgb(Bgr24{}, Truncate<std::uint8_t>(BilinearAt(source, 2, red)), green,
                 Truncate<std::uint8_t>(BilinearAt(source, 0, blue)));
}

Bgr24 IP_SampleBilinearPerChannel24(ImageView<const Bgr24> source, const PointD& red, const PointD& blue,
                                    const PointD& green, BaseRounding rounding) {
  if (source.IsEmpty()) return {};
  return {BilinearPerChannel(source, 0, blue, rounding), BilinearPerChannel(source, 1, green, rounding),
          BilinearPerChannel(source, 2, red, rounding)};
}

Rgba64 IP_SampleBilinearPerChannel64(ImageView<const Rgba64> source, const PointD& red, const PointD& blue,
                                     const PointD& green, BaseRounding rounding) {
  if (source.IsEmpty()) return {};
  return {BilinearPerChannel(source, 0, red, rounding), BilinearPerChannel(source, 1, green, rounding),
          BilinearPerChannel(source, 2, blue, rounding), BilinearPerChannel(source, 3, green, rounding)};
}

Rgba64 IP_SampleBilinear64(ImageView<const Rgba64> source, double x, double y, int iy) {
  if (source.IsEmpty()) return {};
  const double heldX = HeldInside(x, source.Width());
  const int ix = Truncate(heldX);
  const double fx = heldX - ix;
  const double fy = y - iy;
  const auto low = source.ClampedRow(iy);
  const auto high = source.ClampedRow(iy >= source.Height() - 1 ? iy : iy + 1);
  const int nx = Next(ix, source.Width());
  Rgba64 result;
  for (int s = 0; s < 4; ++s) {
    const double value = (Channel(high[ix], s) * (1 - fx) + Channel(high[nx], s) * fx) * fy +
                         (Channel(low[ix], s) * (1 - fx) + Channel(low[nx], s) * fx) * (1 - fy);
    Channel(result, s) = Truncate<std::uint16_t>(value);
  }
  return result;
}

Bgr24 IP_SampleQuarterPel24(ImageView<const Bgr24> source, double x, double y) {
  if (source.IsEmpty()) return {};
  const double heldX = HeldInside(x, source.Width());
  const double heldY = HeldInside(y, source.Height());
  const int ix = Truncate(heldX);
  const int iy = Truncate(heldY);
  const int qx = Truncate(4 * (heldX - ix));
  const int qy = Truncate(4 * (heldY - iy));
  const int nx = ix < source.Width() - 1 ? ix + 1 : ix;
  const int ny = iy < source.Height() - 1 ? iy + 1 : iy;
  const int w00 = (4 - qx) * (4 - qy), w10 = qx * (4 - qy), w01 = (4 - qx) * qy, w11 = qx * qy;
  Bgr24 result;
  for (int s = 0; s < 3; ++s) {
    const int sum = w00 * Channel(source(ix, iy), s) + w10 * Channel(source(nx, iy), s) +
                    w01 * Channel(source(ix, ny), s) + w11 * Channel(source(nx, ny), s);
    Channel(result, s) = static_cast<std::uint8_t>(sum / 16);
  }
  return result;
}

Bgr24 IP_SampleBicubic24(ImageView<const Bgr24> source, double x, double y, std::optional<COLORREF> background,
                         BaseRounding levels) {
  if (source.IsEmpty()) return {};
  const double heldY = HeldNear(y, source.Height());
  return Bicubic(source, HeldNear(x, source.Width()), heldY, Truncate(heldY), OuterRows::EdgeRowAtItsDistance,
                 Background24(background), levels);
}

Rgba64 IP_SampleBicubic64(ImageView<const Rgba64> source, double x, double y, int iy,
                          std::optional<COLORREF> background, BaseRounding levels, RowsBeyond rowsBeyond) {
  if (source.IsEmpty()) return {};
  const int height = source.Height();
  const OuterRows outerRows = background && rowsBeyond == RowsBeyond::Background ? OuterRows::EdgeRowAtItsDistance
                                                                                 : OuterRows::EdgeRowAtTheirOwn;
  // A base row far outside reads only edge rows at distances of 2 or more, as one just beyond the edge does.
  return Bicubic(source, HeldNear(x, source.Width()), HeldNear(y, height), std::clamp(iy, -4, height + 3), outerRows,
                 Background64(background), levels);
}

Bgr24 IP_SampleBicubicPerChannel24(ImageView<const Bgr24> source, const PointD& green, const PointD& red,
                                   const PointD& blue, std::optional<COLORREF> background, BaseRounding rounding) {
  if (source.IsEmpty()) return {};
  // Bytes B, G, R read at the blue, green and red positions.
  return BicubicPerChannel<Bgr24>(source, {green, red, blue}, {2, 0, 1}, Background24(background), rounding);
}

Rgba64 IP_SampleBicubicPerChannel64(ImageView<const Rgba64> source, const PointD& green, const PointD& red,
                                    const PointD& blue, std::optional<COLORREF> background, BaseRounding rounding) {
  if (source.IsEmpty()) return {};
  // Words R, G, B, A read at the red, green, blue and green positions.
  return BicubicPerChannel<Rgba64>(source, {green, red, blue}, {1, 0, 2, 0}, Background64(background), rounding);
}

Bgr24 IP_SampleLagrange24(ImageView<const Bgr24> source, double x, double y) {
  if (source.IsEmpty()) return {};
  const int width = source.Width();
  const int height = source.Height();
  const double heldX = HeldInside(x, width);
  const double heldY = HeldInside(y, height);
  const int ix = Truncate(heldX);
  const int iy = Truncate(heldY);
  const auto fx = static_cast<float>(heldX - ix);
  const auto fy = static_cast<float>(heldY - iy);
  const auto inside = [](int v, int base, int size) { return v >= 0 && v < size ? v : base; };

  Bgr24 result;
  for (int s = 0; s < 3; ++s) {
    std::array<float, 4> columns{};
    for (int k = 0; k < 4; ++k) {
      const int c = inside(ix - 1 + k, ix, width);
      const auto p = [&](int j) { return static_cast<float>(Channel(source(c, inside(iy - 1 + j, iy, height)), s)); };
      columns[k] = fy != 0 ? Truncate<std::uint8_t>(LagrangeInterpolatePixel(p(0), p(1), p(2), p(3), fy)) : p(1);
    }
    Channel(result, s) =
        fx != 0 ? Truncate<std::uint8_t>(LagrangeInterpolatePixel(columns[0], columns[1], columns[2], columns[3], fx))
                : static_cast<std::uint8_t>(columns[1]);
  }
  return result;
}

}  // namespace qor
