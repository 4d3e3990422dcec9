#include "imaging/sample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>

#include "platform/rounding.h"
#include "platform/wide_kernels.h"

namespace qor {
namespace {

/// The two pieces of the cubic kernel, at a distance a >= 0: below 1, and from 1 to 2.
QORFX_KERNEL_BODY float CubicNear(float a) { return 1 - 2 * a * a + a * a * a; }
QORFX_KERNEL_BODY float CubicFar(float a) { return 4 - 8 * a + 5 * a * a - a * a * a; }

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

// The bicubic sampler of one position over many positions at once. Where all sixteen taps of a position lie inside the
// source no border rule applies, so kBicubicLanes such positions are weighed side by side in vector lanes (more
// lanes than a vector has, so that the compiler keeps each loop over them a loop and widens it). Each lane forms
// its weights from the same expressions and adds its taps in the sampler's own order (rows outer, columns inner), so
// every float rounds as it does there; positions nearer the border go to the sampler of one position.
constexpr int kBicubicLanes = 32;

/// Positions in single precision are worked as floats where that gives the same floats as their doubles: below 2^23
/// every tap's column and row is an exact float, and so is the distance of the position from it. A position of the
/// lanes is at least 1, so its unit in the last place lies between 2^-23 and 1/2; tap and position are both multiples
/// of it, so their difference is too, and a multiple of 2^-23 of at most 2 has no more bits than a float holds.
constexpr int kExactFloatTaps = 1 << 23;

/// What a position must lie below, on each axis, to have all of base - 1 .. base + 2 inside.
template <class Position>
struct InnerBounds {
  InnerBounds(int width, int height) {
    if constexpr (std::is_same_v<Position, float>) {
      X = static_cast<float>(std::min(width - 2, kExactFloatTaps));
      Y = static_cast<float>(std::min(height - 2, kExactFloatTaps));
    } else {
      X = width - 2;
      Y = height - 2;
    }
  }
  /// Whether the truncated base of (x, y) has all of base - 1 .. base + 2 inside on both axes. False for NaN.
  QORFX_KERNEL_BODY std::int32_t Hold(Position x, Position y) const {
    return (x >= 1 ? 1 : 0) & (x < X ? 1 : 0) & (y >= 1 ? 1 : 0) & (y < Y ? 1 : 0);
  }

