/*
 * Renders a picture with its local contrast raised, steered by two grey maps that give each pixel
 * a local minimum m and maximum M. Render settles the region, reuses the stored maps or has
 * CreateMinMaxDIBs build them, then calls ApplyFilter, which works out the PassTables once and
 * runs a PixelPass over the rows. The maps, the settings they were built with and their stamp are
 * the state these methods share; ApplyFilter needs maps of the full source size, even for a small
 * region. PrecomputeMinMaxDIBs builds maps ahead of a render, and the histogram, lookup and take
 * methods work on the maps last built.
 */
#include "develop/stages/local_contrast.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "develop/stages/local_min_max.h"
#include "platform/ini_file.h"
#include "platform/rect.h"
#include "platform/rounding.h"
#include "platform/trace.h"

namespace qor {
namespace {

constexpr double kPi = std::numbers::pi;

/// Luminance in 1024ths of red, green and blue, rounded.
int LuminanceOf(int red, int green, int blue) { return (306 * red + 601 * green + 117 * blue + 512) >> 10; }

/// The tables of one pass, worked out before the rows.
struct PassTables {
  int MaxLevel = 255;
  double ColourShare = 1.0;  // k
  std::array<double, 256> T1{}, T2{}, T3{};
  // Whether some gain in the whole darkening curve exceeds 1; 8-bit colour pixels test this
  // instead of their own T1.
  bool AnyDarkening = false;
  // For Contrast, SCurve and Tone an empty vector means that the step is off, which is what Finish
  // tests; a filled one has maxLevel + 1 entries.
  std::vector<int> Contrast;
  std::vector<int> SCurve;
  std::vector<int> Tone;
  // 256 x 256 entries, [M x 256 + level]. PixelPass takes a filled table as the switch to the
  // response case.
  std::vector<float> Response;
};

PassTables MakeTables(const CLocalContrastEnhancementParams& params, int maxLevel) {
  PassTables tables;
  tables.MaxLevel = maxLevel;
  const double top = maxLevel;
  tables.ColourShare = std::clamp(params.ColorWeight, 0, 100) / 100.0;
  for (int m = 0; m < 256; ++m) {
    // A darkening gain of 1.2 at top level 255 gives T1 = 51; with ColorWeight 25 that splits into
    // T2 = 12.75 per channel and T3 = 38.25 through luminance.
    tables.T1[m] = (params.DarkeningCurve[m] - 1) * top;
    tables.T2[m] = tables.T1[m] * tables.ColourShare;
    tables.T3[m] = tables.T1[m] - tables.T2[m];
    tables.AnyDarkening = tables.AnyDarkening || params.DarkeningCurve[m] > 1.0;
  }
  // Contrast 0 has to skip the table, since s would be 0 and the division one by log(1) = 0.
  // Contrast 50 gives s = 0.25, and of 255 levels 128 rises to 178.
  if (const int contrast = std::clamp(params.Contrast, 0, 100); contrast != 0) {
    const double s = (contrast / 100.0) * (contrast / 100.0);
    tables.Contrast.resize(maxLevel + 1);
    for (int i = 0; i <= maxLevel; ++i) {
      tables.Contrast[i] = Truncate(top * std::log(1 + 20 * s * i / top) / std::log(1 + 20 * s));
    }
  }
  if (params.SCurve != 0) {
    const double t = params.SCurve / 100.0;
    const double half = top / 2;
    tables.SCurve.resize(maxLevel + 1);
    for (int i = 0; i <= maxLevel; ++i) {
      // Moves each level by the share t towards a sine curve that meets the straight line at
      // black, middle and white. SCurve 50 takes level 64 of 255 to 51; a negative setting bends
      // the other way. The setting is not limited, so the result is clamped before it can serve as
      // a level.
      const int value = Truncate(i + t * ((std::sin(kPi * (i - half) / top) + 1) * half - i) + 0.5);
      tables.SCurve[i] = std::clamp(value, 0, maxLevel);
    }
  }
  // The response table takes the place of the tone table, so LogTone and SineTone have no effect
  // with it; Contrast and SCurve still apply.
  if (params.UseResponseCurve) {
    tables.Response = CLocalContrastEnhancement::CreateResponseCurveLUT(params.BrighteningCurve, maxLevel > 255);
  } else if (params.LogTone || params.SineTone) {
    tables.Tone.resize(maxLevel + 1);
    for (int i = 0; i <= maxLevel; ++i) {
      double x = i / top;
      if (params.LogTone) x = std::log(1 + 7 * x) / std::log(8.0);
      // The sine has a weight of 0.5 here. With both tones on, level 128 of 255 becomes 198.
      if (params.SineTone) x = x + 0.5 * ((std::sin(kPi * (x - 0.5)) + 1) / 2 - x);
      tables.Tone[i] = std::clamp(Truncate(top * x + 0.5), 0, maxLevel);
    }
  }
  return tables;
}

/// A channel value rounded into the level range, with what clipped.
struct Rounded {
  int Level;
  bool Black;
  bool White;
};

Rounded RoundChannel(double value, int maxLevel) {
  // Black and White mean that the value lay beyond what rounding brings back: -0.4 becomes 0
  // unmarked, while -0.5 counts as clipped.
  if (value <= -0.5) return {0, true, false};
  if (value >= maxLevel + 0.5) return {maxLevel, false, true};
  return {Truncate(value + 0.5), false, false};
}

/// The 8-bit response case clips at 0 and 256 and truncates.
Rounded RoundResponse8(double value) {
  // The caller has already added 0.5, so truncating rounds, and the limits 0 and 256 stand for
  // -0.5 and 255.5 of the value itself.
  if (value <= 0) return {0, true, false};
  if (value >= 256) return {255, false, true};
  return {Truncate(value), false, false};
}

/// The tone blend and the two tables that follow every pixel.
int Finish(int level, double brightening, const PassTables& tables) {
  if (!tables.Tone.empty()) {
    // The brightening gain sets how much of the tone table is used: none at 1, half at 1.5, all
    // from 2 up. `level` must already be in 0..MaxLevel, because it indexes this table and the
    // next ones.
    const double w = std::min(1.0, brightening - 1);
    level = std::clamp(Truncate((1 - w) * level + w * tables.Tone[level] + 0.5), 0, tables.MaxLevel);
  }
  if (!tables.Contrast.empty()) level = tables.Contrast[level];
  if (!tables.SCurve.empty()) level = tables.SCurve[level];
  return level;
}

template <class Pixel>
constexpr bool kIsDeep = kMaxLevel<Pixel> > 255;

template <class Pixel>
struct PixelPass {
  const CLocalContrastEnhancementParams& Params;
  const PassTables& Tables;
  std::array<std::atomic<std::uint32_t>, 256>* Histogram;

