/*
 * Computes each new pixel from a lookup table, from per-channel factors or from a test on the
 * pixel, and writes it row by row through typed views. The functions that fill a caller's image
 * check sizes and depths first and return false on a mismatch. Those that return a handle create
 * an image like their source and run the matching fill function through Filled. Apart from the
 * mask boundary, which looks at neighbours, a result depends only on input pixels at the same
 * position, so the order of the rows does not matter.
 */
#include "imaging/colour_map.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/row_driver.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// The weights add up to 1024, so the shift by 10 divides by their exact sum: white gives 255 and
// no pixel passes it. R, G, B of 200, 100, 100 gives 133000 >> 10 = 129.
int Luma(Bgr24 pixel) { return (306 * pixel.R + 601 * pixel.G + 117 * pixel.B) >> 10; }

bool SameSize(const CDIB& a, const CDIB& b) { return a.GetSize() == b.GetSize(); }

/// Reports (row, height) after each row and goes on whatever the answer.
RowReporter ReportOnly(const Progress& progress) {
  return RowReporter([progress](RowsDone done) {
    (void)progress.Report(done.Row, done.Total);
    // The answer of Report is dropped and true returned, so a request to stop cannot leave the
    // target half mapped.
    return true;
  });
}

}  // namespace

bool IP_GammaRange(const CDIB& source, CDIB& target, float gamma, int high, int low, const Progress& progress) {
  if (!Holds<Bgr24>(source) || !Holds<Bgr24>(target) || !SameSize(source, target)) return false;
  // The range is widened first: high - low of two ints can pass their range.
  const float scale = static_cast<float>(std::int64_t{high} - low) / 256.0f;
  std::array<std::uint8_t, 256> table;
  for (int i = 0; i < 256; ++i) {
    // With gamma 1, low 20 and high 148 the scale is 0.5, so level 128 becomes 64 + 20 + 0.5 =
    // 84.5 and is stored as 84. A high below low gives a negative scale and an inverted table:
    // with low 255 and high 0, level 0 maps to 255 and level 255 to 1. The clamp must come before
    // the narrowing to a byte, which would otherwise wrap.
    const double level = std::pow(i * (1.0 / 255), 1.0 / gamma) * 255 * scale + low + 0.5;
    table[i] = static_cast<std::uint8_t>(std::clamp(Truncate(level), 0, 255));
  }
  const auto in = ReadView<Bgr24>(source).Samples();
  const auto out = WriteView<Bgr24>(target).Samples();
  return ForEachRow(in.Height(), ReportOnly(progress), [&](int y) {
    std::ranges::transform(in.Row(y), out.Row(y).begin(), [&](std::uint8_t level) { return table[level]; });
  });
}

DIBHandle IP_GammaRangeDIB(const DIBHandle& source, float gamma, int high, int low, const Progress& progress) {
  if (!source) return {};
  return Filled(NewDIBLike(*source),
                [&](CDIB& out) { return IP_GammaRange(*source, out, gamma, high, low, progress); });
}

bool IP_BalanceToColor(const CDIB& source, CDIB& target, int percent, Bgr24 reference, const Progress& progress) {
  if (source.GetBitCount() != target.GetBitCount() || !SameSize(source, target)) return false;
  // The lower bound of 1 keeps a black reference from making luma a zero divisor in factorOf.
  const int luma = std::max(Luma(reference), 1);
  const double k = percent * 0.01;
  // Worked out once per channel, as only the reference and the percentage matter. For a reference
  // of 200, 100, 100 (luma 129) at 50 %, red gets 1 / 1.275 = 0.784 and green 1 / 0.888 = 1.127,
  // so the reference itself becomes 156, 112, 112, about halfway to grey.
  const auto factorOf = [&](int channel) { return 1 / ((static_cast<double>(channel) / luma - 1) * k + 1); };
  const double red = factorOf(reference.R), green = factorOf(reference.G), blue = factorOf(reference.B);
  // The factors are plain ratios, so those taken from the 8-bit reference also fit 16-bit samples;
  // only the range given to Truncate changes with the pixel type.
  return TransformPixels<Bgr24, Rgba64>(
      source, target, [&]<class Pixel>(ImageView<const Pixel> in, ImageView<Pixel> out) {
        using Sample = SampleOf<Pixel>;
        return MapPixels(in, out, progress, [&](Pixel pixel) {
          return WithRgb(pixel, Truncate<Sample>(pixel.R * red), Truncate<Sample>(pixel.G * green),
                         Truncate<Sample>(pixel.B * blue));
        });
      });
}

DIBHandle IP_BalanceToColorDIB(const DIBHandle& source, int percent, Bgr24 reference, const Progress& progress) {
  if (!source) return {};
  return Filled(NewDIBLike(*source),
                [&](CDIB& out) { return IP_BalanceToColor(*source, out, percent, reference, progress); });
}

