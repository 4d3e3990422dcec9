// The driver of the warps that move every pixel of a 24- or 64-bit picture by a geometry of their own (rotation, lens
// and perspective): each destination pixel is read from the source where the geometry maps it back to, rows in
// parallel. A geometry that moves red, green and blue apart reads each channel at a spot of its own.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "effects/filters/warp/warp_sampling.h"
#include "image/row_driver.h"
#include "imaging/points.h"
#include "platform/rounding.h"

namespace qor {

/// The one row loop of these warps: every pixel (x, y) of `out` becomes `pixelAt(x, y)`, rows in parallel, with a
/// report after each. False when cancelled.
template <class Pixel, class PixelAt>
[[nodiscard]] bool MapEveryPixel(ImageView<Pixel> out, const RowReporter& report, const PixelAt& pixelAt) {
  return ForEachRow(out.Height(), report, [&](int y) {
    const auto row = out.Row(y);
    for (int x = 0; x < out.Width(); ++x) row[x] = pixelAt(x, y);
  });
}

/// Where a destination pixel reads the source.
struct SourceSpot {
  double X = 0;    ///< Along the row.
  double Y = 0;    ///< Across the rows, counted from the bottom.
  int PixelX = 0;  ///< The pixel that the nearest reading copies, when inside.
  int PixelY = 0;
  bool Inside = false;  ///< False puts the background there, unless the bicubic reading blends it into its taps.
};

/// How the spots are read.
template <class Pixel>
struct SpotReading {
  WarpSampling Sampling = WarpSampling::Bicubic;
  Pixel Background{};  ///< Its fourth word is 0.
  /// With bicubic reading: the colour of the taps beyond the source, rows and columns alike at either depth, which then
  /// also reads the spots outside it.
  std::optional<COLORREF> BackgroundTaps;
};

/// The pixel of the source at the spot: the one pixel nearest, bilinear (on quarter pixels at 24 bits), or bicubic.
/// Readings give all four words of 64-bit pixels, so the source's fourth word comes through.
template <class Pixel>
Pixel ReadSpot(ImageView<const Pixel> in, const SourceSpot& spot, const SpotReading<Pixel>& reading) {
  const bool blended = reading.Sampling != WarpSampling::Nearest && reading.Sampling != WarpSampling::Bilinear &&
                       reading.BackgroundTaps.has_value();
  if (!spot.Inside && !blended) return reading.Background;
  switch (reading.Sampling) {
    case WarpSampling::Nearest: return in(spot.PixelX, spot.PixelY);
    case WarpSampling::Bilinear:
      if constexpr (sizeof(Pixel) == 3) {
        return IP_SampleQuarterPel24(in, spot.X, spot.Y);
      } else {
        return IP_SampleBilinear64(in, spot.X, spot.Y, Truncate(spot.Y));
      }
    default:
      if constexpr (sizeof(Pixel) == 3) {
        return IP_SampleBicubic24(in, spot.X, spot.Y, reading.BackgroundTaps);
      } else {
        return IP_SampleBicubic64(in, spot.X, spot.Y, Truncate(spot.Y), reading.BackgroundTaps, BaseRounding::Nearest,
                                  RowsBeyond::Background);
      }
  }
}

/// The spots of a run of destination pixels that lie inside, for the bicubic sampler of many positions.
template <class Pixel>
struct InsideSpots {
  explicit InsideSpots(int width) : X(width), Y(width), Columns(width), Read(width) {}

