#pragma once

#include <array>
#include <optional>
#include <span>

#include "effects/framework/effect.h"
#include "effects/framework/params/noise_params.h"

namespace qor {

/// The settings of the levels as the workers take them: levels 0 to 3, and a fifth that does nothing, so that a shift
/// to finer levels has something to move in.
struct PyramidNoiseWork {
  std::array<PyramidNoiseLevel, 5> Luma;
  std::array<PyramidNoiseLevel, 5> Chroma;
};

/// The record's levels with its factors applied, and moved one level finer for a scale below 0.75 or two below 0.375
/// (the fourth level then keeps its own settings), their thresholds, widths and median strengths multiplied by the
/// scale (x 4 or x 8 after a shift). None for a scale below 0.125 or NaN: nothing is to be done.
std::optional<PyramidNoiseWork> DerivePyramidNoiseWork(const CPyramidNoiseRemovalParams& params);

/// Cleans an 8-bit or 16-bit grey plane in a Laplacian pyramid one level deeper than `levels` has records: from the
/// coarsest difference level down, it cores the level (quadratic), restores the low-pass level below and runs the
/// level's median and range-kernel filters `Iterations` times (at most 100). Level 0 gets its median before the
/// pyramid is built. A `sharpen` radius above 0 first runs the unsharp mask with an amount from level 0's range
/// width. The result is the source itself when no level is active; with `inPlace` the source is the work image and
/// receives the result. Empty for another image, one too small for the pyramid, when memory runs out or on cancel.
DIBHandle IP_PyramidDenoiseGrey(const DIBHandle& source, std::span<const PyramidNoiseLevel> levels, int sharpen,
                                const Progress& progress, bool inPlace);

/// The same for a 24-bit or 64-bit image through its JFIF Y, Cb and Cr planes (64-bit pixels get 0 in the fourth
/// word). Split, the three planes and the merge take a fifth of the progress each.
DIBHandle IP_PyramidDenoiseColor(const DIBHandle& source, std::span<const PyramidNoiseLevel> lumaLevels,
                                 std::span<const PyramidNoiseLevel> chromaLevels, int sharpen, const Progress& progress,
                                 bool inPlace);

/// Removes noise at several scales: each plane is cleaned in a five-level Laplacian pyramid with the record's
/// luminance and chrominance levels. Runs on 24-bit images through Apply, and on 8-, 16- and 64-bit images given
/// directly; another depth, and a scale below 0.125, give the source itself. Honours m_bInPlace.
class CPyramidNoiseRemoval : public Effect<CPyramidNoiseRemoval, CPyramidNoiseRemovalParams> {
 public:
  CPyramidNoiseRemoval();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
