// The vocabulary in which every Develop render is written: one-line tests of the settings that decide whether a stage
// runs, and the small call patterns that the renders share (the size and offset records, the pair of colour passes
// of a RAW source, the 8-bit step, the red-eye record).
//
// A group counts as active when its Active flag is set (bActive for ChromaticAberration and LensDistortion). Tests
// that also depend on the render settings take them as their second argument.
#pragma once

#include "develop/processor/develop_render_params.h"
#include "develop/settings/develop_params.h"
#include "develop/stages/develop_stage_params.h"
#include "image/dib.h"
#include "platform/function_ref.h"

namespace qor {

/// Lighting is active and, by its mode: 0, one of the Simple shadows, midtones or highlights is not 0; 1, one of the
/// 16 brightening or 16 darkening EQ points is not 0; 2, always; any other mode, never.
bool HasLightingEffect(const CDevelopParams& s);

/// A RAW source that must be turned or mirrored; a quarter turn or straighten angle of active Rotation; or perspective,
/// lens distortion, crop, vignette or colour fringe correction.
bool IsGeometryActive(const CDevelopParams& s, const DevelopRenderSettings& r);
/// IsGeometryActive without the colour fringes.
bool IsGeometryOrVignetteActive(const CDevelopParams& s, const DevelopRenderSettings& r);
/// IsGeometryActive without the vignette and the colour fringes.
bool IsGeometryActiveExceptColourFringe(const CDevelopParams& s, const DevelopRenderSettings& r);

/// A RAW source; or Exposure, WhiteBalance, ColorProfile, Lighting, ToneCurves, AdvancedHSL, AdvancedBlackAndWhite,
/// SplitTone, PostCropVignette, SoftFocus or Style active; or a tuning list with any adjustment.
bool IsColourToneActive(const CDevelopParams& s, const DevelopRenderSettings& r);
/// Sharpening or a detail list active, and a sharpening amount, a detail record that sharpens, or the sharpening
/// mask shown.
bool IsSharpeningNeeded(const CDevelopParams& s, const DevelopRenderSettings& r);
/// As IsSharpeningNeeded, with a detail record of any non-zero sharpness (blurring too).
bool IsDetailAdjustmentNeeded(const CDevelopParams& s, const DevelopRenderSettings& r);
/// NoiseReduction active with a luma or colour amount, or a noise switch of the render settings set.
bool IsNoiseReductionNeeded(const CDevelopParams& s, const DevelopRenderSettings& r);
/// IsDetailAdjustmentNeeded or IsNoiseReductionNeeded.
bool IsDetailNeeded(const CDevelopParams& s, const DevelopRenderSettings& r);

bool IsQuarterTurnActive(const CDevelopParams& s);
bool IsStraightenActive(const CDevelopParams& s);
/// Perspective active with a slider not 0.
bool IsPerspectiveActive(const CDevelopParams& s);
bool IsLensDistortionActive(const CDevelopParams& s);
/// Crop active with edges other than exactly (0, 0, 1, 1).
bool IsCropActive(const CDevelopParams& s);
/// Vignette active with a strength.
bool IsVignetteActive(const CDevelopParams& s);
/// ChromaticAberration active with a red/cyan or blue/yellow shift or a defringe strength.
bool IsChromaticAberrationActive(const CDevelopParams& s);
bool IsColourShiftActive(const CDevelopParams& s);
bool IsDefringeActive(const CDevelopParams& s);
/// Exposure active with a highlight recovery above 0.
bool IsHighlightRecoveryActive(const CDevelopParams& s);
bool IsVibranceActive(const CDevelopParams& s);
bool IsClarityActive(const CDevelopParams& s);
/// Exposure active with Treatment 1 (black and white), a saturation or a vibrance; or AdvancedHSL active with any
/// non-zero curve entry or slider.
bool IsColourProcessorNeeded(const CDevelopParams& s);
/// SplitTone active with a highlight or shadow saturation.
bool IsSplitToneActive(const CDevelopParams& s);
/// Whether a channel curve changes nothing: gamma exactly 1.0 and either no nodes or exactly the two nodes (0, 0) and
/// (1, 1). Nodes beyond the count are not looked at.
bool IsIdentityToneCurve(const ChannelToneCurve& curve);
/// ToneCurves active and one of its four channel curves not the identity.
bool IsToneCurveActive(const CDevelopParams& s);
bool IsRedEyeActive(const CDevelopParams& s);
/// CloneHeal active with strokes.
bool IsCloneHealActive(const CDevelopParams& s);
bool IsPostCropVignetteActive(const CDevelopParams& s);
bool IsSoftFocusActive(const CDevelopParams& s);
bool IsStyleActive(const CDevelopParams& s);

/// Exposure, ColorProfile, WhiteBalance, ToneCurves, Lighting, AdvancedHSL, AdvancedBlackAndWhite, SplitTone,
/// PostCropVignette, Style and SoftFocus equal, by the settings' group comparers.
bool IsEqualToneGroups(const CDevelopParams& a, const CDevelopParams& b);
/// Sharpening and NoiseReduction equal.
bool IsEqualDetailGroups(const CDevelopParams& a, const CDevelopParams& b);
/// ChromaticAberration, Rotation, LensDistortion, Perspective, Crop and Vignette equal.
bool IsEqualGeometryGroups(const CDevelopParams& a, const CDevelopParams& b);
/// IsEqualGeometryGroups without ChromaticAberration.
bool IsEqualGeometryGroupsExceptCA(const CDevelopParams& a, const CDevelopParams& b);
/// The defringe strength, radius and colour and the active flag of ChromaticAberration equal.
bool IsEqualDefringe(const CDevelopParams& a, const CDevelopParams& b);

/// A RAW source whose render profile's lens model is not a no-op for all planes.
bool HasLensWarp(const DevelopRenderSettings& r);

/// The size that a colour render must treat as the picture's, when it differs from the working image's.
struct ViewSizeRecord {
  bool Differs = false;
  int Width = 0;
  int Height = 0;

