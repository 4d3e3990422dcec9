#include "effects/filters/stylise/add_noise.h"

#include <algorithm>
#include <cstdlib>

#include "platform/random.h"

namespace qor {
namespace {

// The generator's state for a row: the seed and the row number, mixed so that neighbouring rows draw unrelated
// sequences.
std::uint32_t RowState(int seed, int row) {
  std::uint32_t h =
      static_cast<std::uint32_t>(seed) * 0x9E3779B1u ^ (static_cast<std::uint32_t>(row) + 1u) * 0x85EBCA77u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

struct Noise {
  int Density;
  int Strength;
  int Step;  // A draw divided by it lies in 0 .. 2 strength (+1 at most).
  bool Tint;
  bool Match;
  bool Monochrome;
  int TintStep[3];  // Red, green, blue: a draw divided by it lies in 0 .. the tint.
  Bgr24 MatchColour;

  explicit Noise(const CAddNoiseParams& p)
      : Density(std::clamp(p.Density, 1, 1000)),
        Strength(std::clamp(p.Strength, 1, 255)),
        Step(RandomGenerator::kMax / (2 * Strength)),
        Tint(p.Tint != 0),
        Match(p.ColourMatch != 0),
        Monochrome(p.Monochrome != 0),
        TintStep{RandomGenerator::kMax / std::max<int>(p.TintRed, 1),
                 RandomGenerator::kMax / std::max<int>(p.TintGreen, 1),
                 RandomGenerator::kMax / std::max<int>(p.TintBlue, 1)},
        MatchColour(WithRgb(Bgr24{}, RedOf(p.MatchColour), GreenOf(p.MatchColour), BlueOf(p.MatchColour))) {}

  Bgr24 Apply(Bgr24 pixel, RandomGenerator& random) const {
    const int distance = Match ? 3 * (std::abs(MatchColour.R - pixel.R) + std::abs(MatchColour.G - pixel.G) +
                                      std::abs(MatchColour.B - pixel.B))
                               : 0;
    if (random.Next() / 32 + distance > Density) return pixel;
    const auto level = [](int value) { return std::clamp(value, 0, 255); };
    if (Monochrome) {
      const int grey = level(pixel.R + Draw(random));
      return WithRgb(pixel, grey, grey, grey);
    }
    int red = Draw(random);
    int green = Draw(random);
    int blue = Draw(random);
    if (Tint) {
      red += random.Next() / TintStep[0];
      green += random.Next() / TintStep[1];
      blue += random.Next() / TintStep[2];
    }
    return WithRgb(pixel, level(pixel.R + red), level(pixel.G + green), level(pixel.B + blue));
  }

  int Draw(RandomGenerator& random) const { return random.Next() / Step - Strength; }
};

}  // namespace

// Whole-source bands know which rows they write, so every row starts its own generator wherever it is worked.
CAddNoise::CAddNoise() : Effect({.FilterID = 30, .NameStringID = 8135, .Bands = Banding::WholeSource}) {}

DIBHandle CAddNoise::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  const Noise noise(params);
  const int seed = std::clamp(params.Seed, 1, 999);
  return RenderRows<Bgr24>(*source, params, [&](ImageView<const Bgr24> in, ImageView<Bgr24> out, RowRange rows) {
    return ForEachRowInOrder(rows, ByRow(progress, in.Height()), [&](int y) {
      RandomGenerator random(RowState(seed, y));
      std::ranges::transform(in.Row(y), out.Row(y).begin(), [&](Bgr24 pixel) { return noise.Apply(pixel, random); });
    });
  });
}

}  // namespace qor
