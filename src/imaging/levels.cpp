/*
 * Finds where an image's tones begin and end, and stretches or rates the image by that. Clip
 * percentages become pixel counts, a scan from each end of a histogram turns those into black and
 * white points, and the auto-level routines pass the points to the tone routines as a stretch. The
 * histogram is either the caller's, checked first against the image's depth, or counted here. The
 * exposure estimate and the search for the darkest and brightest colours run scans of their own. A
 * failed check or a cancelled count comes back as an empty optional or handle, which callers pass
 * on.
 */
#include "imaging/levels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/image_view.h"
#include "image/row_driver.h"
#include "imaging/tone_adjust.h"

namespace qor {
namespace {

bool HasToneDepth(const CDIB& image) {
  const int bitCount = image.GetBitCount();
  return bitCount == 8 || bitCount == 24 || bitCount == 64;
}

std::int64_t PixelCount(const CDIB& image) { return std::int64_t{image.GetWidth()} * image.GetHeight(); }

// A caller's histogram may come from an image of another depth; its arrays must cover this one's levels.
bool Covers(const CHistogram& histogram, const CDIB& image) {
  return histogram.IsAllocated() && histogram.Red().size() >= static_cast<std::size_t>(HistogramLevels(image));
}

ToneAdjustParams Stretch(const LevelPoints& points) { return {.Black = points.Black, .White = points.White}; }

// Pixels that share a brightness sum, with the sums of their channels. 64 bits: 2^32 pixels of 65535 would overflow
// narrower sums.
struct BrightnessBin {
  std::uint64_t Count = 0;
  std::uint64_t Red = 0;
  std::uint64_t Green = 0;
  std::uint64_t Blue = 0;
};

template <class Pixel>
bool AddToBins(ImageView<const Pixel> view, std::vector<BrightnessBin>& bins) {
  // All rows add to the same bins without a lock, so they must not run at the same time.
  return ForEachRowInOrder(view.Height(), RowReporter(), [&](int y) {
    for (const Pixel& pixel : view.Row(y)) {
      int red, green, blue;
      if constexpr (ColourPixel<Pixel>) {
        red = pixel.R, green = pixel.G, blue = pixel.B;
      } else {
        red = green = blue = pixel;
      }
      // A grey pixel is binned by its own value, not by three times it, so an 8-bit image fills
      // only the first 256 bins. The order from dark to bright is the same either way.
      BrightnessBin& bin = bins[ColourPixel<Pixel> ? red + green + blue : red];
      ++bin.Count;
      bin.Red += red;
      bin.Green += green;
      bin.Blue += blue;
    }
  });
}

}  // namespace

// 0.1 percent of 640 x 480 pixels is 307.2, hence 307.
std::int64_t ClipLimit(double percent, std::int64_t pixels) {
  return RoundHalfUp<std::int64_t>(percent * 0.01 * static_cast<double>(pixels));
}

LevelPoints FindLevelPoints(std::span<const std::uint32_t> counts, std::int64_t lowLimit, std::int64_t highLimit) {
  const int bins = static_cast<int>(counts.size());
  // These starting values stand when a scan finds nothing. Either one leaves black above white, so
  // a failed search looks like crossed points to the caller.
  LevelPoints points{.Black = bins, .White = -1};
  std::int64_t below = 0;
  for (int k = 1; k <= bins; ++k) {
    // Level k - 1 is added before the test, because it lies below k. With counts only at levels 2
    // and 5 of 8 and a limit of 0, the test first holds at k = 3.
    below += counts[k - 1];
    if (below > lowLimit) {
      points.Black = k;
      break;
    }
  }
  std::int64_t above = 0;
  for (int k = bins - 1; k >= 0; --k) {
    // Here the test comes before the addition, so that level k itself isn't counted as above k. In
    // the same example level 5 is added after its own test, and white becomes 4.
    if (above > highLimit) {
      points.White = k;
      break;
    }
    above += counts[k];
  }
  return points;
}

ChannelLevelPoints FindLevelPointsRGB(std::span<const std::uint32_t> red, std::span<const std::uint32_t> green,
                                      std::span<const std::uint32_t> blue, int bins, std::int64_t lowLimit,
                                      std::int64_t highLimit) {
  const auto first = [&](std::span<const std::uint32_t> counts) {
    // A span's first() is undefined beyond its size, so the count is held between 0 and the
    // array's length; a negative one gives no levels, and so the points 0 and -1.
    return counts.first(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(bins, 0)), 0, counts.size()));
  };
  return {FindLevelPoints(first(red), lowLimit, highLimit), FindLevelPoints(first(green), lowLimit, highLimit),
          FindLevelPoints(first(blue), lowLimit, highLimit)};
}