  Position X, Y;
};

/// RoundToEven<Sample>(value) for |value| < 1e9, through a 32-bit integer: RoundToEven's own steps on the integer,
/// whose cast truncates as Truncate does, and the clamp to the level range at the end, which gives what its saturating
/// steps give there (0 below 0, the top level above it). Without branches and in 32 bits, so that lanes of levels
/// round side by side.
template <class Sample>
QORFX_KERNEL_BODY std::int32_t RoundSmallLevel(float value) {
  const auto whole = static_cast<std::int32_t>(value);
  const std::int32_t below = whole - (static_cast<float>(whole) > value ? 1 : 0);
  const float fraction = value - static_cast<float>(below);
  // In 32-bit integers rather than bools, which the compiler would widen from bytes.
  const std::int32_t up = (fraction > 0.5f ? 1 : 0) | ((fraction == 0.5f ? 1 : 0) & below & 1);
  const std::int32_t level = below + up;
  constexpr std::int32_t kTop = std::numeric_limits<Sample>::max();
  return level < 0 ? 0 : (level > kTop ? kTop : level);
}

/// kBicubicLanes positions, each with inner taps (InnerBounds), into out.
template <class Position, class Pixel>
QORFX_KERNEL_BODY void BicubicLanesBody(ImageView<const Pixel> source, const Position* xs, const Position* ys,
                                        Pixel* out) {
  constexpr int kLanes = kBicubicLanes;
  constexpr int kSamples = kSamplesPerPixel<Pixel>;
  using Sample = SampleOf<Pixel>;
  std::int32_t ix[kLanes], iy[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    // At least 1 and inside: the cast truncates as Truncate does.
    ix[i] = static_cast<std::int32_t>(xs[i]);
    iy[i] = static_cast<std::int32_t>(ys[i]);
  }
  // Tap k lies at a distance of 1 + f, f, 1 - f and 2 - f from a position with the fraction f in [0, 1), so taps 0
  // and 3 always take the far piece of the kernel and taps 1 and 2 the near one. Where a distance rounds onto a knot
  // (1 or 2) both pieces give 0 exactly, as CubicKernelWeight does there, so no lane needs to choose.
  float wx[4][kLanes], wy[4][kLanes];
  const auto distance = [](Position position, std::int32_t tap) {
    return static_cast<float>(std::abs(position - static_cast<Position>(tap)));
  };
  for (int i = 0; i < kLanes; ++i) {
    wx[0][i] = CubicFar(distance(xs[i], ix[i] - 1));
    wx[1][i] = CubicNear(distance(xs[i], ix[i]));
    wx[2][i] = CubicNear(distance(xs[i], ix[i] + 1));
    wx[3][i] = CubicFar(distance(xs[i], ix[i] + 2));
    wy[0][i] = CubicFar(distance(ys[i], iy[i] - 1));
    wy[1][i] = CubicNear(distance(ys[i], iy[i]));
    wy[2][i] = CubicNear(distance(ys[i], iy[i] + 1));
    wy[3][i] = CubicFar(distance(ys[i], iy[i] + 2));
  }
  // The four taps of a row lie side by side in memory: each lane copies them as 32-bit words, and the sums below take
  // the samples out of the words of all lanes at once.
  static_assert(std::endian::native == std::endian::little);
  constexpr int kWords = 4 * sizeof(Pixel) / 4;
  std::uint32_t words[4][kWords][kLanes];
  // The lanes of a warp's run read a few rows between them: those rows are found once, from a table of their starts.
  std::int32_t lowest = iy[0], highest = iy[0];
  for (int i = 0; i < kLanes; ++i) {
    lowest = std::min(lowest, iy[i]);
    highest = std::max(highest, iy[i]);
  }
  constexpr int kTableRows = 2 * kLanes;
  if (highest - lowest + 5 < kTableRows) {
    // Rows lowest - 2 .. highest + 3: the taps' rows and one more on either side, held within the source.
    std::array<const Pixel*, kTableRows> rows;
    for (int r = 0; r < highest - lowest + 6; ++r) {
      rows[r] = source.Row(std::clamp(lowest - 2 + r, 0, source.Height() - 1)).data();
    }
    for (int i = 0; i < kLanes; ++i) {
      for (int j = 0; j < 4; ++j) {
        // Columns ix - 1 .. ix + 2 of a row inside the source.
        const auto* taps = reinterpret_cast<const std::byte*>(rows[iy[i] - lowest + 1 + j] + (ix[i] - 1));
        for (int w = 0; w < kWords; ++w) std::memcpy(&words[j][w][i], taps + 4 * w, 4);
      }
    }
    // A warp walks its destination row by row, and the next row's positions lie about a source row further, up or
    // down: the rows just beyond the taps are asked for ahead, as their first reading would wait for memory. (Every
    // fourth lane: the lanes of a run lie a pixel or so apart, several to a cache line.)
    for (int i = 0; i < kLanes; i += 4) {
      __builtin_prefetch(rows[iy[i] - lowest] + (ix[i] - 1));
      __builtin_prefetch(rows[iy[i] - lowest + 5] + (ix[i] - 1));
    }
  } else {
    for (int i = 0; i < kLanes; ++i) {
      for (int j = 0; j < 4; ++j) {
        const auto taps = std::as_bytes(source.Row(iy[i] - 1 + j).subspan(ix[i] - 1, 4));
        for (int w = 0; w < kWords; ++w) std::memcpy(&words[j][w][i], taps.data() + 4 * w, 4);
      }
    }
  }
  // Lane by lane, with the taps and samples unrolled so that each lane's sums stay in registers and the shifts are
  // constants; the compiler widens the loop over the lanes.
  constexpr int kSampleBits = 8 * sizeof(Sample);
  constexpr std::uint32_t kMask = std::numeric_limits<Sample>::max();
  float sums[kSamples][kLanes];
  float total[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    float sum[kSamples] = {};
    float weights = 0;
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        const float weight = wy[j][i] * wx[k][i];
#pragma GCC unroll 4
        for (int s = 0; s < kSamples; ++s) {
          // Sample s of tap k, in the words of a little-endian processor; masked rather than cast to the sample's
          // type, which keeps the lanes 32 bits wide.
          const int bit = (k * kSamples + s) * kSampleBits;
          const auto sample = static_cast<std::int32_t>((words[j][bit / 32][i] >> (bit % 32)) & kMask);
          sum[s] += weight * static_cast<float>(sample);
        }
        weights += weight;
      }
    }
    for (int s = 0; s < kSamples; ++s) sums[s][i] = sum[s];
    total[i] = weights;
  }
  const int width = source.Width();
  const int height = source.Height();
  std::int32_t interior[kLanes];  // as wide as a float, for the selects below
  std::int32_t border = 0;
  for (int i = 0; i < kLanes; ++i) {
    interior[i] = (iy[i] > 0) & (ix[i] > 0) & (iy[i] < height - 4) & (ix[i] < width - 4);  // IsInterior
    border |= interior[i] ^ 1;
  }
  // Lanes inside take the sum as it is. Near the far edges the sums are divided: then every lane divides, and the
  // quotients that are not used change nothing.
  float values[kSamples][kLanes];
  if (border == 0) {
    std::memcpy(values, sums, sizeof(values));
  } else {
    float divided[kSamples][kLanes];
    for (int s = 0; s < kSamples; ++s) {
      for (int i = 0; i < kLanes; ++i) divided[s][i] = sums[s][i] / total[i];
    }
    for (int s = 0; s < kSamples; ++s) {
      for (int i = 0; i < kLanes; ++i) values[s][i] = interior[i] != 0 ? sums[s][i] : divided[s][i];
    }
  }
  // The sums of inner taps are a few levels beyond the level range at most; should any be further, or not a number,
  // RoundToEven itself rounds them.
  std::int32_t large = 0;
  for (int s = 0; s < kSamples; ++s) {
    for (int i = 0; i < kLanes; ++i) large |= static_cast<std::int32_t>(!(std::abs(values[s][i]) < 1e9f));
  }
  std::int32_t levels[kSamples][kLanes];
  for (int s = 0; s < kSamples; ++s) {
    if (large == 0) {
      for (int i = 0; i < kLanes; ++i) levels[s][i] = RoundSmallLevel<Sample>(values[s][i]);
    } else {
      for (int i = 0; i < kLanes; ++i) levels[s][i] = RoundToEven<Sample>(values[s][i]);
    }
  }
  if (border == 0) {
    for (int i = 0; i < kLanes; ++i) {
      for (int s = 0; s < kSamples; ++s) Channel(out[i], s) = static_cast<Sample>(levels[s][i]);
    }
    return;
  }
  for (int i = 0; i < kLanes; ++i) {
    Pixel result;
    // Near the far edges a position whose weights sum to 0 keeps its base pixel, as the sampler of one position does.
    if (interior[i] == 0 && total[i] == 0) {
      result = source(ix[i], iy[i]);
    } else {
      for (int s = 0; s < kSamples; ++s) Channel(result, s) = static_cast<Sample>(levels[s][i]);
    }
    out[i] = result;
  }
}

