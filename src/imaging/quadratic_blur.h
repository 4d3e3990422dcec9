// A separable blur whose weights fall off as a parabola: (r + 1 - |d|)^2 at distance d, for |d| <= r.
#pragma once

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// The radius range of the quadratic blur.
inline constexpr int kQuadraticBlurMaxRadius = 248;

/// Blurs an 8-bit or 24-bit image into a target of its size and depth (which may be the source), first along the rows
/// into a working copy and then down the columns. At the image's edges the weights that fall outside are left out
/// and the rest renormalised; each result is the weighted sum divided by the sum of the weights used, truncated. An
/// 8-bit image is blurred as grey levels, a 24-bit one per channel. Reports the percentage trunc((start + (end -
/// start) f) x 100), f = row / (2 height) after each row of the first pass and (height + row) / (2 height) of the
/// second. False for a radius outside 1..248, another depth, a target that does not match, when memory runs out or
/// when cancelled; the target may then be written in part.
bool IP_QuadraticBlur8(const CDIB& source, CDIB& target, int radius, const Progress& progress = {});
/// The same for 16-bit grey and 64-bit images; a 64-bit result has the fourth word 0.
bool IP_QuadraticBlur16(const CDIB& source, CDIB& target, int radius, const Progress& progress = {});

}  // namespace qor
