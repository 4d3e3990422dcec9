// Where single points go under the three warps that move every pixel: free-angle rotation, lens distortion and
// perspective correction. Brush strokes, crop corners and view rectangles follow a developed image through these, so
// each mirrors the pixel mapping of its warp. All are pure functions that work in place on the caller's points and
// never fail; they take any sizes, angles and coordinates without overflow (every float-to-integer step saturates and
// takes NaN to 0).
#pragma once

#include <array>
#include <span>

#include "platform/win32_types.h"

namespace qor {

/// Degrees to radians with the very products the warps use, so that a point turns exactly as its pixel does.
double RotationRadians(double degrees);
/// The angle brought into [0, 360) degrees.
double OneTurn(double degrees);
/// The length of the picture's diagonal in pixels; the squares are summed in 64 bits.
double Diagonal(SIZE size);

/// The size of the rectangle `size` turned by `angle` degrees, each side truncated: 640 x 480 gives 794 x 735 at 30
/// and at -30 degrees. The angle is first reduced to one turn. At exactly 180 degrees the sine is not exactly 0, so
/// the sides lose a pixel there (100 x 100 gives 99 x 99).
SIZE RotatedBoundingSize(SIZE size, double angle);

/// Moves points of an image of `size` to the pixels of the canvas that a rotation by `angle` degrees makes (of
/// RotatedBoundingSize) which show them, rounding half up. Angle 0 keeps every point with non-negative coordinates.
void RotatePoints(SIZE size, double angle, std::span<POINT> points);

/// The forward radius of the barrel and pincushion models: r (k r^2 + 1), in units of the image diagonal.
double DistortRadius(double k, double r);

/// The r with DistortRadius(k, r) = d, by Cardano's method; where the cubic has three real roots, the positive one
/// nearest to d. With k = 0 the map is the identity and this gives d.
double SolveDistortionRadius(double k, double d);

/// The lens models; any other value leaves points where they are.
enum class LensDistortionMode : int {
  Barrel = 0,      ///< k = amount / 100
  Pincushion = 1,  ///< k = -amount / 100
  Fisheye = 2,     ///< The angle of view: amount x 1.8 degrees
};

/// The coefficient of the lens model for `amount`, any int: k of r (1 + k r^2) for barrel and pincushion, the angle
/// of view in radians for the fisheye, as the modes above say. Other modes get the fisheye's form and move nothing.
/// The pixel mapping of the correction takes the same value, so that points land where pixels go.
double LensCoefficient(int amount, LensDistortionMode mode);

/// Moves points of the source image of `size` to their places in the image that the lens correction makes with this
/// amount, mode and scale (in percent), rounding half up. The centre is (w / 2, h / 2) in whole pixels.
void LensDistortPoints(SIZE size, int amount, LensDistortionMode mode, int scale, std::span<POINT> points);
/// The way back, from the corrected image to the source. In the fisheye mode the scale is applied twice, as the
/// correction's own pixel mapping does, so the two are each other's inverse only at scale 100.
void LensUndistortPoints(SIZE size, int amount, LensDistortionMode mode, int scale, std::span<POINT> points);

/// The corners of a perspective correction in the unit square of their frame, Y counted upwards: X = x / width and
/// Y = (height - y) / height. Corner 0 is where the image's top-left corner goes, then top-right, bottom-right and
/// bottom-left.
struct PerspectiveQuad {
  std::array<double, 4> X{};
  std::array<double, 4> Y{};

  /// The corners of a frame of `frame` pixels with y counted down. Not numbers when the frame has no area.
  static PerspectiveQuad Normalised(SIZE frame, std::span<const POINT, 4> corners);
  static PerspectiveQuad Normalised(SIZE frame, std::span<const double, 4> x, std::span<const double, 4> y);

  /// Whether the corners make no quadrilateral that a projective map can reach: any three of them lie on one line
  /// (two that coincide included), or one is not a number.
  bool IsDegenerate() const;
};

/// The inverse of the projective map that takes the unit square, v counted downwards, onto the quad: (u, v) = (0, 0),
/// (1, 0), (1, 1) and (0, 1) go to corners 0 to 3. For a quad point (x, y): u = (m0 x + m1 y + m2) / (m6 x + m7 y +
/// m8) and v = (m3 x + m4 y + m5) / (m6 x + m7 y + m8). The entries are not numbers for some degenerate quads.
using PerspectiveMatrix = std::array<double, 9>;
PerspectiveMatrix ComputePerspectiveMatrix(const PerspectiveQuad& quad);

/// Whether the quad has no reflex corner, judged by the turns between the slopes of its edges. It looks at turns
/// only, so some crossing quads pass.
bool IsValidPerspectiveQuad(const PerspectiveQuad& quad);

/// Moves points of the source image, which fills the frame of `frame` pixels (y counted down), to their places in
/// the corrected image whose corners are `corners`, rounding half up. Degenerate corners or a frame without area leave
/// the points where they are.
void PerspectiveMapPoints(SIZE frame, std::span<const POINT, 4> corners, std::span<POINT> points);
/// The way back, from the corrected image to the source.
void PerspectiveUnmapPoints(SIZE frame, std::span<const POINT, 4> corners, std::span<POINT> points);
/// PerspectiveMapPoints on real coordinates, unrounded; `xs` and `ys` must be as long as each other, else nothing
/// moves.
void PerspectiveMapCoords(SIZE frame, std::span<const double, 4> cornerX, std::span<const double, 4> cornerY,
                          std::span<double> xs, std::span<double> ys);

}  // namespace qor
