#include "develop/processor/lighting_stage.h"

#include <algorithm>

#include "develop/processor/develop_processor.h"
#include "develop/processor/local_adjustments.h"
#include "image/depth_conversion.h"

namespace qor {
namespace {

// The map variant of the lighting stage: levels weighted by an inverse power of their difference.
constexpr int kLightingMapVariant = 2;
constexpr int kRawSteps = 6;
constexpr int kRgbSteps = 5;
constexpr int kMapSteps = 5;

}  // namespace

LightingMapPlan PlanLightingMaps(int width, int height, bool singleScale) {
  LightingMapPlan plan;
  plan.MaxRadius = std::max(std::min(width, height), 0) / 2;
  plan.MinRadius = singleScale ? plan.MaxRadius : plan.MaxRadius / 5;
  plan.Mode = singleScale ? 0 : 1;
  return plan;
}

Progress LightingMapProgress(const Progress& whole, bool raw) {
  const double steps = raw ? kRawSteps : kRgbSteps;
  const double first = raw ? 1 : 0;
  return whole.Slice(first / steps, (first + kMapSteps) / steps);
}

Progress LightingRawProgress(const Progress& whole) { return whole.Slice(0.0, 1.0 / kRawSteps); }

bool CDevelopProcessor::RenderLighting(const DIBHandle& image, const CDevelopParams& settings,
                                       const std::uint64_t* sourceStamp) {
  if (!image) return false;
  const LightingMapPlan plan =
      PlanLightingMaps(image->GetWidth(), image->GetHeight(), settings.Lighting.UseResponseCurves != 0);
  const DIBHandle minMap = m_LocalContrast.GetMinDIB();
  const DIBHandle maxMap = m_LocalContrast.GetMaxDIB();
  const bool fits = minMap && maxMap && minMap->GetSize() == image->GetSize() && maxMap->GetSize() == image->GetSize();
  // Maps this stage built, still held, of the image's size and kind, for the same radii and plane, and for the same
  // camera data when the source is RAW.
  const bool ours = fits && CurrentMapGeneration() != 0 && m_LightingMaps.MaxRadius == plan.MaxRadius &&
                    m_LightingMaps.MinRadius == plan.MinRadius && m_LightingMaps.Mode == plan.Mode &&
                    SameLightSource(m_LightingMaps.Source, MakeLightHistogramKey(*image));
  if (ours && (!sourceStamp || (m_LightingMaps.HasStamp && m_LightingMaps.Stamp == *sourceStamp))) return true;
  // Whatever is held now is not for this image: a stamp or a key that matched them would hand them on.
  m_LocalContrast.ClearMinMaxCache();
  m_LightingMaps = {};
  m_LightHistogramsValid = false;

  const Progress progress = settings.GetProgress();
  const bool raw = m_RenderSettings.IsRaw;
  DIBHandle working = image;
  if (raw) {
    // The maps of a camera image are those of its camera rendering under the settings of a new RGB picture: the
    // first of a pair of colour passes, without histograms.
    CDevelopParams neutral(false);
    neutral.SetProgress(LightingRawProgress(progress));
    LocalAdjustmentsCall call;
    call.PassOn = false;
    call.HistogramsOff = true;
    call.FirstSet = true;
    call.Final = false;
    RECT region = working->GetRect();
    working = RenderLocalAdjustments(working, region, neutral, call);
    if (!working) return false;
  }
  const std::uint32_t flags = working->GetFlags();
  if (!IP_ReduceTo8BitsPerChannel(working)) return false;
  working->AddFlags(flags);

  m_LocalContrast.SetKeepCache(true);
  m_LocalContrast.SetCreateMinMaxHistograms(false);
  m_LocalContrast.SetCreateResultHistogram(false);
  if (!m_LocalContrast.PrecomputeMinMaxDIBs(working, plan.MaxRadius, plan.MinRadius, plan.Mode, kLightingMapVariant,
                                            false, LightingMapProgress(progress, raw), sourceStamp)) {
    return false;
  }
  m_LightingMaps.Generation = ++m_LightingMapBuilds;
  m_LightingMaps.MinMap = m_LocalContrast.GetMinDIB().Get();
  m_LightingMaps.MaxMap = m_LocalContrast.GetMaxDIB().Get();
  m_LightingMaps.MaxRadius = plan.MaxRadius;
  m_LightingMaps.MinRadius = plan.MinRadius;
  m_LightingMaps.Mode = plan.Mode;
  m_LightingMaps.HasStamp = sourceStamp != nullptr;
  m_LightingMaps.Stamp = sourceStamp ? *sourceStamp : 0;
  m_LightingMaps.Source = MakeLightHistogramKey(*image);
  return true;
}

}  // namespace qor
