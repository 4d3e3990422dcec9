// Making pictures for tests and comparing them. Rows are written as they look: the first one is the top.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "image/dib_factory.h"
#include "image/image_view.h"

namespace qor {

template <class Pixel>
using Rows = std::vector<std::vector<Pixel>>;

inline constexpr PixelFormatCode kConvertibleFormats[] = {PF_RGB555, PF_BGR24,  PF_RGBA64,   PF_Grey1,    PF_Grey4,
                                                          PF_Grey8,  PF_Grey16, PF_Indexed1, PF_Indexed4, PF_Indexed8};
inline constexpr PixelFormatCode kWorkingFormats[] = {PF_Grey8, PF_Grey16, PF_BGR24, PF_RGBA64};

/// Colours in the order that people say them, whatever the order in memory.
constexpr Bgr24 Rgb8(int red, int green, int blue) { return WithRgb(Bgr24{}, red, green, blue); }
constexpr Rgba64 Rgb16(int red, int green, int blue, std::uint16_t fourth = 65535) {
  return WithRgb(Rgba64{0, 0, 0, fourth}, red, green, blue);
}

/// An image whose pixel (x, y from the top) is `pixelAt(x, y)`.
template <class Pixel, class PixelAt>
DIBHandle MakeImage(int width, int height, const PixelAt& pixelAt) {
  DIBHandle image = NewDIB({width, height, 8 * sizeof(Pixel), {}, std::is_same_v<Pixel, Grey16>});
  const auto view = WriteView<Pixel>(*image).Flipped();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) view(x, y) = static_cast<Pixel>(pixelAt(x, y));
  }
  return image;
}

template <class Pixel>
DIBHandle MakeImage(const Rows<Pixel>& rows) {
  return MakeImage<Pixel>(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()),
                          [&](int x, int y) { return rows[y][x]; });
}

template <class Pixel>
DIBHandle MakeFlat(int width, int height, Pixel pixel) {
  return MakeImage<Pixel>(width, height, [&](int, int) { return pixel; });
}

/// The bytes that each row uses, top row first: for comparing images of any depth with a literal.
using ByteRows = std::vector<std::vector<std::uint8_t>>;
/// An image of any depth whose rows, top row first, start with these bytes.
DIBHandle MakeFromBytes(int width, int bitCount, const ByteRows& rows, std::span<const RGBQUAD> palette = {});
ByteRows BytesOf(const CDIB& image);
inline ByteRows BytesOf(const DIBHandle& image) { return BytesOf(*image); }

/// Random bytes in any format. The indexed formats get a random colour table.
DIBHandle MakeNoise(int width, int height, PixelFormatCode format, std::uint32_t seed = 1);
/// A smooth, lopsided picture with a few hard edges, in one of kWorkingFormats.
DIBHandle MakeScene(int width, int height, PixelFormatCode format = PF_BGR24);
/// A black BGR24 picture with a white 3 x 3 dot about `centre`, for following one place through a warp.
DIBHandle MakeDot(int width, int height, POINT centre);
/// The centre (x, y from the top) of the bright pixels of a BGR24 picture, those with green 96 or more, weighted by
/// their green; none when there are none.
std::optional<std::pair<double, double>> BrightCentre(const DIBHandle& image);
/// A copy that is stored in strips.
DIBHandle InStrips(const DIBHandle& image);

/// The pixel at (x, y from the top). Throws, which fails the test, when there is no such pixel.
template <class Pixel>
Pixel PixelAt(const DIBHandle& image, int x, int y) {
  if (!image || !Holds<Pixel>(*image) || !image->IsInside(x, y)) throw std::out_of_range("no such pixel");
  return ReadView<Pixel>(*image).Flipped()(x, y);
}

/// All pixels, for comparing with a literal; none when the image is empty or of another type.
template <class Pixel>
Rows<Pixel> RowsOf(const DIBHandle& image) {
  Rows<Pixel> rows;
  if (!image || !Holds<Pixel>(*image)) return rows;
  const auto view = ReadView<Pixel>(*image).Flipped();
  for (int y = 0; y < view.Height(); ++y) rows.emplace_back(view.Row(y).begin(), view.Row(y).end());
  return rows;
}

/// Both exist and agree in size, format and colour table, and no sample differs by more than `tolerance`.
testing::AssertionResult SameImage(const DIBHandle& actual, const DIBHandle& expected, int tolerance = 0);
/// The peak signal-to-noise ratio in dB over the channels of two like images, without a border of `margin` pixels.
double Psnr(const DIBHandle& a, const DIBHandle& b, int margin = 0);

void PrintTo(const Bgr24& pixel, std::ostream* out);
void PrintTo(const Rgba64& pixel, std::ostream* out);

}  // namespace qor

void PrintTo(const POINT& point, std::ostream* out);
void PrintTo(const SIZE& size, std::ostream* out);
void PrintTo(const RECT& rect, std::ostream* out);
