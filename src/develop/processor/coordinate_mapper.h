// Where a position of the source lies in the developed picture, and back. Editing tools keep their positions in
// source pixels (clone/heal strokes, red-eye centres) and must show them on the developed picture; clicks on that
// picture must find their source pixel. The mapper follows the geometry stage step by step, with the same point
// functions that its warps are written against, so that a marked source pixel lands where the mapper says: RAW mirror,
// quarter turn, lens distortion, perspective (with the straighten angle folded in when both are on), straighten, crop.
// It works on positions only and never touches pixels.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "imaging/point_geometry.h"
#include "platform/win32_types.h"

namespace qor {

class CDevelopParams;
struct CropGroup;
struct LensDistortionGroup;

/// Fractions of a picture's width (x) and height (y), in the order left, right, top, bottom.
using EdgeFractions = std::array<double, 4>;

/// A rectangle or circle carried into the developed picture: as fractions of its size, and in pixels.
struct MappedRegion {
  EdgeFractions Fractions{};
  /// Rows from the top; not normalised, and right and bottom not widened by one.
  RECT Rect{};
};

/// The quarter turn of a render, in degrees: the Rotation group's Rotate90 (-1 gives -90, 1 gives 90, 2 gives 180,
/// anything else 0; only while Rotation is active) plus the RAW orientation angle.
int DevelopQuarterTurnAngle(const CDevelopParams& settings, int orientationAngle);

/// The scale in percent at which the lens correction keeps the frame filled, for a picture of `size` after the quarter
/// turn: with n = nCorrection, n below 0 gives 100 + trunc(|n| / 10); with the legacy flag 100 - trunc(n / 14); else,
/// with d = min(W, H) / 2 / diagonal, trunc(SolveDistortionRadius(n / 100, d) x 100 / d), and 100 when d is 0 or n is
/// 0. The active flag is not looked at.
int DevelopLensScalePercent(const LensDistortionGroup& lens, SIZE size);

/// The rectangle (rows from the top) that the crop keeps of a picture of `size`: left = trunc(W x Left + 0.5), top
/// likewise, width = trunc((Right - Left) x W + 0.5), height likewise; right and bottom held to the picture, then left
/// and top raised to 0. It may be empty (right <= left or bottom <= top), which the crop refuses.
RECT DevelopCropRect(SIZE size, const CropGroup& crop);

/// The sizes of the picture before and after each geometry step, in pixels. The lens step keeps the size.
struct DevelopStageSizes {
  SIZE Source{};
  SIZE QuarterTurnInput{};
  SIZE QuarterTurnOutput{};
  SIZE CropInput{};
  SIZE CropOutput{};
  SIZE StraightenInput{};
  SIZE StraightenOutput{};
  SIZE PerspectiveInput{};
  SIZE PerspectiveOutput{};
  /// The developed picture's size: that of the geometry stage's result.
  SIZE Final{};

  bool operator==(const DevelopStageSizes&) const = default;
};

/// The geometry of one render, worked out once from the settings: which steps run, with which values, and the sizes
/// between them. The geometry stage, its region form, the mapper and the queries all take their steps from one plan,
/// so that they agree on the quarter turn, the lens scale, the corners, the straighten canvas and the crop.
struct DevelopGeometryPlan {
  /// The steps in the order in which the picture goes through them.
  enum class Step { Mirror, QuarterTurn, Lens, Perspective, Straighten, Crop };
  static constexpr std::array<Step, 6> kSteps{Step::Mirror,      Step::QuarterTurn, Step::Lens,
                                              Step::Perspective, Step::Straighten,  Step::Crop};

  DevelopStageSizes Sizes;
  /// Rows reversed first (a RAW source's mirror flag).
  bool Mirror = false;
  /// Degrees, a multiple of 90 for a well-formed source; no step when it reduces to 0.
  int QuarterTurn = 0;
  /// LensDistortion active with a correction; amount, mode and scale (percent) as the lens warp takes them.
  bool Lens = false;
  int LensAmount = 0;
  LensDistortionMode LensMode = LensDistortionMode::Barrel;
  int LensScale = 100;
  /// Perspective active with a slider; the corners of ComputePerspectiveQuad on the perspective input, with the
  /// straighten angle folded in while Rotation is active.
  bool Perspective = false;
  std::array<POINT, 4> Corners{};
  /// Straighten active without perspective, by StraightenAngle degrees onto RotatedBoundingSize.
  bool Straighten = false;
  double StraightenAngle = 0;
  /// Crop active with edges other than (0, 0, 1, 1): DevelopCropRect of the crop input.
  bool Crop = false;
  RECT CropRect{};