Bgr24 SampleOne(ImageView<const Bgr24> source, double x, double y) {
  return IP_SampleBicubic24(source, x, y, std::nullopt);
}

Rgba64 SampleOne(ImageView<const Rgba64> source, double x, double y) {
  return IP_SampleBicubic64(source, x, y, Truncate(y), std::nullopt);
}

/// The positions of a run that have inner taps gathered into lanes, the others read alone.
template <class Position, class Pixel>
QORFX_KERNEL_BODY void BicubicMixedBody(ImageView<const Pixel> source, std::span<const Position> xs,
                                        std::span<const Position> ys, std::span<Pixel> out,
                                        const InnerBounds<Position>& inner) {
  std::array<std::size_t, kBicubicLanes> lane;
  std::array<Position, kBicubicLanes> laneX, laneY;
  std::array<Pixel, kBicubicLanes> read;
  for (std::size_t n = 0; n < out.size();) {
    int filled = 0;
    for (; n < out.size() && filled < kBicubicLanes; ++n) {
      if (inner.Hold(xs[n], ys[n]) != 0) {
        lane[filled] = n;
        laneX[filled] = xs[n];
        laneY[filled] = ys[n];
        ++filled;
      } else {
        out[n] = SampleOne(source, xs[n], ys[n]);
      }
    }
    if (filled == 0) break;
    // The lanes left over repeat the last position, whose result is then written once.
    for (int i = filled; i < kBicubicLanes; ++i) {
      laneX[i] = laneX[filled - 1];
      laneY[i] = laneY[filled - 1];
    }
    BicubicLanesBody(source, laneX.data(), laneY.data(), read.data());
    for (int i = 0; i < filled; ++i) out[lane[i]] = read[i];
  }
}

