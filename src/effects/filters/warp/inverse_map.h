// The driver of the warps that move every pixel of a 24- or 64-bit picture by a geometry of their own (rotation, lens
// and perspective): each destination pixel is read from the source where the geometry maps it back to, rows in
// parallel.
#pragma once

#include <optional>

#include "effects/filters/warp/warp_sampling.h"
#include "image/row_driver.h"

namespace qor {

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
  /// With bicubic reading: the colour of the taps beyond the source, which then also reads the spots outside it.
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
        return IP_SampleBicubic64(in, spot.X, spot.Y, Truncate(spot.Y), reading.BackgroundTaps);
      }
  }
}

/// Writes every pixel (x, y) of `out` from the source at `locate(x, y)`, a SourceSpot, rows in parallel. False when
/// cancelled.
template <class Pixel, class Locate>
[[nodiscard]] bool InverseMap(ImageView<const Pixel> in, ImageView<Pixel> out, const SpotReading<Pixel>& reading,
                              const RowReporter& report, const Locate& locate) {
  return ForEachRow(out.Height(), report, [&](int y) {
    const auto row = out.Row(y);
    for (int x = 0; x < out.Width(); ++x) row[x] = ReadSpot(in, locate(x, y), reading);
  });
}

}  // namespace qor
