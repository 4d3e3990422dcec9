/*
 * Decides from the settings which detail steps a render needs, then carries a picture through
 * crop, noise reduction, blur and sharpening in that order. The decisions are gathered in one plan
 * before the first effect runs, because the progress slices need the total weight up front. Each
 * step takes the handle that the step before it returned, and an empty handle from any of them
 * ends the render with an empty result. The sharpening filter lives in the processor and keeps
 * planes between renders, so a digest of its inputs is held beside it to tell when they are stale.
 */
#include "develop/processor/detail_stage.h"

#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "develop/processor/develop_processor.h"
#include "develop/processor/render_terms.h"
#include "develop/processor/variable_blur.h"
#include "effects/detail/nlm_denoise.h"
#include "effects/filters/warp/crop.h"
#include "image/picture_fingerprint.h"
#include "platform/rect.h"

namespace qor {
namespace {

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) { return MixHash(hash, value); }

// Hashes the bit pattern, so 0.0 and -0.0 count as different; that can only cost a needless
// rebuild of the planes.
std::uint64_t MixReal(std::uint64_t hash, double value) { return Mix(hash, std::bit_cast<std::uint64_t>(value)); }

std::uint64_t MixRect(std::uint64_t hash, const RECT& rect) {
  // The cast through 32 bits keeps every coordinate distinct, negative ones included, without sign
  // extension.
  for (const LONG v : {rect.left, rect.top, rect.right, rect.bottom}) hash = Mix(hash, static_cast<std::uint32_t>(v));
  return hash;
}

bool AnyDetailList(const CDevelopParams& s, auto test) {
  return test(s.DetailBrushes) || test(s.DetailGradients) || test(s.DetailRadialGradients);
}

bool AnyDetailListHas(const CDevelopParams& s, OverlayAdjustment adjustment) {
  return AnyDetailList(s, [&](const OverlayList& list) { return list.HasOverlayAdjustment(adjustment); });
}

// Everything that the sharpening filter's cached planes and edge map may have been made from: the picture, the
// record of the run and the detail lists with their masks. Equal digests let the cache serve again.
std::uint64_t SharpenerInputDigest(const DIBHandle& image, const CUnsharpMaskParams& params,
                                   const CDevelopParams& settings) {
  // The picture enters by content, not by handle, so a new object with the same pixels still
  // matches. The in-place flag and the progress stay out of the digest, so a change of them alone
  // does not drop the planes.
  std::uint64_t hash = Mix(0, DetailImageDigest(image));
  for (const int v : {params.Amount, params.Threshold, params.Detail, params.MaskAmount, int{params.FastPath},
                      int{params.ShowMask}, int{params.CropFlag}, int{params.ShowSelectedMask}}) {
    hash = Mix(hash, static_cast<std::uint32_t>(v));
  }
  hash = MixRect(hash, {0, 0, params.MadeSize.cx, params.MadeSize.cy});
  hash = MixRect(hash, {0, 0, params.NeededSize.cx, params.NeededSize.cy});
  hash = MixReal(MixReal(hash, params.Radius), params.m_fSizeScale);
  hash = MixRect(hash, params.CropRect);
  const OverlayList* const lists[] = {&settings.DetailBrushes, &settings.DetailGradients,
                                      &settings.DetailRadialGradients};
  for (const OverlayList* list : lists) {
    for (const int v : {list->Active, list->SelectedIndex, static_cast<int>(list->OverlayColor)}) {
      hash = Mix(hash, static_cast<std::uint32_t>(v));
    }
    hash = MixRect(MixRect(hash, list->MaskRect), list->AffectedArea);
    for (const OverlayRecord& record : list->Records) {
      for (const int v : {record.Enabled, record.Active, record.Contrast, record.Saturation, record.Clarity,
                          record.Sharpness, record.ExtraAmount, record.Feathering, record.ShowMask}) {
        hash = Mix(hash, static_cast<std::uint32_t>(v));
      }
      hash = MixReal(MixReal(hash, record.Exposure), record.FillLight);
      // Digesting the mask's pixels catches a mask that was painted on in the same object; a
      // record without a mask adds 0.
      hash = Mix(hash, DetailImageDigest(record.Mask));
    }
  }
  return hash;
}

// 1 / the detail scale in single precision, for the effects that scale mask positions; none when that is no finite
// positive number, which no mask position could be scaled by.
std::optional<float> InverseDetailScale(const DevelopRenderSettings& render) {
  // A scale of 0.25 gives 4; a scale of 0 gives infinity and is refused below.
  const float inverse = static_cast<float>(1.0 / render.DetailScale);
  if (!(std::isfinite(inverse) && inverse > 0.0f)) return std::nullopt;
  return inverse;
}

}  // namespace

