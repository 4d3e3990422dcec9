/*
 * Builds test pictures and measures how far two of them differ. Makers fill a new image from a
 * function, from literal bytes or from a seeded generator; the comparers first make sure that two
 * images are alike and only then walk their samples. Most of the code goes through flipped views,
 * so that row 0 is the top one whatever the storage order. The printers at the end let GoogleTest
 * show pixels and sizes readably in failures.
 */
#include "support/images.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/random.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// Channel levels as shares of full brightness, 0 to 1, so that one scene serves 8-bit and 16-bit
// pixels.
struct Light {
  double Red, Green, Blue;
};

// A ramp in each channel, a bright disc towards the top left and a dark bar near the bottom right.
Light SceneAt(double u, double v) {
  if (std::hypot(u - 0.3, v - 0.35) < 0.17) return {0.9, 0.8, 0.3};
  if (u > 0.6 && u < 0.85 && v > 0.65 && v < 0.8) return {0.08, 0.12, 0.25};
  // Each channel stays inside 0 to 1 across the picture: red 0.15 to 0.85, green 0.2 to 0.75, blue
  // 0.2 to 0.7. Scaling to the pixel's top level therefore cannot overflow.
  return {0.15 + 0.7 * u, 0.75 - 0.55 * v, 0.45 + 0.25 * std::sin(5 * u + 3 * v)};
}

template <class Pixel>
DIBHandle MakeSceneOf(int width, int height) {
  return MakeImage<Pixel>(width, height, [&](int x, int y) {
    // Samples at pixel centres, so the scene keeps its place at any size: in a picture 4 wide, x =
    // 0 gives u = 0.125.
    const Light light = SceneAt((x + 0.5) / width, (y + 0.5) / height);
    const auto level = [](double share) { return RoundHalfUp(share * kMaxLevel<Pixel>); };
    if constexpr (ColourPixel<Pixel>) {
      Pixel opaque;
      // Fills all the bits first, so a fourth channel, where there is one, ends up at its maximum;
      // WithRgb then replaces the other three.
      std::memset(&opaque, 0xFF, sizeof opaque);
      return WithRgb(opaque, level(light.Red), level(light.Green), level(light.Blue));
    } else {
      return level((light.Red + light.Green + light.Blue) / 3);
    }
  });
}

