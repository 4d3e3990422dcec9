#include "develop/processor/coordinate_mapper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "develop/processor/perspective_quad.h"
#include "develop/processor/render_terms.h"
#include "develop/settings/develop_params.h"
#include "imaging/point_geometry.h"
#include "imaging/rotate.h"
#include "platform/rounding.h"

namespace qor {
namespace {

LONG Offset(LONG value, std::int64_t by) { return Saturate<LONG>(std::int64_t{value} + by); }

bool HasArea(SIZE size) { return size.cx > 0 && size.cy > 0; }

// The perspective warp counts rows from the bottom and finds row r at heights r to r + 1 above the frame's bottom
// edge; the point map counts rows from the top and puts row y of a picture H rows high at height H - y, which is r + 1.
// It sees every row one row higher than the warp does, in the source and in the result alike. That cancels while the
// quad stays upright but not once it is turned (two rows at 180 degrees), so a point goes through the map one row
// lower, where the warp has it, and comes back up.
template <class Map>
void InWarpRows(POINT& point, const Map& map) {
  std::array<POINT, 1> shifted{POINT{point.x, Offset(point.y, 1)}};
  map(std::span<POINT>(shifted));
  point = {shifted[0].x, Offset(shifted[0].y, -1)};
}

// Fractions of the developed picture, and the rectangle in the view's pixels when a view of another size is given.
MappedRegion Scaled(RECT rect, SIZE final, SIZE view) {
  MappedRegion region;
  region.Fractions = {static_cast<double>(rect.left) / final.cx, static_cast<double>(rect.right) / final.cx,
                      static_cast<double>(rect.top) / final.cy, static_cast<double>(rect.bottom) / final.cy};
  region.Rect = rect;
  if (HasArea(view) && view != final) {
    const auto& f = region.Fractions;
    region.Rect = {Truncate<LONG>(view.cx * f[0]), Truncate<LONG>(view.cy * f[2]), Truncate<LONG>(view.cx * f[1]),
                   Truncate<LONG>(view.cy * f[3])};
  }
  return region;
}

}  // namespace

int DevelopQuarterTurnAngle(const CDevelopParams& settings, int orientationAngle) {
  int turn = 0;
  if (IsQuarterTurnActive(settings)) {
    switch (settings.Rotation.Rotate90) {
      case -1: turn = -90; break;
      case 1: turn = 90; break;
      case 2: turn = 180; break;
      default: break;
    }
  }
  // Reduced to one turn first, so that no orientation angle overflows the sum.
  return turn + orientationAngle % 360;
}

int DevelopLensScalePercent(const LensDistortionGroup& lens, SIZE size) {
  const std::int64_t n = lens.nCorrection;
  if (n < 0) return Saturate<int>(100 + -n / 10);
  if (lens.bLegacyScaleCalculation != 0) return Saturate<int>(100 - n / 14);
  const double diagonal = Diagonal(size);
  const double d = diagonal > 0 ? std::min(size.cx, size.cy) * 0.5 / diagonal : 0.0;
  if (!(d > 0) || n == 0) return 100;
  return Truncate<int>(SolveDistortionRadius(static_cast<double>(n) * 0.01, d) * 100 / d);
}

RECT DevelopCropRect(SIZE size, const CropGroup& crop) {
  const double w = size.cx;
  const double h = size.cy;
  const std::int64_t left = Truncate<int>(w * crop.Left + 0.5);
  const std::int64_t top = Truncate<int>(h * crop.Top + 0.5);
  const std::int64_t width = Truncate<int>((crop.Right - crop.Left) * w + 0.5);
  const std::int64_t height = Truncate<int>((crop.Bottom - crop.Top) * h + 0.5);
  RECT rect{Saturate<LONG>(left), Saturate<LONG>(top), Saturate<LONG>(std::min<std::int64_t>(left + width, size.cx)),
            Saturate<LONG>(std::min<std::int64_t>(top + height, size.cy))};
  rect.left = std::max<LONG>(rect.left, 0);
  rect.top = std::max<LONG>(rect.top, 0);
  return rect;
}

DevelopGeometryPlan PlanDevelopGeometry(const CDevelopParams& s, const GeometryPlanInputs& inputs) {
  DevelopGeometryPlan plan;
  DevelopStageSizes& z = plan.Sizes;
  z.Source = inputs.Source;
  z.QuarterTurnInput = z.Source;
  plan.Mirror = inputs.Mirror;
  plan.QuarterTurn = DevelopQuarterTurnAngle(s, inputs.OrientationAngle);
  z.QuarterTurnOutput = RotatedSize90(z.Source, plan.QuarterTurn);
  SIZE current = z.QuarterTurnOutput;

  plan.Lens = IsLensDistortionActive(s);
  const int n = s.LensDistortion.nCorrection;
  plan.LensAmount = n == INT32_MIN ? INT32_MAX : std::abs(n);
  plan.LensMode = n < 0 ? LensDistortionMode::Pincushion : LensDistortionMode::Barrel;
  plan.LensScale = DevelopLensScalePercent(s.LensDistortion, current);

  z.PerspectiveInput = current;
  plan.Perspective = IsPerspectiveActive(s);
  if (plan.Perspective) {
    const PerspectiveCorners quad = ComputePerspectiveQuad(current, s);
    // Corners of no quadrilateral move no pixel: the warp keeps the picture as it is, and so must the plan.
    plan.Perspective = !PerspectiveQuad::Normalised(current, quad.Corners).IsDegenerate();
    if (plan.Perspective) {
      plan.Corners = quad.Corners;
      current = quad.Size;
    }
  }
  z.PerspectiveOutput = current;

  z.StraightenInput = current;
  plan.Straighten = IsStraightenActive(s) && !plan.Perspective;
  plan.StraightenAngle = s.Rotation.StraightenAngle;
  if (plan.Straighten) current = RotatedBoundingSize(current, plan.StraightenAngle);
  z.StraightenOutput = current;

  // The crop keeps the rectangle that the crop step cuts, held to the picture, so that the developed size is the size
  // that the render makes.
  z.CropInput = current;
  plan.Crop = inputs.WithCrop && IsCropActive(s);
  if (plan.Crop) {
    plan.CropRect = DevelopCropRect(current, s.Crop);
    current = {std::max<LONG>(plan.CropRect.right - plan.CropRect.left, 0),
               std::max<LONG>(plan.CropRect.bottom - plan.CropRect.top, 0)};
  }
  z.CropOutput = current;
  z.Final = current;
  return plan;
}

bool DevelopGeometryPlan::Runs(Step step) const {
  switch (step) {
    case Step::Mirror: return Mirror;
    case Step::QuarterTurn: return ReduceRightAngle(QuarterTurn).value_or(0) != 0;
    case Step::Lens: return Lens;
    case Step::Perspective: return Perspective;
    case Step::Straighten: return Straighten;
    case Step::Crop: return Crop;
  }
  return false;
}

void DevelopGeometryPlan::Forward(Step step, std::span<POINT> points) const {
  if (!Runs(step)) return;
  const DevelopStageSizes& z = Sizes;
  for (POINT& point : points) {
    std::array<POINT, 1> p{point};
    switch (step) {
      case Step::Mirror: p[0].y = Saturate<LONG>(std::int64_t{z.Source.cy} - 1 - p[0].y); break;
      case Step::QuarterTurn: RotatePoints90(z.Source, QuarterTurn, p); break;
      case Step::Lens: LensDistortPoints(z.QuarterTurnOutput, LensAmount, LensMode, LensScale, p); break;
      case Step::Perspective:
        InWarpRows(p[0], [&](std::span<POINT> q) { PerspectiveMapPoints(z.PerspectiveInput, Corners, q); });
        break;
      case Step::Straighten:
        CDevelopCoordinateMapper::RotatePointsBetweenCanvases(z.StraightenInput, z.StraightenOutput, StraightenAngle,
                                                              p);
        break;
      case Step::Crop:
        p[0] = {Offset(p[0].x, -std::int64_t{CropRect.left}), Offset(p[0].y, -std::int64_t{CropRect.top})};
        break;
    }
    point = p[0];
  }
}

void DevelopGeometryPlan::Backward(Step step, std::span<POINT> points) const {
  if (!Runs(step)) return;
  const DevelopStageSizes& z = Sizes;
  for (POINT& point : points) {
    std::array<POINT, 1> p{point};
    switch (step) {
      case Step::Crop: p[0] = {Offset(p[0].x, CropRect.left), Offset(p[0].y, CropRect.top)}; break;
      case Step::Straighten:
        CDevelopCoordinateMapper::RotatePointsBetweenCanvases(z.StraightenOutput, z.StraightenInput, -StraightenAngle,
                                                              p);
        break;
      case Step::Perspective:
        InWarpRows(p[0], [&](std::span<POINT> q) { PerspectiveUnmapPoints(z.PerspectiveInput, Corners, q); });
        break;
      case Step::Lens: LensUndistortPoints(z.QuarterTurnOutput, LensAmount, LensMode, LensScale, p); break;
      case Step::QuarterTurn: RotatePoints90(z.QuarterTurnOutput, -QuarterTurn, p); break;
      case Step::Mirror: p[0].y = Saturate<LONG>(std::int64_t{z.Source.cy} - 1 - p[0].y); break;
    }
    point = p[0];
  }
}

CDevelopCoordinateMapper::CDevelopCoordinateMapper(const CDevelopParams& settings, SIZE source, int orientationAngle,
                                                   bool mirror)
    : m_Settings(&settings), m_Sizes{.Source = source}, m_OrientationAngle(orientationAngle), m_MirrorFlag(mirror) {}

void CDevelopCoordinateMapper::ComputeStageSizes() {
  m_Plan = PlanDevelopGeometry(
      *m_Settings, {.Source = m_Sizes.Source, .OrientationAngle = m_OrientationAngle, .Mirror = m_MirrorFlag});
  m_Sizes = m_Plan.Sizes;
}

POINT CDevelopCoordinateMapper::MapPointForward(POINT source) const {
  std::array<POINT, 1> p{source};
  for (const auto step : DevelopGeometryPlan::kSteps) m_Plan.Forward(step, p);
  return p[0];
}

POINT CDevelopCoordinateMapper::MapPointBackward(POINT developed) const {
  std::array<POINT, 1> p{developed};
  for (auto step = DevelopGeometryPlan::kSteps.rbegin(); step != DevelopGeometryPlan::kSteps.rend(); ++step) {
    m_Plan.Backward(*step, p);
  }
  return p[0];
}

void CDevelopCoordinateMapper::RotatePointsBetweenCanvases(SIZE from, SIZE to, double degrees,
                                                           std::span<POINT> points) {
  const double t = RotationRadians(OneTurn(-degrees));
  const double s = std::sin(t);
  const double c = std::cos(t);
  // The rotation counts rows from the bottom and turns about half the width and height there, which is one row above
  // half the height when rows are counted from the top.
  const double fx = from.cx * 0.5;
  const double fy = from.cy * 0.5 - 1;
  const double tx = to.cx * 0.5;
  const double ty = to.cy * 0.5 - 1;
  for (POINT& point : points) {
    const double dx = point.x - fx;
    const double dy = point.y - fy;
    point = {Truncate<LONG>(dy * s + dx * c + tx + 0.5), Truncate<LONG>(dy * c - dx * s + ty + 0.5)};
  }
}

std::optional<MappedRegion> CDevelopCoordinateMapper::MapRectFractions(const EdgeFractions& source, SIZE view) const {
  if (!HasArea(m_Sizes.Final)) return std::nullopt;
  const double w = m_Sizes.Source.cx;
  const double h = m_Sizes.Source.cy;
  const auto [left, right, top, bottom] = source;
  const LONG xMid = Truncate<LONG>((left + right) / 2 * w);
  const LONG yMid = Truncate<LONG>((top + bottom) / 2 * h);
  const POINT edges[] = {{Truncate<LONG>(left * w), yMid},
                         {xMid, Truncate<LONG>(top * h)},
                         {Truncate<LONG>(right * w), yMid},
                         {xMid, Truncate<LONG>(bottom * h)}};
  RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const POINT edge : edges) {
    const POINT p = MapPointForward(edge);
    box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
  }
  return Scaled(box, m_Sizes.Final, view);
}

std::optional<MappedRegion> CDevelopCoordinateMapper::MapCircleFractions(std::array<double, 2> centre, double radius,
                                                                         SIZE view) const {
  if (!HasArea(m_Sizes.Final)) return std::nullopt;
  const SIZE source = m_Sizes.Source;
  const POINT p = MapPointForward({Truncate<LONG>(source.cx * centre[0]), Truncate<LONG>(source.cy * centre[1])});
  const std::int64_t r = Truncate<LONG>(Diagonal(source) * radius);
  const RECT rect{Offset(p.x, -r), Offset(p.y, -r), Offset(p.x, r), Offset(p.y, r)};
  return Scaled(rect, m_Sizes.Final, view);
}

EdgeFractions CircleToRectFractions(SIZE size, std::array<double, 2> centre, double radius) {
  if (!HasArea(size)) return {};
  const double r = Diagonal(size) * radius;
  const double rx = r / size.cx;
  const double ry = r / size.cy;
  return {centre[0] - rx, centre[0] + rx, centre[1] - ry, centre[1] + ry};
}

}  // namespace qor
