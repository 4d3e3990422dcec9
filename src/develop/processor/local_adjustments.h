// The colour and tone stage of an RGB picture, with the adjustments painted by tuning brushes and gradients. One pass
// over the rows of a region does, per pixel and in this order: exposure with highlight recovery (per pixel under
// exposure masks), the lighting curves over the local minimum and maximum maps, fill light, contrast and the black and
// white levels (per pixel under fill and contrast masks), white balance, the colour processor (saturation, vibrance,
// hue curves or bands, black and white; per pixel under saturation masks), cross-process, split tone and the tone
// curves. It gathers the histograms on the way, and then hands clarity, soft focus and the post-crop vignette to the
// last tuning stage. Grey pictures take the exposure, lighting, tone and master tone-curve steps; the steps that need
// colour (white balance, colour processor, cross-process, split tone, clipping and mask display) pass them by. A RAW
// picture goes to the RAW colour render instead.
#pragma once

#include "develop/processor/render_terms.h"
#include "develop/stages/tuning_stage.h"
#include "image/dib.h"

namespace qor {

/// CDevelopProcessor::RenderLocalAdjustments(source, region, settings, call) renders `region` (pixels of the full
/// picture, top counted from the top) of a 24- or 64-bit, 8- or 16-bit grey source into a new image of the region's
/// size, depth and flags, or into the settings' destination image when it names one (then only where the selected
/// brush's mask is not 0). When a tuning list shows an overlay and the brushes' affected area is not empty, that area
/// replaces `region`. The source and the masks are only read. Empty when the region leaves the picture, the
/// destination differs from it in size or depth, the lighting applies without minimum and maximum maps that cover
/// the region, a table cannot be built, memory runs out or the progress callback cancels. Progress is reported over
/// the settings' range, in percent, by the calling thread. The histograms, when asked for, go to the processor's two
/// histogram sets and its clipping fractions.
///
/// What the local-adjustment render takes besides the source, the region and the settings.
struct LocalAdjustmentsCall {
  /// Handed to the RAW colour render as its pass flag: the source already carries exposure and white balance.
  bool PassOn = false;
  /// No histograms.
  bool HistogramsOff = true;
  /// 8-bit local minimum and maximum maps of the lighting; empty ones are taken from the processor's local contrast.
  DIBHandle MinimumMap;
  DIBHandle MaximumMap;
  /// Handed to the RAW colour render as its first-set and final flags.
  bool FirstSet = true;
  bool Final = true;
  /// When Differs is set, Width x Height is the full picture, which the masks cover, and the source holds only the
  /// region.
  ViewSizeRecord Size;
  /// X and Y are added to every mask column and row (when the sum stays strictly inside the mask); Use keeps the
  /// post-crop vignette off.
  OffsetRecord Offset;
};

/// The exposure curve at one level: x = level / max (paletteLevel / max with `palette`); with h > 0 the highlights
/// are pulled down, x + (ln(1 - 0.99 x) / ln 0.01 - x) x 0.3 h; with a gain other than 1, x goes through the exposure
/// tone curve of that gain. Returns trunc(x max + 0.5), which may pass max for gains above 1; 0 for a max below 1.
int ExposureLevel(int level, bool palette, int paletteLevel, int max, double h, double gain);

/// The fill-light, contrast and levels curve at one level of 0..max: x = level / max is stretched from black..white
/// (fractions of max; not when they are equal); with c not 0 it moves by c towards a sine S-curve centred on `mid`;
/// it is held within 0..1; with f2 not 0 it is lifted as ln((a - 1) x + 1) / ln a. Returns trunc(x max + 0.5), within
/// 0..max.
int ToneLevel(int level, int max, double mid, double white, double black, double c, double f2, double a);

/// The c of ToneLevel for a contrast slider value: C x 0.02 above 0, else C x 0.01.
double ContrastFactor(double contrast);
/// The f2 and a of ToneLevel for a fill-light value f: f2 = f^2, a = 20 f2 + 1.
struct FillLightTerms {
  double F2 = 0;
  double A = 1;
};
FillLightTerms FillLightTermsOf(double fill);

/// A record for the last tuning stage with what is asked for of the settings: the global clarity
/// ("Exposure.ClarityStrength"), the four soft-focus values and the four post-crop vignette values; and the settings
/// themselves with their progress callback and context. Everything else keeps its default.
CDevelopTuningPartIIIParams FillTuningPartIIIParams(const CDevelopParams& settings, bool clarity, bool softFocus,
                                                    bool vignette);
/// The blur radius (pixels) of the last tuning stage on a picture of `width` x `height` pixels: 2 % of its diagonal,
/// rounded half to even in single precision, and at least 1.
int TuningBlurRadius(double width, double height);

}  // namespace qor
