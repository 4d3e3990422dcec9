// Rounding of colour values to 16-bit levels in the hot loops of the colour render.
#pragma once

namespace qor {

/// x to the nearest integer with ties to even, then limited to 0 to 65535; NaN gives 0. For every float the same as
/// clamping RoundToEven(x), in a few instructions and without branches that depend on the bits: inside (0, 65535),
/// adding 2^23 and taking it away again leaves the integer nearest to x, ties to even, since floats from 2^23 to 2^24
/// are whole numbers and sums round to the nearest (the rounding mode is never changed).
constexpr int RoundToLevel16(float x) {
  constexpr float kTwoTo23 = 8388608.0f;
  if (!(x > 0.0f)) return 0;
  if (x >= 65535.0f) return 65535;
  return static_cast<int>((x + kTwoTo23) - kTwoTo23);
}

}  // namespace qor
