/*
 * Applies local-contrast gains to single grey or colour pixels: the local maximum M picks a
 * brightening gain, the local minimum m a darkening gain and its offset. SetCurves has to run
 * first, since it fills the gain, offset, response and tone tables that the const pixel methods
 * read. The 8- and 16-bit methods forward to ProcessGrey or ProcessRGB, which either look up the
 * response table and return, or multiply by both gains, subtract the offset and end in ToneBlend.
 */
#include "develop/stages/light_curve_processor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/rounding.h"

namespace qor {
namespace {

/// Luminance in 1024ths of red, green and blue, rounded; 64 bits, since callers may pass any channel values.
std::int64_t LuminanceOf(std::int64_t red, std::int64_t green, std::int64_t blue) {
  return (306 * red + 601 * green + 117 * blue + 512) >> 10;
}

/// A channel value rounded into 0..maxLevel.
int RoundChannel(double value, int maxLevel) {
  // Both limits are tested before the conversion, so a value far outside the int range is not
  // converted; -0.4 still rounds to 0.
  if (value <= -0.5) return 0;
  if (value >= maxLevel + 0.5) return maxLevel;
  return Truncate(value + 0.5);
}

}  // namespace

bool CLCEProcessor::SetCurves(const LevelGains& brightening, const LevelGains& darkening, double colourWeight,
                              int maxLevel, bool responseMode) {
  if (maxLevel < 1 || maxLevel > 65535) return false;
  m_ColourWeight = colourWeight;
  m_LuminanceWeight = 1 - colourWeight;
  m_MaxLevel = maxLevel;
  m_bResponseMode = responseMode;
  m_Brightening = brightening;
  m_Darkening = darkening;
  if (responseMode) {
    // The table holds gains when maxLevel is 256 or more and plain levels below that, while the
    // pixel methods pick their reading by `Deep`. The 16-bit methods therefore need a 16-bit
    // maxLevel here.
    m_Response = CLocalContrastEnhancement::CreateResponseCurveLUT(brightening, maxLevel >= 256);
    return true;
  }
  // Outside the response table the gains multiply directly, which would be too strong at full size.
  for (double& gain : m_Brightening) gain = (gain - 1) * 0.45 + 1;
  for (int m = 0; m < 256; ++m) {
    // With darkening[m] 1.2, maxLevel 255 and colourWeight 0.25, T1 is 51, T2 12.75 and T3 38.25.
    m_T1[m] = (darkening[m] - 1) * maxLevel;
    m_T3[m] = m_T1[m] - m_T1[m] * colourWeight;
    m_T2[m] = m_T1[m] * colourWeight;
  }
  m_Tone.clear();
  if (LogTone || SineTone) {
    m_Tone.resize(std::size_t(maxLevel) + 1);
    for (int i = 0; i <= maxLevel; ++i) {
      double x = static_cast<double>(i) / maxLevel;
      // Both steps keep 0 and 1 in place. With maxLevel 255, level 128 is 0.502, becomes 0.725 by
      // the logarithm and 0.785 by the sine, and is stored as 200.
      if (LogTone) x = std::log(1 + 7 * x) / std::log(8.0);
      if (SineTone) x = x + 0.6 * ((std::sin(std::numbers::pi * (x - 0.5)) + 1) / 2 - x);
      m_Tone[i] = static_cast<std::uint16_t>(std::clamp(Truncate(maxLevel * x + 0.5), 0, maxLevel));
    }
  }
  return true;
}

int CLCEProcessor::ToneBlend(int level, double brightening) const {
  if (m_Tone.empty()) return level;
  // A gain of 1.45 mixes in 45% of the table: level 128 with entry 200 gives 160. `level` is an
  // index here, so callers clamp it to 0..maxLevel first.
  const double w = std::min(1.0, brightening - 1);
  return std::clamp(Truncate((1 - w) * level + w * m_Tone[level] + 0.5), 0, m_MaxLevel);
}

template <bool Deep>
int CLCEProcessor::ProcessGrey(int level, std::uint8_t m, std::uint8_t M) const {
  const double b = m_Brightening[M];
  const double d = m_Darkening[m];
  const double top = m_MaxLevel;
  if (m_bResponseMode) {
    const double response = Deep ? m_Response[M * 256 + (level >> 8)] * level : m_Response[M * 256 + level];
    return std::clamp(Truncate(response * d + (1 - d) * top + 0.5), 0, m_MaxLevel);
  }
  const double offset = ScaleDarkeningByBrightening ? m_T1[m] * b : m_T1[m];
  const int out = std::clamp(Truncate(level * b * d - offset + 0.5), 0, m_MaxLevel);
  return ToneBlend(out, b);
}

template <bool Deep>
void CLCEProcessor::ProcessRGB(int& red, int& green, int& blue, std::uint8_t m, std::uint8_t M) const {
  const std::array<int*, 3> channels = {&red, &green, &blue};
  const double b = m_Brightening[M];
  const double d = m_Darkening[m];
  const double top = m_MaxLevel;
  if (m_bResponseMode) {
    for (int* channel : channels) {
      const int c = *channel;
      const int index = Deep ? std::clamp(c, 0, 65535) >> 8 : std::clamp(c, 0, 255);
      const double response = Deep ? m_Response[M * 256 + index] * c : m_Response[M * 256 + index];
      *channel = std::clamp(Truncate(response * d + (1 - d) * top + 0.5), 0, m_MaxLevel);
    }
    return;
  }
  const double k = m_ColourWeight;
  const double g = b * d;
  // Taken before the loop, which overwrites the channels it is computed from.
  const auto y = static_cast<double>(LuminanceOf(red, green, blue));
  const double gainedY = g * y;
  const double scale = ScaleDarkeningByBrightening ? b : 1.0;
  const double t1 = m_T1[m] * scale;
  const double t2 = m_T2[m] * scale;
  const double t3 = m_T3[m] * scale;
  for (int* channel : channels) {
    const double c = *channel;
    double value = k < 1 ? (g * c - c) * k + (gainedY - y) * m_LuminanceWeight + c : g * c;
    if (Deep && k >= 1) {
      value = g * c - m_T1[m];
    } else if (k >= 1 || gainedY == 0) {
      // A black pixel has no luminance to share the darkening by: it is offset as a whole, at either depth.
      if (!Deep || m_T1[m] > 0) value -= t1;
    } else if (!Deep) {
      // `value` has luminance gainedY; the factor takes t3 off it and the subtraction t2, together
      // t1.
      value = (gainedY - t3) / gainedY * value - t2;
    } else if (m_T1[m] > 0) {
      value = std::max(0.0, gainedY - t3) / gainedY * value - t2;
    }
    *channel = ToneBlend(RoundChannel(value, m_MaxLevel), b);
  }
}

std::uint8_t CLCEProcessor::ProcessGrey8(std::uint8_t level, std::uint8_t m, std::uint8_t M) const {
  return Saturate<std::uint8_t>(ProcessGrey<false>(level, m, M));
}

std::uint16_t CLCEProcessor::ProcessGrey16(std::uint16_t level, std::uint8_t m, std::uint8_t M) const {
  return Saturate<std::uint16_t>(ProcessGrey<true>(level, m, M));
}

void CLCEProcessor::ProcessRGB8(int& red, int& green, int& blue, std::uint8_t m, std::uint8_t M) const {
  ProcessRGB<false>(red, green, blue, m, M);
}

void CLCEProcessor::ProcessRGB16(int& red, int& green, int& blue, std::uint8_t m, std::uint8_t M) const {
  ProcessRGB<true>(red, green, blue, m, M);
}

}  // namespace qor