/// Runs of kBicubicLanes positions that all have inner taps, which in a warp is nearly every run, are read in place;
/// the runs with others among them are gathered.
template <class Position, class Pixel>
QORFX_KERNEL_BODY void BicubicManyBody(ImageView<const Pixel> source, std::span<const Position> xs,
                                       std::span<const Position> ys, std::span<Pixel> out) {
  const std::size_t count = std::min({xs.size(), ys.size(), out.size()});
  const InnerBounds<Position> inner(source.Width(), source.Height());
  std::size_t n = 0;
  for (; n + kBicubicLanes <= count; n += kBicubicLanes) {
    std::int32_t all = 1;
    for (int i = 0; i < kBicubicLanes; ++i) all &= inner.Hold(xs[n + i], ys[n + i]);
    if (all != 0) {
      BicubicLanesBody(source, xs.data() + n, ys.data() + n, out.data() + n);
    } else {
      BicubicMixedBody(source, xs.subspan(n, kBicubicLanes), ys.subspan(n, kBicubicLanes),
                       out.subspan(n, kBicubicLanes), inner);
    }
  }
  BicubicMixedBody(source, xs.subspan(n, count - n), ys.subspan(n, count - n), out.subspan(n, count - n), inner);
}

template <class Position, class Pixel>
void BicubicManyPlain(ImageView<const Pixel> source, std::span<const Position> xs, std::span<const Position> ys,
                      std::span<Pixel> out) {
  BicubicManyBody(source, xs, ys, out);
}

template <class Position, class Pixel>
QORFX_WIDE_KERNEL void BicubicManyWide(ImageView<const Pixel> source, std::span<const Position> xs,
                                       std::span<const Position> ys, std::span<Pixel> out) {
  BicubicManyBody(source, xs, ys, out);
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
  if (a < 1) return CubicNear(a);
  if (a < 2) return CubicFar(a);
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

void IP_SampleBicubicMany24(ImageView<const Bgr24> source, std::span<const double> x, std::span<const double> y,
                            std::span<Bgr24> out) {
  PickKernel(BicubicManyPlain<double, Bgr24>, BicubicManyWide<double, Bgr24>)(source, x, y, out);
}

void IP_SampleBicubicMany24(ImageView<const Bgr24> source, std::span<const float> x, std::span<const float> y,
                            std::span<Bgr24> out) {
  PickKernel(BicubicManyPlain<float, Bgr24>, BicubicManyWide<float, Bgr24>)(source, x, y, out);
}

void IP_SampleBicubicMany64(ImageView<const Rgba64> source, std::span<const double> x, std::span<const double> y,
                            std::span<Rgba64> out) {
  PickKernel(BicubicManyPlain<double, Rgba64>, BicubicManyWide<double, Rgba64>)(source, x, y, out);
}

void IP_SampleBicubicMany64(ImageView<const Rgba64> source, std::span<const float> x, std::span<const float> y,
                            std::span<Rgba64> out) {
  PickKernel(BicubicManyPlain<float, Rgba64>, BicubicManyWide<float, Rgba64>)(source, x, y, out);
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