DetailSharpening DetailSharpeningAt(int radius, int amount, double scale) {
  double r = radius * scale;
  // Written as a negated test so that a NaN is raised to 1 too.
  if (!(r >= 1.0)) r = 1.0;
  const float rf = static_cast<float>(r);
  // rf widened back, so that the amount shrinks by exactly what the radius was raised by.
  const double a = amount * scale / (static_cast<double>(rf) / radius);
  // Radius 2, amount 100, scale 0.25: r = 0.5 is raised to 1, and 100 x 0.25 / (1 / 2) gives 50.
  // With radius 8, r = 2 needs no raising and 25 / (2 / 8) keeps the full 100.
  return {.Radius = rf, .Amount = RoundHalfAway<int>(a)};
}

DetailStagePlan PlanDetailStage(const CDevelopParams& settings, const DevelopRenderSettings& render,
                                bool useDetailScale, bool withDetailBrushes) {
  DetailStagePlan plan;
  const NoiseReductionGroup& noise = settings.NoiseReduction;
  const bool switches = render.NoiseSwitches[0] || render.NoiseSwitches[1];
  plan.NoiseNeeded = IsNoiseReductionNeeded(settings, render);
  plan.SharpenNeeded = IsSharpeningNeeded(settings, render);
  const bool brushNoise = withDetailBrushes && AnyDetailListHas(settings, OverlayAdjustment::ExtraAmount);
  // A detail record's request alone is not enough: with both amounts at 0 and no switch set, the
  // step is skipped.
  plan.Noise = (plan.NoiseNeeded || brushNoise) && (noise.Luma > 0 || noise.Color > 0 || switches);
  // The weight follows NoiseNeeded, not Noise. A noise step that runs only for a detail record
  // weighs 0, so a sharpening that is needed as well gets the whole progress range.
  plan.NoiseWeight = plan.NoiseNeeded ? 10.0 : 0.0;
  plan.SharpenWeight = plan.SharpenNeeded ? 1.0 : 0.0;
  plan.Scale = useDetailScale ? render.DetailScale : 1.0;

  plan.Blur = withDetailBrushes && AnyDetailListHas(settings, OverlayAdjustment::Blurring);
  plan.BlurOverlay = !plan.SharpenNeeded;
  plan.Shown =
      AnyDetailList(settings, [](const OverlayList& list) { return list.Active && list.GetActiveOverlayIndex() >= 0; });
  // At most one step can run with a total weight of 0: this flag excludes the noise step, so the
  // two never both claim the whole range.
  plan.DrawOverlay = withDetailBrushes && plan.Shown && !plan.Noise && !plan.Blur;

  const SharpeningGroup& sharpening = settings.Sharpening;
  const DetailSharpening strength = DetailSharpeningAt(sharpening.Radius, sharpening.Amount, plan.Scale);
  plan.Radius = strength.Radius;
  plan.Amount = strength.Amount;
  // Unlike Brushes, this ignores withDetailBrushes, as Shown does; both still bar in-place
  // sharpening when the lists take no part.
  plan.SharpBrushes = AnyDetailListHas(settings, OverlayAdjustment::Sharpness);
  plan.Brushes = withDetailBrushes && plan.SharpBrushes;
  // A needed sharpening can still drop out through rounding: amount 1 and radius 1 at scale 0.25
  // give 0.25, which rounds to 0.
  plan.Sharpen = (plan.SharpenNeeded || plan.DrawOverlay) &&
                 (plan.Amount > 0 || plan.Brushes || render.ShowSharpeningMask || plan.DrawOverlay);
  return plan;
}

Progress DetailStepProgress(const Progress& whole, double done, double weight, double total) {
  if (total == 0) return whole;
  const double span = whole.End - whole.Start;
  // With both steps needed over a range of 0 to 1, noise takes 0 to 10/11 and sharpening 10/11 to
  // 1.
  return whole.Between(whole.Start + span * done / total, whole.Start + span * (done + weight) / total);
}

// The seed of 1 belongs to present images only; a missing one skips the fingerprint.
std::uint64_t DetailImageDigest(const DIBHandle& image) { return image ? MixHash(1, PictureFingerprint(*image)) : 0; }

