// The colour and tone render of a camera image: what it decides from the settings, the tables it hands to the
// per-pixel pass (colour_tone_pass.h), and the cross-process curves. Levels are 16-bit: M = 65535, tables of 65536.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "develop/processor/develop_render_params.h"
#include "develop/processor/render_terms.h"
#include "develop/settings/develop_params.h"
#include "image/dib.h"
#include "image/pixel.h"

namespace qor {

/// How CDevelopProcessor::RenderColorTone is asked to render, after the region and the settings. The images are
/// shared, never changed.
struct ColourToneCall {
  /// The source already carries exposure and white balance (it is the camera rendering of a first call): the gains
  /// are not applied again.
  bool PassOn = false;
  /// No histograms.
  bool HistogramsOff = false;
  /// Render the camera data: highlight recovery, fill light, camera matrix, camera curve. Without it the gained
  /// values go on unchanged.
  bool FirstSet = true;
  /// Do the colour work, and let clarity, soft focus, the post-crop vignette, the lighting, the histograms, the
  /// clipping display and the overlay tint apply.
  bool Final = true;
  /// With Differs, Width x Height is the full picture and the source holds only the region.
  ViewSizeRecord Size;
  /// 8-bit local minimum and maximum maps of the lighting; empty takes those of the processor's local contrast.
  DIBHandle MinimumMap;
  DIBHandle MaximumMap;
  /// Not read: callers pass it for symmetry with the first call of a pair.
  DIBHandle WorkingImage;
  /// 8-bit edge image of the region's size, for the defringe step; empty means no defringe.
  DIBHandle EdgeMask;
  bool NoPostCropVignette = false;
  /// Added to the column and row of every overlay-mask read, when the sum stays inside the mask.
  int OffsetX = 0;
  int OffsetY = 0;
};

/// The call of one pass of the RAW colour render (see ColourPassCall) over a region of `size`: the pass's switches and
/// images; the second pass (Pass 1) takes its source as already gained. The post-crop vignette switch and the overlay
/// offsets keep their defaults.
ColourToneCall ColourToneCallOf(const ColourPassCall& pass, const ViewSizeRecord& size);

/// What the render applies, decided once per call.
struct ColourToneSwitches {
  bool LocalExposure = false;
  bool LocalFill = false;
  bool LocalContrast = false;
  bool LocalSaturation = false;
  bool Histograms = false;
  bool ClippingDisplay = false;
  bool Lighting = false;
  bool SingleScaleLighting = false;
  bool HighlightRecovery = false;
  bool Fill = false;
  bool Contrast = false;
  bool Colour = false;
  bool Vibrance = false;
  bool Defringe = false;
  bool PostCropVignette = false;
  bool Clarity = false;
  bool SoftFocus = false;
  bool Tuning = false;
  bool CrossProcess = false;
  bool SplitTone = false;
  bool ToneCurves = false;
  bool Preview = false;
  /// Some of the three tuning lists has an active overlay.
  bool AnyListActive = false;
};

/// The numbers the render works out of the settings. Every one is finite, whatever the settings hold.
struct ColourToneValues {
  /// In EV with local exposure; otherwise a gain (2^Exposure x BiasGain).
  double Exposure = 1.0;
  /// 1 with the legacy camera curve, else 2 to the render profile's exposure bias.
  double BiasGain = 1.0;
  /// Highlight recovery strength, 0..1.
  double Highlight = 0.0;
  /// FillLight with local fill, else FillLight squared.
  double Fill = 0.0;
  int Contrast = 0;
  int Saturation = 0;
  int Vibrance = 0;
  /// In hue units where 1.0 is the full circle.
  double DefringeHue = 0.8;
  float DefringeStrength = 0.0f;
  float SplitShadows = 0.0f;
  float SplitHighlights = 0.0f;
  double CrossProcess = 0.0;
  /// The mode of the colour processor: AdvancedHSL.Mode, or 2 for a black-and-white treatment.
  int ColourMode = -1;
};

/// The decisions of one call. `histogramsOff` is the call's flag after the overlay test (which may set it);
/// `edgeMask` says whether the call has an edge mask image.
ColourToneSwitches DecideColourTone(const CDevelopParams& p, const DevelopRenderSettings& rs,
                                    const ColourToneCall& call, bool histogramsOff);
/// The values of one call under these decisions.
ColourToneValues ColourToneValuesOf(const CDevelopParams& p, const DevelopRenderSettings& rs,
                                    const ColourToneSwitches& on);

/// The histogram grid of a picture of this many pixels: max(1, trunc(sqrt(pixels x 0.00001))).
int HistogramStep(std::int64_t pixels);

/// The cross-process curves for levels 0..n (n >= 1), n + 1 entries: with x = i / n, red 1.1 n x^1.3, green
/// n (sin((x - 0.5) pi) + 1) / 2, blue n (0.8 x + 0.1), each rounded to nearest in single precision and held within
/// 0..n. The 16-bit form holds red, green, blue and a fourth word 0; the 8-bit form blue, green, red and 0. Empty for
/// n outside 1..65535 (16-bit) or 1..255 (8-bit).
std::vector<Rgba64> BuildCrossProcessTable16(int n);
std::vector<Bgra32> BuildCrossProcessTable8(int n);

}  // namespace qor
