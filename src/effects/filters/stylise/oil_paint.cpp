/*
 * Replaces each pixel with the mean colour of the fullest brightness bin around it, then shifts
 * one channel of that mean. Paint first assigns a bin to every pixel, then slides a histogram
 * along each row by adding and removing whole columns. The bins depend on the Levels setting and
 * not on the picture, so pieces rendered apart sort their pixels alike. GetOverlapRows names the
 * extra rows that the window needs around a piece.
 */
#include "effects/filters/stylise/oil_paint.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/plane.h"

namespace qor {
namespace {

struct Quantiser {
  int Top;    // The highest bin.
  int Shift;  // Brightness >> Shift is the bin.
};

// Takes the first step that holds the request: 20 levels give {32, 3}, where brightness 255 falls
// into bin 31. Any step must keep 255 >> Shift at or below Top, because Top sizes the histogram in
// Paint.
Quantiser QuantiserOf(int levels) {
  struct Step {
    int UpTo;
    Quantiser Bins;
  };
  static constexpr Step kSteps[] = {{2, {2, 7}},   {4, {4, 6}},   {8, {8, 5}},     {16, {16, 4}},
                                    {32, {32, 3}}, {64, {64, 2}}, {128, {128, 1}}, {255, {255, 0}}};
  for (const Step& step : kSteps) {
    if (levels <= step.UpTo) return step.Bins;
  }
  return {8, 5};
}

// The colours of one brightness bin within the window.
struct Bin {
  int Count = 0;
  // Sums need 64 bits: 8421505 white pixels in one bin would already overflow a signed 32-bit sum.
  std::int64_t B = 0, G = 0, R = 0;
};

// With boost 2 and steps of 10 and 5, level 120 becomes 140, 150 becomes 160 and 200 stays. The
// 64-bit product lets a huge boost reach the clamp without overflowing.
int Boosted(int level, int boost, int large, int small) {
  std::int64_t value = level;
  if ((level < 140 && boost > 0) || (level > 100 && boost < 0)) {
    value += std::int64_t{large} * boost;
  } else if ((level < 180 && boost > 0) || (level > 60 && boost < 0)) {
    value += std::int64_t{small} * boost;
  }
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, 255));
}

Bgr24 Boost(Bgr24 pixel, int boost) {
  if (boost == 0) return pixel;
  // Blue must exceed both others, and red must exceed green; what remains goes to green. A grey of
  // 100 with boost 2 therefore gets green 106.
  if (pixel.B > pixel.R && pixel.B > pixel.G) {
    pixel.B = static_cast<std::uint8_t>(Boosted(pixel.B, boost, 10, 5));
  } else if (pixel.R > pixel.G) {
    pixel.R = static_cast<std::uint8_t>(Boosted(pixel.R, boost, 6, 3));
  } else {
    pixel.G = static_cast<std::uint8_t>(Boosted(pixel.G, boost, 3, 1));
  }
  return pixel;
}

bool Paint(ImageView<const Bgr24> in, ImageView<Bgr24> out, const COilPaintParams& params, const Progress& progress) {
  const int width = in.Width();
  const int height = in.Height();
  // A window never reaches farther than the picture.
  const int radius = std::clamp(params.Radius, 0, std::max(width, height));
  const Quantiser bins = QuantiserOf(params.Levels);
  Plane<std::uint8_t> binOf(width, height);
  for (int y = 0; y < height; ++y) {
    const auto row = in.Row(y);
    for (int x = 0; x < width; ++x) {
      const Bgr24 p = row[x];
      // The weights add up to 8, so brightness stays within 0..255 before the bin shift.
      binOf(x, y) = static_cast<std::uint8_t>(((p.B + 5 * p.G + 2 * p.R) >> 3) >> bins.Shift);
    }
  }
  std::vector<Bin> window(static_cast<std::size_t>(bins.Top) + 1);
  return ForEachRowInOrder(height, progress, [&](int y) {
    const int first = std::max(y - radius, 0);
    const int last = std::min(y + radius, height - 1);
    const auto column = [&](int x, int sign) {
      for (int v = first; v <= last; ++v) {
        Bin& bin = window[binOf(x, v)];
        const Bgr24 p = in(x, v);
        bin.Count += sign;
        bin.B += sign * p.B;
        bin.G += sign * p.G;
        bin.R += sign * p.R;
      }
    };
    // One histogram serves all rows, so they must run one after another, each starting from empty
    // bins.
    std::ranges::fill(window, Bin{});
    for (int x = 0; x <= std::min(radius, width - 1); ++x) column(x, 1);
    const auto to = out.Row(y);
    for (int x = 0; x < width; ++x) {
      if (x > 0) {
        // Columns left of the picture were never added, so they must not be taken away either.
        if (x - radius - 1 >= 0) column(x - radius - 1, -1);
        if (x + radius < width) column(x + radius, 1);
      }
      // The first of equal counts wins. The window holds at least the pixel itself, so the
      // winner's Count is never 0 in the divisions below.
      const auto winner =
          std::ranges::max_element(window, [](const Bin& a, const Bin& b) { return a.Count < b.Count; });
      const Bgr24 mean = {static_cast<std::uint8_t>(winner->B / winner->Count),
                          static_cast<std::uint8_t>(winner->G / winner->Count),
                          static_cast<std::uint8_t>(winner->R / winner->Count)};
      to[x] = Boost(mean, params.ColourBoost);
    }
  });
}

}  // namespace

COilPaint::COilPaint() : Effect({.FilterID = 17, .NameStringID = 8156, .Bands = Banding::Pieces}) {}

int COilPaint::GetOverlapRows(int, const CFilterParams& params) const {
  // Parameters that are not this effect's own yield null here and ask for no overlap.
  const Params* own = OwnParams(params);
  return own ? std::max(own->Radius, 0) : 0;
}

DIBHandle COilPaint::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  return RenderLike<Bgr24>(
      *source, [&](ImageView<const Bgr24> in, ImageView<Bgr24> out) { return Paint(in, out, params, progress); });
}

}  // namespace qor
