// The brightening and darkening gains of local contrast, one pixel at a time, for callers that walk images themselves
// and know each pixel's local-minimum and local-maximum levels.
#pragma once

#include <cstdint>
#include <vector>

#include "develop/stages/local_contrast.h"

namespace qor {

/// Prepared once with SetCurves, then read-only: several threads may process pixels at once, but SetCurves must not
/// run while they do. Before the first SetCurves all gains are 0.
class CLCEProcessor {
 public:
  /// Read by SetCurves outside the response mode: a logarithmic tone table, a sine S-curve in it, and darkening
  /// offsets multiplied by the brightening gain.
  bool LogTone = true;
  bool SineTone = true;
  bool ScaleDarkeningByBrightening = true;

  CLCEProcessor() = default;
  CLCEProcessor(const CLCEProcessor&) = default;
  CLCEProcessor& operator=(const CLCEProcessor&) = default;
  virtual ~CLCEProcessor() = default;

  /// Takes the curves, `colourWeight` (0..1: the share of the gain applied to each channel; the rest goes through
  /// luminance) and the top level `maxLevel` (255 for 8-bit work, 65535 for 16-bit). Outside the response mode the
  /// brightening gains are damped to (gain - 1) x 0.45 + 1 and the darkening offsets and the tone table are worked
  /// out; in it, the response table of the undamped brightening curve replaces the previous one. False, and nothing
  /// changed, for a top level outside 1..65535.
  bool SetCurves(const LevelGains& brightening, const LevelGains& darkening, double colourWeight, int maxLevel,
                 bool responseMode);

  /// A grey level with its local minimum `m` and local maximum `M`, clamped to 0..maxLevel.
  std::uint8_t ProcessGrey8(std::uint8_t level, std::uint8_t m, std::uint8_t M) const;
  std::uint16_t ProcessGrey16(std::uint16_t level, std::uint8_t m, std::uint8_t M) const;
  /// A colour pixel in place, each channel clamped to 0..maxLevel.
  void ProcessRGB8(int& red, int& green, int& blue, std::uint8_t m, std::uint8_t M) const;
  void ProcessRGB16(int& red, int& green, int& blue, std::uint8_t m, std::uint8_t M) const;

 private:
  template <bool Deep>
  int ProcessGrey(int level, std::uint8_t m, std::uint8_t M) const;
  template <bool Deep>
  void ProcessRGB(int& red, int& green, int& blue, std::uint8_t m, std::uint8_t M) const;
  int ToneBlend(int level, double brightening) const;

  int m_MaxLevel = 0;
  double m_ColourWeight = 0;     // k
  double m_LuminanceWeight = 0;  // 1 - k
  LevelGains m_Brightening{};
  LevelGains m_Darkening{};
  // Per local-minimum level m: the darkening offset T1 = (darkening[m] - 1) x maxLevel, and its parts T2 = T1 x k
  // (per channel) and T3 = T1 - T2 (through luminance).
  LevelGains m_T1{}, m_T3{}, m_T2{};
  std::vector<float> m_Response;      // 256 x 256, [M x 256 + level]; a gain at 16 bits.
  std::vector<std::uint16_t> m_Tone;  // maxLevel + 1 entries, or none.
  bool m_bResponseMode = false;
};

}  // namespace qor
