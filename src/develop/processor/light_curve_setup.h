// The light histograms of the tone equaliser's Advanced mode, and what they are counted from.
//
// Each pixel is paired with its local-minimum level m and local-maximum level M (the two 8-bit maps of the lighting
// stage) and with its red, green and blue on the 8-bit scale after the settings' exposure and white balance:
//  - the darkening histogram, row m, gains at the column of the largest of the three levels;
//  - the brightening histogram, row M, gains one at each of the three levels' columns.
// Both histograms are 256 x 256 counts, row-major. The processor's SetupLightCurves fits the Advanced curves to them
// (develop_processor.h); this header holds the counting and the tables it runs through.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "develop/processor/develop_render_params.h"
#include "develop/settings/develop_params.h"
#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// Counts of one light histogram: 256 rows (local level) of 256 columns (pixel level).
inline constexpr std::size_t kLightHistogramEntries = 256 * 256;
/// Entries of every 16-bit level table of the light histograms.
inline constexpr std::size_t kLightLevelEntries = 65536;

/// Exposure and white balance of a picture that is not RAW, as one table per channel over the levels of its depth.
struct LightLevelTables {
  /// 65535 for 16 bits per channel (64-bit colour and 16-bit grey), 255 otherwise.
  int MaxLevel = 255;
  /// Red, green and blue; MaxLevel + 1 entries each, every one within 0..MaxLevel.
  std::array<std::vector<std::uint16_t>, 3> Channels;
};

/// The tables of `image`: level i (for an 8-bit image, the green of colour table entry i; an index beyond a short
/// table takes the last entry, and no table at all is the grey ramp) as x = level / MaxLevel, through
/// ToneCurve500(x, f) when the exposure factor f = 2^Exposure of an Active Exposure group is not 1, then
/// MaxLevel x x x the channel's white-balance multiplier (ComputeWhiteBalance), rounded half up within 0..MaxLevel.
LightLevelTables BuildLightLevelTables(const CDevelopParams& settings, const CDIB& image);

/// How the four 16-bit words of a RAW camera pixel (red, green, blue, second green) become 8-bit levels.
struct RawLightChain {
  /// Camera colours of the source; 1 is a grey camera, whose word 0 stands for all three levels.
  int Colours = 3;
  /// False: the levels are the high bytes of words 0, 1 and 2, and nothing below is read.
  bool ApplyCameraColour = true;
  /// Per word: RAW sample to white-balanced, exposed level (kLightLevelEntries each); only the first Colours are
  /// read.
  std::array<std::span<const std::uint16_t>, 4> Gains;
  /// Each gained word is limited to this level.
  int ClipLevel = 65535;
  /// Gained camera colours to red, green and blue; the columns at and beyond Colours are not read.
  std::array<std::array<double, 4>, 3> Matrix{};
  /// Applied to each of the three clamped matrix results when not empty (kLightLevelEntries).
  std::span<const std::uint32_t> Tone;
  /// Red, green and blue level tables applied last when not empty (kLightLevelEntries each); the high byte of the
  /// result is the 8-bit level.
  std::array<std::span<const std::uint16_t>, 3> Output;
};

/// Whether the histograms counted for `counted` still hold for `current`: the effective exposure ("Exposure.Exposure"
/// of an Active Exposure group, else 0) and the WhiteBalance group agree, and so do the Lighting mode and its
/// equaliser points. For a RAW source also the effective highlight recovery, the legacy camera curve and the
/// BrightnessContrastCurves group, which shape the camera colour of the count.
bool SameLightHistogramInputs(const CDevelopParams& counted, const CDevelopParams& current, bool raw);

/// Counts the light histograms of an 8-bit grey, 16-bit grey, 24-bit or 64-bit `image` through `tables` (built for
/// its depth), with weight 3 in the darkening histogram so that both histograms count three per pixel. The maps must
/// be 8-bit images of the image's size, and both spans kLightHistogramEntries long; they are cleared first. False
/// for other input, or when cancelled (the spans then hold nothing of use).
bool CountLightHistograms(const CDIB& image, const CDIB& minMap, const CDIB& maxMap, const LightLevelTables& tables,
                          std::span<std::uint32_t> darkening, std::span<std::uint32_t> brightening,
                          const Progress& progress = {});

/// The same for a 64-bit RAW camera image through `chain`, with weight 1 in the darkening histogram. False also for a
/// chain whose tables in use have the wrong length or whose colour count is not 1 to 4.
bool CountRawLightHistograms(const CDIB& image, const CDIB& minMap, const CDIB& maxMap, const RawLightChain& chain,
                             std::span<std::uint32_t> darkening, std::span<std::uint32_t> brightening,
                             const Progress& progress = {});

}  // namespace qor