template <class Sample>
testing::AssertionResult SameSamples(ImageView<const Sample> actual, ImageView<const Sample> expected, int tolerance) {
  for (int y = 0; y < actual.Height(); ++y) {
    const auto actualRow = actual.Flipped().Row(y);
    const auto expectedRow = expected.Flipped().Row(y);
    // Equal rows are settled in one step; only a differing row is searched for a sample beyond the
    // tolerance. Both views must have the same size, which SameImage checks beforehand.
    if (std::memcmp(actualRow.data(), expectedRow.data(), actualRow.size_bytes()) == 0) continue;
    for (int i = 0; i < actual.Width(); ++i) {
      if (std::abs(actualRow[i] - expectedRow[i]) <= tolerance) continue;
      // The unary plus turns a byte into an int, which prints as a number and not as a character.
      return testing::AssertionFailure() << "sample " << i << " of row " << y << " from the top is " << +actualRow[i]
                                         << ", not " << +expectedRow[i];
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace

DIBHandle MakeFromBytes(int width, int bitCount, const ByteRows& rows, std::span<const RGBQUAD> palette) {
  DIBHandle image = NewDIB({width, static_cast<int>(rows.size()), bitCount, palette});
  const auto view = WriteBytes(*image).Flipped();
  // A row may be shorter than the image's row but must not be longer, since the copy goes by the
  // length of the source.
  for (int y = 0; y < view.Height(); ++y) std::ranges::copy(rows[y], view.Row(y).begin());
  return image;
}

ByteRows BytesOf(const CDIB& image) {
  ByteRows rows;
  const auto view = ReadBytes(image).Flipped();
  for (int y = 0; y < view.Height(); ++y) rows.emplace_back(view.Row(y).begin(), view.Row(y).end());
  return rows;
}

DIBHandle MakeNoise(int width, int height, PixelFormatCode format, std::uint32_t seed) {
  RandomGenerator random(seed);
  const auto nextByte = [&] { return static_cast<std::uint8_t>(random.Next() >> 7); };
  DIBHandle image = NewDIB(width, height, format);
  // The unused bits in the last byte of a row: 5 pixels of 1 bit give -5 & 7 = 3, and whole bytes
  // give 0.
  const auto spareBits = static_cast<int>(-std::int64_t{width} * image->GetBitCount() & 7);
  for (int y = 0; y < height; ++y) {
    const auto row = WriteBytes(*image).Row(y);
    std::ranges::generate(row, nextByte);
    // Clears those bits, which are the low ones because the leftmost pixel sits highest. With 3
    // spare bits the mask keeps 0xF8.
    row.back() &= 0xFF << spareBits;
    if (format != PF_RGB555) continue;
    // A 555 pixel uses 15 bits, so the top one is cleared.
    for (Rgb555& pixel : WriteView<Rgb555>(*image).Row(y)) pixel.Bits &= 0x7FFF;
  }
  if (format == PF_Indexed1 || format == PF_Indexed4 || format == PF_Indexed8) {
    for (RGBQUAD& entry : image->GetColorTable()) entry = {nextByte(), nextByte(), nextByte(), 0};
  }
  return image;
}

DIBHandle MakeScene(int width, int height, PixelFormatCode format) {
  switch (format) {
    case PF_Grey8: return MakeSceneOf<Grey8>(width, height);
    case PF_Grey16: return MakeSceneOf<Grey16>(width, height);
    case PF_BGR24: return MakeSceneOf<Bgr24>(width, height);
    case PF_RGBA64: return MakeSceneOf<Rgba64>(width, height);
    default: throw std::invalid_argument("no scene in this format");
  }
}

DIBHandle MakeDot(int width, int height, POINT centre) {
  return MakeImage<Bgr24>(width, height, [&](int x, int y) {
    // Pixels of the dot that would fall outside the picture are simply not drawn, so a centre at
    // the edge gives a smaller dot.
    return std::abs(x - centre.x) <= 1 && std::abs(y - centre.y) <= 1 ? Rgb8(255, 255, 255) : Bgr24{};
  });
}

std::optional<std::pair<double, double>> BrightCentre(const DIBHandle& image) {
  double sumX = 0, sumY = 0, weight = 0;
  // A null image or one of another type gives no rows, so it ends as "none" below.
  const Rows<Bgr24> rows = RowsOf<Bgr24>(image);
  for (int y = 0; y < std::ssize(rows); ++y) {
    for (int x = 0; x < std::ssize(rows[y]); ++x) {
      if (rows[y][x].G < 96) continue;
      // A weighted mean: equal greens in columns 4, 5 and 6 give x = 5.
      sumX += x * rows[y][x].G, sumY += y * rows[y][x].G, weight += rows[y][x].G;
    }
  }
  if (weight == 0) return std::nullopt;
  return std::pair(sumX / weight, sumY / weight);
}

DIBHandle InStrips(const DIBHandle& image) {
  DIBHandle strips = CDIBFactory::GetInstance()->GetStripDIB(image->GetLayout(), image->GetFlags());
  // If the factory returns no image, the null handle is passed on, and SameImage reports it as
  // missing.
  if (strips) CopyPixels(ReadBytes(*image), WriteBytes(*strips));
  return strips;
}

testing::AssertionResult SameImage(const DIBHandle& actual, const DIBHandle& expected, int tolerance) {
  if (!actual || !expected) return testing::AssertionFailure() << (actual ? "no expected image" : "no image");
  if (actual->GetSize() != expected->GetSize() || actual->GetPixelFormat() != expected->GetPixelFormat()) {
    return testing::AssertionFailure() << testing::PrintToString(actual->GetSize()) << " in format "
                                       << actual->GetPixelFormat() << ", not "
                                       << testing::PrintToString(expected->GetSize()) << " in format "
                                       << expected->GetPixelFormat();
  }
  // Compared as bytes, since RGBQUAD has no equality operator.
  if (!std::ranges::equal(std::as_bytes(actual->GetFullColorTable()), std::as_bytes(expected->GetFullColorTable()))) {
    return testing::AssertionFailure() << "the colour tables differ";
  }
  if (Holds<Rgba64>(*actual)) {
    // 16-bit formats are compared as whole samples, so the tolerance counts levels and not the
    // halves of a level. The index in a failure counts samples, four to a pixel here.
    return SameSamples(ReadView<Rgba64>(*actual).Samples(), ReadView<Rgba64>(*expected).Samples(), tolerance);
  }
  if (Holds<Grey16>(*actual)) return SameSamples(ReadView<Grey16>(*actual), ReadView<Grey16>(*expected), tolerance);
  // For formats below 8 bits the tolerance applies to a packed byte of several pixels, so only 0
  // is meaningful there.
  return SameSamples(ReadBytes(*actual), ReadBytes(*expected), tolerance);
}

double Psnr(const DIBHandle& a, const DIBHandle& b, int margin) {
  if (!a || !b || a->GetSize() != b->GetSize()) throw std::invalid_argument("unlike images");
  double squares = 0;
  double count = 0;
  TransformPixels<Grey8, Grey16, Bgr24, Rgba64>(*a, *b, [&]<class Pixel>(auto first, ImageView<Pixel> second) {
    for (int y = margin; y < first.Height() - margin; ++y) {
      for (int x = margin; x < first.Width() - margin; ++x) {
        for (int c = 0; c < kChannels<Pixel>; ++c, ++count) {
          const double error = static_cast<double>(Channel(first(x, y), c) - Channel(second(x, y), c));
          // Dividing twice by the top level brings 8-bit and 16-bit errors to the same scale,
          // where the peak is 1.
          squares += error * error / kMaxLevel<Pixel> / kMaxLevel<Pixel>;
        }
      }
    }
    return true;
  });
  // Identical images give infinity. An error of one level in every 8-bit channel gives 20 *
  // log10(255), about 48.1 dB.
  return 10 * std::log10(count / squares);
}

void PrintTo(const Bgr24& pixel, std::ostream* out) {
  *out << "Rgb8(" << +pixel.R << ", " << +pixel.G << ", " << +pixel.B << ")";
}

void PrintTo(const Rgba64& pixel, std::ostream* out) {
  *out << "Rgb16(" << pixel.R << ", " << pixel.G << ", " << pixel.B << ", " << pixel.A << ")";
}

}  // namespace qor

// These types are global, so their printers stand outside the namespace: GoogleTest finds PrintTo
// by the namespace of the argument.
void PrintTo(const POINT& point, std::ostream* out) { *out << "(" << point.x << ", " << point.y << ")"; }

void PrintTo(const SIZE& size, std::ostream* out) { *out << size.cx << " x " << size.cy; }

void PrintTo(const RECT& rect, std::ostream* out) {
  *out << "(" << rect.left << ", " << rect.top << ")-(" << rect.right << ", " << rect.bottom << ")";
}
