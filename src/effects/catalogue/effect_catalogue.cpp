/*
 * Keeps one constant table of the effect classes and builds effects and their settings from it.
 * Each row pairs a class name with two factory functions and the ID, if there is one, by which a
 * band worker asks for the class. Lookup by name hands out a pointer to the row, while lookup by
 * ID goes straight to a new effect object. The thread procedure joins these steps for one band: it
 * clears the record's result, builds the effect from the record's ID, runs it on the record's
 * source and settings, and turns an exception into an empty result.
 */
#include "effects/catalogue/effect_catalogue.h"

#include <algorithm>

#include "effects/detail/convolve.h"
#include "effects/detail/gaussian_blur.h"
#include "effects/detail/hybrid_median.h"
#include "effects/detail/median.h"
#include "effects/detail/nlm_denoise.h"
#include "effects/detail/pyramid_noise_removal.h"
#include "effects/detail/sobel.h"
#include "effects/detail/unsharp_mask.h"
#include "effects/filters/colour/channel_mixer.h"
#include "effects/filters/colour/colorize.h"
#include "effects/filters/colour/curves.h"
#include "effects/filters/colour/gamma.h"
#include "effects/filters/colour/hsl.h"
#include "effects/filters/colour/negative.h"
#include "effects/filters/colour/point_colour.h"
#include "effects/filters/colour/split_tone.h"
#include "effects/filters/stylise/add_noise.h"
#include "effects/filters/stylise/circle_frame.h"
#include "effects/filters/stylise/clouds.h"
#include "effects/filters/stylise/crayon_drawing.h"
#include "effects/filters/stylise/crosshatch.h"
#include "effects/filters/stylise/dauber.h"
#include "effects/filters/stylise/edge_detect.h"
#include "effects/filters/stylise/emboss.h"
#include "effects/filters/stylise/glowing_edges.h"
#include "effects/filters/stylise/oil_paint.h"
#include "effects/filters/stylise/old_photo.h"
#include "effects/filters/stylise/pencil.h"
#include "effects/filters/stylise/pixelate.h"
#include "effects/filters/stylise/radial_blur.h"
#include "effects/filters/stylise/scattered_tiles.h"
#include "effects/filters/stylise/stained_glass.h"
#include "effects/filters/stylise/weave.h"
#include "effects/filters/stylise/zoom_blur.h"
#include "effects/filters/warp/crop.h"
#include "effects/filters/warp/distortion_correction.h"
#include "effects/filters/warp/free_angle_rotate.h"
#include "effects/filters/warp/perspective_correction.h"
#include "effects/filters/warp/polar_warps.h"
#include "effects/resize/resample_effect.h"

