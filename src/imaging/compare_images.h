// Comparisons of two images of one size: difference maps, and the tone curve that leads from one to the other.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// What a difference map compares.
enum class DifferenceMode : std::uint32_t {
  Hue = 0,         ///< The HSL hue (grey counts as -1).
  Saturation = 1,  ///< The HSL saturation.
  Lightness = 2,   ///< The HSL lightness.
  Channels = 3,    ///< Each channel, amplified by the gain.
};

/// Writes into `target` where two 24-bit images of one size differ. For the HSL modes, the absolute difference d of
/// the two values (0..1, up to 2 for hue against grey) becomes v = d x 255 held at 255; the pixel is red (v, 0, 0)
/// where the first image's value is greater, else green (0, v, 0). For Channels each channel is gain x |first -
/// second| held at 255. Reports (row, height) after each row. False when the three are not 24-bit images of one
/// size, for an unknown mode, or when cancelled.
bool IP_DifferenceMap(const CDIB& first, const CDIB& second, CDIB& target, std::uint32_t gain, DifferenceMode mode,
                      const Progress& progress = {});
/// The same on 8-bit images: each byte gain x |first - second| held at 255.
bool IP_DifferenceMap8(const CDIB& first, const CDIB& second, CDIB& target, std::uint32_t gain,
                       const Progress& progress = {});
/// A new image like the first with its difference map: by IP_DifferenceMap8 for an 8-bit first image (the mode
/// aside), else by IP_DifferenceMap. Empty when that fails.
DIBHandle IP_DifferenceMapDIB(const DIBHandle& first, const DIBHandle& second, std::uint32_t gain, DifferenceMode mode,
                              const Progress& progress = {});

/// Levels 0..254 of the tone curve from the first 24-bit image to the second (one size): for each luminance level
/// la = 0.3 R + 0.59 G + 0.11 B (truncated) of the first, the mean luminance of the second's pixels at the same
/// places, truncated; a level that does not occur repeats the one below (0 for level 0). Reports (row, height) after
/// each row. None when the images are not 24-bit of one size, or when cancelled.
std::optional<std::array<int, 255>> IP_ToneCurveLevels(const CDIB& first, const CDIB& second,
                                                       const Progress& progress = {});

/// Works out IP_ToneCurveLevels and writes them to "Curve.txt" in the current directory for analysis, one decimal
/// number and "\n" per level, replacing a regular file of that name. Where the name is taken by a link or anything
/// but a regular file, or the file cannot be written, the file is left out. False when the curve fails.
bool IP_ToneCurveBetween(const CDIB& first, const CDIB& second, const Progress& progress = {});
/// The same on handles; false when either is empty.
bool IP_ToneCurveBetweenDIB(const DIBHandle& first, const DIBHandle& second, const Progress& progress = {});

}  // namespace qor
