/*
 * Lays one layer pixel onto one base pixel in place, with the same templates for 8-bit and 16-bit
 * samples. Blend picks a path from the mode: it forms a complete result pixel from the base and
 * the layer, then MixToward moves the base toward that result by the opacity. The result has to be
 * complete before the base is written, since the means and the HSL values are read from the whole
 * base. Dissolve leaves this path: it copies the whole layer pixel or nothing. The only state kept
 * between calls is the caller's random generator.
 */
#include "imaging/blend.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/hsl.h"
#include "platform/rounding.h"

namespace qor {
namespace {

/// Levels are worked in 64 bits: at 16 bits a product of two levels passes 31 bits.
using Level = std::int64_t;

// The constants that let one formula serve both depths, derived from the pixel's sample type.
template <class Pixel>
struct Depth {
  static constexpr Level kMax = kMaxLevel<Pixel>;
  /// The shift that stands for a division by the maximum: 8 or 16.
  static constexpr int kShift = 8 * sizeof(SampleOf<Pixel>);
  /// The first level of the upper half: 128 or 32768.
  static constexpr Level kHalf = kMax / 2 + 1;
  // Chooses the double formulas of Burn and SoftLight, and compiles OverlayScreenMix out of Blend.
  static constexpr bool kIsDeep = kShift == 16;
};

/// What the per-channel modes need to know of the whole base pixel.
struct BaseMean {
  // Rounded down: channels 10, 20 and 31 give 61 / 3 = 20. Dodge uses it at both depths, Burn and
  // SoftLight only at 8 bits.
  Level Integer;    // (c0 + c1 + c2) / 3
  double Fraction;  // (c0 / max + c1 / max + c2 / max) / 3, summed in memory order.
};

template <class Pixel>
BaseMean MeanOf(const Pixel& base) {
  using D = Depth<Pixel>;
  Level sum = 0;
  double fraction = 0;
  for (int i = 0; i < 3; ++i) {
    sum += Channel(base, i);
    fraction += static_cast<double>(Channel(base, i)) / static_cast<double>(D::kMax);
  }
  // The factor is a rounded third, so the last bit can differ from a division by 3. The deep modes
  // truncate later, where such a bit can move a level by one.
  return {sum / 3, fraction * 0.3333333333333333};
}

// Divides by the maximum, because a shift could leave the range: white on white would give 510 -
// 254 = 256, which wraps to 0 in a byte. The division gives 510 - 255 = 255.
template <class Pixel>
Level Screen(Level b, Level l) {
  return l + b - l * b / Depth<Pixel>::kMax;
}

// `test` picks the half and is either b or l. The upper branch can't go negative, as the screen
// value is at least `test`: 2 * 128 - 255 = 1. At 8 bits, b = 100 and l = 200 give 2 * 78 = 156
// when b is tested.
template <class Pixel>
Level Overlay(Level test, Level b, Level l) {
  using D = Depth<Pixel>;
  return test < D::kHalf ? 2 * ((l * b) >> D::kShift) : 2 * Screen<Pixel>(b, l) - D::kMax;
}

template <class Pixel>
Level Burn(Level b, Level l, const BaseMean& mean) {
  using D = Depth<Pixel>;
  if constexpr (D::kIsDeep) {
    const double bf = static_cast<double>(b) / 65535.0;
    const double lf = static_cast<double>(l) / 65535.0;
    return Truncate<Level>(std::max((bf - (1 - lf) * (1 - mean.Fraction)) * 65535.0, 0.0));
  } else {
    // Held at 0 because the caller narrows without a check: b = 100, l = 55 and a mean of 100 give
    // 100 - 121.
    return std::max<Level>(b - (((D::kMax - l) * (D::kMax - mean.Integer)) >> 8), 0);
  }
}

template <class Pixel>
Level SoftLight(Level b, Level l, const BaseMean& mean) {
  using D = Depth<Pixel>;
  if constexpr (D::kIsDeep) {
    const double bf = static_cast<double>(b) / 65535.0;
    const double lf = static_cast<double>(l) / 65535.0;
    const double darkFraction = bf - (1 - lf) * (1 - mean.Fraction) * 0.25;
    const Level dark = darkFraction > 0 ? Truncate<Level>(darkFraction * 65535.0) : 0;
    const double lightFraction = std::min((mean.Fraction * lf * 2 + bf) * 0.5, 1.0);
    const Level light = Truncate<Level>(lightFraction * 65535.0);
    return Truncate<Level>(static_cast<double>(dark) * (1 - lf) + static_cast<double>(light) * lf);
  } else {
    // A shift by 10 is Burn's shift by 8 and a further quarter. With b = 100, l = 55 and a mean of
    // 100, dark is 100 - 30 = 70, light is (42 + 100) >> 1 = 71, and the weighted result truncates
    // to 70.
    const Level dark = std::max<Level>(b - (((255 - l) * (255 - mean.Integer)) >> 10), 0);
    const Level light = std::min<Level>((((l * mean.Integer) >> 7) + b) >> 1, 255);
    const double w = static_cast<double>(l) / 255.0;
    return Truncate<Level>((1 - w) * static_cast<double>(dark) + w * static_cast<double>(light));
  }
}

// Each case must stay within 0 to the maximum, since PerChannelResult casts the level to the
// sample type without clamping.
template <class Pixel>
Level ChannelResult(BlendMode mode, Level b, Level l, const BaseMean& mean) {
  using D = Depth<Pixel>;
  switch (mode) {
    case BlendMode::Screen: return Screen<Pixel>(b, l);
    case BlendMode::Multiply: return (l * b) >> D::kShift;
    // One bit less of shift doubles the product, so the sum can pass the maximum and needs the
    // cap.
    case BlendMode::Dodge: return std::min(b + ((l * mean.Integer) >> (D::kShift - 1)), D::kMax);
    case BlendMode::Burn: return Burn<Pixel>(b, l, mean);
    case BlendMode::Overlay: return Overlay<Pixel>(b, b, l);
    case BlendMode::Difference: return std::abs(b - l);
    case BlendMode::Darken: return std::min(b, l);
    case BlendMode::Lighten: return std::max(b, l);
    case BlendMode::HardLight: return Overlay<Pixel>(l, b, l);
    case BlendMode::SoftLight: return SoftLight<Pixel>(b, l, mean);
    default: return b;
  }
}

// Relies on the four HSL codes being adjacent in BlendMode, as IsPerChannel does on Screen to
// SoftLight.
constexpr bool IsHslMode(BlendMode mode) { return mode >= BlendMode::Hue && mode <= BlendMode::Luminosity; }

/// The base's colour rebuilt from hue, saturation and lightness taken from the base or the layer as the mode says;
/// the fourth word stays the base's.
template <class Pixel>
Pixel HslResult(const Pixel& base, const Pixel& layer, BlendMode mode) {
  const Hsl b = HslOf(base);
  const Hsl l = HslOf(layer);
  Hsl mixed = b;
  switch (mode) {
    case BlendMode::Hue: mixed.H = l.H; break;
    case BlendMode::Saturation: mixed.S = l.S; break;
    case BlendMode::Color: mixed = {l.H, l.S, b.L}; break;
    // Stands for Luminosity, the one HSL mode left once Blend has tested IsHslMode.
    default: mixed.L = l.L; break;
  }
  return WithHsl(base, mixed);
}

constexpr bool IsPerChannel(BlendMode mode) { return mode >= BlendMode::Screen && mode <= BlendMode::SoftLight; }

/// The base with its three colour channels replaced by the mode's result; the fourth word stays the base's.
template <class Pixel>
Pixel PerChannelResult(const Pixel& base, const Pixel& layer, BlendMode mode) {
  // Taken once from the untouched base, so that all three channels see the same mean.
  const BaseMean mean = MeanOf(base);
  Pixel result = base;
  for (int i = 0; i < 3; ++i) {
    const Level level = ChannelResult<Pixel>(mode, Channel(base, i), Channel(layer, i), mean);
    Channel(result, i) = static_cast<SampleOf<Pixel>>(level);
  }
  return result;
}

/// Moves the base toward the result by opacity / max; at full opacity the base becomes the result, fourth word too.
template <class Pixel>
void MixToward(Pixel& base, const Pixel& result, std::uint32_t opacity) {
  using D = Depth<Pixel>;
  // Full opacity needs its own path: the shift alone would take 0 toward 255 only as far as 65025
  // >> 8 = 254.
  if (opacity >= D::kMax) {
    base = result;
    return;
  }
  for (int i = 0; i < 3; ++i) {
    const Level b = Channel(base, i);
    const Level r = Channel(result, i);
    // The difference is signed, so small steps are uneven: at opacity 1, a base of 10 goes to 9
    // for a result of 9, but stays at 10 for a result of 11.
    Channel(base, i) = static_cast<SampleOf<Pixel>>(b + (((r - b) * opacity) >> D::kShift));
  }
}

template <class Pixel>
void Dissolve(Pixel& base, const Pixel& layer, std::uint32_t opacity, RandomGenerator* random) {
  using D = Depth<Pixel>;
  const int drawn = random ? random->Next() : RandomGenerator(1).Next();
  // A percentage rounded down: an opacity of 128 at 8 bits gives 12800 / 255 = 50, so draws of 0
  // to 49 take the layer.
  const Level threshold = std::min<Level>(opacity, D::kMax) * 100 / D::kMax;
  if (drawn % 100 < threshold) base = layer;
}

template <class Pixel>
void Blend(Pixel& base, const Pixel& layer, std::uint32_t opacity, BlendMode mode, const int* mixWeight,
           RandomGenerator* random) {
  // Returns before Dissolve can draw, so a pixel with no opacity doesn't advance the generator.
  if (opacity == 0) return;
  if (mode == BlendMode::Normal) {
    MixToward(base, layer, opacity);
  } else if (IsPerChannel(mode)) {
    MixToward(base, PerChannelResult(base, layer, mode), opacity);
  } else if (IsHslMode(mode)) {
    MixToward(base, HslResult(base, layer, mode), opacity);
  } else if (mode == BlendMode::Dissolve) {
    Dissolve(base, layer, opacity, random);
  } else if constexpr (!Depth<Pixel>::kIsDeep) {
    if (mode != BlendMode::OverlayScreenMix) return;
    if (!mixWeight) {
      MixToward(base, layer, opacity);
      return;
    }
    Pixel mix = PerChannelResult(base, layer, BlendMode::Overlay);
    // Screen is formed from the base, which is still unchanged here, and not from `mix`. The clamp
    // comes before the cast, as a negative weight would become a huge unsigned one and count as
    // full.
    MixToward(mix, PerChannelResult(base, layer, BlendMode::Screen),
              static_cast<std::uint32_t>(std::clamp(*mixWeight, 0, 255)));
    MixToward(base, mix, opacity);
  }
}

}  // namespace

void IP_BlendPixel8(Bgr24& base, Bgr24 layer, std::uint32_t opacity, BlendMode mode, const int* mixWeight,
                    RandomGenerator* random) {
  Blend(base, layer, opacity, mode, mixWeight, random);
}

void IP_BlendPixel16(Rgba64& base, const Rgba64& layer, std::uint32_t opacity, BlendMode mode,
                     RandomGenerator* random) {
  Blend(base, layer, opacity, mode, nullptr, random);
}

void IP_LerpPixel24(Bgr24& base, Bgr24 layer, int opacity) {
  // The test must come before the cast: a negative opacity would turn into a large unsigned value
  // and copy the layer.
  if (opacity > 0) MixToward(base, layer, static_cast<std::uint32_t>(opacity));
}

void IP_LerpPixel16(Rgba64& base, const Rgba64& layer, int opacity) {
  if (opacity > 0) MixToward(base, layer, static_cast<std::uint32_t>(opacity));
}

}  // namespace qor
