// Black and white points found from histograms by clip percentages (auto levels), an exposure estimate, and the darkest
// and brightest colours of an image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/dib.h"
#include "image/progress.h"
#include "imaging/histogram.h"

namespace qor {

/// A black and a white point, in levels of the image's depth.
struct LevelPoints {
  int Black = 0;
  int White = 0;
  bool operator==(const LevelPoints&) const = default;
};

struct ChannelLevelPoints {
  LevelPoints Red;
  LevelPoints Green;
  LevelPoints Blue;
  bool operator==(const ChannelLevelPoints&) const = default;
};

/// How many of `pixels` a clip of `percent` lets through: percent x 0.01 x pixels, rounded half up.
std::int64_t ClipLimit(double percent, std::int64_t pixels);

/// Black is the lowest level k >= 1 with more than `lowLimit` counts below it, or the number of levels when there is
/// none; white the highest level with more than `highLimit` counts above it, or -1. So with limits of 0 black lies
/// one above the lowest occupied level and white one below the highest, and an image of one level gets black above
/// white, which every tone routine refuses.
LevelPoints FindLevelPoints(std::span<const std::uint32_t> counts, std::int64_t lowLimit, std::int64_t highLimit);
/// FindLevelPoints on the first `bins` counts of each channel (fewer when an array is shorter).
ChannelLevelPoints FindLevelPointsRGB(std::span<const std::uint32_t> red, std::span<const std::uint32_t> green,
                                      std::span<const std::uint32_t> blue, int bins, std::int64_t lowLimit,
                                      std::int64_t highLimit);

/// The points of the histogram's luminance, with limits from the clip percentages of the image's pixel count. Reports
/// (0, 1). None when the image is not of 8, 24 or 64 bits, the histogram lacks an array or holds fewer levels than
/// the image's depth has, or when cancelled. The histogram's image size is not compared.
std::optional<LevelPoints> IP_AutoLevelPoints(const CDIB& image, const CHistogram& histogram, double lowPercent,
                                              double highPercent, const Progress& progress = {});
/// The same for each of the histogram's red, green and blue.
std::optional<ChannelLevelPoints> IP_AutoLevelPointsRGB(const CDIB& image, const CHistogram& histogram,
                                                        double lowPercent, double highPercent,
                                                        const Progress& progress = {});

/// The points of an 8- or 24-bit image's own luminance (of the stored indices at 8 bits), counted with the caller's
/// progress, which then gets (0, 1). None for other depths or when cancelled.
std::optional<LevelPoints> IP_ComputeAutoLevelPoints(const CDIB& image, double lowPercent, double highPercent,
                                                     const Progress& progress = {});
/// The same for each channel, counted through the colour table of an 8-bit image.
std::optional<ChannelLevelPoints> IP_ComputeAutoLevelPointsRGB(const CDIB& image, double lowPercent, double highPercent,
                                                               const Progress& progress = {});

/// The mean colours of the darkest and the brightest pixels. Pixels are grouped by R + G + B (by the index of an
/// 8-bit image, which counts as that grey); black is the mean of the lowest group with at least the low clip of all
/// pixels below it, white of the highest with at least the high clip above it, each channel rounded half up and given
/// as Red.Black, Red.White and so on. None for depths other than 8, 24 and 64 bits, or when a clip above 100 % leaves
/// no group.
std::optional<ChannelLevelPoints> IP_FindBlackWhiteColors(const CDIB& image, double lowPercent, double highPercent);

struct ExposureEstimate {
  double Stops = 0;  ///< How far the image would have to be brightened: log2 of 1 / the linear light of its top.
  int Flag = 0;      ///< Always 0.
};

/// Estimates the exposure from the level above which more than `clipPercent` of the samples lie (of red, green and
/// blue together, or of the luminance of a grey image), taken as a share of the level count and decoded from sRGB
/// to linear light. The level is held at 1 or more, so that an image without highlights gets a large but finite
/// estimate. Without a histogram one is counted with the caller's progress. None for an empty handle, a histogram
/// too short for the image's depth, or when cancelled.
std::optional<ExposureEstimate> IP_EstimateExposure(const DIBHandle& image, const CHistogram* histogram,
                                                    double clipPercent, const Progress& progress = {});

/// Stretches levels from the points that the clip percentages find, with a record that is otherwise the default: an
/// 8-bit image by IP_ToneAdjustDIB from its luminance points, a 24-bit one by IP_ChannelLevelsDIB from each channel's.
/// The progress runs once through the count and once through the stretch. Empty for other depths, an image whose
/// points cross (all of one level), when memory runs out or when cancelled.
DIBHandle IP_AutoLevelsDIB(const DIBHandle& source, double lowPercent, double highPercent,
                           const Progress& progress = {});
/// The same from a histogram that the caller has counted, also for 64-bit images, showing clipping on request.
DIBHandle IP_AutoLevelsFromHistogramDIB(const DIBHandle& source, double lowPercent, double highPercent,
                                        const CHistogram& histogram, bool showClipping = false,
                                        const Progress& progress = {});
/// One pair of points from the luminance of an 8- or 24-bit image for all channels, by IP_ToneAdjustDIB.
DIBHandle IP_AutoLevelsLuminanceDIB(const DIBHandle& source, double lowPercent, double highPercent,
                                    const Progress& progress = {});
/// The same from the caller's histogram, also for 64-bit images, showing clipping on request.
DIBHandle IP_AutoLevelsLuminanceFromHistogramDIB(const DIBHandle& source, double lowPercent, double highPercent,
                                                 const CHistogram& histogram, bool showClipping = false,
                                                 const Progress& progress = {});

}  // namespace qor
