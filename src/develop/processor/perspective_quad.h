// The corners to which the Develop perspective warp moves the corners of the picture, from the four Perspective
// sliders and, with Rotation active, the straighten angle. The geometry stage, the coordinate mapper and the region
// renders all take their quad from here, so that they follow the same geometry.
#pragma once

#include <array>
#include <span>

#include "platform/win32_types.h"

namespace qor {

class CDevelopParams;

/// Corners in pixels, x to the right and y down, in the order top-left, top-right, bottom-right, bottom-left, shifted
/// so that the smallest x and the smallest y are 0; and the size of their bounding box.
struct PerspectiveCorners {
  std::array<POINT, 4> Corners{};
  SIZE Size{};
};

/// The quad for a picture of `input` pixels: its corners moved by the Perspective sliders (whether or not the group
/// is active), then, when Rotation is active, turned about their bounding box's centre by the straighten angle, each
/// coordinate rounded half away from zero, and the whole shifted to the origin. Sliders that would fold the quad, and
/// inputs without area, leave the corners where the step before put them.
PerspectiveCorners ComputePerspectiveQuad(SIZE input, const CDevelopParams& settings);

/// Moves the corners (in the order above) by the four sliders. From the corners on entry it builds one quad per
/// slider, with m- = min(m, 0), m+ = max(m, 0):
///   Horizontal: a = 0.004 h Horizontal, s = |a| / 12; y0 - a- - s, y1 + a+ - s, y2 - a+ + s, y3 + a- + s.
///   Vertical:   b = 0.004 w Vertical,   s = |b| / 12; x0 - b- - s, x1 + b- + s, x2 - b+ + s, x3 + b+ - s.
///   TrapezoidH: c = 0.002 w TrapezoidH; x0 + c, x1 + c, x2 - c, x3 - c.
///   TrapezoidV: d = 0.002 h TrapezoidV; y0 - d, y1 + d, y2 + d, y3 - d.
/// Then maps the corners through the projective maps that carry the rectangle (0, 0)-(w, h) onto each quad in turn,
/// in that order. A quad that is no quadrilateral is skipped.
void ApplyPerspectiveSliders(std::span<double, 4> x, std::span<double, 4> y, SIZE size, int horizontal, int vertical,
                             int trapezoidH, int trapezoidV);

/// Turns the points about the centre of their bounding box by `degrees` (clockwise on a picture, as y runs down).
void RotateQuadAboutCentre(std::span<double, 4> x, std::span<double, 4> y, double degrees);

/// Shifts the points so that their smallest x and smallest y are 0, saturating at the limits of a coordinate.
void NormaliseQuadOrigin(std::span<POINT, 4> corners);

/// Turns one point about (0, 0) by `degrees`, as RotateQuadAboutCentre does.
void RotatePointAboutOrigin(double& x, double& y, double degrees);

}  // namespace qor
