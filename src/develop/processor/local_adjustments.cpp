/*
 * Applies the global and masked develop settings to a 24-bit, 64-bit, 8-bit grey or 16-bit grey
 * picture in one pass over its pixels; RAW sources are handed to the colour tone render instead.
 * RenderLocalAdjustments first turns settings, masks and maps into a PassPlan of lookup tables and
 * views, which RunPass then only reads while blocks of rows run. The steps run in a fixed order:
 * exposure, lighting, tone, white balance, colour processor, cross process, split tone, channel
 * curves. Levels are clamped between steps because the next step often uses them as table indexes.
 * Clarity, soft focus and vignette follow in a separate tuning stage, and the histograms and
 * clipping fractions are stored last, so a failed or cancelled call leaves the old ones in place.
 */
#include "develop/processor/local_adjustments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>
#include <span>

#include "develop/processor/channel_curves.h"
#include "develop/processor/colour_tone_render.h"
#include "develop/processor/develop_processor.h"
#include "develop/settings/overlay_masks.h"
#include "develop/stages/colour_temperature_balance.h"
#include "develop/stages/tuning_stage.h"
#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/row_driver.h"
#include "imaging/blend.h"
#include "imaging/hsl.h"
#include "imaging/shared_primitives.h"
#include "imaging/tone_adjust.h"
#include "platform/rounding.h"

namespace qor {

// The highlight term bends the level along a logarithm that meets the straight line at 0 and 1, so
// black and white stay put and the tones between are lowered. With max 256, level 128 and h = 1, x
// = 0.5 becomes 0.5 + (0.148 - 0.5) x 0.3 = 0.3945, which gives level 101. The result is not
// clamped here: the table builder saturates it and the pixel pass clamps after the lookup.
int ExposureLevel(int level, bool palette, int paletteLevel, int max, double h, double gain) {
  if (max < 1) return 0;
  double x = static_cast<double>(palette ? paletteLevel : level) / max;
  if (h > 0) x += (std::log(1.0 - 0.99 * x) / std::log(0.01) - x) * 0.3 * h;
  if (gain != 1.0) x = ToneCurve500(x, gain);
  return Truncate<int>(x * max + 0.5);
}

// Levels stretch, contrast and fill light in that order. The contrast target is a sine S-curve
// taken from the incoming level, not from the stretched x, and c blends towards it. Level 64 of
// 255 with c = 0.5 and no stretch: x = 0.251, target 0.148, blend 0.199, result 51. A negative c
// moves away from the curve and so flattens.
int ToneLevel(int level, int max, double mid, double white, double black, double c, double f2, double a) {
  if (max < 1) return 0;
  double x = static_cast<double>(level) / max;
  // Equal white and black points would divide by zero, so such a pair leaves the level
  // unstretched.
  if (white != black) x = (x - black) / (white - black);
  if (c != 0) x += ((std::sin((level - mid) * std::numbers::pi / max) + 1.0) * 0.5 - x) * c;
  // Held also without contrast: the levels stretch can leave 0..1, and the fill-light logarithm needs it inside.
  x = std::clamp(x, 0.0, 1.0);
  // The curve keeps 0 and 1 and lifts what lies between: with a = 21, level 128 of 255 becomes
  // 201. Testing a as well as f2 matters because a tiny fill can round a to exactly 1, where
  // log(a) is 0.
  if (f2 != 0 && a > 1.0) x = std::log((a - 1.0) * x + 1.0) / std::log(a);
  return std::clamp(Truncate<int>(x * max + 0.5), 0, max);
}

// The two directions have different slopes: contrast 50 gives 1.0, the full S-curve, while -50
// gives -0.5.
double ContrastFactor(double contrast) { return contrast > 0 ? contrast * 0.02 : contrast * 0.01; }

// The fill value is squared, so its sign has no effect. A fill of 1 gives a = 21; a fill of 0
// gives a = 1, which ToneLevel takes as no fill light.
FillLightTerms FillLightTermsOf(double fill) {
  const double f2 = fill * fill;
  return {f2, f2 == 0 ? 1.0 : 20.0 * f2 + 1.0};
}

// A group whose flag is false keeps the defaults of the parameter type. The result stores the
// address of the settings, so they must outlive it.
CDevelopTuningPartIIIParams FillTuningPartIIIParams(const CDevelopParams& settings, bool clarity, bool softFocus,
                                                    bool vignette) {
  CDevelopTuningPartIIIParams params;
  if (clarity) params.Clarity = settings.Exposure.ClarityStrength;
  if (softFocus) {
    params.SoftFocusStrength = settings.SoftFocus.Strength;
    params.SoftFocusBrightness = settings.SoftFocus.Brightness;
    params.SoftFocusContrast = settings.SoftFocus.Contrast;
    params.SoftFocusTonalWidth = settings.SoftFocus.TonalWidth;
  }
  if (vignette) {
    params.VignetteStrength = settings.PostCropVignette.Strength;
    params.VignetteRadius = settings.PostCropVignette.Radius;
    params.VignetteFeathering = settings.PostCropVignette.Feathering;
    params.VignetteRoundness = settings.PostCropVignette.Roundness;
  }
  params.DevelopParams = &settings;
  params.m_pfnProgress = settings.m_pfnProgress;
  params.m_pProgressContext = settings.m_pProgressContext;
  return params;
}

// Two percent of the diagonal, at least 1: 4000 x 3000 has a diagonal of 5000 and gives 100, while
// 400 x 300 gives 10. Scaling with the size lets a reduced preview be blurred in proportion to the
// full picture.
int TuningBlurRadius(double width, double height) {
  return std::max(1, RoundToEven(static_cast<float>(0.02 * std::sqrt(width * width + height * height))));
}

namespace {

constexpr double kOneOver255 = 0.00392156862745098;
/// The exposure table's columns: -5 EV plus 10/256 EV per column.
constexpr int kExposureColumns = 256;
// Column 128 is exactly 0 EV and column 255, the last, is about +4.96 EV. LocalExposureTable and
// the lookup in RunPass both work from these constants, so the two stay in step.
constexpr double kExposureBase = -5.0;
constexpr double kExposureStep = 10.0 / kExposureColumns;
/// White-balance weights are in 1/16384.
constexpr int kBalanceOne = 16384;

/// The masks of one value of the three tuning lists, each read top-based, with its value.
struct MaskedValue {
  ImageView<const Grey8> Mask;  // rows from the top
  double Value = 0;
};

/// Where a picture pixel falls on the masks: they cover the full picture at 1 / Scale of its size.
struct MaskGrid {
  // Full-picture width divided by mask width; the same factor serves rows and columns.
  double Scale = 1.0;
  int OffsetX = 0;
  int OffsetY = 0;

