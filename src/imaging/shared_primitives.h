// Small helpers that many routines share: a Gaussian curve table, the tint that shows clipped pixels, a parameter
// mapped through a curve and an index-table remap.
#pragma once

#include <cstdint>
#include <span>

namespace qor {

/// out[i] = amplitude x e^(-(i - mu)^2 / (2 sigma^2)) + offset, for every entry, in single precision. A sigma of 0
/// gives offset everywhere but at i = mu, which is 0 / 0 and so not a number.
void IP_GaussianCurve(float mu, float offset, float amplitude, float sigma, std::span<float> out);

/// Shows clipping on one pixel of three channel values. When kh of them are >= high, the pixel moves a third of the way
/// per clipped channel towards (full, 0, 0); otherwise, when kl of them are <= low, towards (0, full, 0); otherwise it
/// stays. Each channel is rounded to the nearest integer, ties to even.
void IP_TintClippedPixel(int& c0, int& c1, int& c2, std::uint32_t full, int low, int high);

/// Maps t (0 to 1) to 1..n along the natural cubic spline through (1, 1), (25, min(n / 4, 100)) and (100, n),
/// evaluated at x = truncate(t x 100) held within 0..100; below the first point (t < 0.01) the curve gives 0. The
/// value is traced as "Scaled Param = %d" and returned truncated.
int IP_ScaledParam(double t, int n);

/// values[i] becomes the old values[indexes[i]], the index held within 0..n - 1 and the value within 0..n, where n is
/// the size of `values`. False, with `values` as it was, when there are fewer indexes than values.
bool IP_RemapTable(std::span<int> values, std::span<const int> indexes);

}  // namespace qor
