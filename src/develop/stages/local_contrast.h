// Local tone mapping of the develop pipeline: each pixel is brightened by a gain indexed by its local-maximum level and
// darkened by a gain indexed by its local-minimum level. The two 8-bit level maps are built by IP_LocalMinMax and kept
// between runs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "effects/framework/effect.h"

namespace qor {

/// 256 gains indexed by an 8-bit level, each at least 1.0 (1.0 is no change).
using LevelGains = std::array<double, 256>;

constexpr LevelGains FlatGains() {
  LevelGains gains{};
  for (double& gain : gains) gain = 1.0;
  return gains;
}

struct CLocalContrastEnhancementParams : EffectParams<CLocalContrastEnhancementParams> {
  /// Indexed by the local-maximum level: multiplies the levels.
  LevelGains BrighteningCurve = FlatGains();
  /// Indexed by the local-minimum level: multiplies the distance from white.
  LevelGains DarkeningCurve = FlatGains();
  int MaxMapRadius = 100;
  int MinMapRadius = 100;
  /// 0..100: the share of the gain applied to each channel; the rest goes through luminance.
  int ColorWeight = 100;
  bool LogTone = false;
  bool SineTone = false;
  /// Brightens through the response table of the brightening curve instead of multiplying.
  bool UseResponseCurve = false;
  /// The plane of IP_LocalMinMax (local_min_max.h).
  int MapMode = 1;
  /// Multiplies the darkening offsets by the brightening gain.
  bool ScaleDarkeningByBrightening = false;
  /// The level operation of IP_LocalMinMax.
  int MapVariant = 0;
  /// 0..100 (clamped): a logarithmic contrast table; 0 is none.
  int Contrast = 0;
  /// Percent of a sine S-curve; 0 is none.
  int SCurve = 0;
  /// Paints pixels whose three channels clip black green, and those with any channel clipping white red.
  bool ShowClipping = false;
  /// The part of the source to process, top counted from the top; empty is the whole source.
  RECT Region{};
  /// Stretches each map to the full level range.
  bool StretchMaps = false;
};

/// The local-minimum and local-maximum levels of a pixel.
struct LocalLevels {
  std::uint32_t Min;
  std::uint32_t Max;
  bool operator==(const LocalLevels&) const = default;
};

/// Accepts 8-bit and 16-bit grey, 24-bit and 64-bit images. The result has the region's size and the source's format;
/// it is empty when the region leaves the source, a map cannot be built, or the run is cancelled. With [LocalLevels]
/// Debug 1 or 2 in the debug settings file the result is the minimum or the maximum map itself, and the object keeps
/// no maps.
class CLocalContrastEnhancement : public Effect<CLocalContrastEnhancement, CLocalContrastEnhancementParams> {
 public:
  CLocalContrastEnhancement();

  /// False drops the maps and the stamp, and rebuilds them on every run; true keeps them. The base's caches are
  /// untouched.
  void SetKeepCache(bool keep) override;
  void ClearMinMaxCache();

  /// Builds the maps of `source` unless those kept were built with the same radii, mode and variant and, without a
  /// stamp, for a source of the same size and without a stored stamp, or with a stamp, for the same stamp. False when
  /// the build fails or is cancelled; there are no maps then. The key is stored either way; a build drops the stamp.
  bool CreateMinMaxDIBs(const DIBHandle& source, int maxMapRadius, int minMapRadius, int mapMode, int mapVariant,
                        bool stretch, const Progress& progress = {}, const std::uint64_t* stamp = nullptr);
  /// The same, and on success with a stamp, stores the stamp: later calls with it reuse the maps for any image.
  bool PrecomputeMinMaxDIBs(const DIBHandle& source, int maxMapRadius, int minMapRadius, int mapMode, int mapVariant,
                            bool stretch, const Progress& progress = {}, const std::uint64_t* stamp = nullptr);

  /// The maps, 8-bit grey of the source's size, named "LCE.LocalToneMapMin" and "LCE.LocalToneMapMax"; empty when
  /// absent.
  DIBHandle GetMinDIB() const { return m_MinMap; }
  DIBHandle GetMaxDIB() const { return m_MaxMap; }
  /// Moves both maps out; true when both were there.
  bool TakeMinMaxDIBs(DIBHandle& minMap, DIBHandle& maxMap);
  /// The levels at (x, y from the top) for 1 <= x < width and 1 <= y < height of the maps; none elsewhere or without
  /// maps.
  std::optional<LocalLevels> GetMinMaxAt(int x, int y) const;

  void SetCreateMinMaxHistograms(bool create) { m_bCreateMapHistograms = create; }
  void SetCreateResultHistogram(bool create) { m_bCreateResultHistogram = create; }
  /// The luminance of the source counted by CreateMinMaxHistograms.
  std::span<const std::uint32_t, 256> GetLuminanceHistogram() const { return m_LuminanceHistogram; }
  /// What the last filter pass counted, when asked to: the result's level or luminance in 256 bins.
  std::span<const std::uint32_t, 256> GetResultHistogram() const { return m_ResultHistogram; }
  /// 256 rows of 256 bins, row = the local-minimum (or maximum) level; empty until counted.
  std::span<const std::uint32_t> GetMinRowsHistogram() const { return m_MinRowsHistogram; }
  std::span<const std::uint32_t> GetMaxRowsHistogram() const { return m_MaxRowsHistogram; }
  /// Counts, per local-minimum level, the value chosen by [LocalLevels] BlackClippingType (0 smallest channel,
  /// 1 largest, 2 luminance, 3 each channel, averaged; default 1) and per local-maximum level the one chosen by
  /// WhiteClippingType (0 largest, 1 smallest, 2 luminance, 3 each; default 3), and the luminance of the source.
  /// Does nothing unless both maps exist with the source's size.
  void CreateMinMaxHistograms(const DIBHandle& source);

  /// 256 x 256 entries, [j x 256 + i]: the response of level i to the brightening gain curve[j],
  /// 255 (ln(1 + (50^((i/255)^3) - 1) curve[j]^3) / ln 50)^(1/3) in single precision; with `gainForm`, divided by i
  /// for i > 0.
  static std::vector<float> CreateResponseCurveLUT(const LevelGains& curve, bool gainForm);

  /// The per-pixel pass over `region` of `source` (top counted from the top) into `destination`, which must have the
  /// region's size and the source's depth; the maps must exist with the source's size. False on bad input, cancel or
  /// when memory runs out.
  bool ApplyFilter(CDIB& destination, const CDIB& source, const Params& params, const RECT& region,
                   const Progress& progress = {});

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
  bool MapsFit(const CDIB& source) const;
  void DropMaps();

  DIBHandle m_MinMap;
  DIBHandle m_MaxMap;
  std::uint64_t m_Stamp = 0;
  int m_nMaxMapRadius = -9999;
  int m_nMinMapRadius = -9999;
  int m_nMapMode = 1;
  int m_nMapVariant = -1;
  bool m_bKeepMaps = true;
  std::vector<std::uint32_t> m_MinRowsHistogram;
  std::vector<std::uint32_t> m_MaxRowsHistogram;
  std::array<std::uint32_t, 256> m_LuminanceHistogram{};
  std::array<std::uint32_t, 256> m_ResultHistogram{};
  bool m_bCreateMapHistograms = false;
  bool m_bCreateResultHistogram = false;
};

}  // namespace qor