  /// The byte of `mask` under full-picture column x and row r (from the top), read at the nearest pixel inside it.
  int At(const ImageView<const Grey8>& mask, int x, int r) const {
    // Rows are truncated but columns are rounded half to even: at Scale 4, row 14 reads mask row 3
    // while column 14 reads mask column 4.
    int q = Truncate<int>(r / Scale);
    int p = RoundToEven<int>(static_cast<float>(x / Scale));
    // An offset takes effect only when the moved position lies in 1..size - 1; otherwise the
    // unmoved position is read. The sum is formed in 64 bits so that a large offset cannot
    // overflow.
    const std::int64_t shiftedQ = std::int64_t{q} + OffsetY;
    const std::int64_t shiftedP = std::int64_t{p} + OffsetX;
    if (OffsetY != 0 && shiftedQ > 0 && shiftedQ < mask.Height()) q = static_cast<int>(shiftedQ);
    if (OffsetX != 0 && shiftedP > 0 && shiftedP < mask.Width()) p = static_cast<int>(shiftedP);
    return mask.Clamped(p, q);
  }
};

/// Gathers one value's masks of the lists that have that adjustment.
std::vector<MaskedValue> GatherMasks(const CDevelopParams& settings, std::span<const OverlayValueGatherer, 3> gatherers,
                                     std::span<const bool, 3> use, bool integer) {
  std::vector<MaskedValue> out;
  for (int list = 0; list < 3; ++list) {
    if (!use[list]) continue;
    OverlayMaskSet set;
    // Masks and values are parallel arrays, paired by index k. A value array shorter than the mask
    // array counts as 0 for the rest.
    gatherers[list](nullptr, &settings, &set);
    for (int k = 0; k < set.Count && k < static_cast<int>(set.Masks.size()); ++k) {
      const DIBHandle& mask = set.Masks[k];
      // Other formats and empty images are dropped here, so the pixel loop can read every gathered
      // mask without testing it.
      if (!mask.IsValid() || !Holds<Grey8>(*mask) || mask->GetWidth() < 1 || mask->GetHeight() < 1) continue;
      const double value = integer ? (k < static_cast<int>(set.IntValues.size()) ? set.IntValues[k] : 0)
                                   : (k < static_cast<int>(set.Values.size()) ? set.Values[k] : 0.0);
      // Flipped so that row 0 is the top, which is how MaskGrid counts its rows.
      out.push_back({ReadView<Grey8>(*mask).Flipped(), value});
    }
  }
  return out;
}

/// Everything the pass reads; built once per call and read-only while the rows run.
struct PassPlan {
  int Max = 255;
  bool Is16 = false;
  RECT Region{};
  /// Where the region's pixels lie in the source: subtracted from full-picture positions.
  int SourceX = 0;
  int SourceY = 0;
  MaskGrid Grid;

  bool ExposureStep = false;
  bool LocalExposure = false;
  double ExposureEv = 0;
  std::vector<int> ExposureCurve;
  // Points at the processor's cached table, which must not be rebuilt while the rows run.
  const std::vector<std::uint16_t>* ExposureTable = nullptr;
  std::vector<MaskedValue> ExposureMasks;

  bool Lighting = false;
  LevelGains Darkening{};
  std::vector<float> Response;
  ImageView<const Grey8> MinMap;  // rows from the top
  ImageView<const Grey8> MaxMap;
  int MapX = 0;
  int MapY = 0;

  bool LocalTone = false;
  std::vector<int> ToneCurve;
  double Fill = 0;
  double Contrast = 0;
  double White = 1;
  double Black = 0;
  std::vector<MaskedValue> FillMasks;
  std::vector<MaskedValue> ContrastMasks;

  bool WhiteBalance = false;
  std::vector<int> BalanceWeight;
  std::array<double, 3> Multipliers{1, 1, 1};  // red, green, blue

  bool Colour = false;
  bool LocalSaturation = false;
  bool HslCurves = false;
  int SaturationPercent = 0;
  const CAdvancedColorProcessor* Processor = nullptr;
  std::vector<MaskedValue> SaturationMasks;

  bool CrossProcess = false;
  double CrossStrength = 0;
  /// Red, green and blue of each level, as the RAW colour render takes them.
  std::vector<Rgba64> CrossTable;

  bool SplitTone = false;
  std::vector<std::array<int, 3>> Shadows;  // red, green, blue
  std::vector<std::array<int, 3>> Highlights;
  std::vector<double> SplitWeight;
  double S1 = 0;
  double S2 = 0;

  const std::uint16_t* Curves = nullptr;

  bool Histograms = false;
  int Step = 1;
  DIBHandle Preview;

  bool ShowClipping = false;
  ImageView<const Grey8> Selected;  // rows from the top; empty for none
  Bgr24 OverlayColour{};
  WORD OverlayColour16[4]{};

  /// The selected brush mask that limits the pixels written into a destination image; empty for none.
  ImageView<const Grey8> Limit;
};

// Overlapping masks add up: a value of 1.0 under mask byte 255 and 0.5 under byte 128 give about
// 1.25. Without any mask over the pixel the sum is 0, which leaves the global value alone.
double MaskSum(const std::vector<MaskedValue>& masks, const MaskGrid& grid, int x, int r) {
  double sum = 0;
  for (const MaskedValue& mask : masks) {
    const int m = grid.At(mask.Mask, x, r);
    if (m != 0) sum += m * kOneOver255 * mask.Value;
  }
  return sum;
}

/// The integer values (contrast, saturation) sum in single precision.
float MaskSumFloat(const std::vector<MaskedValue>& masks, const MaskGrid& grid, int x, int r) {
  float sum = 0;
  for (const MaskedValue& mask : masks) {
    const int m = grid.At(mask.Mask, x, r);
    if (m != 0) sum += static_cast<float>(mask.Value) * static_cast<float>(m) * 0.003921569f;
  }
  return sum;
}

/// Per-thread counts: red, green, blue and luminance of the first and the second sample point.
struct HistogramBlock {
  std::array<std::array<std::uint32_t, 256>, 4> First{};
  std::array<std::array<std::uint32_t, 256>, 4> Second{};
  std::int64_t Pixels = 0;