// When no step runs, the handle returned is the source itself, so a caller that must keep its
// source unchanged has to compare and copy, as the detail preview does.
DIBHandle CDevelopProcessor::RenderDetail(const DIBHandle& source, const RECT* cropRect, const CDevelopParams& settings,
                                          bool useDetailScale, bool mayWorkInPlace, bool withDetailBrushes) {
  if (!source) return {};
  const DevelopRenderSettings& render = m_RenderSettings;
  const Progress whole = settings.GetProgress();

  // 1. Crop. A rectangle of no area asks for none; one with a negative corner or side is refused.
  DIBHandle working = source;
  if (cropRect) {
    const RECT& crop = *cropRect;
    if (crop.left < 0 || crop.top < 0 || crop.right < crop.left || crop.bottom < crop.top) return {};
    // A crop of the full picture is skipped, which leaves `working` equal to `source` and so still
    // the caller's picture for the in-place tests below.
    if (!IsEmpty(crop) && crop != source->GetRect()) {
      CCropParams cut;
      cut.Rect = crop;
      working = CCrop().Apply(source, cut);
      if (!working) return {};
    }
  }

  // 2. Every decision before any further step.
  const DetailStagePlan plan = PlanDetailStage(settings, render, useDetailScale, withDetailBrushes);
  const double total = plan.NoiseWeight + plan.SharpenWeight;
  double done = 0;

  // 3. Noise.
  if (plan.Noise) {
    const NoiseReductionGroup& noise = settings.NoiseReduction;
    CPyramidNLMDenoiseParams denoise;
    denoise.Scale = static_cast<float>(plan.Scale);
    denoise.LumaAmount = static_cast<float>(noise.Luma);
    denoise.LumaDetail = static_cast<float>(noise.LumaStrength);
    denoise.ColorAmount = static_cast<float>(noise.Color);
    denoise.ColorDetail = 1.0f;
    denoise.LumaDetailPreview = render.NoiseSwitches[0];
    denoise.ColorDetailPreview = render.NoiseSwitches[1];
    denoise.SetProgress(DetailStepProgress(whole, done, plan.NoiseWeight, total));
    // Once the handle differs from the source, the pixels are no longer the caller's and may be
    // overwritten without permission.
    denoise.m_bInPlace = mayWorkInPlace || working != source;
    working = CPyramidNLMDenoise().Apply(working, denoise);
    if (!working) return {};
    done = plan.NoiseWeight;
  }

  // 4. The blur of the detail records with a negative Sharpness.
  if (plan.Blur) {
    // The scale is checked only where a step uses it, so a render without blur or sharpening does
    // not fail over it. It comes from the render settings even when useDetailScale is false.
    const std::optional<float> inverseScale = InverseDetailScale(render);
    if (!inverseScale) return {};
    CVariableBlurParams blur;
    blur.Settings = &settings;
    blur.Overlay = plan.BlurOverlay;
    blur.m_fSizeScale = *inverseScale;
    blur.WorkRect = render.ViewRect;
    // The blur has no weight in the total, so it receives the callback and its context but no
    // slice.
    blur.m_pfnProgress = settings.m_pfnProgress;
    blur.m_pProgressContext = settings.m_pProgressContext;
    working = CVariableBlur().Apply(working, blur);
    if (!working) return {};
  }

  // 6. Sharpening, which also draws the selected mask when nothing before it did.
  if (!plan.Sharpen) return working;
  const std::optional<float> inverseScale = InverseDetailScale(render);
  if (!inverseScale) return {};
  const SharpeningGroup& sharpening = settings.Sharpening;
  CUnsharpMaskParams sharpen;
  sharpen.Amount = plan.Amount;
  sharpen.Radius = plan.Radius;
  sharpen.Threshold = sharpening.Threshold;
  sharpen.Detail = sharpening.Detail;
  sharpen.MaskAmount = sharpening.MaskAmount;
  sharpen.ShowMask = render.ShowSharpeningMask;
  sharpen.CropFlag = false;
  sharpen.MadeSize = working->GetSize();
  sharpen.NeededSize = working->GetSize();
  sharpen.FastPath = render.QualityCode == 2;
  sharpen.SetProgress(DetailStepProgress(whole, done, plan.SharpenWeight, total));
  sharpen.m_bInPlace = !plan.SharpBrushes && !plan.Shown && (mayWorkInPlace || working != source);
  sharpen.DevelopParams = &settings;
  sharpen.ShowSelectedMask = render.ShowOverlay;
  sharpen.m_fSizeScale = *inverseScale;
  sharpen.CropRect = render.ViewRect;
  return RunSharpeningStep(working, sharpen, settings, plan.Brushes);
}

DIBHandle CDevelopProcessor::RunSharpeningStep(const DIBHandle& image, const CUnsharpMaskParams& params,
                                               const CDevelopParams& settings, bool brushes) {
  // The filter keys its planes by radius alone: whatever else they were made from is checked here.
  const std::uint64_t key = SharpenerInputDigest(image, params, settings);
  // A run with brushes drops the planes even when the key matches.
  if (brushes || !m_SharpenerKeyValid || key != m_SharpenerKey) {
    m_SharpeningFilter.ClearCache();
  }
  // Cleared before the filter runs, so that the old key cannot vouch for planes that this run
  // replaces; it becomes valid again only after a result.
  m_SharpenerKeyValid = false;
  DIBHandle result = m_SharpeningFilter.Apply(image, params);
  if (!result) {
    // A cancelled run may leave planes half made.
    m_SharpeningFilter.ClearCache();
    return {};
  }
  // This key was taken before the filter ran, since an in-place run overwrites the very pixels it
  // digests.
  m_SharpenerKey = key;
  m_SharpenerKeyValid = true;
  return result;
}

}  // namespace qor
