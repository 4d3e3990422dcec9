// The per-pixel pass of the colour and tone render. Each row is worked twice: pass 1 renders the camera data of each
// pixel (gains, highlight recovery, fill light, camera matrix with highlight reconstruction, camera curve) into a row
// buffer; pass 2 takes the buffer through the colour work (defringe, lighting, colour processor, cross-process, split
// tone, tone curves, contrast, working space) and writes the result. Everything is worked out beforehand
// (colour_tone_render.h); the pass only reads its plan. Levels are 0..65535, held in ints between the steps.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "develop/processor/colour_tone_render.h"
#include "develop/settings/overlay_masks.h"
#include "develop/stages/advanced_colour.h"
#include "develop/stages/local_contrast.h"
#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// The masks of the three tuning lists (brushes, gradients, radial gradients) for one adjustment; a list without
/// that adjustment has an empty set.
using ListMaskSets = std::array<OverlayMaskSet, 3>;

/// Everything the pass reads. Spans that a step needs but that are empty make that step do nothing.
struct ColourTonePlan {
  ColourToneSwitches On;
  ColourToneValues Values;
  bool PassOn = false;
  bool FirstSet = true;
  bool Final = true;
  /// The source holds only the region.
  bool SourceIsRegion = false;
  int FullWidth = 0;
  int FullHeight = 0;
  /// Top counted from the top. The region is rendered; the loop rectangle is worked (the whole picture with
  /// histograms, so that they describe all of it).
  RECT Region{};
  RECT Loop{};
  int HistogramStep = 1;
  std::uint32_t ColourCount = 3;
  bool LegacyCameraCurve = false;
  /// Count the first histogram in the camera rendering (pass 1) rather than after split tone.
  bool FirstHistogramInCameraPass = false;
  bool UseRenderCurves = false;
  /// The approximate power of two for the local exposure limit.
  bool FastGain = false;

  /// Red, green, blue, fourth word: 65536 entries, or 700 x 256 with local exposure.
  std::array<std::span<const std::uint16_t>, 4> Gain;
  std::span<const std::int32_t> Highlight;
  /// 65536 entries, or 257 x 256 with local fill.
  std::span<const std::uint16_t> Fill;
  /// 65536 entries, or 256 x 256 with local contrast.
  std::span<const std::uint32_t> Contrast;
  /// Brightening and darkening gains in 1/4096ths, darkening offsets; 256 each.
  std::span<const std::uint32_t> LightBrightening;
  std::span<const std::uint32_t> LightDarkening;
  std::span<const std::int32_t> LightOffsets;
  std::span<const std::uint32_t> CameraEncode;
  std::span<const std::uint32_t> CameraDecode;
  std::span<const std::uint32_t> WorkingEncode;
  /// The render settings' curves, red, green, blue.
  std::array<std::span<const std::uint16_t>, 3> RenderCurves;
  /// The processor's tone curves: red, green, blue tables of 65536 one after another.
  std::span<const std::uint16_t> ToneCurves;
  /// 256 x 256 gains of the response table, and the darkening curve.
  std::span<const float> Response;
  LevelGains Darkening = FlatGains();
  std::span<const Rgba64> CrossProcess;
  std::span<const Rgba64> SplitShadow;
  std::span<const Rgba64> SplitHighlight;
  std::span<const double> SplitWeight;
  std::array<float, 256> DefringeWeight{};
  /// Camera colours (red, green, blue, fourth) to the render space; render space to the working space.
  std::array<std::array<float, 4>, 3> CameraMatrix{};
  std::array<std::array<float, 3>, 3> WorkingMatrix{};
  bool HasWorkingMatrix = false;
  double HighlightScale = 1.0;
  const CAdvancedColorProcessor* ColourProcessor = nullptr;

  /// 8-bit images, or null. Map reads add the offsets; every read is held inside its image.
  const CDIB* MinimumMap = nullptr;
  const CDIB* MaximumMap = nullptr;
  const CDIB* EdgeMask = nullptr;
  int MapOffsetX = 0;
  int MapOffsetY = 0;

  ListMaskSets ExposureMasks;
  ListMaskSets FillMasks;
  ListMaskSets SaturationMasks;
  ListMaskSets ContrastMasks;
  /// The shown mask, drawn in OverlayColour over the final result; or null.
  const CDIB* SelectedMask = nullptr;
  Rgba64 OverlayColour{};
  /// Where this mask is 0 the pixel is left as the result image held it (an incremental brush render); or null.
  const CDIB* KeepMask = nullptr;
  double MaskScale = 1.0;
  SIZE MaskSize{};
  int OffsetX = 0;
  int OffsetY = 0;

  /// Count a second histogram at the end of pass 2 (when something after the first point may change the picture and
  /// no preview takes its place).
  bool SecondHistogram = false;
};

/// Histograms of the sampled pixels: 4 x 256 counts of red, green, blue and luminance, one after another.
struct ColourToneHistograms {
  std::array<std::uint32_t, 1024> First{};
  std::array<std::uint32_t, 1024> Second{};
  /// 3 per sampled pixel.
  std::int64_t Samples = 0;
};

/// Runs the pass: reads `source` (64-bit, the full picture or, with SourceIsRegion, the region), writes the region
/// into `result` (64-bit, of the region's size) and the samples into `preview` when given (64-bit, one pixel per grid
/// point). Histograms are added to `histograms` even when cancelled; the sums do not depend on the thread count.
/// False when cancelled. The caller has checked the sizes.
bool RunColourTonePass(const ColourTonePlan& plan, const CDIB& source, CDIB& result, CDIB* preview,
                       ColourToneHistograms& histograms, const Progress& progress);

}  // namespace qor
