/*
 * Maps each pixel through three tables indexed by its HSL lightness: the shadow weight, the shadow
 * tint and the highlight tint. Render picks the pixel type, and SplitTone builds the tables once
 * for that type's range, then mixes every pixel from one entry of each. The tables share one
 * length, so a single index fits all three.
 */
#include "effects/filters/colour/split_tone.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "imaging/gaussian_curve.h"
#include "imaging/hsl.h"

namespace qor {
namespace {

// The share of the shadow tint at each lightness level, never growing with it.
std::vector<double> ShadowWeights(int balance, int maxLevel) {
  // The centre runs from 0.25 at balance 0 to 1 at 50 or -50; a balance of 20 gives 20 x 0.015 +
  // 0.25 = 0.55.
  const double centre = std::abs(static_cast<double>(balance)) * 0.02 * 0.75 + 0.25;
  std::vector<double> weights(std::size_t{1} + maxLevel);
  BuildGaussianCurve(centre, 0.0, 1.0, 0.216, true, false, weights);
  if (balance >= 0) {
    // Mirrored, so that the plateau lies at the bright end and belongs to the highlight tint.
    std::vector<double> mirrored(weights.size());
    // At balance 50 the curve is 1 throughout, so each entry here is 1 - 1 = 0 and no shadow tint
    // is left.
    for (int i = 0; i <= maxLevel; ++i) mirrored[i] = 1.0 - weights[maxLevel - i];
    weights = std::move(mirrored);
  }
  return weights;
}

// The fully saturated colour of one hue at every lightness level, in single precision.
template <class Pixel>
std::vector<Pixel> Tints(int hueDegrees, int maxLevel) {
  const float hue = static_cast<float>(hueDegrees) * (1.0f / 360.0f);
  std::vector<Pixel> tints(std::size_t{1} + maxLevel);
  for (int i = 0; i <= maxLevel; ++i) {
    const Hsl hsl{hue, 1.0f, static_cast<float>(i) / static_cast<float>(maxLevel)};
    if constexpr (std::is_same_v<Pixel, Bgr24>) {
      tints[i] = HSLToRGB8(hsl);
    } else {
      tints[i] = HSLToRGB16(hsl);
    }
  }
  return tints;
}

template <class Pixel>
bool SplitTone(ImageView<const Pixel> in, ImageView<Pixel> out, const CSplitToningParams& params) {
  using Sample = SampleOf<Pixel>;
  constexpr int kMax = kMaxLevel<Pixel>;
  const float shadowShare = static_cast<float>(params.ShadowsSaturation) * 0.01f * 0.75f;
  const float highlightShare = static_cast<float>(params.HighlightsSaturation) * 0.01f * 0.75f;
  const std::vector<double> weights = ShadowWeights(params.Balance, kMax);
  const std::vector<Pixel> shadows = Tints<Pixel>(params.ShadowsHue, kMax);
  const std::vector<Pixel> highlights = Tints<Pixel>(params.HighlightsHue, kMax);

  return MapPixels(in, out, ByCount(params.GetProgress()), [&](Pixel pixel) {
    // The clamp keeps the index inside the tables should the lightness come out a little beyond
    // 0..1.
    const int index = std::clamp(RoundToEven(HslOf(pixel).L * static_cast<float>(kMax)), 0, kMax);
    const double w = weights[index];
    // Level 100 with shadow tint 200 and a share of 0.75 gives 200 x 0.75 + 100 x 0.25 = 175; if
    // the highlight share is 0 and w is 0.5, the result is 100 x 0.5 + 175 x 0.5 = 137.5, rounded
    // to 138.
    const auto tone = [&](Sample level, Sample shadow, Sample highlight) {
      const float value = static_cast<float>(level);
      const float towardShadow = static_cast<float>(shadow) * shadowShare + value * (1.0f - shadowShare);
      const float towardHighlight = static_cast<float>(highlight) * highlightShare + value * (1.0f - highlightShare);
      return RoundToEven<Sample>(static_cast<float>(towardHighlight * (1.0 - w) + towardShadow * w));
    };
    const Pixel& shadow = shadows[index];
    const Pixel& highlight = highlights[index];
    return WithRgb(pixel, tone(pixel.R, shadow.R, highlight.R), tone(pixel.G, shadow.G, highlight.G),
                   tone(pixel.B, shadow.B, highlight.B));
  });
}

}  // namespace

CSplitTone::CSplitTone() : Effect({.FilterID = 43, .NameStringID = 8200, .Formats = {PF_RGBA64, PF_BGR24}}) {}

DIBHandle CSplitTone::Render(const DIBHandle& source, const Params& params) {
  // With both shares 0 each mix returns the pixel's own level, so the tables and the pass can be
  // spared.
  if (params.ShadowsSaturation == 0 && params.HighlightsSaturation == 0) return source;
  return RenderLike<Bgr24, Rgba64>(*source, [&](auto in, auto out) { return SplitTone(in, out, params); });
}

}  // namespace qor
