// Lens models: where a pixel of the corrected picture comes from in the captured one, per colour plane, as functions
// of its offset from the optical centre.
#pragma once

#include <array>
#include <cstdint>

#include "dng/dng_matrix.h"

namespace qor {

/// A position or offset, vertical first.
struct dng_point_real64 {
  double V = 0.0;
  double H = 0.0;

  bool operator==(const dng_point_real64&) const = default;
};

/// What every lens model has: a number of planes (1 for all colours alike, else one per colour) and an optical
/// centre given as fractions of the picture's height (V) and width (H).
class dng_warp_params {
 public:
  /// One plane, centre (0.5, 0.5).
  dng_warp_params() = default;
  dng_warp_params(std::uint32_t planes, const dng_point_real64& center) : Planes(planes), Center(center) {}
  virtual ~dng_warp_params() = default;
  dng_warp_params(const dng_warp_params&) = default;
  dng_warp_params& operator=(const dng_warp_params&) = default;

  /// Whether the radial, the tangential, or both parts of one plane leave every position where it is. A plane
  /// outside the model's planes is a no-op.
  virtual bool IsRadNOP(std::uint32_t plane) const = 0;
  virtual bool IsTanNOP(std::uint32_t plane) const = 0;
  bool IsNOP(std::uint32_t plane) const { return IsRadNOP(plane) && IsTanNOP(plane); }

  /// The same for all of the model's planes.
  bool IsRadNOPAll() const;
  bool IsTanNOPAll() const;
  bool IsNOPAll() const { return IsRadNOPAll() && IsTanNOPAll(); }

  /// 1 to kMaxColorPlanes; other counts are read as the nearest of those.
  std::uint32_t Planes = 1;
  dng_point_real64 Center{0.5, 0.5};

 protected:
  std::uint32_t PlaneCount() const;
};

/// The rectilinear model. At a normalised offset (dv, dh) from the centre, r2 = dv^2 + dh^2, the radial ratio is
/// k0 + k1 r2 + k2 r2^2 + k3 r2^3, and the tangential shift is (t0 (r2 + 2 dv^2) + 2 t1 dh dv, t1 (r2 + 2 dh^2) +
/// 2 t0 dh dv) (vertical, horizontal). The source position is the centre plus ratio x offset plus the shift.
class dng_warp_params_rectilinear : public dng_warp_params {
 public:
  /// One plane that does nothing: radial (1, 0, 0, 0), tangential (0, 0), in every plane.
  dng_warp_params_rectilinear();
  /// A model of `planes` planes with these coefficients; the coefficients of planes beyond the count are not used.
  dng_warp_params_rectilinear(std::uint32_t planes, const std::array<dng_vector, kMaxColorPlanes>& radial,
                              const std::array<dng_vector, kMaxColorPlanes>& tangential,
                              const dng_point_real64& center);

  bool IsRadNOP(std::uint32_t plane) const override;
  bool IsTanNOP(std::uint32_t plane) const override;

  /// The radial ratio of `plane` at r2 (the squared normalised radius). A plane outside the model gives 1.
  double EvaluateRatio(std::uint32_t plane, double r2) const;

  /// The tangential shift of `plane` at r2 for the offset `diff` (dv, dh) and its squares `diff2` (dv^2, dh^2),
  /// vertical then horizontal. A plane outside the model gives (0, 0).
  dng_point_real64 EvaluateTangential(std::uint32_t plane, double r2, const dng_point_real64& diff,
                                      const dng_point_real64& diff2) const;

  /// Per plane, the four radial coefficients k0..k3 and the two tangential ones t0, t1. Vectors of another size
  /// count as a no-op.
  std::array<dng_vector, kMaxColorPlanes> RadParams;
  std::array<dng_vector, kMaxColorPlanes> TanParams;
};

}  // namespace qor
