// The further curve shapes, the automatic equaliser, the bumps and the statistics of CLCELightCurve.
#include <algorithm>
#include <cmath>
#include <limits>

#include "develop/stages/light_curve.h"
#include "image/image_view.h"
#include "platform/rounding.h"
#include "platform/trace.h"

namespace qor {
namespace {

// Builds gain curves of 256 entries, one gain per grey level with 1 meaning no change, for a
// brightening and a darkening side, and measures how hard they push the image. The Build functions
// fill a table the caller owns, and the Compute functions hand a finished table to SetCurve.
// Strengths come from FindAutomaticAmount or AmountOrZero, which weigh a candidate curve against a
// permitted clip fraction, so most automatic results need a histogram first. The bump functions
// edit the stored curves in place and finish with OnCurvesChanged. Calling SaveBaseCurves
// beforehand makes repeated edits start from the same base instead of piling up.
constexpr int kMaxBands = 256;

// The 64-bit parameter takes both int and std::uint32_t levels without changing their value, so a
// huge unsigned level is rejected rather than wrapped.
bool IsLevel(std::int64_t level) { return level >= 0 && level <= 255; }

// Lifts entries below 1 back to 1, so a bump with a negative amplitude can cancel an earlier gain
// but not turn it into a loss.
void RaiseToOne(LevelGains& curve) {
  for (double& gain : curve) gain = std::max(gain, 1.0);
}

/// The centre of band j of n, spread evenly over the levels.
double BandCentre(int j, int n) { return n == 1 ? 127.5 : j * 255.0 / (n - 1); }

/// The bells of the automatic Simple amounts, shifted up by 1: shadows held at 2 below level 30, midtones, and
/// highlights held at 2 above 150.
struct SimpleBells {
  LevelGains Shadows, Midtones, Highlights;
};

SimpleBells MakeSimpleBells() {
  SimpleBells bells{};
  for (int i = 0; i < 256; ++i) {
    // The divisor 5000 is 2 * 50 * 50, a bell with a sigma of 50 levels. The midtone bell at level
    // 140 is 50 from its centre, giving 1 + exp(-0.5), about 1.61.
    const auto bell = [i](int centre) { return 1 + std::exp(-((i - centre) * (i - centre)) / 5000.0); };
    bells.Shadows[i] = i < 30 ? 2.0 : bell(30);
    bells.Midtones[i] = bell(90);
    bells.Highlights[i] = i > 150 ? 2.0 : bell(150);
  }
  return bells;
}

/// a + b - 1, entry by entry: two bells on one curve.
LevelGains Joined(const LevelGains& a, const LevelGains& b) {
  // Both inputs rest on a baseline of 1, so one baseline has to come off: flat plus flat stays 1
  // instead of becoming 2.
  LevelGains joined{};
  for (int i = 0; i < 256; ++i) joined[i] = a[i] + b[i] - 1;
  return joined;
}

}  // namespace

// -- Further shapes.

bool CLCELightCurve::ComputeFTGBrighteningCurve(double offset, double clipFraction, double amount) {
  // The curve is built in a local table and stored only on success, so a failed build leaves the
  // current curve as it was. The other Compute functions follow the same pattern.
  LevelGains curve{};
  if (!BuildFTG(CurveSide::Brightening, offset, clipFraction, amount, m_Tuning.FTGBrightenSigma, true, curve)) {
    return false;
  }
  SetCurve(CurveSide::Brightening, curve);
  return true;
}

bool CLCELightCurve::ComputeFTGDarkeningCurve(double offset, double clipFraction, double amount) {
  LevelGains curve{};
  if (!BuildFTG(CurveSide::Darkening, offset, clipFraction, amount, m_Tuning.FTGDarkenSigma, true, curve)) {
    return false;
  }
  SetCurve(CurveSide::Darkening, curve);
  return true;
}

// Raises the level's distance from the far end of the scale to a power, then scales the result by
// the automatic amount times the caller's amount. Returns false without touching out when the side
// has no histogram.
bool CLCELightCurve::BuildPower(CurveSide side, double exponent, double clipFraction, double amount,
                                LevelGains& out) const {
  if (!HasHistogram(side)) return false;
  for (int i = 0; i < 256; ++i) {
    // Brightening is strongest at level 0 and fades out at 255; darkening is the mirror image.
    const double share = side == CurveSide::Brightening ? (255 - i) / 255.0 : i / 255.0;
    // An exponent from 0 to 1 becomes a power from 0 to 8. With 0.125 the power is 1, so
    // brightening level 51 has share 0.8 and gain 1.8 before scaling. With 0 the power is 0 and
    // every entry is 2, since pow(0, 0) is 1.
    out[i] = 1 + std::pow(share, 8 * exponent);
  }
  out = ScaleCurve(out, FindAutomaticAmount(out, clipFraction, side) * amount, MaxGain(side));
  return true;
}

bool CLCELightCurve::BuildPowerBrighteningCurve(double exponent, double clipFraction, double amount,
                                                LevelGains& out) const {
  return BuildPower(CurveSide::Brightening, exponent, clipFraction, amount, out);
}
bool CLCELightCurve::BuildPowerDarkeningCurve(double exponent, double clipFraction, double amount,
                                              LevelGains& out) const {
  return BuildPower(CurveSide::Darkening, exponent, clipFraction, amount, out);
}

bool CLCELightCurve::ComputePowerBrighteningCurve(double exponent, double clipFraction, double amount) {
  LevelGains curve{};
  if (!BuildPower(CurveSide::Brightening, exponent, clipFraction, amount, curve)) return false;
  SetCurve(CurveSide::Brightening, curve);
  return true;
}

bool CLCELightCurve::ComputePowerDarkeningCurve(double exponent, double clipFraction, double amount) {
  LevelGains curve{};
  if (!BuildPower(CurveSide::Darkening, exponent, clipFraction, amount, curve)) return false;
  SetCurve(CurveSide::Darkening, curve);
  return true;
}

// Tries the shape at 101 parameters from 0 to 1 and returns the smallest one whose gain at the
// given level comes close enough to the best gain found. Returns -1 for a missing histogram or a
// level outside 0 to 255, and 0 if no parameter reaches the threshold. Each call builds 101
// complete curves.
template <class Shape>
double CLCELightCurve::FindShape(CurveSide side, int level, const Shape& shape) const {
  if (!HasHistogram(side) || !IsLevel(level)) return -1;
  std::array<double, 101> gains{};
  for (int p = 0; p <= 100; ++p) {
    LevelGains curve{};
    // The callbacks drop the builder's result. For the power shape that loses nothing, because its
    // one failure, a missing histogram, was ruled out above.
    shape(p * 0.01, curve);
    gains[p] = curve[level];
  }
  const double largest = std::max(0.0, *std::ranges::max_element(gains));
  const double percent = side == CurveSide::Brightening ? m_Tuning.BrightenLevelPercent : m_Tuning.DarkenLevelPercent;
  // The percentage applies to the part of the gain above 1. With a largest gain of 3 and 90
  // percent, the threshold is 0.9 * 2 + 1 = 2.8.
  const double threshold = percent * 0.01 * (largest - 1) + 1;
  for (int p = 0; p <= 100; ++p) {
    if (gains[p] >= threshold) return p * 0.01;
  }
  return 0;
}

double CLCELightCurve::FindPowerBrighteningExponent(int level, double clipFraction, double amount) const {
  return FindShape(CurveSide::Brightening, level, [&](double p, LevelGains& curve) {
    BuildPower(CurveSide::Brightening, p, clipFraction, amount, curve);
  });
}
double CLCELightCurve::FindPowerDarkeningExponent(int level, double clipFraction, double amount) const {
  return FindShape(CurveSide::Darkening, level, [&](double p, LevelGains& curve) {
    BuildPower(CurveSide::Darkening, p, clipFraction, amount, curve);
  });
}
double CLCELightCurve::FindFTGBrighteningOffset(int level, double clipFraction, double amount) const {
  return FindShape(CurveSide::Brightening, level, [&](double p, LevelGains& curve) {
    BuildFTG(CurveSide::Brightening, p, clipFraction, amount, m_Tuning.FTGBrightenSigma, true, curve);
  });
}
double CLCELightCurve::FindFTGDarkeningOffset(int level, double clipFraction, double amount) const {
  return FindShape(CurveSide::Darkening, level, [&](double p, LevelGains& curve) {
    BuildFTG(CurveSide::Darkening, p, clipFraction, amount, m_Tuning.FTGDarkenSigma, true, curve);
  });
}
// The MOG searches run the same builder as the FTG ones and differ only in the sigma they take
// from the tuning.
double CLCELightCurve::FindMOGBrighteningOffset(int level, double clipFraction, double amount) const {
  return FindShape(CurveSide::Brightening, level, [&](double p, LevelGains& curve) {
    BuildFTG(CurveSide::Brightening, p, clipFraction, amount, m_Tuning.MOGBrightenSigma, true, curve);
  });
}
double CLCELightCurve::FindMOGDarkeningOffset(int level, double clipFraction, double amount) const {
  return FindShape(CurveSide::Darkening, level, [&](double p, LevelGains& curve) {
    BuildFTG(CurveSide::Darkening, p, clipFraction, amount, m_Tuning.MOGDarkenSigma, true, curve);
  });
}

// -- The automatic equaliser.

bool CLCELightCurve::BuildEQ(CurveSide side, std::span<const double> bands, double scale, LevelGains& out) const {
  // Adds one bell per band to a flat curve. Band values are fractions of MaxGain(side), so a band
  // of 0.5 with a maximum of 4 and scale 1 adds 2 at its centre. It needs no histogram and fails
  // only above kMaxBands.
  const auto count = static_cast<int>(bands.size());
  if (count > kMaxBands) return false;
  // The width shrinks as bands are added, so neighbours keep overlapping. Seven bands lie 42.5
  // levels apart with a sigma of about 21.4, and halfway between two of them each bell still gives
  // about 0.61 of its height.
  const double sigma = 150.0 / count;  // No band, no bell: the curve stays flat.
  const double weight = MaxGain(side) * scale;
  for (int i = 0; i < 256; ++i) {
    double gain = 1;
    for (int j = 0; j < count; ++j) {
      const double distance = i - BandCentre(j, count);
      gain += bands[j] * weight * std::exp(-(distance * distance) / (2 * sigma * sigma));
    }
    out[i] = gain;
  }
  return true;
}

bool CLCELightCurve::BuildEQBrighteningCurve(std::span<const double> bands, double scale, LevelGains& out) const {
  return BuildEQ(CurveSide::Brightening, bands, scale, out);
}
bool CLCELightCurve::BuildEQDarkeningCurve(std::span<const double> bands, double scale, LevelGains& out) const {
  return BuildEQ(CurveSide::Darkening, bands, scale, out);
}

// Finds band strengths that together use up the permitted clipping. Each band is first measured
// alone, then up to ten rounds rescale the whole set, because overlapping bells clip more together
// than apart.
bool CLCELightCurve::FindEQBands(CurveSide side, double clipFraction, std::span<double> bands) {
  const auto count = static_cast<int>(bands.size());
  SideState& state = Side(side);
  if (count < 1 || count > kMaxBands || !HasHistogram(side)) return false;
  // One result is kept per side and is matched by its band count; a hit skips the whole search.
  if (state.CachedBands == count) {
    std::copy_n(state.BandCache.begin(), count, bands.begin());
    return true;
  }
  const bool brightening = side == CurveSide::Brightening;
  // The darkening bands share the budget between them at the start.
  const double startClip = brightening ? clipFraction : clipFraction / count;
  for (int i = 0; i < count; ++i) {
    const LevelGains bell = BuildGaussianBell(BandCentre(i, count), 1, 1, 150.0 / count);
    // Dividing by MaxGain turns the amount into the fraction that BuildEQ multiplies back.
    bands[i] = FindAutomaticAmount(bell, startClip, side) / MaxGain(side);
  }
  for (int round = 0; round < 10; ++round) {
    LevelGains curve{};
    BuildEQ(side, bands, 1, curve);
    // This is the factor the joint curve still has to be scaled by to meet clipFraction. Within
    // 0.1 percent of 1 the search has settled.
    const double amount = FindAutomaticAmount(curve, clipFraction, side);
    if (amount > 0.999 && amount < 1.001) break;
    // No band may be stronger than those nearer the dark end (brightening) or the bright end (darkening).
    double running = 1.0;
    // The running minimum starts at 1, so no band passes the full MaxGain here. With amount 1.2,
    // brightening bands 0.5, 0.7, 0.3 become 0.6, 0.6, 0.36: the second would be 0.84 but is held
    // to its neighbour. Darkening walks the bands from the last to the first.
    for (int step = 0; step < count; ++step) {
      double& band = bands[brightening ? step : count - 1 - step];
      running = std::min(running, amount * band);
      band = running;
    }
  }
  std::ranges::copy(bands, state.BandCache.begin());
  state.CachedBands = count;
  return true;
}

bool CLCELightCurve::FindEQBrighteningBands(double clipFraction, std::span<double> bands) {
  return FindEQBands(CurveSide::Brightening, clipFraction, bands);
}
bool CLCELightCurve::FindEQDarkeningBands(double clipFraction, std::span<double> bands) {
  return FindEQBands(CurveSide::Darkening, clipFraction, bands);
}

// Takes the bands from FindEQBands, flattens their strong end by factor and builds the curve. A
// non-empty bandsOut must hold at least bandCount entries and receives the flattened bands without
// scale; an empty one means the caller doesn't want them.
bool CLCELightCurve::BuildAutoEQ(CurveSide side, double factor, double clipFraction, double scale, int bandCount,
                                 std::span<double> bandsOut, LevelGains& curve) {
  if (bandCount < 1 || bandCount > kMaxBands || (!bandsOut.empty() && std::ssize(bandsOut) < bandCount)) return false;
  // The bands live in local storage, so applying factor below doesn't alter the values FindEQBands
  // has cached.
  std::array<double, kMaxBands> storage{};
  const std::span<double> bands(storage.data(), bandCount);
  if (!FindEQBands(side, clipFraction, bands)) return false;
  const bool brightening = side == CurveSide::Brightening;
  // The strongest end sets a ceiling for the rest. With factor 0.5, bands 0.6, 0.6, 0.36, 0.1
  // become 0.3, 0.3, 0.3, 0.1: the strong bands are levelled while the weak one keeps its value.
  double running = bands[brightening ? 0 : bandCount - 1] * factor;
  for (int step = 0; step < bandCount; ++step) {
    double& band = bands[brightening ? step : bandCount - 1 - step];
    band = std::min(running, band);
    running = band;
  }
  if (!bandsOut.empty()) std::ranges::copy(bands, bandsOut.begin());
  return BuildEQ(side, bands, scale, curve);
}

bool CLCELightCurve::BuildAutoEQBrighteningCurve(double factor, double clipFraction, double scale, int bandCount,
                                                 std::span<double> bandsOut, LevelGains& curve) {
  return BuildAutoEQ(CurveSide::Brightening, factor, clipFraction, scale, bandCount, bandsOut, curve);
}
bool CLCELightCurve::BuildAutoEQDarkeningCurve(double factor, double clipFraction, double scale, int bandCount,
                                               std::span<double> bandsOut, LevelGains& curve) {
  return BuildAutoEQ(CurveSide::Darkening, factor, clipFraction, scale, bandCount, bandsOut, curve);
}

bool CLCELightCurve::ComputeAutoEQBrighteningCurve(double factor, double clipFraction, double scale, int bandCount,
                                                   std::span<double> bandsOut) {
  LevelGains curve{};
  if (!BuildAutoEQ(CurveSide::Brightening, factor, clipFraction, scale, bandCount, bandsOut, curve)) return false;
  SetCurve(CurveSide::Brightening, curve);
  return true;
}

bool CLCELightCurve::ComputeAutoEQDarkeningCurve(double factor, double clipFraction, double scale, int bandCount,
                                                 std::span<double> bandsOut) {
  LevelGains curve{};
  if (!BuildAutoEQ(CurveSide::Darkening, factor, clipFraction, scale, bandCount, bandsOut, curve)) return false;
  SetCurve(CurveSide::Darkening, curve);
  return true;
}

// Reads the uncompressed equaliser curve at one level as a fraction of the maximum gain: a gain of
// 2.5 with a maximum of 3 gives 0.5. It isn't const because the band search may fill the cache.
std::optional<double> CLCELightCurve::GetEQCompression(CurveSide side, int bandCount, int level) {
  LevelGains curve{};
  if (!IsLevel(level) || !BuildAutoEQ(side, 1.0, 0.01, 1.0, bandCount, {}, curve)) return std::nullopt;
  return (curve[level] - 1) / MaxGain(side);
}

std::optional<double> CLCELightCurve::GetEQBrighteningCompression(int bandCount, int level) {
  return GetEQCompression(CurveSide::Brightening, bandCount, level);
}
std::optional<double> CLCELightCurve::GetEQDarkeningCompression(int bandCount, int level) {
  return GetEQCompression(CurveSide::Darkening, bandCount, level);
}

// Uses the compression read at the chosen level as the factor, so the plateau of the new curve
// follows the strength the equaliser has there.
bool CLCELightCurve::ComputeAutoEQBrighteningCurveAtLevel(int level, double clipFraction, double scale, int bandCount,
                                                          std::span<double> bandsOut) {
  const std::optional<double> factor = GetEQCompression(CurveSide::Brightening, bandCount, level);
  // The test asks whether a factor exists, not whether it is non-zero, so a factor of 0 still goes
  // on to build a curve.
  return factor && ComputeAutoEQBrighteningCurve(*factor, clipFraction, scale, bandCount, bandsOut);
}

bool CLCELightCurve::ComputeAutoEQDarkeningCurveAtLevel(int level, double clipFraction, double scale, int bandCount,
                                                        std::span<double> bandsOut) {
  const std::optional<double> factor = GetEQCompression(CurveSide::Darkening, bandCount, level);
  return factor && ComputeAutoEQDarkeningCurve(*factor, clipFraction, scale, bandCount, bandsOut);
}

// Turns bands supplied by the caller into the stored curve, with no automatic search and no
// histogram. An empty span gives a flat curve.
bool CLCELightCurve::SetEQBrighteningBands(std::span<const double> bands) {
  LevelGains curve{};
  if (!BuildEQ(CurveSide::Brightening, bands, 1, curve)) return false;
  SetCurve(CurveSide::Brightening, curve);
  return true;
}

bool CLCELightCurve::SetEQDarkeningBands(std::span<const double> bands) {
  LevelGains curve{};
  if (!BuildEQ(CurveSide::Darkening, bands, 1, curve)) return false;
  SetCurve(CurveSide::Darkening, curve);
  return true;
}

// Picks the level at which a tuned percentile of the pixels has been passed, counting from the
// dark end for brightening and from the bright end for darkening, then reads a seven-band
// equaliser curve there. Returns 0 when there is no histogram or the curve can't be built.
double CLCELightCurve::GetAutomaticCompression(CurveSide side) {
  if (!HasHistogram(side)) return 0;
  const bool brightening = side == CurveSide::Brightening;
  const double percentile = brightening ? m_Tuning.AutoBrightenPercentile : m_Tuning.AutoDarkenPercentile;
  // Both histograms count each pixel, so the percentile of the pixels is twice that many counts.
  constexpr std::int64_t kHalfRange = std::numeric_limits<std::int64_t>::max() / 2;
  // For 1000 pixels and a percentile of 5 this is 2 * 50 = 100 counts. The clamp to half the
  // integer range comes before the doubling so that the product can't overflow.
  std::int64_t left =
      2 * std::clamp(Truncate<std::int64_t>(static_cast<double>(m_PixelTotal) * percentile * 0.01 + 0.5), -kHalfRange,
                     kHalfRange);
  // If the counts never use up the budget, the level stays at the end where the walk began.
  int level = brightening ? 0 : 255;
  for (int step = 0; step < 256; ++step) {
    const int k = brightening ? step : 255 - step;
    left -=
        static_cast<std::int64_t>(Side(CurveSide::Brightening).RowTotals[k] + Side(CurveSide::Darkening).RowTotals[k]);
    // The comparison is strict, so a level that uses up the budget exactly doesn't stop the walk;
    // the next one holding any counts does.
    if (left < 0) {
      level = k;
      break;
    }
  }
  DebugTrace(brightening ? "CLCELightCurve::GetAutomaticBrighteningCompression : %d"
                         : "CLCELightCurve::GetAutomaticDarkeningCompression : %d",
             level);
  LevelGains curve{};
  if (!BuildAutoEQ(side, 1.0, 0.01, 1.0, 7, {}, curve)) return 0;
  return (curve[level] - 1) / MaxGain(side);
}

double CLCELightCurve::GetAutomaticBrighteningCompression() { return GetAutomaticCompression(CurveSide::Brightening); }
double CLCELightCurve::GetAutomaticDarkeningCompression() { return GetAutomaticCompression(CurveSide::Darkening); }

// Works out weights for AddAutomaticCurveBumps. That function multiplies each bell's amount by its
// weight, so dividing by the same amount here makes it cancel: with the same sigma and clip
// fractions, the bump ends up as the amount for a clip fraction of 0.0001 times the joint
// correction. All four spans must have the same length.
bool CLCELightCurve::ComputeAutoEQBandWeights(std::span<const int> brighteningLevels,
                                              std::span<double> brighteningWeights,
                                              std::span<const int> darkeningLevels, std::span<double> darkeningWeights,
                                              double sigma, double brighteningClip, double darkeningClip) const {
  const std::size_t count = brighteningLevels.size();
  if (brighteningWeights.size() != count || darkeningLevels.size() != count || darkeningWeights.size() != count) {
    return false;
  }
  constexpr CurveSide kB = CurveSide::Brightening;
  constexpr CurveSide kD = CurveSide::Darkening;
  const double maxD = m_Tuning.MaxDarkeningFac;
  double limit = count == 0 ? 100000 : INFINITY;
  // The limit depends on all the darkening bells, so it needs its own pass. Amounts of 0.4 and 3
  // give a limit of 5 * 0.4 = 2, which later holds the second one to 2 and stops one bell from
  // dwarfing the weakest.
  for (std::size_t i = 0; i < count; ++i) {
    const LevelGains bell = BuildGaussianBell(darkeningLevels[i], 1, 1, sigma);
    limit = std::min(limit, 5 * std::min(maxD, AmountOrZero(bell, 0.0001, kD)));
  }
  // A bell with an amount of 0 gets weight 0 instead of a division by zero.
  const auto ratio = [](double a, double b) { return b != 0 ? a / b : 0.0; };
  LevelGains sumB = FlatGains();
  LevelGains sumD = FlatGains();
  for (std::size_t i = 0; i < count; ++i) {
    const LevelGains bellB = BuildGaussianBell(brighteningLevels[i], 1, 1, sigma);
    const LevelGains bellD = BuildGaussianBell(darkeningLevels[i], 1, 1, sigma);
    const double aB = AmountOrZero(bellB, brighteningClip, kB);
    const double aD = std::min(maxD, AmountOrZero(bellD, darkeningClip, kD));
    const double sB = AmountOrZero(bellB, 0.0001, kB);
    const double sD = std::min(limit, AmountOrZero(bellD, 0.0001, kD));
    brighteningWeights[i] = ratio(sB, aB);
    darkeningWeights[i] = ratio(sD, aD);
    for (int k = 0; k < 256; ++k) {
      // Only the part above 1 is added, because the sum already carries its baseline from
      // FlatGains.
      sumB[k] += (bellB[k] - 1) * sB;
      sumD[k] += (bellD[k] - 1) * sD;
    }
  }
  // Bells that fit alone may clip together, so every weight on a side is multiplied by the amount
  // the summed curve allows.
  const double allB = AmountOrZero(sumB, brighteningClip, kB);
  const double allD = AmountOrZero(sumD, darkeningClip, kD);
  for (double& weight : brighteningWeights) weight *= allB;
  for (double& weight : darkeningWeights) weight *= allD;
  return true;
}

// -- Bumps.

void CLCELightCurve::SaveBaseCurves() {
  for (SideState& state : m_Sides) state.SavedCurve = state.Curve;
  m_bBaseCurvesSaved = true;
}

// Does nothing until a base has been saved. It doesn't call OnCurvesChanged; the bump functions do
// that once they have finished editing.
void CLCELightCurve::RestoreSavedCurves() {
  if (!m_bBaseCurvesSaved) return;
  for (SideState& state : m_Sides) state.Curve = state.SavedCurve;
}

// Adds a pair of bells, one per side, for each index. Lengths and levels are checked before
// anything is restored, so a false result leaves the curves untouched.
bool CLCELightCurve::AddCurveBumps(std::span<const int> brighteningLevels,
                                   std::span<const double> brighteningAmplitudes, std::span<const int> darkeningLevels,
                                   std::span<const double> darkeningAmplitudes, double sigma) {
  const std::size_t count = brighteningLevels.size();
  if (brighteningAmplitudes.size() != count || darkeningLevels.size() != count || darkeningAmplitudes.size() != count ||
      !std::ranges::all_of(brighteningLevels, IsLevel) || !std::ranges::all_of(darkeningLevels, IsLevel)) {
    return false;
  }
  RestoreSavedCurves();
  LevelGains& brightening = Side(CurveSide::Brightening).Curve;
  LevelGains& darkening = Side(CurveSide::Darkening).Curve;
  for (std::size_t i = 0; i < count; ++i) {
    const auto add = [sigma](LevelGains& curve, int level, double amplitude) {
      // The bell has a base of 0 because it is added to an existing curve. Its amplitude can't
      // pull the peak below 1: at a gain of 1.5, an amplitude of -0.8 becomes -0.5.
      const LevelGains bump = BuildGaussianBell(level, 0, std::max(amplitude, 1 - curve[level]), sigma);
      for (int k = 0; k < 256; ++k) curve[k] += bump[k];
    };
    add(brightening, brighteningLevels[i], brighteningAmplitudes[i]);
    add(darkening, darkeningLevels[i], darkeningAmplitudes[i]);
  }
  // The amplitude limit covers only the centre of a bump, and its flanks can still drag neighbours
  // under 1. Raising them after the loop lets positive and negative bumps offset each other first.
  RaiseToOne(brightening);
  RaiseToOne(darkening);
  OnCurvesChanged();
  return true;
}

bool CLCELightCurve::ModifyCurvesAtLevels(std::uint32_t brighteningLevel, int brighteningAmount,
                                          std::uint32_t darkeningLevel, int darkeningAmount, double sigma) {
  if (!IsLevel(brighteningLevel) || !IsLevel(darkeningLevel)) return false;
  const int levels[] = {static_cast<int>(brighteningLevel), static_cast<int>(darkeningLevel)};
  // The same amount counts for more at the dark end when brightening and at the bright end when
  // darkening. An amount of 100 gives 0.05 at brightening level 0, 0.025 at 128 and almost nothing
  // at 255.
  const double brighteningAmplitude = brighteningAmount * 0.00025 * (256.0 - brighteningLevel) / 128;
  const double darkeningAmplitude = darkeningAmount * 0.00025 * darkeningLevel / 128;
  return AddCurveBumps(std::span(levels, 1), std::span(&brighteningAmplitude, 1), std::span(levels + 1, 1),
                       std::span(&darkeningAmplitude, 1), sigma);
}

// Adds bells sized by the histogram and then by the caller's weights. Levels serve only as bell
// centres here, never as indices, and unlike AddCurveBumps this raises the curve to 1 after each
// bump.
bool CLCELightCurve::AddAutomaticCurveBumps(std::span<const int> brighteningLevels,
                                            std::span<const double> brighteningWeights,
                                            std::span<const int> darkeningLevels,
                                            std::span<const double> darkeningWeights, double sigma,
                                            double brighteningClip, double darkeningClip) {
  const std::size_t count = brighteningLevels.size();
  if (brighteningWeights.size() != count || darkeningLevels.size() != count || darkeningWeights.size() != count) {
    return false;
  }
  RestoreSavedCurves();
  LevelGains& brightening = Side(CurveSide::Brightening).Curve;
  LevelGains& darkening = Side(CurveSide::Darkening).Curve;
  for (std::size_t i = 0; i < count; ++i) {
    const LevelGains bellB = BuildGaussianBell(brighteningLevels[i], 1, 1, sigma);
    const double aB = AmountOrZero(bellB, brighteningClip, CurveSide::Brightening);
    for (int k = 0; k < 256; ++k) brightening[k] += (bellB[k] - 1) * aB * brighteningWeights[i];
    RaiseToOne(brightening);
    const LevelGains bellD = BuildGaussianBell(darkeningLevels[i], 1, 1, sigma);
    // Only the darkening amount is capped, the same cap that ComputeAutoEQBandWeights puts on its
    // divisor; the two have to match for the weights to cancel.
    const double aD = std::min(m_Tuning.MaxDarkeningFac, AmountOrZero(bellD, darkeningClip, CurveSide::Darkening));
    for (int k = 0; k < 256; ++k) darkening[k] += (bellD[k] - 1) * aD * darkeningWeights[i];
    RaiseToOne(darkening);
  }
  OnCurvesChanged();
  return true;
}

// Adds one bell to one side, then rescales the whole curve so that base and bump together meet
// clipFraction. The saved base is restored for this side only.
bool CLCELightCurve::AddAutomaticBump(CurveSide side, int level, double clipFraction) {
  if (!HasHistogram(side)) return false;
  SideState& state = Side(side);
  if (m_bBaseCurvesSaved) state.Curve = state.SavedCurve;
  const LevelGains bell = BuildGaussianBell(level, 1, 1, m_Tuning.ModifyCurveSigma);
  // The tuning gives the bump as a peak gain, so 1 comes off to get the amount: a value of 1.5
  // lets the bell add at most 0.5 before the final rescaling.
  const double cap =
      (side == CurveSide::Brightening ? m_Tuning.MaxAutoBrightnessAddAmp : m_Tuning.MaxAutoDarknessAddAmp) - 1;
  const double amount = std::min(FindAutomaticAmount(bell, clipFraction, side), cap);
  for (int k = 0; k < 256; ++k) state.Curve[k] += (bell[k] - 1) * amount;
  state.Curve = ScaleCurve(state.Curve, FindAutomaticAmount(state.Curve, clipFraction, side), MaxGain(side));
  OnCurvesChanged();
  return true;
}

bool CLCELightCurve::AddAutomaticBrighteningBump(int level, double clipFraction) {
  return AddAutomaticBump(CurveSide::Brightening, level, clipFraction);
}
bool CLCELightCurve::AddAutomaticDarkeningBump(int level, double clipFraction) {
  return AddAutomaticBump(CurveSide::Darkening, level, clipFraction);
}

// -- Scaling and statistics.

void CLCELightCurve::ScaleCurves(bool brightening, bool darkening, double factor) {
  if ((!brightening && !darkening) || factor == 1) return;
  const std::pair<CurveSide, bool> chosen[] = {{CurveSide::Brightening, brightening},
                                               {CurveSide::Darkening, darkening}};
  for (const auto& [side, selected] : chosen) {
    if (!selected) continue;
    SideState& state = Side(side);
    // Starting from the saved curve keeps repeated calls from compounding: a factor of 1.2 applied
    // twice stays 1.2. Without a saved base, each call scales the result of the one before.
    if (m_bBaseCurvesSaved) state.Curve = state.SavedCurve;
    state.Curve = ScaleCurve(state.Curve, factor, 0);
  }
  OnCurvesChanged();
}

// Scales the current curve to its automatic amount times factor. An amount above 1 needs allowUp
// and one below 1 needs allowDown; otherwise the curve stays as it is and no change is signalled.
void CLCELightCurve::AutoScale(CurveSide side, bool allowUp, bool allowDown, double clipFraction, double factor) {
  SideState& state = Side(side);
  const double amount = AmountOrZero(state.Curve, clipFraction, side) * factor;
  if ((amount > 1 && !allowUp) || (amount < 1 && !allowDown)) return;
  state.Curve = ScaleCurve(state.Curve, amount, 2 * MaxGain(side));
  OnCurvesChanged();
}

void CLCELightCurve::AutoScaleBrighteningCurve(bool allowUp, bool allowDown, double clipFraction, double factor) {
  AutoScale(CurveSide::Brightening, allowUp, allowDown, clipFraction, factor);
}
void CLCELightCurve::AutoScaleDarkeningCurve(bool allowUp, bool allowDown, double clipFraction, double factor) {
  AutoScale(CurveSide::Darkening, allowUp, allowDown, clipFraction, factor);
}

// The share of pixels the stored curve clips, so 20 of 1000 gives 0.02. Returns -1 without a
// histogram, and 0 for an empty image to avoid dividing by zero.
double CLCELightCurve::GetClipFraction(CurveSide side) const {
  if (!HasHistogram(side)) return -1;
  if (m_PixelTotal == 0) return 0;
  return static_cast<double>(CountClipping(side, Side(side).Curve, 1)) / static_cast<double>(m_PixelTotal);
}

double CLCELightCurve::GetBrighteningClipFraction() const { return GetClipFraction(CurveSide::Brightening); }
double CLCELightCurve::GetDarkeningClipFraction() const { return GetClipFraction(CurveSide::Darkening); }

double CLCELightCurve::GetStrength(CurveSide side, double clipFraction) const {
  const double amount = AmountOrZero(Side(side).Curve, clipFraction, side);
  // The strength is the reciprocal of the scaling still available. A curve that could be doubled
  // has strength 0.5, 1 means it sits right at the clip fraction, and above 1 it goes past it.
  return amount != 0 ? 1 / amount : 0;
}

double CLCELightCurve::GetBrighteningStrength(double clipFraction) const {
  return GetStrength(CurveSide::Brightening, clipFraction);
}
double CLCELightCurve::GetDarkeningStrength(double clipFraction) const {
  return GetStrength(CurveSide::Darkening, clipFraction);
}

// -- Automatic Simple amounts.

std::optional<SimpleAmounts> CLCELightCurve::GetAutomaticSimpleAmounts() const {
  if (!HasHistogram(CurveSide::Brightening)) return std::nullopt;
  const SimpleBells bells = MakeSimpleBells();
  const double maxB = m_Tuning.MaxBrighteningFac;
  const auto brightening = [&](const LevelGains& curve) {
    return std::min(maxB, FindAutomaticAmount(curve, 0.005, CurveSide::Brightening));
  };
  const double a1 = brightening(bells.Shadows);
  const double a2 = brightening(Joined(bells.Shadows, bells.Midtones));
  const double a3 = brightening(bells.Midtones);
  const double d = std::min(m_Tuning.MaxDarkeningFac,
                            AmountOrZero(Joined(bells.Midtones, bells.Highlights), 0.01, CurveSide::Darkening));
  // The shadow value is a fifth of half the mean of three amounts, the joined bells among them.
  // With a1 = 3, a2 = 1.5 and a3 = 1.5 it is 6 / 6 * 0.2 = 0.2, and the second value is 1.5 * 0.5
  // / 3 = 0.25.
  return SimpleAmounts{(a1 + a2 + a3) / 6 * 0.2, a3 * 0.5 / 3, d * 0.5};
}

// Weights the bell amounts by how near each bell's centre is to the chosen levels. A level of 256
// or more skips that side's contribution, and a negative brightening level leaves the caller's
// shadows and midtones unwritten.
void CLCELightCurve::GetAutomaticSimpleAmountsAtLevels(int darkeningLevel, int brighteningLevel,
                                                       SimpleAmounts& amounts) const {
  if (!HasHistogram(CurveSide::Brightening)) return;
  const SimpleBells bells = MakeSimpleBells();
  const double maxB = m_Tuning.MaxBrighteningFac;
  const auto at = [](double i, double level) { return std::exp(-((i - level) * (i - level)) / 5000); };
  SimpleAmounts found;
  if (brighteningLevel < 256) {
    const auto amount = [&](const LevelGains& curve) {
      return std::min(maxB, FindAutomaticAmount(curve, 0.005, CurveSide::Brightening));
    };
    const double aS = amount(bells.Shadows);
    const double aM = amount(bells.Midtones);
    const double aH = amount(bells.Highlights);
    found.Midtones = at(90, brighteningLevel) * aM / 3;
    // Half the midtone share comes off because that bell also lifts the shadows, and the result
    // stops at 0. At level 30 with both amounts 2, the midtone weight is about 0.487, which gives
    // (2 - 0.487) * 0.2, about 0.30.
    found.Shadows = std::max(0.0, at(30, brighteningLevel) * aS - 0.5 * at(90, brighteningLevel) * aM) * 0.2;
    found.Highlights = at(150, brighteningLevel) * aH * 0.5;
  }
  if (darkeningLevel < 256) {
    // Capped by the brightening maximum, as the tuning has always had it.
    const double dd = std::min(maxB, AmountOrZero(bells.Highlights, 0.001, CurveSide::Darkening));
    // Above 150 the weight stays at 1, matching the highlight bell, which is held at its peak
    // there.
    const double weight = 150 < darkeningLevel ? 1.0 : at(150, darkeningLevel);
    // Darkening is subtracted from the brightening share, so the highlight value can go negative.
    found.Highlights -= weight * dd;
  }
  if (brighteningLevel >= 0) {
    amounts.Shadows = found.Shadows;
    amounts.Midtones = found.Midtones;
  }
  if (brighteningLevel >= 0 || darkeningLevel >= 0) amounts.Highlights = found.Highlights;
}

// -- Helpers.

std::optional<WeightedMean> CLCELightCurve::ComputeCenterWeightedMean(const DIBHandle& first, const DIBHandle& second) {
  if (!first || !second || first->GetBitCount() != 8 || second->GetBitCount() != 8 ||
      first->GetSize() != second->GetSize() || first->GetWidth() < 2 || first->GetHeight() < 2) {
    return std::nullopt;
  }
  const auto a = ReadView<Grey8>(*first);
  const auto b = ReadView<Grey8>(*second);
  // The size check guarantees at least 2 by 2 pixels, so neither half is 0 and the divisions below
  // hold.
  const int cx = a.Width() / 2;
  const int cy = a.Height() / 2;
  double weightSum = 0;
  double levelSum = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const double v = static_cast<double>(cy - std::abs(cy - y)) / cy;
    const auto rowA = a.Row(y);
    const auto rowB = b.Row(y);
    for (int x = 0; x < a.Width(); ++x) {
      const double u = static_cast<double>(cx - std::abs(cx - x)) / cx;
      // The weight is 4 at the centre, 1 at the middle of the left edge and 0 in the top left
      // corner. The centre pixel is always visited, so the sum of weights can't be 0.
      const double weight = (u * u + v * v) * (u * u + v * v);
      weightSum += weight;
      levelSum += weight * (rowA[x] + rowB[x]) / 2.0;
    }
  }
  const double mean = levelSum / weightSum / 255;
  return WeightedMean{1 - mean, mean};
}

// Darkening is looked up by the minimum index and brightening by the maximum index, and both gains
// act on level.
std::optional<std::uint32_t> CLCELightCurve::ApplyToPixel(int maxIndex, int minIndex, int level) const {
  if (!IsLevel(maxIndex) || !IsLevel(minIndex)) return std::nullopt;
  const double d = Side(CurveSide::Darkening).Curve[minIndex];
  const double b = Side(CurveSide::Brightening).Curve[maxIndex];
  // Darkening stretches the distance from white, then brightening multiplies the result. With both
  // gains at 1 the halves cancel and level comes back unchanged. With d = 2 and b = 1, level 200
  // becomes (200 - 255.5 + 127.5) * 2 = 144, and level 100 falls below 0 and is clamped.
  return static_cast<std::uint32_t>(std::clamp(Truncate((level - 255.5 + 255 / d) * d * b + 0.5), 0, 255));
}

// The gain that stretches what is left of the range after a gap of a - b: equal levels give 1 and
// a gap of 128 gives 2. It returns 0 when b is above a.
double CLCELightCurve::GetLevelGapRatio(double a, double b) { return b > a ? 0 : 256 / (256 - (a - b)); }

}  // namespace qor