namespace qor {
namespace {

// The lowest and highest ID that a worker looks up; outside them it builds nothing.
constexpr int kFirstWorkerID = 1;
// Must rise along with the table: a row with a higher ID would still be found by name, but no
// worker could build it.
constexpr int kLastWorkerID = 43;

template <class EffectClass>
constexpr EffectEntry Entry(std::string_view className, int workerID = 0) {
  // The lambdas capture nothing, so they convert to the plain function pointers of the entry and
  // the table can be constexpr. Each names the base class pointer as its result because a lambda
  // returning a pointer to the derived class would not convert.
  return {className, workerID, [] { return std::unique_ptr<CImageFilter>(std::make_unique<EffectClass>()); },
          [] { return std::unique_ptr<CFilterParams>(std::make_unique<typename EffectClass::Params>()); }};
}

// The nonzero IDs must stay distinct, since a search stops at the first match. Rows without an ID
// share 0.
constexpr EffectEntry kEffects[] = {
    // Colour and tone.
    Entry<CNegative>("CNegative"),
    Entry<CHSL>("CHSL", 1),
    Entry<CSolarize>("CSolarize", 11),
    Entry<CThreshold>("CThreshold", 14),
    Entry<CColorize>("CColorize", 18),
    Entry<CChannelMixer>("CChannelMixer", 26),
    Entry<CSaturation>("CSaturation", 29),
    Entry<CPosterize>("CPosterize", 33),
    Entry<CRGB>("CRGB", 39),
    Entry<CCurves>("CCurves"),
    Entry<CSplitTone>("CSplitTone", 43),
    Entry<CGamma>("CGamma"),
    // Blur, sharpen and noise.
    Entry<CSobel>("CSobel", 2),
    Entry<CConvolve>("CConvolve", 4),
    Entry<CHybridNoiseRemoval>("CHybridNoiseRemoval", 9),
    Entry<CGaussianBlur>("CGaussianBlur", 10),
    Entry<CMedian>("CMedian", 31),
    Entry<CPyramidNoiseRemoval>("CPyramidNoiseRemoval", 37),
    Entry<CUnsharpMask>("CUnsharpMask", 40),
    Entry<CPyramidNLMDenoise>("CPyramidNLMDenoise"),
    // Stylise and texture.
    Entry<CPencil>("CPencil"),
    Entry<CCrosshatch>("CCrosshatch", 12),
    Entry<CEdgeDetect>("CEdgeDetect"),
    Entry<CStainedGlass>("CStainedGlass"),
    Entry<CEmboss>("CEmboss", 13),
    Entry<COilPaint>("COilPaint", 17),
    Entry<CAddNoise>("CAddNoise", 30),
    Entry<CAntialiasAroundCircle>("CAntialiasAroundCircle", 32),
    Entry<CScatteredTiles>("CScatteredTiles", 34),
    Entry<CWeave>("CWeave", 35),
    Entry<CClouds>("CClouds"),
    Entry<CRadialBlur>("CRadialBlur"),
    Entry<CZoomBlur>("CZoomBlur"),
    Entry<CCrayonDrawing>("CCrayonDrawing"),
    Entry<CDauber>("CDauber"),
    Entry<CPixelate>("CPixelate"),
    Entry<COld>("COld"),
    Entry<CGlowingEdges>("CGlowingEdges"),
    // Geometry and warps.
    Entry<CRipple>("CRipple", 6),
    Entry<CSwirl>("CSwirl", 19),
    Entry<CBulge>("CBulge", 20),
    Entry<CRadialWaves>("CRadialWaves", 23),
    Entry<CShear>("CShear", 24),
    Entry<CFreeAngleRotate>("CFreeAngleRotate", 21),
    Entry<CDistortionCorrection>("CDistortionCorrection", 22),
    Entry<CPerspectiveCorrection>("CPerspectiveCorrection", 36),
    Entry<CCrop>("CCrop"),
    Entry<CResample>("CResample", 7),
};

}  // namespace

// The span views the static table, so it stays valid and costs no copy.
std::span<const EffectEntry> GetEffectCatalogue() { return kEffects; }

const EffectEntry* FindEffect(std::string_view className) {
  // The match is exact, case included: "CSwirl" is found, "cswirl" is not.
  const auto* found = std::ranges::find(kEffects, className, &EffectEntry::ClassName);
  return found != std::end(kEffects) ? found : nullptr;
}

std::unique_ptr<CImageFilter> CreateFilterWorker(int filterID) {
  // Without the lower bound, ID 0 would match the first row that has no worker, CNegative, and
  // build it.
  if (filterID < kFirstWorkerID || filterID > kLastWorkerID) return nullptr;
  const auto* found = std::ranges::find(kEffects, filterID, &EffectEntry::WorkerID);
  // Gaps inside the range end here: 3 matches no row and gives null, while 9 builds
  // CHybridNoiseRemoval.
  return found != std::end(kEffects) ? found->MakeEffect() : nullptr;
}

// The try block spans the whole body, as an exception leaving a noexcept function would end the
// program.
void FilterThreadProc(FilterThreadRecord& record) noexcept try {
  // Cleared first, so that the early return below or an unknown ID cannot leave an earlier run's
  // picture looking like this band's result.
  record.Result.Release();
  if (!record.Source || !record.Params) return;
  const std::unique_ptr<CImageFilter> worker = CreateFilterWorker(record.FilterID);
  if (worker) record.Result = worker->Run(record.Source, *record.Params);
} catch (...) {
  // The band counts as failed, whatever the effect threw.
  record.Result.Release();
}

}  // namespace qor
