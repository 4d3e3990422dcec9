// The Develop processor: renders a develop settings record onto a picture. A host creates one per picture that it
// edits and keeps it while the user works, so that the caches below let a slider change re-render only what it
// affects. The object is a thin front: each group of members below is defined in a file of its own, named in the
// group's comment, and the stages themselves live in the files beside this one.
//
// Image flags. Each stage records in the image's flags word what it applied, so that nothing is applied twice to a
// cached or host-supplied image; a stage that replaces an image adds the old image's flags to the new one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "develop/processor/camera_colour.h"
#include "develop/processor/clone_heal_cache.h"
#include "develop/processor/develop_render_params.h"
#include "develop/processor/dng_lens_correction.h"
#include "develop/processor/vignette_correction.h"
#include "develop/settings/develop_params.h"
#include "develop/settings/overlay_list.h"
#include "develop/stages/advanced_colour.h"
#include "develop/stages/demosaic.h"
#include "develop/stages/light_curve.h"
#include "develop/stages/local_contrast.h"
#include "effects/detail/unsharp_mask.h"
#include "effects/filters/warp/distortion_correction.h"
#include "effects/framework/effect.h"
#include "imaging/histogram_set.h"

namespace qor {

// The call records of the two colour renders, defined with them.
struct ColourToneCall;
struct LocalAdjustmentsCall;

/// What the Develop stages record in an image's flags word.
enum DevelopImageFlag : std::uint32_t {
  DevelopFlagLensCorrected = 1,
  DevelopFlagVignetteCorrected = 2,
  DevelopFlagColourShiftCorrected = 4,
  DevelopFlagFringesRemoved = 8,
  DevelopFlagCloneHealRendered = 16,
  DevelopFlagDemosaiced = 32,
};

/// Where the last render stands.
enum class RenderStatus : std::uint32_t {
  NotSet = 0,
  /// A mode render finished.
  Finished = 1,
  /// A mode render returned without rendering.
  NotRendered = 2,
  /// A render runs, or the last one failed.
  Running = 3,
};

/// How the geometry stage treats the clone and heal strokes.
enum class CloneHealMode : int {
  None = 0,
  /// The strokes are painted on the geometry stage's source first.
  Render = 1,
};

/// The processor is used by one thread at a time. Run through CImageFilter::Apply with a CDevelopParams, after
/// SetRenderSettings; Apply never splits a Develop render into bands. Accepts 24-, 64-bit, 8-bit grey and 16-bit grey
/// images.
class CDevelopProcessor : public Effect<CDevelopProcessor, CDevelopParams> {
 public:
  CDevelopProcessor();
  ~CDevelopProcessor() override;

  // ---- Construction, settings and caches (develop_processor.cpp) ----

  /// Takes new per-call render settings, and drops the caches that the change of mode, view rectangle, view size or
  /// output depth makes stale. Call before the first Apply and whenever the render settings change.
  void SetRenderSettings(const DevelopRenderSettings& settings);
  const DevelopRenderSettings& GetRenderSettings() const { return m_RenderSettings; }
  /// Drops every cache whose inputs differ between the last render's settings and `settings` on `workingSource`,
  /// and remembers the sizes of this render. Runs at the start of every render.
  void InvalidateCaches(const CDevelopParams& settings, const DIBHandle& workingSource);
  /// Drops every cache and resets the remembered state.
  void FlushCaches();
  /// The blurred 8-bit edge mask of the defringe step for `image`; the cached one when it has the image's size.
  /// `scale` multiplies the defringe radius. With `store`, the result (even an empty one) becomes the cache. Empty on
  /// failure or cancel.
  DIBHandle GetEdgeMask(const DIBHandle& image, const CDevelopParams& settings, float scale, bool store);
  void ReleaseSource() override;
  /// The two 256 x 256 light histograms when they are valid, else false and two nulls.
  bool GetLightHistograms(const std::uint32_t** darkening, const std::uint32_t** brightening) const;
  /// Copies of the local contrast maps; true when both are images.
  bool GetLocalContrastMaps(DIBHandle* minimum, DIBHandle* maximum) const;
  /// Marks the histograms of the last colour render invalid and the clipping fractions 0. Returns 0.
  int ResetHistograms();
  RenderStatus GetRenderStatus() const { return m_RenderStatus; }
  const CHistogramSet& GetHistogramSet(int index) const { return m_Histograms[index & 1]; }
  double GetClippingFraction(int index) const { return m_ClippingFractions[index & 1]; }

  // ---- Dispatch and the full render (develop_full_render.cpp) ----

  DIBHandle RenderFull(DIBHandle workingSource, const CDevelopParams& settings);
  /// Demosaics `region` of `source` (the whole source with `inPlace`). Empty on failure or cancel.
  DIBHandle RenderDemosaic(DIBHandle source, const RECT& region, const CDevelopParams& settings, int quality,
                           bool inPlace);
  /// Puts the masks of the list's active records through the geometry of `settings`, so that they line up with the
  /// developed picture.
  void TransformOverlayMasks(OverlayList& list, const CDevelopParams& settings,
                             const DevelopRenderSettings& renderSettings, bool rawRoad);

  // ---- Editing views (develop_views.cpp) ----

  DIBHandle RenderColorToneMode(DIBHandle workingSource, const CDevelopParams& settings);
  DIBHandle RenderDetailView(DIBHandle workingSource, const CDevelopParams& settings);
  DIBHandle RenderGeometryMode(DIBHandle workingSource, const CDevelopParams& settings);
  DIBHandle RenderRepairMode(DIBHandle workingSource, const CDevelopParams& settings);
  DIBHandle RenderRepairSource(DIBHandle image, const CDevelopParams& settings, const RECT& region, int offsetX,
                               int offsetY);

