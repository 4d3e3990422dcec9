// How one layer pixel is laid onto one base pixel: a blend mode forms a result from the two, and an opacity mixes the
// base toward it.
//
// Products are shifted, not divided by the maximum: a multiply of white with white gives 254 (65534), not 255.
// Arithmetic shifts round toward minus infinity, so a mix always lies between the base and the result.
#pragma once

#include <cstdint>

#include "image/pixel.h"
#include "platform/random.h"

namespace qor {

/// What a blend forms per channel from base b and layer l; s is the screen value l + b - l b / max. Codes that name
/// no mode here (16, and above 17; above 15 at 16 bits) leave the base as it is.
enum class BlendMode : std::int32_t {
  Normal = 0,       ///< l, the fourth word included.
  Screen = 1,       ///< s.
  Multiply = 2,     ///< (l b) >> 8 (>> 16).
  Dodge = 3,        ///< b + (l A) >> 7 (>> 15) up to the maximum, A the mean of the base's three channels.
  Burn = 4,         ///< b - ((max - l)(max - A)) >> 8 down to 0; at 16 bits the same in doubles.
  Overlay = 5,      ///< 2 ((l b) >> 8) for a base below half, else 2 s - max.
  Difference = 6,   ///< |b - l|.
  Darken = 7,       ///< min(b, l).
  Lighten = 8,      ///< max(b, l).
  HardLight = 9,    ///< Overlay with the test on the layer.
  SoftLight = 10,   ///< Between a darkened and a lightened base, weighted by l / max.
  Hue = 11,         ///< HSL of (layer hue, base saturation, base lightness).
  Saturation = 12,  ///< HSL of (base hue, layer saturation, base lightness).
  Color = 13,       ///< HSL of (layer hue, layer saturation, base lightness).
  Luminosity = 14,  ///< HSL of (base hue, base saturation, layer lightness).
  Dissolve = 15,    ///< The whole layer pixel or the whole base pixel, by chance; the opacity is the chance.
  /// At 8 bits only: the overlay result mixed toward the screen result by a weight 0..255; normal without one.
  OverlayScreenMix = 17,
};

/// Blends the layer onto the base in place. After the mode's result r is formed, an opacity of 255 or more gives r,
/// and below it each byte becomes b + ((r - b) x opacity) >> 8; an opacity of 0 leaves the base in every mode.
///
/// `mixWeight` serves OverlayScreenMix only (held within 0..255). Dissolve takes the layer when the next number of
/// `random` modulo 100 is below opacity x 100 / 255 (so always at 255, never below 3); without a generator it draws
/// the first number of one seeded with 1, every time.
void IP_BlendPixel8(Bgr24& base, Bgr24 layer, std::uint32_t opacity, BlendMode mode, const int* mixWeight = nullptr,
                    RandomGenerator* random = nullptr);

/// The same for 64-bit pixels and opacities 0..65535, with >> 16. At full opacity normal and dissolve take the
/// layer's fourth word; every other mode, and every mix below full opacity, keeps the base's.
void IP_BlendPixel16(Rgba64& base, const Rgba64& layer, std::uint32_t opacity, BlendMode mode,
                     RandomGenerator* random = nullptr);

/// The normal blend alone: 255 or more copies the layer, otherwise b + ((l - b) x opacity) >> 8; 0 or less leaves
/// the base.
void IP_LerpPixel24(Bgr24& base, Bgr24 layer, int opacity);
/// The same with 65535 and >> 16; below full opacity the fourth word keeps the base's.
void IP_LerpPixel16(Rgba64& base, const Rgba64& layer, int opacity);

}  // namespace qor
