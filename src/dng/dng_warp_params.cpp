/*
 * Evaluates a lens warp plane by plane, as a radial scale factor and a tangential shift, both
 * taken from the squared radius. The NOP tests double as guards: a plane out of range or with the
 * wrong number of terms counts as having no effect, so the evaluators read coefficients only after
 * their test has passed.
 */
#include "dng/dng_warp_params.h"

#include <algorithm>

namespace qor {

namespace {

constexpr std::uint32_t kRadialTerms = 4;
constexpr std::uint32_t kTangentialTerms = 2;

// Terms (1, 0, 0, 0) give a ratio of 1 at every radius; four zeros would collapse the picture onto
// the centre.
dng_vector NoRadial() {
  dng_vector result(kRadialTerms);
  result[0] = 1.0;
  return result;
}

}  // namespace

// Limits whatever was stored in Planes to 1 to 4, so 0 acts as 1 and 7 as 4, and the per-plane
// arrays are not indexed past their end.
std::uint32_t dng_warp_params::PlaneCount() const { return std::clamp(Planes, std::uint32_t{1}, kMaxColorPlanes); }

bool dng_warp_params::IsRadNOPAll() const {
  for (std::uint32_t plane = 0; plane < PlaneCount(); ++plane) {
    if (!IsRadNOP(plane)) return false;
  }
  return true;
}

bool dng_warp_params::IsTanNOPAll() const {
  for (std::uint32_t plane = 0; plane < PlaneCount(); ++plane) {
    if (!IsTanNOP(plane)) return false;
  }
  return true;
}

dng_warp_params_rectilinear::dng_warp_params_rectilinear() {
  RadParams.fill(NoRadial());
  TanParams.fill(dng_vector(kTangentialTerms));
}

dng_warp_params_rectilinear::dng_warp_params_rectilinear(std::uint32_t planes,
                                                         const std::array<dng_vector, kMaxColorPlanes>& radial,
                                                         const std::array<dng_vector, kMaxColorPlanes>& tangential,
                                                         const dng_point_real64& center)
    : dng_warp_params(planes, center), RadParams(radial), TanParams(tangential) {}

bool dng_warp_params_rectilinear::IsRadNOP(std::uint32_t plane) const {
  // The plane is tested first because the second test already indexes RadParams with it.
  if (plane >= PlaneCount() || RadParams[plane].Count() != kRadialTerms) return true;
  const dng_vector& k = RadParams[plane];
  return k[0] == 1.0 && k[1] == 0.0 && k[2] == 0.0 && k[3] == 0.0;
}

bool dng_warp_params_rectilinear::IsTanNOP(std::uint32_t plane) const {
  if (plane >= PlaneCount() || TanParams[plane].Count() != kTangentialTerms) return true;
  const dng_vector& t = TanParams[plane];
  return t[0] == 0.0 && t[1] == 0.0;
}

double dng_warp_params_rectilinear::EvaluateRatio(std::uint32_t plane, double r2) const {
  if (IsRadNOP(plane)) return 1.0;
  const dng_vector& k = RadParams[plane];
  // The cubic in r2 in nested form, without separate powers. Terms (1, 0.1, 0.2, 0) at r2 = 0.5
  // give 0.1 + 0.5 * 0.2 = 0.2, then 1 + 0.5 * 0.2 = 1.1.
  return k[0] + r2 * (k[1] + r2 * (k[2] + r2 * k[3]));
}

dng_point_real64 dng_warp_params_rectilinear::EvaluateTangential(std::uint32_t plane, double r2,
                                                                 const dng_point_real64& diff,
                                                                 const dng_point_real64& diff2) const {
  if (IsTanNOP(plane)) return {};
  const double t0 = TanParams[plane][0];
  const double t1 = TanParams[plane][1];
  const double cross = 2.0 * diff.H * diff.V;
  // With t0 = 0.01, t1 = 0, r2 = 0.5, both parts of diff 0.5 and both of diff2 0.25, cross is 0.5
  // and the result is (0.01, 0.005).
  return {t0 * (r2 + 2.0 * diff2.V) + t1 * cross, t1 * (r2 + 2.0 * diff2.H) + t0 * cross};
}

}  // namespace qor
