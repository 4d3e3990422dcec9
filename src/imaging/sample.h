// Reading one pixel at a fractional position of a source image, for the geometric distortions: bilinear, quarter-pixel
// bilinear, bicubic and four-point Lagrange samplers, and per-channel forms that read red, green and blue at separate
// positions.
//
// Coordinates are in source pixels, x across and y along the rows of the view (row 0 is the bottom of an image's
// view); pixel (i, j) is sampled exactly at (i, j). Each sampler keeps its own rules for the integer base of a
// coordinate, for the border and for rounding, as its comment says. None fails and none reads outside the view,
// whatever the coordinates: positions in [-0.5, 0) count as 0, and the samplers that read only the nearest pixels hold
// positions beyond the last pixel at it. An empty view gives black.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/image_view.h"
#include "imaging/points.h"

namespace qor {

/// How the per-channel samplers turn reals into integers, both the base of a coordinate and the level they give: to
/// the nearest, ties to even (the fraction of a coordinate is then in [-0.5, 0.5], and a negative one extrapolates
/// from the base and the next pixel), or down. Callers that work rounding down get levels rounded down as well.
enum class BaseRounding { Nearest, Down };

/// The cubic convolution kernel with a = -1, in single precision: 1 - 2 t^2 + |t|^3 below 1, 4 - 8 |t| + 5 t^2 - |t|^3
/// below 2, and 0 beyond.
float CubicKernelWeight(float t);

/// Bilinear on the truncated base: the right and upper neighbours are the pixel itself at the last column and row.
/// Each byte is truncated.
Bgr24 IP_SampleBilinear24(ImageView<const Bgr24> source, double x, double y);
/// The same for red at one position and blue at another; green is given.
Bgr24 IP_SampleBilinearRedBlue24(ImageView<const Bgr24> source, const PointD& red, const PointD& blue,
                                 std::uint8_t green);
/// Bilinear with each of red, blue and green at its own position; the bases and the result are rounded by
/// `rounding`, and the result is held within 0..255.
Bgr24 IP_SampleBilinearPerChannel24(ImageView<const Bgr24> source, const PointD& red, const PointD& blue,
                                    const PointD& green, BaseRounding rounding);
/// The same on words, within 0..65535; the fourth word is read at the green position.
Rgba64 IP_SampleBilinearPerChannel64(ImageView<const Rgba64> source, const PointD& red, const PointD& blue,
                                     const PointD& green, BaseRounding rounding);
/// Bilinear between rows iy and iy + 1 (each held within the view), weighted by y - iy, on the truncated column; all
/// four words truncated and held within 0..65535.
Rgba64 IP_SampleBilinear64(ImageView<const Rgba64> source, double x, double y, int iy);

/// Bilinear on a grid of quarter pixels: the fractions truncated to quarters and the four pixels weighted in
/// integers, (4 - qx)(4 - qy) p00 + qx (4 - qy) p10 + (4 - qx) qy p01 + qx qy p11, divided by 16 and truncated.
Bgr24 IP_SampleQuarterPel24(ImageView<const Bgr24> source, double x, double y);

/// Bicubic over the 4 x 4 pixels around the truncated base. Inside the image the weighted sum is taken as it is;
/// near the border each channel's sum is divided by the sum of the weights. Without a background, rows beyond the
/// image are the edge row (and weighted as at it), and columns beyond it are the base column with the base column's
/// weight; with a background, taps beyond the image take its colour. Rounded by `levels` (to the nearest, ties to
/// even, unless the caller works rounding down; the base is truncated either way), held within 0..255.
Bgr24 IP_SampleBicubic24(ImageView<const Bgr24> source, double x, double y, std::optional<COLORREF> background,
                         BaseRounding levels = BaseRounding::Nearest);

/// IP_SampleBicubic24(source, x[i], y[i], std::nullopt) into out[i] for each i, up to the shortest of the three spans.
/// The same bytes, several positions at a time: for a row of a warp.
void IP_SampleBicubicMany24(ImageView<const Bgr24> source, std::span<const double> x, std::span<const double> y,
                            std::span<Bgr24> out);
/// The same of positions in single precision: what their values as doubles give.
void IP_SampleBicubicMany24(ImageView<const Bgr24> source, std::span<const float> x, std::span<const float> y,
                            std::span<Bgr24> out);

/// What the rows of the 64-bit bicubic sampler beyond the image read when it has a background: the edge row, as row
/// pointers held within the image give, or the background, as the 24-bit sampler's rows do.
enum class RowsBeyond { EdgeRow, Background };

/// The same on four words around row iy, held within 0..65535. Rows beyond the image are weighted by their own
/// distance; they are the edge row, or with a background the background when `rowsBeyond` says so. Background words
/// are each byte x 256, the fourth one red x 256.
Rgba64 IP_SampleBicubic64(ImageView<const Rgba64> source, double x, double y, int iy,
                          std::optional<COLORREF> background, BaseRounding levels = BaseRounding::Nearest,
                          RowsBeyond rowsBeyond = RowsBeyond::EdgeRow);
/// IP_SampleBicubic64(source, x[i], y[i], Truncate(y[i]), std::nullopt) into out[i] for each i, likewise.
void IP_SampleBicubicMany64(ImageView<const Rgba64> source, std::span<const double> x, std::span<const double> y,
                            std::span<Rgba64> out);
/// The same of positions in single precision: what their values as doubles give.
void IP_SampleBicubicMany64(ImageView<const Rgba64> source, std::span<const float> x, std::span<const float> y,
                            std::span<Rgba64> out);
/// Bicubic with green, red and blue each at its own position, bases and results rounded by `rounding` (results held
/// within 0..255). Rows beyond the image are
/// the edge row for weight and pixel. With a background, a tap that lies beyond the image for any channel takes the
/// background for all three there, each with its own weight.
Bgr24 IP_SampleBicubicPerChannel24(ImageView<const Bgr24> source, const PointD& green, const PointD& red,
                                   const PointD& blue, std::optional<COLORREF> background, BaseRounding rounding);
/// The same on words; the fourth word is read at the green position, its background word red x 256.
Rgba64 IP_SampleBicubicPerChannel64(ImageView<const Rgba64> source, const PointD& green, const PointD& red,
                                    const PointD& blue, std::optional<COLORREF> background, BaseRounding rounding);

/// Four-point Lagrange, separable: rows iy - 1 .. iy + 2 are interpolated at the vertical fraction, each result
/// truncated and held within 0..255, then the four results at the horizontal one, likewise. Rows and columns beyond
/// the image are the base row and column.
Bgr24 IP_SampleLagrange24(ImageView<const Bgr24> source, double x, double y);

}  // namespace qor