  void Count(int bin) const {
    // Relaxed order is enough, since the bins are independent sums that ApplyFilter reads after
    // the row loop. A null Histogram turns counting off.
    if (Histogram) (*Histogram)[std::clamp(bin, 0, 255)].fetch_add(1, std::memory_order_relaxed);
  }

  Pixel operator()(const Pixel& pixel, int m, int M) const {
    const double b = Params.BrighteningCurve[M];
    const double d = Params.DarkeningCurve[m];
    const double scale = Params.ScaleDarkeningByBrightening ? b : 1.0;
    const int maxLevel = Tables.MaxLevel;
    if constexpr (!ColourPixel<Pixel>) {
      const int p = pixel;
      int out = 0;
      if (Tables.Response.empty()) {
        // Subtracting T1 undoes the darkening gain at white: with b = 1 and d = 1.2, level 255
        // gives 306 - 51 = 255, while 100 drops to 120 - 51 = 69.
        out = std::clamp(Truncate(p * b * d - Tables.T1[m] * scale + 0.5), 0, maxLevel);
      } else if constexpr (kIsDeep<Pixel>) {
        // The table has 256 entries per M, so the high byte selects a gain and the full 16-bit
        // level is multiplied by it, which keeps the low bits in play. At 8 bits the entry is the
        // new level itself.
        out = Truncate(Tables.Response[M * 256 + (p >> 8)] * p * d + (1 - d) * 65535 + 0.5);
      } else {
        out = Truncate(Tables.Response[M * 256 + p] * d + (1 - d) * 255 + 0.5);
      }
      out = Finish(std::clamp(out, 0, maxLevel), b, Tables);
      // Rounds to the nearest of 256 bins; 65535 would come out as 256, hence the limit of 255.
      Count(kIsDeep<Pixel> ? std::min(255, (out + 128) >> 8) : out);
      return static_cast<Pixel>(out);
    } else {
      const std::array<int, 3> channels = {pixel.R, pixel.G, pixel.B};
      std::array<Rounded, 3> rounded{};
      double luminance = 0;  // Y', for the histogram of deep pixels.
      if (!Tables.Response.empty()) {
        for (int i = 0; i < 3; ++i) {
          const int c = channels[i];
          if constexpr (kIsDeep<Pixel>) {
            rounded[i] = RoundChannel(Tables.Response[M * 256 + (c >> 8)] * c * d + (1 - d) * 65535, maxLevel);
          } else {
            rounded[i] = RoundResponse8(Tables.Response[M * 256 + c] * d + (1 - d) * 255 + 0.5);
          }
        }
        luminance = LuminanceOf(rounded[0].Level, rounded[1].Level, rounded[2].Level);
      } else {
        const double k = Tables.ColourShare;
        const double g = b * d;
        const int y = LuminanceOf(channels[0], channels[1], channels[2]);
        const double gainedY = g * y;
        luminance = gainedY;
        std::array<double, 3> values{};
        for (int i = 0; i < 3; ++i) {
          const double c = channels[i];
          // The share k of the gain acts on the channel, and the rest adds the same luminance step
          // to all three. With g = 1.5, k = 0.5, c = 100 and y = 80 that is 25 + 20 + 100 = 145.
          values[i] = Params.ColorWeight < 100 ? (g * c - c) * k + (gainedY - y) * (1 - k) + c : g * c;
        }
        const double t1 = Tables.T1[m] * scale;
        const double t2 = Tables.T2[m] * scale;
        const double t3 = Tables.T3[m] * scale;
        // For curves without gains below 1 both tests come to the same, since a gain of 1 leaves
        // zero offsets that change nothing.
        const bool darken = kIsDeep<Pixel> ? Tables.T1[m] > 0 : Tables.AnyDarkening;
        if (darken) {
          for (double& value : values) {
            // At full colour weight deep pixels take the offset unscaled, whatever
            // ScaleDarkeningByBrightening says.
            if (kIsDeep<Pixel> && Params.ColorWeight >= 100) {
              value -= Tables.T1[m];
            } else if (Params.ColorWeight >= 100 || gainedY == 0) {
              // A black pixel has no luminance to share the darkening by: it is offset as a whole.
              value -= t1;
            } else {
              // Scaling by this share and then subtracting t2 lowers the luminance by t1 in all.
              // With gainedY = 150, t3 = 38.25 and t2 = 12.75, a grey value of 150 goes to 111.75
              // and then 99. The division relies on the branch above having taken gainedY == 0.
              // For deep pixels the share stops at 0, so a large offset cannot turn it negative.
              const double share = (kIsDeep<Pixel> ? std::max(0.0, gainedY - t3) : gainedY - t3) / gainedY;
              value = share * value - t2;
            }
          }
        }
        for (int i = 0; i < 3; ++i) rounded[i] = RoundChannel(values[i], maxLevel);
      }
      std::array<int, 3> out{};
      for (int i = 0; i < 3; ++i) out[i] = Finish(rounded[i].Level, b, Tables);
      // Clipping is judged on the levels before Finish. Black needs all three channels and is
      // painted green; a single white channel is enough for red.
      if (Params.ShowClipping) {
        if (rounded[0].Black && rounded[1].Black && rounded[2].Black) out = {0, maxLevel, 0};
        if (rounded[0].White || rounded[1].White || rounded[2].White) out = {maxLevel, 0, 0};
      }
      if (Histogram) {
        // Deep pixels outside the response case are counted by their luminance after the gains but
        // before darkening and Finish. The others are counted by their final colour, clipping
        // marks included.
        if (kIsDeep<Pixel> && Tables.Response.empty()) {
          Count(std::clamp(Truncate(luminance + 0.5), 0, 65535) >> 8);
        } else {
          Count(LuminanceOf(out[0], out[1], out[2]) >> kLevelShift<Pixel>);
        }
      }
      Pixel result = WithRgb(pixel, out[0], out[1], out[2]);
      if constexpr (kIsDeep<Pixel>) result.A = 0;
      return result;
    }
  }
};

/// A reporter that asks the callback at most every 30 ms, from the thread that runs the loop.
RowReporter EveryThirtyMs(const Progress& progress) {
  if (!progress.Callback) return RowReporter();
  // The reporter may be copied, so the time of the last report is shared between the copies. It
  // starts at the clock's epoch, so that the first call normally reports at once.
  auto last = std::make_shared<std::chrono::steady_clock::time_point>();
  return RowReporter([progress, last](RowsDone done) {
    const auto now = std::chrono::steady_clock::now();
    // Within the 30 ms the callback is not asked and the answer is true, so a refusal by the
    // callback takes effect only at the next real report.
    if (now - *last <= std::chrono::milliseconds(30)) return true;
    *last = now;
    return progress.Report(RoundHalfAway(progress.At(static_cast<double>(done.Count) / done.Total) * 100), 100);
  });
}

bool SpansAllLevels(const CDIB& map) {
  int lo = 255;
  int hi = 0;
  const auto view = ReadView<Grey8>(map);
  for (int y = 0; y < view.Height(); ++y) {
    for (const std::uint8_t level : view.Row(y)) {
      lo = std::min<int>(lo, level);
      hi = std::max<int>(hi, level);
    }
  }
  return lo == 0 && hi == 255;
}

void StretchMap(CDIB& map) {
  const auto view = WriteView<Grey8>(map);
  int lo = 255;
  int hi = 0;
  for (int y = 0; y < view.Height(); ++y) {
    for (const std::uint8_t level : view.Row(y)) {
      lo = std::min<int>(lo, level);
      hi = std::max<int>(hi, level);
    }
  }
  for (int y = 0; y < view.Height(); ++y) {
    for (std::uint8_t& level : view.Row(y)) {
      // Maps lo..hi onto 0..255 in whole numbers: with lo 40 and hi 200, level 120 becomes 127. A
      // flat map has no range to divide by and turns to middle grey.
      level = static_cast<std::uint8_t>(lo == hi ? 128 : std::clamp(255 * (level - lo) / (hi - lo), 0, 255));
    }
  }
}

DIBHandle NewMap(SIZE size, const char* name) {
  DIBHandle map = NewDIB(size.cx, size.cy, PF_Grey8);
  if (map) {
    std::array<RGBQUAD, 256> ramp{};
    for (int i = 0; i < 256; ++i) {
      const auto level = static_cast<std::uint8_t>(i);
      ramp[i] = {level, level, level, 0};
    }
    map->SetColorTable(ramp);
    map->SetName(name);
  }
  return map;
}

/// The clipping type of a histogram, or its default when the debug file names none of 0 to 3.
int ClippingType(const char* key, int defaultValue) {
  const int type = static_cast<int>(ReadDebugSetting("LocalLevels", key, defaultValue));
  return type >= 0 && type <= 3 ? type : defaultValue;
}

}  // namespace

CLocalContrastEnhancement::CLocalContrastEnhancement()
    : Effect({.FilterID = 0, .NameStringID = 8134, .Formats = {PF_Grey8, PF_Grey16, PF_BGR24, PF_RGBA64}}) {}

void CLocalContrastEnhancement::SetKeepCache(bool keep) {
  m_bKeepMaps = keep;
  // Maps already built go at once, not at the next render.
  if (!keep) DropMaps();
}

void CLocalContrastEnhancement::ClearMinMaxCache() { DropMaps(); }

void CLocalContrastEnhancement::DropMaps() {
  m_MinMap.Release();
  m_MaxMap.Release();
  // 0 marks maps without a stamp. The stored radii and modes may stay, because reuse also asks for
  // the maps themselves.
  m_Stamp = 0;
}

bool CLocalContrastEnhancement::MapsFit(const CDIB& source) const {
  // Compares sizes only; equal sizes do not show that the maps came from this picture.
  return m_MinMap && m_MaxMap && m_MinMap->GetSize() == source.GetSize() && m_MaxMap->GetSize() == source.GetSize();
}

// Leaves both maps in the members, or none when it fails. Note the order of the radii: maximum
// first here, minimum first in the call to IP_LocalMinMax.
bool CLocalContrastEnhancement::CreateMinMaxDIBs(const DIBHandle& source, int maxMapRadius, int minMapRadius,
                                                 int mapMode, int mapVariant, bool stretch, const Progress& progress,
                                                 const std::uint64_t* stamp) {
  const bool sameKey = maxMapRadius == m_nMaxMapRadius && minMapRadius == m_nMinMapRadius && mapMode == m_nMapMode &&
                       mapVariant == m_nMapVariant;
  // A stamp identifies the source, so matching maps are accepted without looking at `source`,
  // which may then be empty. Without a stamp only unstamped maps of the right size match; a caller
  // whose pixels changed at the same size has to clear the cache first. As 0 means unstamped, a
  // caller's stamp should be nonzero.
  const bool sameSource = stamp ? *stamp == m_Stamp : m_Stamp == 0 && source && MapsFit(*source);
  if (m_bKeepMaps && m_MinMap && m_MaxMap && sameKey && sameSource) return true;
  // The stamp named the source of the maps that go: kept, it would hand the new maps to a later call for that source.
  DropMaps();
  if (!source) return false;
  DeltaTimer timer("LocalContrastEnhancement::CreateMinMaxDIBs()");
  timer.Print("Get luminance image");
  DIBHandle minMap = NewMap(source->GetSize(), "LCE.LocalToneMapMin");
  DIBHandle maxMap = NewMap(source->GetSize(), "LCE.LocalToneMapMax");
  const bool built =
      minMap && maxMap &&
      IP_LocalMinMax(*source, *minMap, *maxMap, minMapRadius, maxMapRadius, mapMode, mapVariant, progress);
  timer.Print("IP_LocalMinMax     ");
  m_nMaxMapRadius = maxMapRadius;
  m_nMinMapRadius = minMapRadius;
  m_nMapMode = mapMode;
  m_nMapVariant = mapVariant;
  if (!built) return false;
  // If either map misses black or white, both are stretched, each over its own range.
  if (stretch && !(SpansAllLevels(*minMap) && SpansAllLevels(*maxMap))) {
    StretchMap(*minMap);
    StretchMap(*maxMap);
  }
  // The members are set only once both maps are complete, and before the histograms, which read
  // them from there.
  m_MinMap = std::move(minMap);
  m_MaxMap = std::move(maxMap);
  if (m_bCreateMapHistograms) CreateMinMaxHistograms(source);
  return true;
}

bool CLocalContrastEnhancement::PrecomputeMinMaxDIBs(const DIBHandle& source, int maxMapRadius, int minMapRadius,
                                                     int mapMode, int mapVariant, bool stretch,
                                                     const Progress& progress, const std::uint64_t* stamp) {
  if (!CreateMinMaxDIBs(source, maxMapRadius, minMapRadius, mapMode, mapVariant, stretch, progress, stamp)) {
    return false;
  }
  // Set only after success, because building new maps resets the stamp to 0.
  if (stamp) m_Stamp = *stamp;
  return true;
}

bool CLocalContrastEnhancement::TakeMinMaxDIBs(DIBHandle& minMap, DIBHandle& maxMap) {
  minMap = std::move(m_MinMap);
  maxMap = std::move(m_MaxMap);
  m_MinMap.Release();
  m_MaxMap.Release();
  // False if either map was missing; one that did exist has still been handed over and is gone
  // from here.
  return minMap && maxMap;
}

std::optional<LocalLevels> CLocalContrastEnhancement::GetMinMaxAt(int x, int y) const {
  if (!m_MinMap || !m_MaxMap) return std::nullopt;
  const int width = std::min(m_MinMap->GetWidth(), m_MaxMap->GetWidth());
  const int height = std::min(m_MinMap->GetHeight(), m_MaxMap->GetHeight());
  if (x < 1 || x >= width || y < 1 || y >= height) return std::nullopt;
  // y runs against the row order of the views: in a map 100 rows high, y = 1 reads row 98.
  return LocalLevels{ReadView<Grey8>(*m_MinMap)(x, m_MinMap->GetHeight() - y - 1),
                     ReadView<Grey8>(*m_MaxMap)(x, m_MaxMap->GetHeight() - y - 1)};
}

void CLocalContrastEnhancement::CreateMinMaxHistograms(const DIBHandle& source) {
  DeltaTimer timer("CLocalContrastEnhancement::CreateMinMaxHistograms");
  const int blackType = ClippingType("BlackClippingType", 1);
  const int whiteType = ClippingType("WhiteClippingType", 3);
  if (!source || !MapsFit(*source)) return;
  // Each histogram has one row of 256 bins per map level, so entry [m x 256 + level] counts the
  // pixels of that level whose local minimum is m; the other does the same for the maximum.
  m_MinRowsHistogram.assign(256 * 256, 0);
  m_MaxRowsHistogram.assign(256 * 256, 0);
  m_LuminanceHistogram.fill(0);
  const auto mins = ReadView<Grey8>(*m_MinMap);
  const auto maxes = ReadView<Grey8>(*m_MaxMap);
  bool colour = false;
  const auto count = [&](auto in) {
    using Pixel = typename decltype(in)::Value;
    colour = ColourPixel<Pixel>;
    for (int y = 0; y < in.Height(); ++y) {
      const auto row = in.Row(y);
      for (int x = 0; x < in.Width(); ++x) {
        std::uint32_t* minRow = &m_MinRowsHistogram[std::size_t{mins(x, y)} * 256];
        std::uint32_t* maxRow = &m_MaxRowsHistogram[std::size_t{maxes(x, y)} * 256];
        if constexpr (ColourPixel<Pixel>) {
          const int r = row[x].R >> kLevelShift<Pixel>;
          const int g = row[x].G >> kLevelShift<Pixel>;
          const int b = row[x].B >> kLevelShift<Pixel>;
          const int luminance = LuminanceOf(r, g, b);
          const int smallest = std::min({r, g, b});
          const int largest = std::max({r, g, b});
          // The type chooses what a colour pixel adds: 0 the extreme channel on the map's own side
          // (smallest for the minimum map, largest for the maximum map), 1 the opposite extreme, 2
          // the luminance, 3 all three channels.
          const auto add = [&](std::uint32_t* bins, int type, int first, int second) {
            if (type == 0) ++bins[first];
            if (type == 1) ++bins[second];
            if (type == 2) ++bins[luminance];
            if (type == 3) {
              ++bins[r];
              ++bins[g];
              ++bins[b];
            }
          };
          add(minRow, blackType, smallest, largest);
          add(maxRow, whiteType, largest, smallest);
          ++m_LuminanceHistogram[luminance];
        } else {
          const int level = row[x] >> kLevelShift<Pixel>;
          ++minRow[level];
          ++maxRow[level];
          ++m_LuminanceHistogram[level];
        }
      }
    }
    return true;
  };
  if (!ReadPixels<Grey8, Grey16, Bgr24, Rgba64>(*source, count) || !colour) return;
  for (auto [histogram, type] :
       {std::pair{&m_MinRowsHistogram, blackType}, std::pair{&m_MaxRowsHistogram, whiteType}}) {
    if (type != 3) continue;
    // Type 3 added three counts per pixel, so this returns to pixel scale. It rounds up, so that a
    // bin with a single count stays 1 and does not vanish.
    for (std::uint32_t& entry : *histogram) entry = (entry + 2) / 3;
  }
}

std::vector<float> CLocalContrastEnhancement::CreateResponseCurveLUT(const LevelGains& curve, bool gainForm) {
  std::vector<float> table(256 * 256);
  const float logOf50 = std::log(50.0f);
  ForEachRow(256, [&](int i) {
    const float x = static_cast<float>(i) * 0.003921569f;
    const float lifted = std::pow(50.0f, x * x * x) - 1.0f;
    for (int j = 0; j < 256; ++j) {
      const float gain = static_cast<float>(curve[j]);
      // With gain 1 the cube root and logarithm undo the cube and power, and level i comes back as
      // i. Gain 2 lifts level 128 to about 197, not 256, but takes 255 to about 294, so users of
      // the table must clamp.
      float entry = 255.0f * std::cbrt(std::log(1.0f + lifted * gain * gain * gain) / logOf50);
      // Entry 0 is already 0 and has no level to divide by.
      if (gainForm && i > 0) entry /= static_cast<float>(i);
      table[j * 256 + i] = entry;
    }
  });
  return table;
}

// Needs maps of the source's size, equal bit depths and a destination exactly as large as the
// region; otherwise it returns false before touching the destination or the result histogram.
// Running out of memory also ends in false.
bool CLocalContrastEnhancement::ApplyFilter(CDIB& destination, const CDIB& source, const Params& params,
                                            const RECT& region, const Progress& progress) try {
  DeltaTimer timer("CLocalContrastEnhancement::ApplyFilter");
  const int bits = source.GetBitCount();
  if (!MapsFit(source) || destination.GetBitCount() != bits || (bits != 8 && bits != 16 && bits != 24 && bits != 64) ||
      !Contains(source.GetRect(), region) || destination.GetSize() != SizeOf(region)) {
    return false;
  }
  m_ResultHistogram.fill(0);
  const int maxLevel = bits == 8 || bits == 24 ? 255 : 65535;
  if (bits == 8) {
    std::array<RGBQUAD, 256> ramp{};
    for (int i = 0; i < 256; ++i) {
      const auto level = static_cast<std::uint8_t>(i);
      ramp[i] = {level, level, level, 0};
    }
    destination.SetColorTable(ramp);
  }
  const PassTables tables = MakeTables(params, maxLevel);
  std::array<std::atomic<std::uint32_t>, 256> histogram{};
  // The region counts from the opposite end to the view rows: at height 100, top 10 and bottom 30
  // start at view row 70.
  const RowRange rows(source.GetHeight() - region.bottom, source.GetHeight() - region.top);
  // Source and both maps get the same window, which keeps pixel and map levels aligned; the
  // destination holds just the region and needs none.
  const auto window = [&](auto view) { return view.Window(region.left, rows.First, Width(region), rows.Count()); };
  const auto mins = window(ReadView<Grey8>(*m_MinMap));
  const auto maxes = window(ReadView<Grey8>(*m_MaxMap));
  const bool done = TransformPixels<Grey8, Grey16, Bgr24, Rgba64>(source, destination, [&](auto in, auto out) {
    using Pixel = typename decltype(in)::Value;
    const PixelPass<Pixel> pass{params, tables, m_bCreateResultHistogram ? &histogram : nullptr};
    const auto from = window(in);
    return ForEachRow(from.Height(), EveryThirtyMs(progress), [&](int y) {
      const auto source = from.Row(y);
      const auto target = out.Row(y);
      const auto low = mins.Row(y);
      const auto high = maxes.Row(y);
      for (int x = 0; x < from.Width(); ++x) target[x] = pass(source[x], low[x], high[x]);
    });
  });
  for (int i = 0; i < 256; ++i) m_ResultHistogram[i] = histogram[i].load(std::memory_order_relaxed);
  return done;
} catch (const std::bad_alloc&) {
  return false;
}

DIBHandle CLocalContrastEnhancement::Render(const DIBHandle& source, const Params& params) {
  // An empty region stands for the whole picture. `source` is used without a test, so it must not
  // be empty.
  const RECT region = IsEmpty(params.Region) ? source->GetRect() : params.Region;
  if (!Contains(source->GetRect(), region)) return {};
  const Progress progress = params.GetProgress();
  const int debug = static_cast<int>(ReadDebugSetting("LocalLevels", "Debug", 0));
  // The debug setting returns a map of the whole source in place of the picture, 1 the minimum and
  // 2 the maximum, and discards the stored maps, so the next normal render builds new ones.
  if (debug != 0) {
    DIBHandle result;
    if (CreateMinMaxDIBs(source, params.MaxMapRadius, params.MinMapRadius, params.MapMode, params.MapVariant,
                         params.StretchMaps, progress)) {
      if (debug == 1) result = m_MinMap;
      if (debug == 2) result = m_MaxMap;
    }
    DropMaps();
    return result;
  }
  // Goes by size and settings without asking for the stamp, so maps from PrecomputeMinMaxDIBs are
  // used here only while keeping is switched on.
  const bool reuse = m_bKeepMaps && MapsFit(*source) && params.MaxMapRadius == m_nMaxMapRadius &&
                     params.MinMapRadius == m_nMinMapRadius && params.MapMode == m_nMapMode &&
                     params.MapVariant == m_nMapVariant;
  // Building the maps gets the first 90% of the progress range and the pixel pass the rest; with
  // reused maps the reports begin in that last tenth.
  if (!reuse && !CreateMinMaxDIBs(source, params.MaxMapRadius, params.MinMapRadius, params.MapMode, params.MapVariant,
                                  params.StretchMaps, progress.Slice(0, 0.9))) {
    return {};
  }
  return Filled(NewDIBLike(*source, Width(region), Height(region)), [&](CDIB& destination) {
    return ApplyFilter(destination, *source, params, region, progress.Slice(0.9, 1));
  });
}

}  // namespace qor