  bool operator==(const ViewSizeRecord&) const = default;
};

/// An offset in pixels that a colour render adds to its mask positions.
struct OffsetRecord {
  bool Use = false;
  int X = 0;
  int Y = 0;

  bool operator==(const OffsetRecord&) const = default;
};

/// {the view image's size differs from the working image's, the view image's width and height}; a missing image
/// counts as 0 x 0.
ViewSizeRecord SizeRecordOfView(const DevelopRenderSettings& r, const DIBHandle& working);

/// The flags of the colour and tone call on an RGB source (the local-adjustment render): not passed on, histograms off
/// unless the render settings ask for them, first set and final; no size or offset unless a render names them. The
/// stage fills its own minimum and maximum maps.
struct RgbColourCall {
  bool PassOn = false;
  bool HistogramsOff = true;
  bool FirstSet = true;
  bool Final = true;
  ViewSizeRecord Size;
  OffsetRecord Offset;
};

/// The RGB colour call of these render settings.
RgbColourCall RgbColourCallOf(const DevelopRenderSettings& r);

/// What one pass of the RAW colour render is asked to do; the region, size record, offsets and the post-crop
/// vignette switch are the same for both passes and the caller's.
struct ColourPassCall {
  /// 0 renders the camera data, 1 does the colour work.
  int Pass = 0;
  bool HistogramsOff = true;
  bool FirstSet = true;
  bool Final = false;
  /// The image the pass works on; the second pass gets the first pass's result.
  DIBHandle WorkingImage;
  /// The defringe edge mask of the first pass's result, or empty.
  DIBHandle EdgeMask;
};

/// Runs the colour render of a RAW source as two passes: pass 0 (histograms off, first set, not final) on
/// `firstWorking`; then, when defringing is active (ChromaticAberration bActive with a defringe strength), the edge
/// mask of its result; then pass 1 (histograms off unless the render settings ask for them, not the first set,
/// final) on that result with that mask. An empty result of either pass or of the edge mask gives an empty result at
/// once.
DIBHandle RunColourPassPair(const CDevelopParams& s, const DevelopRenderSettings& r, DIBHandle firstWorking,
                            FunctionRef<DIBHandle(const ColourPassCall&)> renderPass,
                            FunctionRef<DIBHandle(const DIBHandle&)> edgeMask);

/// With the render settings' 8-bit output flag, replaces the image by its 8-bit form carrying the flags word it had;
/// otherwise leaves it. False when the reduction fails or there is no image to reduce; the image is then unchanged.
bool RunEightBitStep(DIBHandle& image, const DevelopRenderSettings& r, const Progress& progress = {});

/// The record of the red-eye step: copies of the three RedEye lists, the settings' progress callback and context,
/// and the in-place flag. The caller sets the progress range.
CRedEyeParams RedEyeStepParams(const CDevelopParams& s, bool inPlace);

}  // namespace qor
