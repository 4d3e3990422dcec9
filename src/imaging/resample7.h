// The edge-adaptive resampler: a cubic first pass, and, for enlargements, a second pass that sharpens towards a
// Lanczos-3 reconstruction where the source has contrast and along strong edges, then limits overshoot.
#pragma once

#include <array>
#include <cstdint>

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// The look-up tables of the edge-adaptive resampler, built once per process on first use and never changed.
struct Resample7Tables {
  /// LanczosKernel(n / 256) for n = 0..737, that is x from 0 to 2.879: as trunc(v x 1024 + 0.5), and as floats.
  std::array<std::int32_t, 738> LanczosFixed;
  std::array<float, 738> Lanczos;
  /// The Keys cubic with a = -0.5 at x = n / 256 for n = 0..511, in the same two forms.
  std::array<std::int32_t, 512> KeysFixed;
  std::array<float, 512> Keys;
  /// trunc(log10(n + 1) x 106): 0 gives 0 and 255 gives 255.
  std::array<std::int32_t, 256> LevelLog;
};

const Resample7Tables& GetResample7Tables();

/// sinc(x) sinc(x / 3), in single precision: 1 where |x| < 1e-6 and 0 from |x| = 3 on.
float LanczosKernel(float x);

/// The hypotenuse by the cubically converging iteration, to a relative tolerance of 0.01. When both magnitudes are
/// below 0.01 it gives the smaller one.
float IterativeHypot(float a, float b);

/// The sharpness and colour switch of the edge-adaptive resampler.
struct Resample7Settings {
  /// 0 to 1.5: 0 gives the cubic B-spline, 1 the cubic with B = C = 1/3, 1.5 Catmull-Rom. Below 0.5 the second pass
  /// also sharpens less.
  double Sharpness = 0.5;
  /// Lets the second pass sharpen less within one range of hues, those of skin.
  bool ColourAdaptive = true;
};

/// Scales a 24-bit or 64-bit `source` into `target` of the same depth, whose size gives the new one. The first pass
/// uses a cubic with the given sharpness when neither axis is reduced to two thirds or below, and otherwise a Keys
/// cubic stretched over up to 16 source pixels each way; a pixel whose stretched window carries no weight takes the
/// nearest source pixel. The second pass runs only when both axes grow (or one grows and the other keeps its size).
/// At 64 bits only the first three words are filtered, and the fourth is written as 0.
///
/// Progress: after each row of each pass, cb(context, n, 5 x target height) for the cubic pass and the second, whose
/// n runs from the height up to 5 x height, and cb(context, rows, target height) for the stretched pass.
/// False, with nothing written, when the depths are not both 24 or both 64, the sizes are equal, a side of either
/// image is below 8, the sharpness lies outside 0 to 1.5, or the two are one image; false, with the target partly
/// written, when the callback cancels or memory runs out.
[[nodiscard]] bool IP_Resample7(const CDIB& source, CDIB& target, const Resample7Settings& settings,
                                const Progress& progress = {});

}  // namespace qor
