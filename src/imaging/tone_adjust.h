// Point operations on tone: the combined tone adjustment, per-channel levels and the exposure tone curve.
#pragma once

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// One tone adjustment. Levels are in the image's own units: 0..255, or 0..65535 for 64-bit images (M below). The
/// defaults change nothing but the stretch from black to white, which they leave at 0..255.
struct ToneAdjustParams {
  int Black = 0;        ///< Input level that becomes 0.
  int White = 255;      ///< Input level that becomes M; must be above Black.
  int Midtone = 0;      ///< Weight of the sine S-curve, 2 % a unit: 50 is the full curve.
  int Brightness = 0;   ///< Offset in percent of M.
  double Exposure = 0;  ///< Stops, applied through ToneCurve500 with a = 2^Exposure.
  double Gamma = 1;     ///< Output = input^(1 / Gamma).
  double Contrast = 0;  ///< Strength of the logarithmic contrast curve and of the saturation tied to it.
};

/// Adjusts an 8-, 24- or 64-bit image into a target of its size and depth (it may be the source), through a table
/// built once for the call. Each level t (as a share of M, or the green of each colour table entry of an 8-bit
/// image) goes through, in order: for Contrast c < 0, a blend by -0.3 c towards ln(1 - 0.99 t) / ln 0.01; the stretch
/// (t M - Black) M / (White - Black); the S-curve and brightness; the exposure curve; the gamma (below Black the level
/// is 0 there); for c > 0, ln(t (X - 1) + 1) / ln X with X = 20 c^2 + 1. Levels round half up and clip to 0..M.
/// A non-zero contrast then moves colours from their weighted luminance by s = 1 + 0.4 c (c > 0) or 1 - 0.2 c (c < 0).
/// An 8-bit target gets the grey ramp and the table's level for each index (an index beyond a short colour table takes
/// its last entry's level). With `showClipping`, a 24- or 64-bit pixel of which a channel newly reaches M becomes pure
/// red, else one of which a channel newly falls to 0 pure green. The fourth word is the source's. Reports each new
/// percent of the rows. False for other depths, a target that does not match, Black >= White, or when cancelled.
bool IP_ToneAdjust(const CDIB& source, CDIB& target, const ToneAdjustParams& params, bool showClipping = false,
                   const Progress& progress = {});

/// Levels of each channel of a 24- or 64-bit image, into a target of its size and depth (it may be the source), from
/// the Black, White and Gamma of one record for each channel: M ((i - Black) / (White - Black))^(1 / Gamma), 0 below
/// Black, rounded half up and clipped to 0..M. With `showClipping`, a pixel of which a source channel lies above its
/// White becomes pure red, else one of which a channel lies below its Black pure green. The fourth word is the
/// source's. Reports each new percent of the rows. False for other depths, a target that does not match, a record
/// with Black >= White, or when cancelled.
bool IP_ChannelLevels(const CDIB& source, CDIB& target, const ToneAdjustParams& red, const ToneAdjustParams& green,
                      const ToneAdjustParams& blue, bool showClipping = false, const Progress& progress = {});

/// (ln(((b^(x^e) - 1) / (b - 1)) a^e (b - 1) + 1) / ln b)^(1 / e), for x in 0..1. a = 1 gives x; a above 1 raises the
/// curve, past 1 near x = 1, so callers limit the result; a below 1 lowers it. Not a number where the logarithm has
/// no value.
double ToneCurve(double x, double a, double base, double exponent);
/// ToneCurve with base 500 and exponent 3.
double ToneCurve500(double x, double a);

/// IP_ToneAdjust into a new image of the source's size and depth (an 8-bit one with the grey ramp). Empty for
/// another depth, a refused record, when memory runs out or when cancelled.
DIBHandle IP_ToneAdjustDIB(const DIBHandle& source, const ToneAdjustParams& params, bool showClipping = false,
                           const Progress& progress = {});

/// IP_ChannelLevels into a new image of the source's size and depth. Empty in the same cases.
DIBHandle IP_ChannelLevelsDIB(const DIBHandle& source, const ToneAdjustParams& red, const ToneAdjustParams& green,
                              const ToneAdjustParams& blue, bool showClipping = false, const Progress& progress = {});

}  // namespace qor
