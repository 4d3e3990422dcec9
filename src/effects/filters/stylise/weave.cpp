#include "effects/filters/stylise/weave.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qor {
namespace {

// Strands and gaps beyond this are wider than any picture, and cutting them here changes no pixel while it keeps the
// sums of the boundaries far from overflowing.
constexpr std::int64_t kWidest = std::int64_t{1} << 40;

// The edges of the strands along one direction: the last one passed and the next, which moves on by a strand and,
// every other time, by two gaps.
struct Boundary {
  std::int64_t Next;
  std::int64_t Previous;
  bool WithGaps;

  void Pass(std::int64_t strand, std::int64_t gap) {
    Previous = Next;
    Next += strand + (WithGaps ? 2 * gap : 0);
    WithGaps = !WithGaps;
  }
  std::int64_t DistanceTo(std::int64_t at) const { return std::min(std::abs(Previous - at), std::abs(Next - at)); }
};

struct Pattern {
  std::int64_t Strand;
  std::int64_t Gap;
  std::int64_t HalfStrand;
};

Pattern PatternOf(int width, int height, const CWeaveParams& params) {
  const double strand = static_cast<double>(std::min(width, height)) * params.StrandWidth * 0.001;
  const std::int64_t s = Truncate<std::int64_t>(strand);
  std::int64_t g = Truncate<std::int64_t>(static_cast<double>(params.Gap) * static_cast<double>(s) * 4 * 0.001);
  g = std::clamp<std::int64_t>(g, -kWidest, kWidest);
  if (g % 2 != 0) g += 1;
  g = std::max<std::int64_t>(g, 2);
  const std::int64_t clamped = std::clamp<std::int64_t>(s, -kWidest, kWidest);
  return {clamped, g, Truncate<std::int64_t>(static_cast<double>(clamped) * 0.5)};
}

bool Weave(ImageView<const Bgr24> in, ImageView<Bgr24> out, const CWeaveParams& params, const Progress& progress) {
  const int width = in.Width();
  const int height = in.Height();
  // Named copies rather than a structured binding: lambdas cannot capture bindings on every compiler.
  const Pattern pattern = PatternOf(width, height, params);
  const std::int64_t s = pattern.Strand, g = pattern.Gap, hs = pattern.HalfStrand;
  const Bgr24 background =
      WithRgb(Bgr24{}, RedOf(params.Background), GreenOf(params.Background), BlueOf(params.Background));
  const auto strandPixel = [&](Bgr24 pixel, std::int64_t d) {
    if (d < hs) AddToPixel24(pixel, Truncate(WeaveShadeCurve(1.0 - static_cast<double>(d) / hs) * -255.0));
    return pixel;
  };

  std::int64_t band = 2;
  std::int64_t rowInStrand = 0;
  std::int64_t rowInGap = 0;
  Boundary a{g + s, g + s, false};
  Boundary b{s, s, true};
  return ForEachRowInOrder(height, progress, [&](int y) {
    if (y == a.Next) {
      a.Pass(s, g);
    } else if (y == b.Next) {
      b.Pass(s, g);
    }
    if (rowInGap == g) {
      ++band;
      rowInStrand = rowInGap = 0;
    }
    const bool rowInAStrand = rowInStrand < s;
    if (rowInAStrand) {
      ++rowInStrand;
    } else {
      ++rowInGap;
    }
    // Horizontal strands take the distance to the row boundaries; which pair goes by the column's strand count.
    const std::int64_t rowDistances[2] = {a.DistanceTo(y), b.DistanceTo(y)};

    std::int64_t columnBand = band % 2 != 0 ? 3 : 2;
    std::int64_t columnInStrand = 0;
    std::int64_t columnInGap = 0;
    std::int64_t k = 0;
    Boundary c{g + s, g + s, false};
    Boundary e{s, s, true};
    const auto row = in.Row(y);
    const auto target = out.Row(y);
    for (int x = 0; x < width; ++x) {
      if (x == c.Next) {
        c.Pass(s, g);
      } else if (x == e.Next) {
        e.Pass(s, g);
      }
      if (columnInStrand == s) ++columnBand;
      if (columnInGap == g) {
        ++k;
        columnInStrand = columnInGap = 0;
      }
      const bool odd = columnBand % 2 != 0 && !(columnInGap == 0 && !rowInAStrand);
      if (columnInStrand >= s || odd) {
        if (!rowInAStrand) {
          target[x] = background;
        } else {
          const std::int64_t d = (band - 2) % 2 == 0 ? e.DistanceTo(x) : c.DistanceTo(x);
          target[x] = strandPixel(row[x], d);
        }
      } else {
        target[x] = strandPixel(row[x], rowDistances[k % 2]);
      }
      if (columnInStrand >= s) {
        ++columnInGap;
      } else {
        ++columnInStrand;
      }
    }
  });
}

}  // namespace

void AddToPixel24(Bgr24& pixel, int delta) {
  const auto add = [delta](std::uint8_t level) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t{level} + delta, 0, 255));
  };
  pixel = {add(pixel.B), add(pixel.G), add(pixel.R)};
}

double WeaveShadeCurve(double t) { return std::pow(0.3, (t - 1) * -4) * 0.8; }

CWeave::CWeave() : Effect({.FilterID = 35, .NameStringID = 8193}) {}

DIBHandle CWeave::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  return RenderLike<Bgr24>(
      *source, [&](ImageView<const Bgr24> in, ImageView<Bgr24> out) { return Weave(in, out, params, progress); });
}

}  // namespace qor