  // Called with the totals lock held; each block counts into its own copy, so the per-pixel
  // increments need no lock.
  void Add(const HistogramBlock& other) {
    for (int c = 0; c < 4; ++c) {
      for (int i = 0; i < 256; ++i) {
        First[c][i] += other.First[c][i];
        Second[c][i] += other.Second[c][i];
      }
    }
    Pixels += other.Pixels;
  }
};

// The levels must already lie within 0..max, since the shifted level is used as an index
// unchecked. The luminance weights add up to 1024, so it stays within 0..max too: 8-bit (200, 100,
// 50) gives 127662 >> 10 = 124.
void Count(std::array<std::array<std::uint32_t, 256>, 4>& bins, const int* v, int channels, int shift) {
  if (channels == 3) {
    bins[0][v[0] >> shift]++;
    bins[1][v[1] >> shift]++;
    bins[2][v[2] >> shift]++;
    bins[3][((306 * v[0] + 601 * v[1] + 117 * v[2] + 512) >> 10) >> shift]++;
  } else {
    // A grey level is its own red, green, blue and luminance: the clipping fractions are read from the colours.
    for (auto& channel : bins) channel[v[0] >> shift]++;
  }
}

// Runs the plan over the region for one pixel type and adds the sampled counts to totals. A false
// return means the output is incomplete, and the caller then discards both picture and counts.
template <class Pixel>
bool RunPass(const PassPlan& plan, const CDIB& source, CDIB& result, const Progress& progress, HistogramBlock& totals) {
  constexpr int kCh = kChannels<Pixel>;
  constexpr int kShift = kLevelShift<Pixel>;
  const int max = plan.Max;
  const auto in = ReadView<Pixel>(source).Flipped();
  const auto out = WriteView<Pixel>(result).Flipped();
  const int width = plan.Region.right - plan.Region.left;
  const int height = plan.Region.bottom - plan.Region.top;
  std::mutex totalsLock;
  const RowReporter report([&](RowsDone done) {
    if (!progress.Callback) return true;
    return progress.Report(RoundHalfUp(progress.At(static_cast<double>(done.Count) / done.Total) * 100), 100);
  });

  // At most one of the two preview views is set, by the preview's format; both stay empty when no
  // tuning stage follows or no histograms are wanted.
  const auto previewRows = [&]() -> std::optional<ImageView<Bgr24>> {
    if (!plan.Preview.IsValid() || !Holds<Bgr24>(*plan.Preview)) return std::nullopt;
    return WriteView<Bgr24>(*plan.Preview).Flipped();
  }();
  const auto previewGrey = [&]() -> std::optional<ImageView<Grey8>> {
    if (!plan.Preview.IsValid() || !Holds<Grey8>(*plan.Preview)) return std::nullopt;
    return WriteView<Grey8>(*plan.Preview).Flipped();
  }();

  return ForEachBlock(height, report, [&](RowRange block, RowFinished finished) {
    HistogramBlock counts;
    for (int t = block.First; t < block.End; ++t) {
      const int r = plan.Region.top + t;
      // Sampling counts from the region's own corner, so sampled row t lands in preview row t /
      // Step. Ten rows with Step 3 sample rows 0, 3, 6 and 9 and fill the (10 - 1) / 3 + 1 = 4
      // preview rows.
      const bool sampleRow = plan.Histograms && t % plan.Step == 0;
      const auto inRow = in.Row(r - plan.SourceY);
      const auto outRow = out.Row(t);
      for (int u = 0; u < width; ++u) {
        const int x = plan.Region.left + u;
        // A pixel outside the limiting mask is neither written nor counted, so the destination
        // image keeps what it held there.
        if (!plan.Limit.IsEmpty() && plan.Grid.At(plan.Limit, x, r) == 0) continue;
        const Pixel pixel = inRow[x - plan.SourceX];
        int v[3] = {0, 0, 0};
        if constexpr (kCh == 3) {
          v[0] = pixel.R;
          v[1] = pixel.G;
          v[2] = pixel.B;
        } else {
          v[0] = pixel;
        }
        const auto clampAll = [&] {
          for (int c = 0; c < kCh; ++c) v[c] = std::clamp(v[c], 0, max);
        };

        // Exposure.
        if (plan.ExposureStep) {
          if (plan.LocalExposure) {
            // The global exposure is added to the mask sum before the lookup, so both act as a
            // single exposure change rather than one after the other.
            const double e = MaskSum(plan.ExposureMasks, plan.Grid, x, r) + plan.ExposureEv;
            // Gives a fractional column: +1 EV is (1 + 5) / 0.0390625 = 153.6, which mixes columns
            // 153 and 154 with weight 0.6 on the second. Exposures beyond the table's ends take
            // its first or last column.
            const double tc = std::clamp((e - kExposureBase) / kExposureStep, 0.0, 255.0);
            const int j = Truncate<int>(tc);
            const std::uint16_t* table = plan.ExposureTable->data();
            for (int c = 0; c < kCh; ++c) {
              // The row is the level's top 8 bits, and for 16-bit pixels the looked-up value is
              // shifted back up afterwards.
              const std::uint16_t* row = table + std::size_t{static_cast<unsigned>(v[c] >> kShift)} * 256;
              // The last column is read directly, because j + 1 would already be the first entry
              // of the next row.
              int level = j == 255 ? row[255] : Truncate<int>(row[j] + (row[j + 1] - row[j]) * (tc - j));
              v[c] = level << kShift;
            }
          } else {
            // Indexed by the stored value, which is a palette index for an 8-bit picture with a
            // colour table; the curve was built with that in mind.
            for (int c = 0; c < kCh; ++c) v[c] = plan.ExposureCurve[v[c]];
          }
          // Held before the lighting tables are indexed by the levels.
          clampAll();
        }

        // Lighting over the local minimum and maximum maps.
        if (plan.Lighting) {
          // The local minimum selects the gain g and the local maximum selects the row of the
          // response table, so pixels with equal levels can come out differently depending on
          // their surroundings.
          const int m = plan.MinMap.Clamped(x + plan.MapX, r + plan.MapY);
          const int big = plan.MaxMap.Clamped(x + plan.MapX, r + plan.MapY);
          const double g = plan.Darkening[m];
          const float* response = plan.Response.data() + std::size_t{static_cast<unsigned>(big)} * 256;
          for (int c = 0; c < kCh; ++c) {
            // For 8 bits the response table holds the new level; for 16 bits it holds a factor for
            // the level, looked up by the high byte. The term (1 - g) x max keeps white in place:
            // with g = 1.2 a response of 255 gives 306 - 51 = 255, while 100 gives 120 - 51 = 69.
            // Dark levels can fall below 0, hence the clamp that follows.
            if constexpr (kShift == 0) {
              v[c] = RoundHalfAway(g * response[v[c]] + (1.0 - g) * max);
            } else {
              v[c] = RoundHalfAway(v[c] * g * response[v[c] >> 8] + (1.0 - g) * max);
            }
          }
        }
        clampAll();

        // Fill light, contrast and levels.
        if (!plan.LocalTone) {
          for (int c = 0; c < kCh; ++c) v[c] = plan.ToneCurve[v[c]];
        } else {
          // Global and masked amounts are summed first and turned into curve terms afterwards,
          // since the fill light is squared and contrast changes slope at 0. Converting them
          // separately and adding the results would give something else.
          const double f = MaskSum(plan.FillMasks, plan.Grid, x, r) + plan.Fill;
          const double contrast = MaskSumFloat(plan.ContrastMasks, plan.Grid, x, r) + plan.Contrast;
          const FillLightTerms fill = FillLightTermsOf(f);
          const double cf = ContrastFactor(contrast);
          for (int c = 0; c < kCh; ++c) {
            v[c] = ToneLevel(v[c], max, max * 0.5, plan.White, plan.Black, cf, fill.F2, fill.A);
          }
        }

        if constexpr (kCh == 3) {
          // White balance, weighted away from the highlights. The product is 64-bit: a 16-bit level times the
          // weight times a multiplier passes 2^31.
          if (plan.WhiteBalance) {
            // The weight falls to 0 at full luminance, so white keeps its colour. A level of 200
            // at luminance 200 has w = 14038; with a multiplier of 1.2 it becomes (200 x 2346 +
            // 3369120) >> 14 = 234 instead of 240.
            const int lum = std::clamp((306 * v[0] + 601 * v[1] + 117 * v[2] + 512) >> 10, 0, max);
            const std::int64_t w = plan.BalanceWeight[lum];
            for (int c = 0; c < 3; ++c) {
              const std::int64_t part = RoundToEven<std::int64_t>(static_cast<double>(w) * v[c] * plan.Multipliers[c]);
              v[c] = static_cast<int>(
                  std::clamp<std::int64_t>((std::int64_t{v[c]} * (kBalanceOne - w) + part) >> 14, 0, max));
            }
          }

          // Colour processor.
          if (plan.Colour) {
            // In HSL mode the masked amount is added to the global percentage and the sum is
            // passed on. In the other modes only the masked part is passed, since the global
            // saturation was already given to SetParameters.
            if (plan.LocalSaturation) {
              const int s = RoundHalfAway(MaskSumFloat(plan.SaturationMasks, plan.Grid, x, r));
              if (plan.HslCurves) {
                plan.Processor->ApplyHSLCurves(v[0], v[1], v[2], plan.SaturationPercent + s);
              } else {
                plan.Processor->ApplyLUTWithSaturation(v[0], v[1], v[2], s);
              }
            } else if (plan.HslCurves) {
              plan.Processor->ApplyHSLCurves(v[0], v[1], v[2], plan.SaturationPercent);
            } else {
              plan.Processor->ApplyLUT(v[0], v[1], v[2]);
            }
          }

          // The cross-process table is indexed by these levels without a check, so they have to be
          // in range first.
          clampAll();
          if (plan.CrossProcess) {
            const double s = plan.CrossStrength;
            // Each output channel comes from its own table entry: the red component at the red
            // level, green at green, blue at blue. Strength then mixes with the unprocessed level:
            // at 0.5, level 100 with table value 140 gives 120.
            const Rgba64 red = plan.CrossTable[static_cast<std::size_t>(v[0])];
            const Rgba64 green = plan.CrossTable[static_cast<std::size_t>(v[1])];
            const Rgba64 blue = plan.CrossTable[static_cast<std::size_t>(v[2])];
            v[0] = RoundToEven(red.R * s + v[0] * (1.0 - s));
            v[1] = RoundToEven(green.G * s + v[1] * (1.0 - s));
            v[2] = RoundToEven(blue.B * s + v[2] * (1.0 - s));
          }

          clampAll();
          if (plan.SplitTone) {
            // HSL lightness, the mean of the smallest and largest channel, selects the tints and
            // the weight. Each tint is mixed with the pixel by its own strength, and w then
            // divides the result between the shadow and the highlight version.
            const double lightness = (std::min({v[0], v[1], v[2]}) + std::max({v[0], v[1], v[2]})) * 0.5 / max;
            const int i = std::clamp(RoundToEven(lightness * max), 0, max);
            const double w = plan.SplitWeight[i];
            for (int c = 0; c < 3; ++c) {
              const double a = plan.Shadows[i][c] * plan.S1 + v[c] * (1.0 - plan.S1);
              const double b = plan.Highlights[i][c] * plan.S2 + v[c] * (1.0 - plan.S2);
              v[c] = RoundToEven(a * w + b * (1.0 - w));
            }
          }
        }
        // Grey and colour pixels meet here: both the histogram bins and the curve tables below are
        // indexed by these levels.
        clampAll();

        const bool sampled = sampleRow && u % plan.Step == 0;
        // The first histogram is counted before the channel curves and the second after them, from
        // the same sample points, so one pixel total serves both.
        if (sampled) {
          Count(counts.First, v, kCh, kShift);
          ++counts.Pixels;
        }
        if (plan.Curves != nullptr) {
          if constexpr (kCh == 3) {
            // One array holds three tables of kChannelCurveLength entries in the order red, green,
            // blue; a grey pixel uses the first.
            v[0] = plan.Curves[v[0]];
            v[1] = plan.Curves[kChannelCurveLength + v[1]];
            v[2] = plan.Curves[2 * kChannelCurveLength + v[2]];
          } else {
            v[0] = plan.Curves[v[0]];
          }
          clampAll();
        }
        if (sampled) {
          Count(counts.Second, v, kCh, kShift);
          if constexpr (kCh == 3) {
            // Stored before the clipping tint and the mask overlay are drawn, so neither reaches
            // the histogram made from the preview.
            if (previewRows) {
              (*previewRows)(u / plan.Step, t / plan.Step) =
                  WithRgb(Bgr24{}, v[0] >> kShift, v[1] >> kShift, v[2] >> kShift);
            }
          } else if (previewGrey) {
            (*previewGrey)(u / plan.Step, t / plan.Step) = static_cast<Grey8>(v[0] >> kShift);
          }
        }

        Pixel written = pixel;
        if constexpr (kCh == 3) {
          // Tested on the levels after the curves, with 0 and max as the limits, so it marks what
          // is clipped in the finished picture.
          if (plan.ShowClipping) IP_TintClippedPixel(v[0], v[1], v[2], max, 0, max);
          written = WithRgb(pixel, v[0], v[1], v[2]);
          if (!plan.Selected.IsEmpty()) {
            const int m = plan.Grid.At(plan.Selected, x, r);
            if (m > 0) {
              if constexpr (kShift == 0) {
                // Opacity follows the mask byte up to a factor of 150: byte 128 gives 75. The
                // 16-bit branch uses 38550 = 150 x 257 for the same strength on its wider scale.
                IP_BlendPixel8(written, plan.OverlayColour,
                               static_cast<std::uint32_t>(Truncate<int>(m * kOneOver255 * 150.0)), BlendMode::Normal);
              } else {
                const Rgba64 colour{plan.OverlayColour16[0], plan.OverlayColour16[1], plan.OverlayColour16[2],
                                    written.A};
                IP_BlendPixel16(written, colour, static_cast<std::uint32_t>(Truncate<int>(m * kOneOver255 * 38550.0)),
                                BlendMode::Normal);
              }
            }
          }
        } else {
          written = static_cast<Pixel>(v[0]);
        }
        outRow[u] = written;
      }
      // Reports the row as done; a false answer ends this block early.
      if (!finished(t)) break;
    }
    const std::scoped_lock lock(totalsLock);
    totals.Add(counts);
  });
}

}  // namespace

// The table is rebuilt only when h or the palette levels change; exposure is not part of the key
// because the columns already span it. The returned reference is to the member, so a later call
// with other inputs overwrites what it refers to.
const std::vector<std::uint16_t>& CDevelopProcessor::LocalExposureTable(double h, std::span<const int> rowLevels) {
  const bool same = m_ExposureTable.size() == std::size_t{256} * kExposureColumns && m_ExposureTableKey == h &&
                    std::ranges::equal(m_ExposureTableRows, rowLevels);
  if (same) return m_ExposureTable;
  m_ExposureTable.assign(std::size_t{256} * kExposureColumns, 0);
  ForEachRow(256, [&](int i) {
    for (int j = 0; j < kExposureColumns; ++j) {
      const double gain = std::exp2(kExposureBase + j * kExposureStep);
      // Levels are scaled by 256 here, not 255. At 0 EV without highlight recovery, row i then
      // gives back rowLevels[i] exactly: i / 256 x 256 + 0.5 truncates to i. Each i fills its own
      // row of the table.
      m_ExposureTable[std::size_t(i) * kExposureColumns + j] =
          Saturate<std::uint16_t>(ExposureLevel(i, true, rowLevels[i], 256, h, gain));
    }
  });
  // The keys are stored after the table is filled, so they describe what it now holds.
  m_ExposureTableKey = h;
  m_ExposureTableRows.assign(rowLevels.begin(), rowLevels.end());
  return m_ExposureTable;
}

// Returns the cached tables, or null when they cannot be built. The pointer refers to a member and
// is good until the next call that rebuilds it.
const std::uint16_t* CDevelopProcessor::LocalToneCurveTable(const ToneCurveGroup& curves, int levels, bool masterOnly) {
  // Exact, unlike the settings' comparer, which lets nodes that differ by a few millionths pass as equal: the
  // table must not outlive any change of what it is built from.
  const auto sameCurve = [](const ChannelToneCurve& a, const ChannelToneCurve& b) {
    return a.NodeCount == b.NodeCount && a.NodesX == b.NodesX && a.NodesY == b.NodesY && a.Gamma == b.Gamma;
  };
  const bool same = !m_LocalToneCurves.empty() && m_LocalToneCurveLevels == levels &&
                    m_LocalToneCurveMasterOnly == masterOnly &&
                    std::ranges::equal(m_LocalToneCurveKey.Channels, curves.Channels, sameCurve);
  if (same) return m_LocalToneCurves.data();
  m_LocalToneCurves.assign(kChannelCurveTablesSize, 0);
  if (!BuildChannelCurveTables(m_LocalToneCurves, NodeCurve::Of(curves[ToneChannel::RGB]),
                               NodeCurve::Of(curves[ToneChannel::R]), NodeCurve::Of(curves[ToneChannel::G]),
                               NodeCurve::Of(curves[ToneChannel::B]), levels, masterOnly)) {
    // An empty table is what marks the cache as unusable, so the next call tries again instead of
    // matching the old key.
    m_LocalToneCurves.clear();
    return nullptr;
  }
  m_LocalToneCurveKey = curves;
  m_LocalToneCurveLevels = levels;
  m_LocalToneCurveMasterOnly = masterOnly;
  return m_LocalToneCurves.data();
}

DIBHandle CDevelopProcessor::RenderLocalAdjustmentsRaw(const DIBHandle& source, RECT& region,
                                                       const CDevelopParams& settings,
                                                       const LocalAdjustmentsCall& call) {
  // The RAW colour render does the whole job; a set offset flag keeps the post-crop vignette off there as here.
  ColourToneCall tone;
  tone.PassOn = call.PassOn;
  tone.HistogramsOff = call.HistogramsOff;
  tone.FirstSet = call.FirstSet;
  tone.Final = call.Final;
  tone.MinimumMap = call.MinimumMap;
  tone.MaximumMap = call.MaximumMap;
  tone.NoPostCropVignette = call.Offset.Use;
  return RenderColorTone(source, region, settings, tone);
}

// An empty handle means failure, cancellation or input that does not fit. The region is in and
// out: active overlays can replace it with the area they affect, and the result then has that
// size.
DIBHandle CDevelopProcessor::RenderLocalAdjustments(const DIBHandle& source, RECT& region,
                                                    const CDevelopParams& settings, const LocalAdjustmentsCall& call) {
  if (!source.IsValid()) return {};
  if (m_RenderSettings.IsRaw) return RenderLocalAdjustmentsRaw(source, region, settings, call);
  const CDIB& image = *source;
  const bool colour24 = Holds<Bgr24>(image);
  const bool colour64 = Holds<Rgba64>(image);
  const bool grey8 = Holds<Grey8>(image);
  const bool grey16 = Holds<Grey16>(image);
  if (!colour24 && !colour64 && !grey8 && !grey16) return {};
  const bool is16 = colour64 || grey16;
  const bool isColour = colour24 || colour64;
  const int max = is16 ? 65535 : 255;
  const int levels = max + 1;

  // Regions and mask positions as the RAW colour render takes them.
  const std::array<const OverlayList*, 3> lists = {&settings.TuningBrushes, &settings.TuningGradients,
                                                   &settings.TuningRadialGradients};
  std::array<bool, 3> listActive{};
  for (int k = 0; k < 3; ++k) listActive[k] = lists[k]->HasActiveOverlay();
  const bool anyActive = listActive[0] || listActive[1] || listActive[2];
  int selectedIndex = -1;
  if (anyActive) {
    // An empty affected area leaves the caller's region as it is. The area is read from the brush
    // list even when only a gradient is active.
    const RECT& area = settings.TuningBrushes.AffectedArea;
    if (area.right > area.left && area.bottom > area.top) region = area;
    selectedIndex = settings.TuningBrushes.SelectedIndex;
  }
  // Masks, the region check and the blur radius all refer to the whole picture, so its size must
  // come from the call when the source is just a part of it.
  const int fullWidth = call.Size.Differs ? call.Size.Width : image.GetWidth();
  const int fullHeight = call.Size.Differs ? call.Size.Height : image.GetHeight();
  // The pixel loop reads source rows and columns from this region without checking them, so a
  // region that is empty or leaves the picture is refused here.
  if (region.left < 0 || region.top < 0 || region.right <= region.left || region.bottom <= region.top ||
      region.right > fullWidth || region.bottom > fullHeight) {
    return {};
  }
  const int width = region.right - region.left;
  const int height = region.bottom - region.top;
  PassPlan plan;
  plan.Max = max;
  plan.Is16 = is16;
  plan.Region = region;
  if (call.Size.Differs) {
    // The source holds only the region.
    if (image.GetWidth() < width || image.GetHeight() < height) return {};
    plan.SourceX = region.left;
    plan.SourceY = region.top;
  }

  // The size from the brushes is the starting value; an active gradient or radial gradient list
  // that has a size replaces it, the later list winning. A picture 4000 wide with masks 1000 wide
  // gets Scale 4.
  std::optional<SIZE> maskSize = settings.TuningBrushes.GetOverlayMaskSize();
  for (int k = 1; k < 3; ++k) {
    if (!listActive[k]) continue;
    if (const auto size = lists[k]->GetOverlayMaskSize()) maskSize = size;
  }
  if (maskSize && maskSize->cx > 0 && maskSize->cy > 0) plan.Grid.Scale = static_cast<double>(fullWidth) / maskSize->cx;
  // The offsets move the mask reads whatever the flag says: the repair view shifts its masks with the flag clear.
  plan.Grid.OffsetX = call.Offset.X;
  plan.Grid.OffsetY = call.Offset.Y;
  const auto has = [&](OverlayAdjustment adjustment) {
    std::array<bool, 3> use{};
    for (int k = 0; k < 3; ++k) use[k] = listActive[k] && lists[k]->HasOverlayAdjustment(adjustment);
    return use;
  };
  const auto any = [](const std::array<bool, 3>& use) { return use[0] || use[1] || use[2]; };
  const std::array<bool, 3> exposureLists = has(OverlayAdjustment::Exposure);
  const std::array<bool, 3> fillLists = has(OverlayAdjustment::FillLight);
  const std::array<bool, 3> contrastLists = has(OverlayAdjustment::Contrast);
  std::array<bool, 3> saturationLists = has(OverlayAdjustment::Saturation);
  const bool localExposure = any(exposureLists);
  const bool localTone = any(fillLists) || any(contrastLists);

  // Values of the Exposure group; all neutral when it is off.
  const ExposureGroup& exposure = settings.Exposure;
  const bool exposureOn = exposure.Active != 0;
  const double h = exposureOn ? std::clamp(exposure.HighlightRecovery, 0.0, 1.0) : 0.0;
  const double ev = exposureOn ? exposure.Exposure : 0.0;
  const double fill = exposureOn ? exposure.FillLight : 0.0;
  const double contrast = exposureOn ? exposure.Contrast : 0.0;
  // In 64 bits: Saturation comes from the text and may be any int.
  const std::int64_t saturationAmount = exposureOn ? std::int64_t{RoundHalfAway(20.0 * h)} + exposure.Saturation : 0;

  // The palette levels of an 8-bit picture with a colour table: its rows are indexes.
  std::vector<int> rowLevels(256);
  for (int i = 0; i < 256; ++i) rowLevels[i] = i;
  bool palette = false;
  if (grey8) {
    const auto table = image.GetColorTable();
    for (int i = 0; i < 256 && i < static_cast<int>(table.size()); ++i) rowLevels[i] = table[i].rgbGreen;
    palette = !table.empty();
  }

  plan.ExposureStep = exposureOn || localExposure;
  plan.LocalExposure = localExposure;
  if (localExposure) {
    plan.ExposureEv = ev;
    plan.ExposureTable = &LocalExposureTable(h, rowLevels);
    static constexpr std::array<OverlayValueGatherer, 3> kExposures = {
        GetTuningBrushExposures, GetTuningGradientExposures, GetTuningRadialGradientExposures};
    plan.ExposureMasks = GatherMasks(settings, kExposures, exposureLists, false);
  } else if (plan.ExposureStep) {
    // Without masks the exposure is the same for every pixel, so it is computed once per level
    // instead of once per pixel.
    const double gain = std::exp2(ev);
    plan.ExposureCurve.resize(levels);
    for (int i = 0; i < levels; ++i) {
      plan.ExposureCurve[i] = ExposureLevel(i, palette, i < 256 ? rowLevels[i] : i, max, h, gain);
    }
  }

  // The level points are on the 0..255 scale at either depth: LowLevel 10 and HighLevel 245 map 10
  // / 255 to black and 245 / 255 to white.
  plan.White = exposureOn ? exposure.HighLevel / 255.0 : 1.0;
  plan.Black = exposureOn ? exposure.LowLevel / 255.0 : 0.0;
  plan.LocalTone = localTone;
  if (localTone) {
    plan.Fill = fill;
    plan.Contrast = contrast;
    static constexpr std::array<OverlayValueGatherer, 3> kFills = {
        GetTuningBrushFillLights, GetTuningGradientFillLights, GetTuningRadialGradientFillLights};
    static constexpr std::array<OverlayValueGatherer, 3> kContrasts = {
        GetTuningBrushContrasts, GetTuningGradientContrasts, GetTuningRadialGradientContrasts};
    plan.FillMasks = GatherMasks(settings, kFills, fillLists, false);
    plan.ContrastMasks = GatherMasks(settings, kContrasts, contrastLists, true);
  } else {
    // The table goes through the same ToneLevel call as the per-pixel path, so a pixel that no
    // mask touches gets the same tone whether or not masks are in use.
    const FillLightTerms terms = FillLightTermsOf(fill);
    const double c = ContrastFactor(contrast);
    plan.ToneCurve.resize(levels);
    for (int i = 0; i < levels; ++i) {
      plan.ToneCurve[i] = ToneLevel(i, max, max * 0.5, plan.White, plan.Black, c, terms.F2, terms.A);
    }
  }

  const WhiteBalanceGroup& balance = settings.WhiteBalance;
  // Temperature 4990 with tint 0 counts as neutral and, like the as-shot setting, skips the step.
  plan.WhiteBalance =
      isColour && balance.Active != 0 && balance.AsShot == 0 && (balance.Temperature != 4990 || balance.Tint != 0);
  if (plan.WhiteBalance) {
    const WhiteBalanceMultipliers multipliers = ComputeWhiteBalance(settings);
    plan.Multipliers = {multipliers.Red, multipliers.Green, multipliers.Blue};
    plan.BalanceWeight.resize(levels);
    for (int i = 0; i < levels; ++i) {
      // The eighth power keeps the weight close to 1 until the highlights: at half of max it is
      // still about 0.996, at 0.9 of max about 0.57, and at max 0.
      plan.BalanceWeight[i] = RoundHalfAway(kBalanceOne * (1.0 - std::pow(static_cast<double>(i) / max, 8)));
    }
  }

  // Colour processor.
  const AdvancedHSLGroup& hsl = settings.AdvancedHSL;
  const bool blackAndWhite = exposureOn && exposure.Treatment == 1;
  // A black-and-white treatment overrides the chosen HSL mode. Mode 2 also drops the saturation
  // masks, so they neither switch the colour step on nor reach the pixels.
  int mode = blackAndWhite ? 2 : hsl.Mode;
  if (mode == 2) saturationLists = {};
  const bool localSaturation = any(saturationLists);
  const bool colourNeeded = IsColourProcessorNeeded(settings) || localSaturation || saturationAmount != 0;
  if (isColour && colourNeeded) {
    AdvancedColorParams params;
    params.Mode = static_cast<AdvancedColorMode>(mode);
    params.Saturation = static_cast<float>(saturationAmount * 0.01);
    params.Vibrance = static_cast<float>((exposureOn ? exposure.Vibrance : 0) * 0.01);
    if (mode == 0 && hsl.Active != 0) {
      params.HueCurve = hsl.HueCurve;
      params.SaturationCurve = hsl.SaturationCurve;
      params.BrightnessCurve = hsl.BrightnessCurve;
    } else if (mode == 1 && hsl.Active != 0) {
      for (int b = 0; b < 8; ++b) {
        params.HueShiftBands[b] = static_cast<float>(hsl.HueSliders[b] * 0.01);
        params.SaturationBands[b] = static_cast<float>(hsl.SaturationSliders[b] * 0.01);
        params.LightnessBands[b] = static_cast<float>(hsl.BrightnessSliders[b] * 0.01);
      }
    } else if (mode == 2 && settings.AdvancedBlackAndWhite.Active != 0) {
      const AdvancedBlackAndWhiteGroup& bw = settings.AdvancedBlackAndWhite;
      for (int b = 0; b < 8; ++b) params.LightnessBands[b] = static_cast<float>(bw.BrightnessBandValues[b] * 0.01);
      params.TintAmount = static_cast<float>(bw.TintAmount * 0.01);
      params.TintHue = static_cast<float>(bw.TintHue);
    }
    // This sets up the processor's shared member, which the plan then points to; it must not be
    // given other parameters until the pass has ended. The saturation percentage is read back only
    // after this call.
    if (!m_ColourProcessor->SetParameters(params, is16, 0, localSaturation)) return {};
    plan.Colour = true;
    plan.LocalSaturation = localSaturation;
    plan.HslCurves = mode == 0;
    plan.SaturationPercent = m_ColourProcessor->GetSaturationPercent();
    plan.Processor = m_ColourProcessor.get();
    if (localSaturation) {
      static constexpr std::array<OverlayValueGatherer, 3> kSaturations = {
          GetTuningBrushSaturations, GetTuningGradientSaturations, GetTuningRadialGradientSaturations};
      plan.SaturationMasks = GatherMasks(settings, kSaturations, saturationLists, true);
    }
  }

  if (isColour && IsStyleActive(settings)) {
    plan.CrossProcess = true;
    plan.CrossStrength = settings.Style.CrossProcessStrength;
    plan.CrossTable = BuildCrossProcessTable16(max);
  }

  if (isColour && IsSplitToneActive(settings)) {
    const SplitToneGroup& split = settings.SplitTone;
    plan.SplitTone = true;
    // A slider at 100 gives a strength of 0.75, so a quarter of the pixel's own colour remains
    // even at the top.
    plan.S1 = static_cast<float>(split.ShadowsSaturation * 0.01 * 0.75);
    plan.S2 = static_cast<float>(split.HighlightsSaturation * 0.01 * 0.75);
    plan.Shadows.resize(levels);
    plan.Highlights.resize(levels);
    for (int i = 0; i < levels; ++i) {
      const float lightness = static_cast<float>(i) / max;
      const auto rgb = [&](int hue) -> std::array<int, 3> {
        // Fully saturated hue at the level's own lightness, so the tint runs from black at entry 0
        // to white at the last entry and does not colour either end.
        const Hsl colour{static_cast<float>(hue) / 360.0f, 1.0f, lightness};
        if (is16) {
          const Rgba64 p = HSLToRGB16(colour);
          return {p.R, p.G, p.B};
        }
        const Bgr24 p = HSLToRGB8(colour);
        return {p.R, p.G, p.B};
      };
      plan.Shadows[i] = rgb(split.ShadowsHue);
      plan.Highlights[i] = rgb(split.HighlightsHue);
    }
    plan.SplitWeight.resize(levels);
    CLCELightCurve::BuildGaussianCurve(0.25 + 0.015 * std::abs(split.Balance), 0.0, 1.0, 0.216, true, false,
                                       plan.SplitWeight);
    if (split.Balance >= 0) {
      // For a balance of 0 or more the curve is mirrored and complemented: entry i becomes 1 minus
      // the old entry max - i. The copy is needed because writing in place would overwrite entries
      // that the second half still has to read.
      const std::vector<double> weight = plan.SplitWeight;
      for (int i = 0; i < levels; ++i) plan.SplitWeight[i] = 1.0 - weight[max - i];
    }
  }

  if (IsToneCurveActive(settings)) {
    plan.Curves = LocalToneCurveTable(settings.ToneCurves, levels, !isColour);
    if (plan.Curves == nullptr) return {};
  }

  // The last tuning stage, and what it takes over from the pass.
  const bool clarity =
      (exposureOn && exposure.ClarityStrength != 0) || std::ranges::any_of(lists, [](const OverlayList* list) {
        return list->HasOverlayAdjustment(OverlayAdjustment::Clarity);
      });
  const bool softFocus = IsSoftFocusActive(settings);
  const bool vignette = IsPostCropVignetteActive(settings) && !call.Offset.Use;
  // The tuning stage changes pixels after the pass, so when it runs, the clipping tint and the
  // mask overlay are left to it. Drawn earlier, they would be blurred and shaded along with the
  // picture.
  const bool tuning = clarity || softFocus || vignette;

  plan.Histograms = !call.HistogramsOff;
  // Aims at roughly 100000 samples whatever the size: 4000 x 3000 gives the square root of 120,
  // truncated to 10, and so 400 x 300 samples. Small pictures would give 0 and are held at 1,
  // which also keeps the modulo and divisions valid.
  plan.Step = std::max(1, Truncate<int>(std::sqrt(static_cast<double>(width) * height * 0.00001)));
  if (plan.Histograms && tuning) {
    plan.Preview = NewDIB((width - 1) / plan.Step + 1, (height - 1) / plan.Step + 1, isColour ? PF_BGR24 : PF_Grey8);
    // Cleared because sample points outside a limiting brush mask are never written.
    if (plan.Preview.IsValid()) FillPixels(WriteBytes(*plan.Preview), 0);
  }
  plan.ShowClipping = isColour && m_RenderSettings.ShowClipping && !tuning;
  // Declared outside the block so that the mask image is still held while the pass reads its view.
  DIBHandle selected;
  if (m_RenderSettings.ShowOverlay && !tuning && isColour) {
    BYTE colour8[3]{};
    selected =
        settings.GetSelectedTuningMask(listActive[0], listActive[1], listActive[2], colour8, plan.OverlayColour16);
    if (selected.IsValid() && Holds<Grey8>(*selected) && selected->GetWidth() > 0 && selected->GetHeight() > 0) {
      plan.Selected = ReadView<Grey8>(*selected).Flipped();
      plan.OverlayColour = Bgr24{colour8[0], colour8[1], colour8[2]};
    }
  }

  // Lighting over the local contrast maps, which the views below keep reading until the pass ends.
  DIBHandle minimum;
  DIBHandle maximum;
  if (HasLightingEffect(settings)) {
    // Maps given with the call take precedence over those held by the local contrast member. With
    // neither, the lighting effect cannot be applied and the render fails.
    minimum = call.MinimumMap.IsValid() ? call.MinimumMap : m_LocalContrast.GetMinDIB();
    maximum = call.MaximumMap.IsValid() ? call.MaximumMap : m_LocalContrast.GetMaxDIB();
    if (!minimum.IsValid() || !maximum.IsValid() || !Holds<Grey8>(*minimum) || !Holds<Grey8>(*maximum)) return {};
    const int mapWidth = std::min(minimum->GetWidth(), maximum->GetWidth());
    const int mapHeight = std::min(minimum->GetHeight(), maximum->GetHeight());
    if (mapWidth < width || mapHeight < height) return {};
    // A map that does not reach the region's far edge holds the region alone.
    plan.MapX = mapWidth < region.right ? -region.left : 0;
    plan.MapY = mapHeight < region.bottom ? -region.top : 0;
    // Must succeed before the two curves are read from m_LightCurves on the next lines.
    if (!SetupLightCurves(source, settings)) return {};
    plan.Darkening = m_LightCurves.GetDarkeningCurve();
    // The depth flag selects the form of the table, levels or factors, that the matching branch of
    // RunPass expects.
    plan.Response = CLocalContrastEnhancement::CreateResponseCurveLUT(m_LightCurves.GetBrighteningCurve(), is16);
    plan.MinMap = ReadView<Grey8>(*minimum).Flipped();
    plan.MaxMap = ReadView<Grey8>(*maximum).Flipped();
    plan.Lighting = true;
  }

  // Into the destination image, when the settings name one, only where the selected brush paints.
  DIBHandle result;
  const DIBHandle& destination = settings.m_Destination;
  if (destination.IsValid()) {
    // The pass writes the region from the destination's top-left corner in the source's pixel
    // type, so size and format must match exactly, and the source itself is refused as a target.
    if (destination->GetWidth() != width || destination->GetHeight() != height ||
        destination->GetPixelFormat() != image.GetPixelFormat() || destination == source) {
      return {};
    }
    result = destination;
    const auto& brushes = settings.TuningBrushes.Records;
    // Without a selected brush or a usable mask the limit stays empty, and the whole region is
    // written.
    if (anyActive && selectedIndex >= 0 && selectedIndex < static_cast<int>(brushes.size())) {
      const DIBHandle& mask = brushes[selectedIndex].Mask;
      if (mask.IsValid() && Holds<Grey8>(*mask) && mask->GetWidth() > 0 && mask->GetHeight() > 0) {
        plan.Limit = ReadView<Grey8>(*mask).Flipped();
      }
    }
  } else {
    result = NewDIBLike(image, width, height);
    if (!result.IsValid()) {
      return {};
    }
    result->AddFlags(image.GetFlags());
  }

  HistogramBlock totals;
  const Progress progress = settings.GetProgress();
  bool done = false;
  // The source holds one of the four pixel types, so one of these calls runs. A cancelled pass
  // leaves done false.
  if (colour24) done = RunPass<Bgr24>(plan, image, *result, progress, totals);
  if (colour64) done = RunPass<Rgba64>(plan, image, *result, progress, totals);
  if (grey8) done = RunPass<Grey8>(plan, image, *result, progress, totals);
  if (grey16) done = RunPass<Grey16>(plan, image, *result, progress, totals);
  if (!done) return {};

  if (tuning) {
    // The global clarity counts only with an active Exposure group; local clarity alone runs with 0.
    CDevelopTuningPartIIIParams params = FillTuningPartIIIParams(settings, clarity && exposureOn, softFocus, vignette);
    params.m_bInPlace = true;
    params.ShowClipping = isColour && m_RenderSettings.ShowClipping;
    params.ShowOverlayMask = m_RenderSettings.ShowOverlay && anyActive;
    params.ClipLow = 0;
    params.ClipHigh = max;
    // Taken from the full picture, not the region, so that a rendered part is blurred like the
    // same part of the whole.
    params.BlurRadius = TuningBlurRadius(fullWidth, fullHeight);
    params.FullSize = {fullWidth, fullHeight};
    params.Placement = region;
    CDevelopTuningPartIII stage;
    result = stage.Apply(result, params);
    if (!result.IsValid()) return {};
    if (plan.Preview.IsValid()) {
      // The preview goes through the same stage so that the second histogram shows its effect
      // without counting the full result. The radius is recomputed for the small size, progress is
      // left out so it is not reported twice, and clipping marks and overlay are off so their
      // colours are not counted.
      CDevelopTuningPartIIIParams previewParams = params;
      previewParams.m_pfnProgress = nullptr;
      previewParams.BlurRadius = TuningBlurRadius(plan.Preview->GetWidth(), plan.Preview->GetHeight());
      previewParams.FullSize = plan.Preview->GetSize();
      previewParams.Placement = plan.Preview->GetRect();
      previewParams.ShowClipping = false;
      previewParams.ShowOverlayMask = false;
      plan.Preview = stage.Apply(plan.Preview, previewParams);
    }
  }

  if (plan.Histograms) {
    const auto& first = totals.First;
    m_Histograms[0].SetFromArrays(first[0], first[1], first[2], first[3], 256, totals.Pixels, 0);
    // If the preview could not be made or its tuning failed, the counts taken after the curves in
    // the pass are used instead.
    if (plan.Preview.IsValid()) {
      m_Histograms[1].Compute(plan.Preview, CHistogramSet::kCurrentSlot);
    } else {
      const auto& second = totals.Second;
      m_Histograms[1].SetFromArrays(second[0], second[1], second[2], second[3], 256, totals.Pixels, 0);
    }
    const std::optional<HistogramClipping> clipping = m_Histograms[1].GetClipping();
    // Both fractions are set to 0 when the histogram has no clipping to report.
    m_ClippingFractions = clipping ? std::array<double, 2>{clipping->Top, clipping->Bottom} : std::array<double, 2>{};
  }
  return result;
}

}  // namespace qor