  // ---- Detail preview (develop_detail_preview.cpp) ----

  /// One rectangle of the developed full-resolution picture, of the rectangle's size; empty on failure.
  DIBHandle RenderDetailPreview(const RECT& rect, const CDevelopParams& settings);
  /// `in` grown to cover the clone/heal strokes that reach it and their clone sources.
  RECT WidenRectForCloneSources(const RECT& in, const CDevelopParams& settings, SIZE full) const;

  // ---- Queries (develop_queries.cpp) ----

  /// The developed colour of one RAW pixel (four 16-bit words) as blue, green, red bytes; false when the camera
  /// colour is not set up.
  bool PreviewRawPixel(const std::uint16_t raw[4], std::uint8_t bgr[3], bool useAsShotBalance);

  // ---- Colour and tone (colour_tone_render.cpp, colour_tone_pass.cpp) ----

  /// See colour_tone_render.h for the call record.
  DIBHandle RenderColorTone(DIBHandle source, RECT& region, const CDevelopParams& settings, const ColourToneCall& call);

  // ---- Geometry (geometry_stage.cpp, view_regions.cpp) ----

  DIBHandle RenderGeometry(const DIBHandle& source, const CDevelopParams& settings, bool inPlace, bool skipVignette,
                           bool skipColourFringe, bool ignoreRawOrientation, CloneHealMode cloneHealMode,
                           CloneHealCacheHandle cloneHealCache);
  DIBHandle ApplyVignetteCorrection(bool inPlace, DIBHandle source, const CDevelopParams& settings,
                                    const RECT* region = nullptr, const SIZE* fullSize = nullptr);
  RECT MapViewRectToSource(const CDevelopParams& settings, SIZE source, const RECT& in);
  DIBHandle RenderGeometryRegion(const DIBHandle& regionImage, const CDevelopParams& settings, SIZE fullSize,
                                 RECT& region, const RECT& target, bool inPlace, bool skipVignette);
  DIBHandle RenderDetailViewGeometry(const CDevelopParams& settings);

  // ---- Local adjustments (local_adjustments.cpp) ----

  /// See local_adjustments.h for the call record.
  DIBHandle RenderLocalAdjustments(const DIBHandle& source, RECT& region, const CDevelopParams& settings,
                                   const LocalAdjustmentsCall& call);

  // ---- Clone and heal (clone_heal_stage.cpp) ----

  /// Paints the settings' clone and heal strokes onto the cache's picture with this processor's render settings; see
  /// RenderCloneHealStrokes in clone_heal_stage.h. Empty on failure or cancel.
  DIBHandle RenderCloneHeal(const CDevelopParams& settings, CloneHealCacheHandle cache, SIZE sourceSize,
                            const CropGroup* cropOverride);

  // ---- Detail (detail_stage.cpp) ----

  DIBHandle RenderDetail(DIBHandle source, const RECT* cropRect, const CDevelopParams& settings, bool useDetailScale,
                         bool mayWorkInPlace, bool withDetailBrushes);

  // ---- Lighting (lighting_stage.cpp, light_curve_setup.cpp) ----

  /// Makes the local contrast maps ready for `image`; false on failure or cancel.
  bool RenderLighting(DIBHandle image, const CDevelopParams& settings, const std::uint64_t* sourceStamp = nullptr);

 protected:
  DIBHandle Render(const DIBHandle& source, const CDevelopParams& settings) override;

 private:
  // ---- Construction, settings and caches ----
  DevelopRenderSettings m_RenderSettings;
  CDevelopParams m_LastSettings{false};
  SIZE m_LastSourceSize{};
  SIZE m_LastViewSize{};
  SIZE m_LastReferenceSize{};
  std::uint32_t m_LastDemosaicBit = 0;
  RenderStatus m_RenderStatus = RenderStatus::NotSet;
  RECT m_PreviewRect{};
  DIBHandle m_GeometryCache;
  DIBHandle m_GeometryLDCache;
  DIBHandle m_DetailCacheViewRes;
  DIBHandle m_DetailPreview;
  DIBHandle m_RepairCache;
  DIBHandle m_EdgeMaskCache;
  CloneHealCacheHandle m_CloneHealCache;
  /// Three tables of 65536 levels, built by the colour stages.
  std::vector<std::uint16_t> m_ToneCurveTable;
  std::vector<std::uint16_t> m_ExposureTable;
  double m_ExposureTableKey = 0.0;
  CLocalContrastEnhancement m_LocalContrast;
  CLCELightCurve m_LightCurves;
  /// 256 x 256 counts each; rows are local-minimum (darkening) or local-maximum (brightening) levels.
  std::vector<std::uint32_t> m_DarkeningHistogram;
  std::vector<std::uint32_t> m_BrighteningHistogram;
  bool m_LightHistogramsValid = false;
  CDevelopParams m_LightHistogramSettings{false};
  std::unique_ptr<CAdvancedColorProcessor> m_ColourProcessor;
  std::unique_ptr<CColorCurveSet> m_ColourCurveSet;
  std::unique_ptr<CDemosaik> m_Demosaic;
  CVignetteCorrection m_VignetteFilter;
  CDistortionCorrection m_DistortionFilter;
  CDNGLensCorrection m_LensFilter;
  CUnsharpMask m_SharpeningFilter;
  std::array<CHistogramSet, 2> m_Histograms;
  std::array<double, 2> m_ClippingFractions{};
  CDevelopColorRenderer m_ColourRenderer;

  // Each stage adds the private helpers and keys that it needs below its own heading.

  // ---- Colour and tone ----

  // ---- Geometry ----

  // ---- Local adjustments ----

  // ---- Clone and heal ----

  // ---- Detail ----

  // ---- Lighting ----
};

}  // namespace qor
