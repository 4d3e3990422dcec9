// The geometry stage of a Develop render: vignette, RAW mirror, quarter turn, lens distortion with the colour
// fringes, perspective (the straighten angle folded in), straighten, clone/heal and crop, resampling the picture as
// few times as it can: the crop rides inside the perspective warp or the rotation unless strokes must be painted
// between them. The decisions below are worked out once per call, from the settings, the render settings and the
// caller's flags; the steps and sizes come from the same DevelopGeometryPlan that the coordinate mapper follows.
#pragma once

#include <cstdint>

#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/develop_processor.h"
#include "effects/filters/warp/distortion_correction.h"
#include "platform/win32_types.h"

namespace qor {

/// What the caller of the geometry stage asks besides the settings; whether the RAW orientation counts goes into the
/// plan (GeometryPlanInputsOf).
struct GeometryStageFlags {
  bool SkipColourFringe = false;
  CloneHealMode CloneHeal = CloneHealMode::None;
};

/// Which steps a geometry render runs.
struct GeometryDecisions {
  /// Geometry editing without the full-render flag: no RAW orientation, no mirror, no crop, and the warps draw what
  /// they uncover by blending into the fill colour rather than by holding to the edge.
  bool Preview = false;
  bool Vignette = false;
  /// LensDistortion active with a correction.
  bool Lens = false;
  /// ChromaticAberration active with a shift or a defringe strength, and not skipped by the caller.
  bool ColourFringe = false;
  bool CloneHeal = false;
  /// The straighten angle turns inside the perspective warp.
  bool RotateInWarp = false;
  /// The straighten rotation runs as a warp of its own.
  bool RotateAlone = false;
  bool CropInWarp = false;
  bool CropInRotation = false;
  bool CropAlone = false;
};

/// The plan's inputs for a geometry render on a source of `source` pixels: the RAW orientation and mirror only for a
/// RAW source, unless ignored or in a geometry preview; the crop unless in a geometry preview.
GeometryPlanInputs GeometryPlanInputsOf(const DevelopRenderSettings& render, SIZE source, bool ignoreRawOrientation);

/// Whether a render is a geometry preview (geometry editing mode without the full-render flag).
bool IsGeometryPreview(const DevelopRenderSettings& render);

/// The decisions of a render whose plan is `plan`.
GeometryDecisions DecideGeometry(const CDevelopParams& settings, const DevelopRenderSettings& render,
                                 const DevelopGeometryPlan& plan, const GeometryStageFlags& flags);

/// The resample method (0 nearest, 1 bilinear, 2 bicubic) of the lens step: in detail and geometry views the render
/// settings' quality, where geometry editing takes 1 as 2 and the detail view takes 0 as 1 while a colour fringe value
/// is set; 2 in every other mode.
int LensStepQuality(const CDevelopParams& settings, const DevelopRenderSettings& render);
/// The resample method of the perspective and straighten warps: the quality in geometry editing (1 taken as 2), else 2.
int WarpQuality(const DevelopRenderSettings& render);

/// The render settings' fill colour (blue in the low byte, then green and red) as the warps take it: red in the low
/// byte.
COLORREF FillColourRef(std::uint32_t fill);

/// Whether the lens step removes colour fringes: it shifts them (decisions.ColourFringe) on a source that is not RAW,
/// and the settings give a defringe strength.
bool LensStepDefringes(const CDevelopParams& settings, const DevelopRenderSettings& render,
                       const GeometryDecisions& decisions);

/// The lens step's record under these decisions, at the render settings' detail scale: the plan's lens correction
/// where decisions.Lens (else none: amount 0, barrel, scale 100), the colour fringe shift where decisions.ColourFringe
/// and the defringe where LensStepDefringes; what it uncovers blends into `fill` in a geometry preview and holds to
/// the edge otherwise. Sampling, frame, source rectangle and progress are the caller's to set.
CDistortionCorrectionParams LensStepParams(const CDevelopParams& settings, const DevelopRenderSettings& render,
                                           const DevelopGeometryPlan& plan, const GeometryDecisions& decisions,
                                           COLORREF fill);

/// The share of the stage's progress range that each step reports over: the steps that run split it in proportion to
/// their weights (mirror 0.2, quarter turn 0.3, a lens step that renders 5, the one warp 1, a crop of its own 0.1), in
/// order. With no weight at all every step reports over the whole range.
class GeometryProgress {
 public:
  GeometryProgress(const Progress& whole, double totalWeight) : m_Whole(whole), m_Total(totalWeight) {}
  /// The next step's range, `weight` wide.
  Progress Next(double weight);

 private:
  Progress m_Whole;
  double m_Total;
  double m_Used = 0;
};

}  // namespace qor