  std::vector<double> X, Y;
  std::vector<int> Columns;
  std::vector<Pixel> Read;
};

/// Bicubic reading without background taps, ReadSpot's most costly case, reads the inside spots of a run of pixels
/// all at once. The run is no longer than the spots were made for.
template <class Pixel, class Locate>
void ReadInsideSpots(ImageView<const Pixel> in, std::span<Pixel> run, int y, int firstColumn, Pixel background,
                     const Locate& locate, InsideSpots<Pixel>& inside) {
  std::size_t count = 0;
  for (int i = 0; i < std::ssize(run); ++i) {
    const SourceSpot spot = locate(firstColumn + i, y);
    run[i] = background;
    inside.X[count] = spot.X;
    inside.Y[count] = spot.Y;
    inside.Columns[count] = i;
    count += spot.Inside ? 1 : 0;
  }
  const std::span read = std::span(inside.Read).first(count);
  const std::span xs = std::span(inside.X).first(count);
  const std::span ys = std::span(inside.Y).first(count);
  if constexpr (sizeof(Pixel) == 3) {
    IP_SampleBicubicMany24(in, xs, ys, read);
  } else {
    IP_SampleBicubicMany64(in, xs, ys, read);
  }
  for (std::size_t i = 0; i < count; ++i) run[inside.Columns[i]] = read[i];
}

/// The columns of the tiles that MapInTiles works.
inline constexpr int kMapTileColumns = 256;

/// Writes `out` in tiles of rows and columns, rows of tiles in parallel: `readRun(run, y, left, space)` writes the run
/// of pixels of row y from column `left` on, a run of kMapTileColumns at most, with the work space that
/// `makeSpace()` made for the thread. The spots of a whole row of a warp can cross hundreds of source rows, each on
/// pages of its own, while a tile's stay within a few dozen. False when cancelled.
template <class Pixel, class MakeSpace, class ReadRun>
[[nodiscard]] bool MapInTiles(ImageView<Pixel> out, const RowReporter& report, const MakeSpace& makeSpace,
                              const ReadRun& readRun) {
  constexpr int kTileRows = 16;
  return ForEachBlock(out.Height(), report, [&](RowRange block, RowFinished finished) {
    auto space = makeSpace();
    for (int top = block.First; top < block.End; top += kTileRows) {
      const RowRange rows(top, std::min(top + kTileRows, block.End));
      for (int left = 0; left < out.Width(); left += kMapTileColumns) {
        const int columns = std::min(kMapTileColumns, out.Width() - left);
        for (int y = rows.First; y < rows.End; ++y) readRun(out.Row(y).subspan(left, columns), y, left, space);
      }
      for (int y = rows.First; y < rows.End; ++y) {
        if (!finished(y)) return;
      }
    }
  });
}

/// Writes every pixel (x, y) of `out` from the source at `locate(x, y)`, a SourceSpot, rows in parallel. False when
/// cancelled.
template <class Pixel, class Locate>
[[nodiscard]] bool InverseMap(ImageView<const Pixel> in, ImageView<Pixel> out, const SpotReading<Pixel>& reading,
                              const RowReporter& report, const Locate& locate) {
  const bool bicubic = reading.Sampling != WarpSampling::Nearest && reading.Sampling != WarpSampling::Bilinear;
  if (!bicubic || reading.BackgroundTaps) {
    return MapEveryPixel(out, report, [&](int x, int y) { return ReadSpot(in, locate(x, y), reading); });
  }
  return MapInTiles(
      out, report, [&] { return InsideSpots<Pixel>(std::min(out.Width(), kMapTileColumns)); },
      [&](std::span<Pixel> run, int y, int left, InsideSpots<Pixel>& inside) {
        ReadInsideSpots(in, run, y, left, reading.Background, locate, inside);
      });
}

/// Where a destination pixel reads each channel of the source, in source pixels: x across, y across the rows counted
/// from the bottom. The fourth word of a 64-bit pixel goes with green.
struct ChannelSpots {
  PointD Green;
  PointD Red;
  PointD Blue;
  bool Inside = false;  ///< False puts the background there, unless the bicubic reading blends it into its taps.
};

/// How channel spots are read.
template <class Pixel>
struct ChannelReading {
  WarpSampling Sampling = WarpSampling::Bicubic;
  /// How a position finds the pixel it lies in for the nearest reading, the integer base of the per-channel samplers
  /// and the row that the 64-bit readings at one position start from. Down also rounds down the levels that the
  /// bilinear and bicubic samplers weigh, so that every integer of the reading is found the same way.
  BaseRounding Rounding = BaseRounding::Nearest;
  /// True reads each channel at its own spot with the per-channel samplers. False reads all of them at the green
  /// spot with the samplers of one position, as ReadSpot does: quarter pixels for bilinear at 24 bits.
  bool Apart = true;
  Pixel Background{};  ///< Its fourth word is 0.
  /// With bicubic reading: the colour of the taps beyond the source, rows and columns alike at either depth, which then
  /// also reads the spots outside it.
  std::optional<COLORREF> BackgroundTaps;
};

/// The integer that a position rounds to by `rounding`; saturated, and 0 for a position that is not a number.
inline int BaseOfSpot(double position, BaseRounding rounding) {
  return rounding == BaseRounding::Down ? Floor(position) : RoundToEven(position);
}

/// Whether a position lies two pixels or more beyond a source of that size on an axis, where the cubic kernel gives
/// none of its pixels any weight. False for a position that is not a number.
inline bool IsFarBeyond(const PointD& spot, int width, int height) {
  return spot.x <= -2 || spot.x >= width + 1 || spot.y <= -2 || spot.y >= height + 1;
}

/// The source read at the spots. Nearest takes the pixel of the green spot with red and blue from their own spots'
/// pixels (each held within the source); bilinear and bicubic read per channel, or at the green spot alone when the
/// reading does not hold them apart. Never reads beyond the source, whatever the spots.
template <class Pixel>
Pixel ReadChannelSpots(ImageView<const Pixel> in, const ChannelSpots& spots, const ChannelReading<Pixel>& reading) {
  const bool bicubic = reading.Sampling != WarpSampling::Nearest && reading.Sampling != WarpSampling::Bilinear;
  const bool blended = bicubic && reading.BackgroundTaps.has_value();
  if (in.IsEmpty() || (!spots.Inside && !blended)) return reading.Background;
  const auto pixelAt = [&](const PointD& spot) -> const Pixel& {
    return in.Clamped(BaseOfSpot(spot.x, reading.Rounding), BaseOfSpot(spot.y, reading.Rounding));
  };
  const PointD& green = spots.Green;
  switch (reading.Sampling) {
    case WarpSampling::Nearest: {
      Pixel pixel = pixelAt(green);
      if (reading.Apart) pixel = WithRgb(pixel, pixelAt(spots.Red).R, pixel.G, pixelAt(spots.Blue).B);
      return pixel;
    }
    case WarpSampling::Bilinear:
      if constexpr (sizeof(Pixel) == 3) {
        if (reading.Apart) {
          return IP_SampleBilinearPerChannel24(in, spots.Red, spots.Blue, green, reading.Rounding);
        }
        return IP_SampleQuarterPel24(in, green.x, green.y);
      } else {
        if (reading.Apart) {
          return IP_SampleBilinearPerChannel64(in, spots.Red, spots.Blue, green, reading.Rounding);
        }
        return IP_SampleBilinear64(in, green.x, green.y, BaseOfSpot(green.y, reading.Rounding));
      }
    default: {
      // Where a channel reads two pixels or more beyond the source, no pixel of it has weight, so with background taps
      // every tap there is the background, for all three channels. The per-channel samplers weigh rows beyond the
      // source as at its edge, which leaves them no weight at all there; the sampler of one position, whose rows
      // beyond take the background, reads that spot instead.
      const PointD* single = reading.Apart ? nullptr : &green;
      if (reading.Apart && blended) {
        for (const PointD* spot : {&green, &spots.Red, &spots.Blue}) {
          if (IsFarBeyond(*spot, in.Width(), in.Height())) single = spot;
        }
      }
      if constexpr (sizeof(Pixel) == 3) {
        if (single) return IP_SampleBicubic24(in, single->x, single->y, reading.BackgroundTaps, reading.Rounding);
        return IP_SampleBicubicPerChannel24(in, green, spots.Red, spots.Blue, reading.BackgroundTaps, reading.Rounding);
      } else {
        if (single) {
          return IP_SampleBicubic64(in, single->x, single->y, BaseOfSpot(single->y, reading.Rounding),
                                    reading.BackgroundTaps, reading.Rounding, RowsBeyond::Background);
        }
        return IP_SampleBicubicPerChannel64(in, green, spots.Red, spots.Blue, reading.BackgroundTaps, reading.Rounding);
      }
    }
  }
}

/// Writes every pixel (x, y) of `out` as `finish(spots, pixel)`, where spots = `locate(x, y)`, ChannelSpots, and
/// pixel is the source read there: `finish` may change what was read, as the warp's last touch. Rows in parallel;
/// false when cancelled.
template <class Pixel, class Locate, class Finish>
[[nodiscard]] bool InverseMap(ImageView<const Pixel> in, ImageView<Pixel> out, const ChannelReading<Pixel>& reading,
                              const RowReporter& report, const Locate& locate, const Finish& finish) {
  return MapEveryPixel(out, report, [&](int x, int y) {
    const ChannelSpots spots = locate(x, y);
    return finish(spots, ReadChannelSpots(in, spots, reading));
  });
}

}  // namespace qor