  /// Whether a step moves anything.
  bool Runs(Step step) const;
  /// Carries points (pixels, rows from the top) through one step, or back through it; a step that does not run leaves
  /// them. The perspective step follows the rows that the perspective warp reads, which the plain point map sees one
  /// row higher. Never fails; coordinates saturate.
  void Forward(Step step, std::span<POINT> points) const;
  void Backward(Step step, std::span<POINT> points) const;
};

/// What a render leaves out of the plan: the RAW orientation and mirror when it ignores them, the crop in a geometry
/// preview.
struct GeometryPlanInputs {
  SIZE Source{};
  /// The RAW source's orientation (degrees, a multiple of 90) and mirror flag; 0 and false for other sources.
  int OrientationAngle = 0;
  bool Mirror = false;
  bool WithCrop = true;
};

/// The plan of `settings` for a source of `inputs.Source` pixels.
DevelopGeometryPlan PlanDevelopGeometry(const CDevelopParams& settings, const GeometryPlanInputs& inputs);

/// Carries positions between the source and the developed picture. Construct it, call ComputeStageSizes once, then map
/// any number of points. ComputeStageSizes takes everything the mapping needs from the settings at that moment; a
/// later change of the settings needs another call. Before the first call every size but the source's is 0 and both
/// mappings are the identity.
///
/// Rounding makes the two directions each other's inverse only to about a pixel per warp step; mirror, quarter turn
/// and crop are exact.
class CDevelopCoordinateMapper {
 public:
  /// `settings` is not owned and must outlive the mapper. The orientation angle (degrees, a multiple of 90) and the
  /// mirror flag are the RAW source's; 0 and false for other sources.
  CDevelopCoordinateMapper(const CDevelopParams& settings, SIZE source, int orientationAngle, bool mirror);

  /// Works out the step sizes and the steps that run: lens when LensDistortion is active with a correction;
  /// perspective when Perspective is active with a slider; straighten when Rotation is active with an angle and
  /// perspective is off (with perspective on, the angle is part of the perspective quad); crop when Crop is active with
  /// edges other than (0, 0, 1, 1).
  void ComputeStageSizes();

  const DevelopStageSizes& StageSizes() const { return m_Sizes; }
  /// The plan that ComputeStageSizes made.
  const DevelopGeometryPlan& Plan() const { return m_Plan; }

  /// A source position (pixels, rows from the top) to its developed position. Never fails: positions beyond either
  /// picture are carried along, and coordinates saturate at the 32-bit range.
  POINT MapPointForward(POINT source) const;
  /// A developed position to its source position: the steps undone in reverse order.
  POINT MapPointBackward(POINT developed) const;

  /// Turns points of a canvas of `from` pixels by `degrees` (clockwise on the picture) onto a canvas of `to` pixels,
  /// about the centres that the free-angle rotation turns its pixels about: (w / 2, h / 2 - 1) of each canvas, rows
  /// from the top. With `to` = RotatedBoundingSize(from, degrees) this is RotatePoints; the way back is from `to` to
  /// `from` by -degrees. Each coordinate is trunc(v + 0.5), and saturates.
  static void RotatePointsBetweenCanvases(SIZE from, SIZE to, double degrees, std::span<POINT> points);

  /// A rectangle given as fractions of the source carried into the developed picture: its four edge midpoints in
  /// source pixels (each coordinate trunc(fraction x side), the middles from the mean of the two fractions) mapped
  /// forward, and their bounding box. The fractions are of the developed size; the rectangle is in developed pixels,
  /// or, for a `view` with area of another size, trunc(view side x fraction). None when the developed picture has no
  /// area.
  std::optional<MappedRegion> MapRectFractions(const EdgeFractions& source, SIZE view) const;
  /// A circle, its centre as fractions of the source and its radius as a fraction of the source's diagonal, carried
  /// into the developed picture as the square about its mapped centre (radius trunc(diagonal x radius) pixels, not
  /// mapped); fractions and view as for MapRectFractions.
  std::optional<MappedRegion> MapCircleFractions(std::array<double, 2> centre, double radius, SIZE view) const;

 private:
  const CDevelopParams* m_Settings;
  DevelopStageSizes m_Sizes;
  int m_OrientationAngle;
  bool m_MirrorFlag;

  // The steps that run and their values, fixed by ComputeStageSizes.
  DevelopGeometryPlan m_Plan;
};

/// A circle (centre as fractions of `size`, radius as a fraction of its diagonal) as fractions of the rectangle around
/// it: r = diagonal x radius, then (cx - r / W, cx + r / W, cy - r / H, cy + r / H). Zeros for a size without area.
EdgeFractions CircleToRectFractions(SIZE size, std::array<double, 2> centre, double radius);

}  // namespace qor
