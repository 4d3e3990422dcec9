// A separable Gaussian blur that walks runs of equal values: each run under the window costs one multiplication by a
// difference of prefix sums of the weights instead of one per pixel, so large flat areas (masks, graphics) are cheap.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// One position of a line: how many values from here to the end of its run of equal values, this one included, and
/// the value.
struct RunEntry {
  std::int32_t Remaining = 0;
  std::int32_t Value = 0;
};

/// Fills out[i] for the elements line[0], line[step], line[2 step], ... : at most `count` of them, and no more than
/// `out` and `line` hold. Returns how many were filled (0 for a step below 1).
int BuildRunTable8(std::span<const std::uint8_t> line, std::span<RunEntry> out, int count, int step);
int BuildRunTable16(std::span<const std::uint16_t> line, std::span<RunEntry> out, int count, int step);

/// Integer Gaussian weights addressed from the centre, -Radius..Radius; the centre is 255.
struct GaussianTable {
  int Radius = -1;
  std::vector<std::int32_t> Values;  ///< 2 Radius + 1 entries; empty when the table could not be made.

  std::int32_t At(int offset) const { return Values[static_cast<std::size_t>(std::int64_t{offset} + Radius)]; }
};

/// The table for `sigma`: with q = 2 sigma^2, Radius = ceil(sqrt(q ln 255)) and entry k = trunc(255 exp(-k^2 / q)),
/// so the weights fall to 1/255 of the centre at the radius. The sign of sigma does not matter; 0 or NaN gives the
/// centre alone.
/// Empty (Radius -1) when the radius would pass 2^28 or memory runs out.
GaussianTable GaussianTable255(double sigma);

/// Blurs an image whose every byte is a channel (8, 24 or 32 bits per pixel) into a target of its size and depth,
/// which may be the source itself. Sigma is chosen so that the weight falls to 1/255 of the centre at `radius`
/// pixels; the window runs from -R to R - 1 (R the table's radius, about |radius|), with the edge values repeated
/// beyond the image, and each result is the weighted sum divided by the weights' sum, truncated. Radius 0 copies.
/// Reports (column, 2 width) after each column of the vertical pass and (height + row, 2 height) after each row of
/// the horizontal one. False for other depths, a target that does not match, when memory runs out or when
/// cancelled; the target is then written in part.
bool IP_RunGaussianBlur8(const CDIB& source, CDIB& target, int radius, const Progress& progress = {});
/// The same for 64-bit images, all four words of a pixel being channels.
bool IP_RunGaussianBlur64(const CDIB& source, CDIB& target, int radius, const Progress& progress = {});

}  // namespace qor