std::optional<LevelPoints> IP_AutoLevelPoints(const CDIB& image, const CHistogram& histogram, double lowPercent,
                                              double highPercent, const Progress& progress) {
  // The progress is asked last, so an image or histogram that can't be used is refused without a
  // report.
  if (!HasToneDepth(image) || !Covers(histogram, image) || !progress.Report(0, 1)) return std::nullopt;
  const std::int64_t pixels = PixelCount(image);
  // Cutting the counts to the image's own levels makes the scan for white start at its top level,
  // and makes a missing black equal its level count.
  return FindLevelPoints(histogram.Luminance().first(HistogramLevels(image)), ClipLimit(lowPercent, pixels),
                         ClipLimit(highPercent, pixels));
}

std::optional<ChannelLevelPoints> IP_AutoLevelPointsRGB(const CDIB& image, const CHistogram& histogram,
                                                        double lowPercent, double highPercent,
                                                        const Progress& progress) {
  if (!HasToneDepth(image) || !Covers(histogram, image) || !progress.Report(0, 1)) return std::nullopt;
  const std::int64_t pixels = PixelCount(image);
  return FindLevelPointsRGB(histogram.Red(), histogram.Green(), histogram.Blue(), HistogramLevels(image),
                            ClipLimit(lowPercent, pixels), ClipLimit(highPercent, pixels));
}

std::optional<LevelPoints> IP_ComputeAutoLevelPoints(const CDIB& image, double lowPercent, double highPercent,
                                                     const Progress& progress) {
  // The counts below have 256 entries, which is why 64-bit images have to come with a histogram.
  if (image.GetBitCount() != 8 && image.GetBitCount() != 24) return std::nullopt;
  std::vector<std::uint32_t> luminance(256);
  if (!IP_HistogramGrey8(image, luminance, progress) || !progress.Report(0, 1)) return std::nullopt;
  const std::int64_t pixels = PixelCount(image);
  return FindLevelPoints(luminance, ClipLimit(lowPercent, pixels), ClipLimit(highPercent, pixels));
}

std::optional<ChannelLevelPoints> IP_ComputeAutoLevelPointsRGB(const CDIB& image, double lowPercent, double highPercent,
                                                               const Progress& progress) {
  if (image.GetBitCount() != 8 && image.GetBitCount() != 24) return std::nullopt;
  std::vector<std::uint32_t> red(256), green(256), blue(256);
  if (!IP_HistogramRGBL(image, red, green, blue, {}, progress) || !progress.Report(0, 1)) return std::nullopt;
  const std::int64_t pixels = PixelCount(image);
  return FindLevelPointsRGB(red, green, blue, 256, ClipLimit(lowPercent, pixels), ClipLimit(highPercent, pixels));
}

std::optional<ChannelLevelPoints> IP_FindBlackWhiteColors(const CDIB& image, double lowPercent, double highPercent) {
  if (!HasToneDepth(image)) return std::nullopt;
  // Sums of three channels: up to 3 x 255 or 3 x 65535.
  std::vector<BrightnessBin> bins(image.GetBitCount() == 64 ? 3 * 65535 + 1 : 3 * 255 + 1);
  ReadPixels<Grey8, Bgr24, Rgba64>(image, [&](auto view) { return AddToBins(view, bins); });

  const std::int64_t pixels = PixelCount(image);
  // Unlike FindLevelPoints, this returns an occupied group itself: with a limit of 0, the very
  // first one. Groups of 4, 10 and 86 pixels with a limit of 5 have 0, 4 and 14 pixels before
  // them, so the third is taken. Skipping empty groups also keeps a count of 0 out of the division
  // in mean. If too few pixels precede the last occupied group, the result is null, as for a
  // single group with a limit of 1.
  const auto find = [&](auto first, auto last, std::int64_t limit) -> const BrightnessBin* {
    std::int64_t passed = 0;
    for (auto bin = first; bin != last; ++bin) {
      if (bin->Count > 0 && passed >= limit) return &*bin;
      passed += static_cast<std::int64_t>(bin->Count);
    }
    return nullptr;
  };
  const BrightnessBin* black = find(bins.begin(), bins.end(), ClipLimit(lowPercent, pixels));
  // The reverse iterators run the same search from the bright end; &*bin still points into bins,
  // which no longer changes.
  const BrightnessBin* white = find(bins.rbegin(), bins.rend(), ClipLimit(highPercent, pixels));
  if (!black || !white) return std::nullopt;
  const auto mean = [](std::uint64_t sum, std::uint64_t count) {
    return RoundHalfUp(static_cast<double>(sum) / static_cast<double>(count));
  };
  return ChannelLevelPoints{.Red = {mean(black->Red, black->Count), mean(white->Red, white->Count)},
                            .Green = {mean(black->Green, black->Count), mean(white->Green, white->Count)},
                            .Blue = {mean(black->Blue, black->Count), mean(white->Blue, white->Count)}};
}