Bgr24 IP_DesaturatePixel(Bgr24 pixel, int percent) {
  // The pixel serves as its own reference here, with the formula of IP_BalanceToColor, so the
  // divisors must be worked out anew for each pixel.
  const int luma = std::max(Luma(pixel), 1);
  const double k = percent * 0.01;
  const auto toward = [&](int channel) {
    return Truncate<std::uint8_t>(channel / ((static_cast<double>(channel) / luma - 1) * k + 1));
  };
  return WithRgb(pixel, toward(pixel.R), toward(pixel.G), toward(pixel.B));
}

bool IsWhitePixel(Bgr24 pixel) { return pixel.B > 254 && pixel.G > 254 && pixel.R > 254; }
bool IsBlackPixel(Bgr24 pixel) { return pixel == Bgr24{}; }

bool IP_MarkClippedPixels(CDIB& target, const CDIB& unadjusted, const CDIB& adjusted, COLORREF highlight,
                          COLORREF shadow, const Progress& progress) {
  if (!Holds<Bgr24>(target) || !Holds<Bgr24>(unadjusted) || !Holds<Bgr24>(adjusted) || !SameSize(target, unadjusted) ||
      !SameSize(adjusted, unadjusted)) {
    return false;
  }
  const Bgr24 light = FromColorRef<Bgr24>(highlight), dark = FromColorRef<Bgr24>(shadow);
  const auto before = ReadView<Bgr24>(unadjusted);
  const auto after = ReadView<Bgr24>(adjusted);
  const auto out = WriteView<Bgr24>(target);
  return ForEachRow(out.Height(), progress, [&](int y) {
    std::ranges::transform(before.Row(y), after.Row(y), out.Row(y).begin(), [&](Bgr24 was, Bgr24 is) {
      // Only a change into white or black is marked; a pixel that was already at that extreme
      // before the adjustment keeps its adjusted value. Both tests need all three channels at the
      // limit, so one clipped channel alone is not marked.
      if (IsWhitePixel(is) && !IsWhitePixel(was)) return light;
      if (IsBlackPixel(is) && !IsBlackPixel(was)) return dark;
      return is;
    });
  });
}

DIBHandle IP_MarkClippedPixelsDIB(const DIBHandle& unadjusted, const DIBHandle& adjusted, COLORREF highlight,
                                  COLORREF shadow, const Progress& progress) {
  if (!unadjusted || !adjusted) return {};
  return Filled(NewDIBLike(*unadjusted), [&](CDIB& out) {
    return IP_MarkClippedPixels(out, *unadjusted, *adjusted, highlight, shadow, progress);
  });
}

bool IP_MarkMaskBoundary(const CDIB& mask, CDIB& target) {
  if (mask.GetBitCount() != 8 || target.GetBitCount() != 8 || !SameSize(mask, target)) return false;
  // Marks must be judged on the mask as it was, also when it is the target.
  DIBHandle copy;
  const CDIB* from = &mask;
  if (from == &target) {
    copy = NewDIBLike(mask);
    if (!copy) return false;
    CopyPixels(ReadView<Grey8>(mask), WriteView<Grey8>(*copy));
    from = copy.Get();
  }
  const auto in = ReadView<Grey8>(*from);
  const auto out = WriteView<Grey8>(target);
  const int width = in.Width();
  // The first and last rows are left out, as are the first and last columns below, so that all
  // eight neighbours exist.
  ForEachRow(RowRange(1, in.Height() - 1), [&](int y) {
    // The names assume rows stored bottom-up; the sum treats both sides alike, so the result is
    // the same for either row order.
    const auto below = in.Row(y - 1), row = in.Row(y), above = in.Row(y + 1);
    for (int x = 1; x < width - 1; ++x) {
      if (row[x] == 0) continue;
      const int sum =
          below[x - 1] + below[x] + below[x + 1] + row[x - 1] + row[x + 1] + above[x - 1] + above[x] + above[x + 1];
      // A sum of 0 means an isolated pixel and 2040 (8 x 255) one wholly surrounded by full
      // values; neither is marked. One empty neighbour among full ones gives 1785, which is.
      if (sum >= 1 && sum <= 2039) out(x, y) = 80;
    }
  });
  return true;
}

bool IP_AddLevelOffset(CDIB& image, const CDIB& levelMap) {
  if (!Holds<Bgr24>(image) || levelMap.GetBitCount() != 8 || !SameSize(image, levelMap)) return false;
  const auto pixels = WriteView<Bgr24>(image);
  const auto map = ReadView<Grey8>(levelMap);
  ForEachRow(pixels.Height(), [&](int y) {
    std::ranges::transform(pixels.Row(y), map.Row(y), pixels.Row(y).begin(), [](Bgr24 pixel, Grey8 v) {
      // A map value of 98 changes nothing, 0 takes 98 away and 255 adds 157. The sum is formed as
      // an int, so level 200 with 255 reaches 357 and is then held at 255 rather than wrapping.
      return MapChannels(pixel, [&](int level) { return std::clamp(level + v - 98, 0, 255); });
    });
  });
  return true;
}

}  // namespace qor
