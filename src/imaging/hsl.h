// Hue, saturation and lightness: the triple that the colour effects and blends work in, and its conversions.
#pragma once

#include <cstdint>
#include <span>

#include "image/pixel.h"

namespace qor {

/// Each of H, S and L lies in 0..1. H is the hue angle over 360 degrees: red 0, yellow 1/6, green 1/3, cyan 1/2,
/// blue 2/3, magenta 5/6; a pure red may come out as 1, which means the same. H = kGreyHue marks a pixel without hue.
struct Hsl {
  static constexpr float kGreyHue = -1.0f;

  float H = kGreyHue;
  float S = 0;
  float L = 0;

  bool IsGrey() const { return H == kGreyHue; }
  bool operator==(const Hsl&) const = default;
};

/// The triple of 8-bit levels 0..255, in single precision. Levels out of range give a triple out of range.
Hsl RGBToHSL8(int red, int green, int blue);
/// The same for 16-bit levels 0..65535.
Hsl RGBToHSL16(int red, int green, int blue);

/// Red, green and blue of a triple, each rounded half up to 0..255. A grey triple, or one without saturation, gives
/// its lightness on all three. Hues of 6H outside 0..6 fall in the sector of red to yellow; values out of range are
/// clamped to the levels' range, never wrapped.
Bgr24 HSLToRGB8(const Hsl& hsl);
/// The same with 0..65535; the fourth word is 0.
Rgba64 HSLToRGB16(const Hsl& hsl);

/// The triples of a row in three arrays, for loops that work on many at once.
struct HslRow {
  std::span<float> H, S, L;
};

/// HslOf each pixel, bit for bit, into the first `pixels.size()` entries of each array, which must hold as many.
/// Without branches per pixel, on the widest instructions that the processor has.
void RowToHsl(std::span<const Bgr24> pixels, const HslRow& out);
void RowToHsl(std::span<const Rgba64> pixels, const HslRow& out);
/// WithHsl(model[x], triple x) into out[x] for each pixel of `out`, bit for bit; `in` and `model` must hold as many.
/// Without branches per pixel, on the widest instructions that the processor has.
void RowFromHsl(const HslRow& in, std::span<const Bgr24> model, std::span<Bgr24> out);
void RowFromHsl(const HslRow& in, std::span<const Rgba64> model, std::span<Rgba64> out);

/// Amounts added to every triple, in the units of the triple.
struct HslShift {
  float Hue = 0;
  float Saturation = 0;
  float Lightness = 0;

  /// The triple moved. Its hue turns by Hue, whole turns taken off, so that it lands in 0..1 however far it goes (1
  /// is red, as 0 is); a grey triple keeps having no hue. Saturation and lightness are clamped to 0..1 after the
  /// addition, a NaN becoming 0.
  Hsl operator()(Hsl hsl) const;
};

/// WithHsl(in[x], shift(HslOf(in[x]))) into out[x] for each pixel of `out`, bit for bit; `in` must hold as many, and
/// may be `out`. Without branches per pixel, on the widest instructions that the processor has.
void RowShiftHsl(std::span<const Bgr24> in, std::span<Bgr24> out, const HslShift& shift);
void RowShiftHsl(std::span<const Rgba64> in, std::span<Rgba64> out, const HslShift& shift);

/// The triple of a colour pixel at its own depth.
inline Hsl HslOf(Bgr24 pixel) { return RGBToHSL8(pixel.R, pixel.G, pixel.B); }
inline Hsl HslOf(Rgba64 pixel) { return RGBToHSL16(pixel.R, pixel.G, pixel.B); }

/// The pixel with its colour replaced by the triple's, at the pixel's depth. The fourth word stays.
inline Bgr24 WithHsl(Bgr24, const Hsl& hsl) { return HSLToRGB8(hsl); }
inline Rgba64 WithHsl(Rgba64 pixel, const Hsl& hsl) {
  const Rgba64 colour = HSLToRGB16(hsl);
  return WithRgb(pixel, colour.R, colour.G, colour.B);
}

}  // namespace qor