std::optional<ExposureEstimate> IP_EstimateExposure(const DIBHandle& image, const CHistogram* histogram,
                                                    double clipPercent, const Progress& progress) {
  if (!image) return std::nullopt;
  // Declared outside the branch, because histogram may point to it until the function returns.
  CHistogram counted;
  if (!histogram) {
    if (!counted.Compute(image, progress)) return std::nullopt;
    histogram = &counted;
  }
  if (!Covers(*histogram, *image)) return std::nullopt;

  const int levels = HistogramLevels(*image);
  const bool grey = image->IsGrey();
  std::vector<std::int64_t> samples(static_cast<std::size_t>(levels));
  std::int64_t total = 0;
  for (int k = 0; k < levels; ++k) {
    // A colour image gives three samples per pixel, so total is then three times the pixel count;
    // the clip is a share of total and works for both.
    samples[k] = grey ? std::int64_t{histogram->Luminance()[k]}
                      : std::int64_t{histogram->Red()[k]} + histogram->Green()[k] + histogram->Blue()[k];
    total += samples[k];
  }
  // The highest level above which more than the clip of the samples lie.
  int level = -1;
  std::int64_t cumulative = 0;
  for (int k = 0; k < levels; ++k) {
    cumulative += samples[k];
    // The share above k can only fall as k rises, so the last assignment is the highest such
    // level. With half the samples at 100, half at 200 and a clip of 1 percent, it is 199.
    if (1 - static_cast<double>(cumulative) / static_cast<double>(total) > clipPercent * 0.01) level = k;
  }
  // Level 199 of 256 gives a share of 0.777, a linear value near 0.566 and about 0.82 stops.
  // Without the floor of 1, level 0 would divide by zero below and -1 would give the logarithm of
  // a negative number. At 256 levels the floor caps the estimate at about 11.7 stops.
  const double share = static_cast<double>(std::max(level, 1)) / levels;
  const double linear = share >= 0.04045 ? std::pow((share + 0.055) / 1.055, 2.4) : share / 12.92;
  return ExposureEstimate{.Stops = std::log(1 / linear) / std::log(2.0), .Flag = 0};
}

DIBHandle IP_AutoLevelsDIB(const DIBHandle& source, double lowPercent, double highPercent, const Progress& progress) {
  if (!source) return {};
  if (source->GetBitCount() == 8) return IP_AutoLevelsLuminanceDIB(source, lowPercent, highPercent, progress);
  if (source->GetBitCount() != 24) return {};
  const std::optional<ChannelLevelPoints> points =
      IP_ComputeAutoLevelPointsRGB(*source, lowPercent, highPercent, progress);
  if (!points) return {};
  // Crossed points aren't tested here: the tone routine refuses them, and its empty handle is
  // returned as it is.
  return IP_ChannelLevelsDIB(source, Stretch(points->Red), Stretch(points->Green), Stretch(points->Blue), false,
                             progress);
}

DIBHandle IP_AutoLevelsFromHistogramDIB(const DIBHandle& source, double lowPercent, double highPercent,
                                        const CHistogram& histogram, bool showClipping, const Progress& progress) {
  if (!source) return {};
  if (source->GetBitCount() == 8) {
    return IP_AutoLevelsLuminanceFromHistogramDIB(source, lowPercent, highPercent, histogram, showClipping, progress);
  }
  // Depths other than 8, 24 and 64 bits need no check of their own, since the search gives no
  // points for them.
  const std::optional<ChannelLevelPoints> points =
      IP_AutoLevelPointsRGB(*source, histogram, lowPercent, highPercent, progress);
  if (!points) return {};
  return IP_ChannelLevelsDIB(source, Stretch(points->Red), Stretch(points->Green), Stretch(points->Blue), showClipping,
                             progress);
}

DIBHandle IP_AutoLevelsLuminanceDIB(const DIBHandle& source, double lowPercent, double highPercent,
                                    const Progress& progress) {
  if (!source) return {};
  const std::optional<LevelPoints> points = IP_ComputeAutoLevelPoints(*source, lowPercent, highPercent, progress);
  if (!points) return {};
  // One pair moves all channels alike, whereas separate pairs can shift the balance between them.
  return IP_ToneAdjustDIB(source, Stretch(*points), false, progress);
}

DIBHandle IP_AutoLevelsLuminanceFromHistogramDIB(const DIBHandle& source, double lowPercent, double highPercent,
                                                 const CHistogram& histogram, bool showClipping,
                                                 const Progress& progress) {
  // This must precede the search, which takes the image by reference and so needs the handle
  // dereferenced.
  if (!source) return {};
  const std::optional<LevelPoints> points = IP_AutoLevelPoints(*source, histogram, lowPercent, highPercent, progress);
  if (!points) return {};
  return IP_ToneAdjustDIB(source, Stretch(*points), showClipping, progress);
}

}  // namespace qor
