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
#include <optional>
#include <span>
#include <vector>

#include "develop/processor/camera_colour.h"
#include "develop/processor/clone_heal_cache.h"
#include "develop/processor/develop_render_params.h"
#include "develop/processor/dng_lens_correction.h"
#include "develop/processor/render_terms.h"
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
struct ColourToneSwitches;
struct ColourToneValues;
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
  /// The strokes are painted only into the caller's clone/heal cache; the stage's result has none.
  CacheOnly = 2,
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
  /// The blurred 8-bit edge mask of the defringe step for `image`; the cached one when it was made of the same
  /// pixels with the same radius. `scale` multiplies the defringe radius. With `store`, the result (even an empty one)
  /// becomes the cache. Empty on failure or cancel.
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

  /// Every stage on `workingSource`: for RGB sources geometry, clone/heal, the lighting maps, the colour render with
  /// the local adjustments; for RAW sources (which must be 64-bit) the demosaic and the lens correction first and the
  /// two colour passes; then the 8-bit reduction, red-eye and detail. The settings' progress slice is shared among
  /// the stages by their weights. Without the settings' in-place flag neither the source nor the settings' masks
  /// change, and a render that changes nothing gives a copy; the settings' destination image is not used. Empty on
  /// failure or cancel.
  DIBHandle RenderFull(DIBHandle workingSource, const CDevelopParams& settings);
  /// Demosaics `region` of `source` (rows from the top; the whole source, worked on in place, with `inPlace`) with
  /// the render settings' RAW description, and marks the result demosaiced. Empty for a source that is not 64-bit, a
  /// region that is empty or leaves the source, a sub-image count below 1, and on failure or cancel.
  DIBHandle RenderDemosaic(DIBHandle source, const RECT& region, const CDevelopParams& settings, int quality,
                           bool inPlace);
  /// Puts the masks of the list's active records through the geometry of `settings`, so that they line up with the
  /// developed picture. False when a mask could not be put through, or the settings' callback cancelled: that mask is
  /// then empty.
  bool TransformOverlayMasks(OverlayList& list, const CDevelopParams& settings,
                             const DevelopRenderSettings& renderSettings, bool rawRoad);

  // ---- Editing views (develop_views.cpp) ----

  /// The colour and tone view: the view rectangle (all when empty) of the render settings' view image through the
  /// lighting, colour and tone, 8-bit, red-eye (unless suppressed) and detail steps; `workingSource` is not read.
  /// Empty with RenderStatus::NotRendered at quality 1 without detail work, full render or stale light histograms.
  DIBHandle RenderColorToneMode(DIBHandle workingSource, const CDevelopParams& settings);
  /// The detail view: the kept view-resolution picture (geometry, colour and tone, 8-bit and red-eye of the view
  /// rectangle) through the detail step; always a new image. Empty with RenderStatus::NotRendered at quality 1
  /// without the full-render flag.
  DIBHandle RenderDetailView(DIBHandle workingSource, const CDevelopParams& settings);
  /// The geometry editing view: the kept picture (lens, vignette, colour fringes, clone/heal, lighting, colour, 8-bit
  /// and detail steps, not turned or warped) through the geometry, the post-crop vignette and red-eye.
  DIBHandle RenderGeometryMode(DIBHandle workingSource, const CDevelopParams& settings);
  /// The repair view of the view image: the kept developed view rectangle, with the settings' pending stroke (its
  /// source area pasted onto its target through its mask) rendered anew; then red-eye and detail. With a pending
  /// stroke the result is only its target rectangle. Empty when the stroke's target is empty or its source area
  /// leaves the picture.
  DIBHandle RenderRepairMode(DIBHandle workingSource, const CDevelopParams& settings);
  /// Develops `region` (pixels of the view image, rows from the top) of `image` for the repair view: clone/heal
  /// strokes (resampled to the view image's size), lighting, colour and tone with the mask offset (`offsetX`,
  /// `offsetY`), and the 8-bit step. Empty on failure or cancel.
  DIBHandle RenderRepairSource(DIBHandle image, const CDevelopParams& settings, const RECT& region, int offsetX,
                               int offsetY);

  // ---- Detail preview (develop_detail_preview.cpp) ----

  /// `rect` (pixels of the developed full-resolution picture, rows from the top) of the developed picture of the render
  /// settings' first source, 8 bits a channel, named "DevelopMode.DetailPreview". It develops only the part of the
  /// source that the rectangle needs and keeps that developed part, so that a call for the same rectangle whose
  /// settings differ only in sharpening, noise reduction or the detail lists runs the detail stage alone. Empty for an
  /// empty or negative rectangle, one that leaves the developed picture, a missing source, a RAW source that is not
  /// 64-bit, and on failure or cancel; the kept part is then empty.
  DIBHandle RenderDetailPreview(const RECT& rect, const CDevelopParams& settings);
  /// `in` grown to cover the clone/heal strokes that reach it and their clone sources.
  RECT WidenRectForCloneSources(const RECT& in, const CDevelopParams& settings, SIZE full) const;

  // ---- Queries (develop_queries.cpp) ----

  /// The display colour of one RAW sample quad (four 16-bit words, red, green, blue, second green for a colour
  /// camera; the first word for a grey one) as blue, green, red bytes under the camera colour of the last render:
  /// clipped to the maximum sample, scaled to 16 bits with the profile's exposure bias and the white balance (the
  /// as-shot multipliers with `useAsShotBalance`, else the renderer's), through the working-space and as-shot camera
  /// matrices with the highlights held to their hue, the working-space encoding and, when the render settings ask
  /// for it, their curves. False, with `bgr` unchanged, for a colour camera whose camera colour is not set up.
  bool PreviewRawPixel(const std::uint16_t raw[4], std::uint8_t bgr[3], bool useAsShotBalance);

  // ---- Colour and tone (colour_tone_render.cpp, colour_tone_pass.cpp) ----

  /// See colour_tone_render.h for the call record.
  DIBHandle RenderColorTone(const DIBHandle& source, RECT& region, const CDevelopParams& settings,
                            const ColourToneCall& call);

  // ---- Geometry (geometry_stage.cpp, view_regions.cpp) ----

  DIBHandle RenderGeometry(const DIBHandle& source, const CDevelopParams& settings, bool inPlace, bool skipVignette,
                           bool skipColourFringe, bool ignoreRawOrientation, CloneHealMode cloneHealMode,
                           const CloneHealCacheHandle& cloneHealCache);
  DIBHandle ApplyVignetteCorrection(bool inPlace, const DIBHandle& source, const CDevelopParams& settings,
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
  DIBHandle RenderCloneHeal(const CDevelopParams& settings, const CloneHealCacheHandle& cache, SIZE sourceSize,
                            const CropGroup* cropOverride);

  // ---- Detail (detail_stage.cpp) ----

  /// The last stage of a render, in this order: cuts `source` to `cropRect` (rows from the top; null or of no area
  /// keeps all of it), removes noise, blurs where the detail records ask for negative sharpness and sharpens, drawing
  /// the selected detail mask when the render settings show it; detail_stage.h says which steps run and with what.
  /// `useDetailScale` makes the step sizes follow the render settings' detail scale; `mayWorkInPlace` lets the noise
  /// and sharpening steps write into `source`, which is otherwise never written; `withDetailBrushes` lets the detail
  /// lists blur and ask for noise reduction. Gives `source` itself when no step runs. Empty when a step fails or is
  /// cancelled, when `cropRect` has a negative corner or side or leaves the picture, and when a step that places the
  /// detail masks runs with a detail scale that is not a finite number above 0.
  DIBHandle RenderDetail(const DIBHandle& source, const RECT* cropRect, const CDevelopParams& settings,
                         bool useDetailScale, bool mayWorkInPlace, bool withDetailBrushes);

  // ---- Lighting (lighting_stage.cpp, light_curve_setup.cpp) ----

  /// Makes the local contrast maps ready for `image`; false on failure or cancel. The maps are of the 8-bit form of
  /// the image (for a RAW source, of its camera rendering under neutral settings), the maximum map over half the
  /// shorter side and the minimum map over a fifth of that (both over half, from luminance, with the Lighting group's
  /// single scale). Maps of the image's size that this stage built for the same radii and source kind are kept
  /// without a stamp, or for the stamp they were built with; any other call builds them again and makes the light
  /// histograms invalid.
  bool RenderLighting(const DIBHandle& image, const CDevelopParams& settings,
                      const std::uint64_t* sourceStamp = nullptr);

  /// Fills the light curves from the Lighting group of `settings`: the stored curves when its curves flag (HasCurves)
  /// is set, whatever the mode; else by Mode: 0 the Simple amounts, 1 the equaliser points (the first NumEQPoints,
  /// limited to 0..16, of each array; maximum gains 3.5 and 1.5), 2 the Advanced curves fitted to the light histograms
  /// of `image` (PrepareLightHistograms). False, with the curves as they were, for any other mode or when the
  /// histograms cannot be had.
  bool SetupLightCurves(const DIBHandle& image, const CDevelopParams& settings);
  /// Makes the light histograms current for `image`: at once when they are valid and were counted from the present
  /// maps and the same inputs (light_curve_setup.h), also when `image` is of another size (a region of the picture
  /// that the maps are of); else counts them, with camera colour for a RAW source. False when they cannot be counted.
  bool PrepareLightHistograms(const DIBHandle& image, const CDevelopParams& settings);
  /// Counts the light histograms of an 8-bit grey, 16-bit grey, 24-bit or 64-bit picture that is not RAW, after the
  /// settings' exposure and white balance, and hands them to the light curves. False, with the histograms invalid,
  /// when the image or the maps are missing, differ in size, or the count is cancelled.
  bool ComputeLightHistograms(const DIBHandle& image, const CDevelopParams& settings);
  /// The same for the 64-bit camera image of a RAW source: with `applyCameraColour` (and a camera of more than one
  /// colour) through the white-balance and exposure gains, the clip level, the camera matrix, the camera curve and the
  /// tone curves of the render settings; else from the high bytes of the words. False also when the camera colour
  /// cannot be set up.
  bool ComputeLightHistogramsRaw(const DIBHandle& image, const CDevelopParams& settings, bool applyCameraColour);
  /// The light curves as the last set-up left them.
  const CLCELightCurve& GetLightCurves() const { return m_LightCurves; }
  /// The local contrast member with the maps of the last lighting stage.
  const CLocalContrastEnhancement& GetLocalContrast() const { return m_LocalContrast; }
  /// One light histogram (256 x 256, row = local level) while the histograms are valid; empty otherwise.
  std::span<const std::uint32_t> GetLightHistogram(CurveSide side) const;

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
  /// What m_EdgeMaskCache was made from: a digest of the picture's pixels and the blur radius. The camera rendering
  /// that the mask is made of reads more of the settings than any list of groups could name (the tuning brushes, the
  /// single-scale lighting, the render settings' curves), so the mask serves only the same picture again.
  std::uint64_t m_EdgeMaskKey = 0;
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

  /// Empties the images that the editing views and the detail preview keep (not the edge mask), and the sharpener's.
  void DropViewCaches();
  /// The red-eye step: a CDevelopRedEye set up with (region, source size, view size) over `image`, with the settings'
  /// RedEye lists, `progress` and `inPlace`. Empty on failure or cancel.
  DIBHandle RunRedEyeStep(const DIBHandle& image, const RECT& region, SIZE sourceSize, SIZE viewSize,
                          const CDevelopParams& settings, bool inPlace, const Progress& progress);
  /// The RGB colour call (the local-adjustment render) of `image` over `region`. Empty on failure or cancel.
  DIBHandle RunRgbColourCall(const DIBHandle& image, RECT& region, const CDevelopParams& settings,
                             const RgbColourCall& call);
  /// One pass of the RAW colour render of `source` over `region`, with the pass's flags, working image and edge mask,
  /// the size record, no offsets and the post-crop vignette. Empty on failure or cancel.
  DIBHandle RunRawColourPass(const DIBHandle& source, RECT& region, const CDevelopParams& settings,
                             const ColourPassCall& pass, const ViewSizeRecord& size);
  /// Lets the tests see and seed the caches.
  friend struct DevelopProcessorProbe;

  // Each stage adds the private helpers and keys that it needs below its own heading.

  // ---- Colour and tone ----
  /// The four ToneCurves channel curves that m_ToneCurveTable was built from; none when it must be built again.
  std::optional<std::array<ChannelToneCurve, 4>> m_ToneCurveInputs;
  /// Builds m_ToneCurveTable from the settings' ToneCurves unless it holds them already; curves that cannot be built
  /// give the identity, and false.
  bool EnsureToneCurveTable(const CDevelopParams& settings);
  /// Sets up the colour processor for this render; false when its tables cannot be made.
  bool SetupColourToneProcessor(const CDevelopParams& settings, const ColourToneSwitches& on,
                                const ColourToneValues& values);
  DIBHandle RenderColourToneChecked(const DIBHandle& source, RECT& region, const CDevelopParams& settings,
                                    const ColourToneCall& call);

  // ---- Geometry ----
  /// What the lens cache's image was made from; the cache serves only a render with the same inputs.
  struct GeometryLensKey {
    /// A fingerprint of the stage's source: its size, format and pixels.
    std::uint64_t Source = 0;
    bool Vignette = false;
    int VignetteRadius = 0;
    int VignetteStrength = 0;
    int VignetteWhiteLevel = 0;
    bool Mirror = false;
    int QuarterTurn = 0;
    int Amount = 0;
    int Mode = 0;
    int Scale = 100;
    bool EdgeClamp = false;
    bool BackgroundTaps = false;
    std::uint32_t Background = 0;
    int Sampling = 2;
    bool UseFrame = false;
    SIZE FrameSize{};
    RECT SourceRect{};
    int RedCyan = 0;
    int BlueYellow = 0;
    int DefringeAmount = 0;
    int DefringeRadius = 0;
    int DefringeHue = 0;
    float SizeScale = 1.0f;
    bool operator==(const GeometryLensKey&) const = default;
  };
  GeometryLensKey m_GeometryLDCacheKey;
  /// The full picture's size as the lens step frames a working image of `working` pixels.
  SIZE GeometryFullImageSize(SIZE working) const;
  /// The lens step's frame flag for a working image of `working` pixels in a picture of `full` pixels.
  bool GeometrySubView(SIZE working, SIZE full) const;
  /// The white level of a 64-bit RAW vignette: the camera's clip level, held to 1..65535; none when it is not positive.
  std::optional<int> VignetteWhiteLevel(const CDevelopParams& settings) const;

  // ---- Local adjustments ----
  /// The 256 x 256 exposure table of the local exposure: row = level, column = exposure step; built for the highlight
  /// recovery in m_ExposureTableKey and these row levels (the palette's, for an 8-bit picture with one).
  const std::vector<std::uint16_t>& LocalExposureTable(double h, std::span<const int> rowLevels);
  std::vector<int> m_ExposureTableRows;
  /// The tone-curve tables of an RGB picture, with the curves, the level count and the master-only flag they were
  /// built for; null when the curves cannot be built.
  const std::uint16_t* LocalToneCurveTable(const ToneCurveGroup& curves, int levels, bool masterOnly);
  std::vector<std::uint16_t> m_LocalToneCurves;
  ToneCurveGroup m_LocalToneCurveKey;
  int m_LocalToneCurveLevels = 0;
  bool m_LocalToneCurveMasterOnly = false;
  /// A RAW picture's local adjustments: the RAW colour render.
  DIBHandle RenderLocalAdjustmentsRaw(const DIBHandle& source, RECT& region, const CDevelopParams& settings,
                                      const LocalAdjustmentsCall& call);

  // ---- Clone and heal ----

  // ---- Editing views ----
  /// What a view's kept image was read from beyond the settings that InvalidateCaches compares: the pictures, by
  /// fingerprint, so that a picture changed in place or another one of the same size is never answered from a cache.
  struct ViewCacheKey {
    std::uint64_t Working = 0;
    std::uint64_t View = 0;
    SIZE FirstSource{};
    bool operator==(const ViewCacheKey&) const = default;
  };
  ViewCacheKey m_GeometryCacheKey;
  ViewCacheKey m_DetailCacheKey;
  ViewCacheKey m_RepairCacheKey;
  /// The key of a view that reads `working` and the render settings' view and first source images.
  ViewCacheKey ViewCacheKeyOf(const DIBHandle& working) const;
  /// The edge mask that m_EdgeMaskCache held when a view stored it, and the fingerprint of the picture it was made of.
  DIBHandle m_ViewEdgeMaskImage;
  std::uint64_t m_ViewEdgeMaskSource = 0;
  /// The clone/heal manager that the repair view gave a picture, and that picture's fingerprint.
  const CCloneHealCacheMgr* m_RepairCloneManager = nullptr;
  std::uint64_t m_RepairCloneBase = 0;
  /// Whether `image` belongs to the caller or to a cache: such an image is never written in place.
  bool IsKeptImage(const DIBHandle& image, const CDevelopParams& settings) const;
  /// The lighting stage for `image`, with maps kept only when they were made of the same picture.
  bool RunViewLighting(const DIBHandle& image, const CDevelopParams& settings);
  /// The defringe edge mask of `image` through m_EdgeMaskCache, used only when a view stored it for the same picture.
  DIBHandle ViewEdgeMask(const DIBHandle& image, const CDevelopParams& settings);
  /// How a view asks for its colour and tone render.
  struct ViewColourCall {
    /// The size record of both RAW passes and of the RGB call.
    ViewSizeRecord Size;
    /// The RAW colour view: one final pass without defringe; with it, the first pass of the pair gets no size record.
    bool ColourView = false;
    bool NoPostCropVignette = false;
    /// The RGB call's offset record; the RAW passes take X and Y.
    OffsetRecord Offset;
  };
  /// The colour and tone render of a view on `image` over `region`: the RGB colour call, or the RAW colour passes.
  DIBHandle RenderViewColour(DIBHandle image, RECT& region, const CDevelopParams& settings, const ViewColourCall& call);
  /// The DNG lens correction, vignette, colour fringes, clone/heal, lighting, colour, 8-bit and detail steps of the
  /// geometry view on `working`: the image that the view keeps. Empty on failure or cancel.
  DIBHandle BuildGeometryCache(DIBHandle working, const CDevelopParams& settings);
  /// The picture that the detail view keeps: colour, 8-bit and red-eye steps over `region`. Empty on failure.
  DIBHandle BuildDetailCache(const DIBHandle& working, RECT& region, const CDevelopParams& settings);

  // ---- Detail ----
  /// Runs the member sharpening filter on `image`, after dropping its cache when anything that the cache was made
  /// from differs from the last successful run, and always with `brushes` (their masks may have been painted on).
  DIBHandle RunSharpeningStep(const DIBHandle& image, const CUnsharpMaskParams& params, const CDevelopParams& settings,
                              bool brushes);
  /// A digest of the inputs of the sharpening filter's cache, while m_SharpenerKeyValid.
  std::uint64_t m_SharpenerKey = 0;
  bool m_SharpenerKeyValid = false;
  /// Lets the stage's tests give the render settings directly.
  friend struct DetailStageProbe;

  // ---- Detail preview and queries ----
  /// What the kept detail-preview part was developed from, beyond its rectangle: the settings (their detail groups
  /// do not count), the source image and the render settings without their images.
  struct DetailPreviewKey {
    CDevelopParams Settings{false};
    /// Held, so that no later image can take its place unnoticed.
    DIBHandle Source;
    SIZE SourceSize{};
    PixelFormatCode SourceFormat{};
    std::uint32_t SourceFlags = 0;
    DevelopRenderSettings Render;
  };
  std::optional<DetailPreviewKey> m_DetailPreviewKey;
  DetailPreviewKey MakeDetailPreviewKey(const CDevelopParams& settings, const CDIB& source) const;
  bool SameDetailPreviewInputs(const DetailPreviewKey& key, const CDevelopParams& settings, const CDIB& source) const;
  /// Develops `rect` of the developed picture (of `developed` pixels) from the source region `q` that it needs, up
  /// to and with red-eye. Empty on failure or cancel.
  DIBHandle BuildDetailPreview(const RECT& rect, const RECT& q, SIZE developed, const CDevelopParams& settings);

  // ---- Lighting ----
  // What the light histograms were counted from, beside m_LightHistogramSettings. The maps are known by the
  // generation of the lighting stage's build, which no other image can share.
  struct LightHistogramKey {
    bool Raw = false;
    int BitCount = 0;
    SIZE Size{};
    std::uint64_t MapGeneration = 0;
    std::uint32_t Colours = 0;
    std::uint32_t MaxSampleValue = 0;
    std::uint32_t BlackLevel = 0;
    std::uint32_t SampleScale = 0;
    CRAWRenderParams Profile;
    std::array<double, 4> AsShot{};
    bool UseCurves = false;
    std::array<CurveRecord, 4> Curves{};
  };
  // The maps of the last build of the lighting stage, with what they were built from.
  struct LightingMapKey {
    std::uint64_t Generation = 0;
    const CDIB* MinMap = nullptr;
    const CDIB* MaxMap = nullptr;
    int MaxRadius = 0;
    int MinRadius = 0;
    int Mode = 0;
    bool HasStamp = false;
    std::uint64_t Stamp = 0;
    /// The picture the maps were built from (its generation is not used).
    LightHistogramKey Source;
  };
  LightHistogramKey MakeLightHistogramKey(const CDIB& image) const;
  bool SameLightHistogramKey(const LightHistogramKey& key) const;
  /// The same picture kind, depth and size, and for a RAW source the same camera data and render-settings curves.
  static bool SameLightSource(const LightHistogramKey& a, const LightHistogramKey& b);
  /// The generation of the maps that the local contrast member holds now; 0 when they are not the lighting stage's.
  std::uint64_t CurrentMapGeneration() const;
  void StoreLightHistograms(const CDIB& image, const CDevelopParams& settings);
  LightHistogramKey m_LightHistogramKey;
  LightingMapKey m_LightingMaps;
  std::uint64_t m_LightingMapBuilds = 0;
  // The camera curve (power 1/1.8) of the RAW light histograms, built on first need.
  std::vector<std::uint32_t> m_LightCameraCurve;
};

}  // namespace qor
