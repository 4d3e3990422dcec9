/*
 * Builds two 256-entry gain curves, one that lifts levels towards white and one that pushes them
 * towards black, and sizes them so that a chosen share of pixels clips. Histograms come in first
 * and become per-row running sums; CountClipping turns those sums into a clip measure,
 * FindAutomaticAmount searches for the scale that meets a target measure, and the bell builders
 * shape what is scaled. The Build functions write to a caller's curve, the Compute functions to
 * the member curves. Both sides share one pixel total, and the steps that change a member curve
 * end in OnCurvesChanged.
 */
#include "develop/stages/light_curve.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "image/row_driver.h"
#include "imaging/gaussian_curve.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// Cells are addressed as row * 256 + column in the histograms and in their running sums alike.
constexpr std::size_t kHistogramSize = 256 * 256;

/// The integer of `key` in [LCE], signed.
int TuningValue(const char* key, int defaultValue) {
  return static_cast<int>(ReadDebugSetting("LCE", key, defaultValue));
}

/// A constant that some formula divides by: 0 keeps the default.
double Divisor(const char* key, int defaultValue) {
  const int value = TuningValue(key, defaultValue);
  return value != 0 ? value : defaultValue;
}

/// The gain of a curve entry scaled about 1.0, never below 1.0.
double ScaledGain(double entry, double amount) {
  const double gain = (entry - 1) * amount + 1;
  // Callers divide by this gain, so the floor also keeps the divisor away from zero; a NaN fails
  // the comparison and becomes 1.0 too.
  return gain >= 1.0 ? gain : 1.0;
}

}  // namespace

LightCurveTuning LightCurveTuning::FromDebugSettings() {
  LightCurveTuning tuning;
  tuning.MaxBrighteningFac = Divisor("MaxBrighteningFac", 6);
  tuning.MaxDarkeningFac = Divisor("MaxDarkeningFac", 3);
  tuning.ModifyCurveSigma = Divisor("ModifyCurveSigma", 40);
  // Settings are whole numbers, so fractions are stored as hundredths: 150 becomes 1.5.
  tuning.MaxAutoBrightnessAddAmp = TuningValue("100MaxAutoBrightnessAddAmp", 150) * 0.01;
  tuning.MaxAutoDarknessAddAmp = TuningValue("100MaxAutoDarknessAddAmp", 120) * 0.01;
  tuning.FTGBrightenSigma = Divisor("FTGBrightenSigma", 60);
  tuning.FTGDarkenSigma = Divisor("FTGDarkenSigma", 60);
  tuning.FTGBrightenOffsetDelta = TuningValue("FTGBrightenOffsetDelta", 60);
  tuning.FTGDarkenOffsetDelta = TuningValue("FTGDarkenOffsetDelta", 70);
  tuning.MOGBrightenSigma = Divisor("MOGBrightenSigma", 60);
  tuning.MOGDarkenSigma = Divisor("MOGDarkenSigma", 70);
  // The bells' centres are spread over count - 1 steps, and each bell is a curve of its own.
  const int bells = TuningValue("MOGNumCurves", 15);
  // One bell would make BuildMOG divide by count - 1 = 0, so counts outside 2 to 256 fall back to
  // 15 rather than to the nearest limit.
  tuning.MOGNumCurves = bells >= 2 && bells <= 256 ? bells : 15;
  tuning.AutoBrightenPercentile = TuningValue("AutoBrightenPercentile", 50);
  tuning.AutoDarkenPercentile = TuningValue("AutoDarkenPercentile", 50);
  tuning.BrightenLevelPercent = TuningValue("BrightenLevelPercent", 70);
  tuning.DarkenLevelPercent = TuningValue("DarkenLevelPercent", 70);
  return tuning;
}

LevelGains ScaleCurve(const LevelGains& in, double amount, double maximum) {
  LevelGains out{};
  for (int i = 0; i < 256; ++i) {
    double value = (in[i] - 1) * amount + 1;
    // Written as a negation so that NaN also ends up at 1.0, for example when an infinite amount
    // multiplies a flat entry: (1 - 1) * infinity.
    if (!(value >= 1.0)) {
      value = 1.0;
    } else if (maximum >= 1.0 && value > maximum) {
      value = maximum;
    }
    out[i] = value;
  }
  return out;
}

// The settings are read once per constructed object; an existing object keeps its constants when
// the settings file changes later.
CLCELightCurve::CLCELightCurve() : m_Tuning(LightCurveTuning::FromDebugSettings()) {}

// Replaces one side's curve and then notifies, so a subclass's hook already sees the new gains.
void CLCELightCurve::SetCurve(CurveSide side, const LevelGains& curve) {
  Side(side).Curve = curve;
  OnCurvesChanged();
}

void CLCELightCurve::SetBrighteningCurve(const LevelGains& curve) { SetCurve(CurveSide::Brightening, curve); }
void CLCELightCurve::SetDarkeningCurve(const LevelGains& curve) { SetCurve(CurveSide::Darkening, curve); }
void CLCELightCurve::ResetBrighteningCurve() { SetCurve(CurveSide::Brightening, FlatGains()); }
void CLCELightCurve::ResetDarkeningCurve() { SetCurve(CurveSide::Darkening, FlatGains()); }

double CLCELightCurve::MaxGain(CurveSide side) const {
  return side == CurveSide::Brightening ? m_Tuning.MaxBrighteningFac : m_Tuning.MaxDarkeningFac;
}

bool CLCELightCurve::SetMinMaxHistograms(std::span<const std::uint32_t> brightening,
                                         std::span<const std::uint32_t> darkening) {
  const std::span<const std::uint32_t> given[] = {brightening, darkening};
  // Both sizes are checked before anything is written, so a bad second histogram cannot leave the
  // first one half installed.
  for (const auto histogram : given) {
    if (!histogram.empty() && histogram.size() != kHistogramSize) return false;
  }
  bool anyChanged = false;
  for (int s = 0; s < 2; ++s) {
    SideState& state = m_Sides[s];
    // An empty span counts as changed: it drops that side's cached bands and triggers the
    // notification, although the histogram stored earlier stays in use.
    const bool changed = state.Histogram.empty() || given[s].empty() || !std::ranges::equal(given[s], state.Histogram);
    if (changed) state.CachedBands = 0;
    anyChanged = anyChanged || changed;
  }
  if (!anyChanged) return true;
  for (int s = 0; s < 2; ++s) {
    if (given[s].empty()) continue;
    SideState& state = m_Sides[s];
    state.Histogram.assign(given[s].begin(), given[s].end());
    state.Cumulative.resize(kHistogramSize);
    // The direction follows the side that clips. With counts 3, 2, 1 at levels 253, 254, 255, the
    // brightening sums there are 6, 3, 1; darkening sums grow from level 0 upwards instead.
    const bool fromTop = s == 0;
    for (std::size_t r = 0; r < 256; ++r) {
      const std::uint32_t* counts = &state.Histogram[r * 256];
      std::uint64_t* sums = &state.Cumulative[r * 256];
      std::uint64_t sum = 0;
      for (int step = 0; step < 256; ++step) {
        const int k = fromTop ? 255 - step : step;
        sum += counts[k];
        sums[k] = sum;
      }
      state.RowTotals[r] = sum;
    }
    // Restarted for each side handed in, so the two totals are not added together: when both are
    // given, the darkening total remains.
    m_PixelTotal = 0;
    for (const std::uint64_t total : state.RowTotals) m_PixelTotal += total;
  }
  OnCurvesChanged();
  return true;
}

// Adding up the running sums from the clip level outwards weights each pixel by its depth without
// visiting it. For plain brightening with gain 2 the clip level is Ceil(128.75) = 129, and a pixel
// at 131 is contained in the sums at 129, 130 and 131, so it counts three times.
std::uint64_t CLCELightCurve::CountClipping(CurveSide side, const LevelGains& curve, double amount) const {
  const SideState& state = Side(side);
  if (state.Cumulative.empty()) return 0;
  // Levels are counted as often as they lie beyond the clip level, so the sum of a 256 x 256 table of 32-bit counts
  // needs 64 bits.
  std::uint64_t sum = 0;
  for (std::size_t r = 0; r < 256; ++r) {
    const double gain = ScaledGain(curve[r], amount);
    const std::uint64_t* sums = &state.Cumulative[r * 256];
    if (side == CurveSide::Brightening) {
      int clipLevel = 0;
      if (m_bUseResponseCurves) {
        // The level whose response to this gain reaches a little above white: (257.5 / 255)^3 = 1.0297...
        const double lifted = (std::pow(49.0, 1.029701057662588) - 1) / (gain * gain * gain) + 1;
        // Inverts the response curve to get back to an input level. Gain 1 gives 257, so nothing
        // clips, and gain 2 gives 206, where plain multiplication would already clip from 129.
        clipLevel = Truncate(255 * std::cbrt(std::log(lifted) / std::log(50.0)) + 0.5);
      } else {
        clipLevel = Ceil(257.5 / gain);
      }
      for (int k = std::max(clipLevel, 0); k < 256; ++k) sum += sums[k];
    } else {
      // Darkening multiplies the distance from white, hence the mirrored formula: gain 2 gives 255
      // - 127.75 = 127.25, so levels 0 to 127 count.
      const int clipLevel = Truncate(255 - 255.5 / gain);
      for (int k = 0; k <= std::min(clipLevel, 255); ++k) sum += sums[k];
    }
  }
  return sum;
}

std::uint64_t CLCELightCurve::CountBrighteningClipping(const LevelGains& curve, double amount) const {
  return CountClipping(CurveSide::Brightening, curve, amount);
}
std::uint64_t CLCELightCurve::CountBrighteningClipping(double amount) const {
  return CountClipping(CurveSide::Brightening, Side(CurveSide::Brightening).Curve, amount);
}
std::uint64_t CLCELightCurve::CountDarkeningClipping(const LevelGains& curve, double amount) const {
  return CountClipping(CurveSide::Darkening, curve, amount);
}
std::uint64_t CLCELightCurve::CountDarkeningClipping(double amount) const {
  return CountClipping(CurveSide::Darkening, Side(CurveSide::Darkening).Curve, amount);
}

// The search relies on the clip measure not falling as the amount grows, which holds for curves
// with no entry below 1.0. It needs the side's histogram: without one every measure is 0 and the
// amount would just keep growing, so callers check first.
double CLCELightCurve::FindAutomaticAmount(const LevelGains& curve, double clipFraction, CurveSide side) const {
  // A target of at least 1 keeps a tiny fraction or an empty histogram from asking for a measure
  // of 0. A total of 1,000,000 and a fraction of 0.01 give 10,000.
  const std::uint64_t target =
      std::max<std::uint64_t>(1, Truncate<std::uint64_t>(static_cast<double>(m_PixelTotal) * clipFraction + 0.5));
  const double largest = std::max(0.0, *std::ranges::max_element(curve));
  // Amounts closer than one level at the largest gain make no difference worth another measure.
  const double tolerance = largest > 0 ? 1 / (255 * largest) : INFINITY;
  double amount = 1.0;
  std::optional<double> low;
  std::optional<double> high;
  for (int round = 0; round < 20; ++round) {
    const std::uint64_t measure = CountClipping(side, curve, amount);
    if (low && high && *high - *low < tolerance) break;
    if (measure < target) {
      low = amount;
      // Until an upper bound is known the amount grows by half, afterwards the interval is halved.
      // If 1.0 clips too little and 1.5 too much, the next try is 1.25.
      amount = high ? (amount + *high) / 2 : 1.5 * amount;
    } else if (measure == target) {
      break;
    } else {
      high = amount;
      amount = low ? (amount + *low) / 2 : amount / 2;
    }
    if (!(amount >= 0)) amount = 0;
  }
  return amount;
}

// Lets callers treat a side without a histogram as needing no change, instead of receiving the
// huge amount an unbounded search would return.
double CLCELightCurve::AmountOrZero(const LevelGains& curve, double clipFraction, CurveSide side) const {
  return HasHistogram(side) ? FindAutomaticAmount(curve, clipFraction, side) : 0.0;
}

void CLCELightCurve::BuildGaussianCurve(double centre, double base, double amplitude, double sigma, bool holdBelow,
                                        bool holdAbove, std::span<double> out) {
  // The qualifier is required: the member's own name hides the free function, and an unqualified
  // call would recurse forever.
  qor::BuildGaussianCurve(centre, base, amplitude, sigma, holdBelow, holdAbove, out);
}

// The centre may lie outside 0 to 255, in which case only a flank of the bell, or only its held
// part, falls on the levels. Sigma must not be 0, as a centre on a whole level would then give 0 /
// 0.
LevelGains CLCELightCurve::BuildGaussianCurve256(double centre, double base, double amplitude, double sigma,
                                                 bool holdBelow, bool holdAbove) {
  LevelGains out{};
  const double twoSigmaSquared = 2 * sigma * sigma;
  for (int i = 0; i < 256; ++i) {
    const bool held = (holdBelow && i < centre) || (holdAbove && i > centre);
    const double distance = i - centre;
    out[i] = held ? base + amplitude : base + amplitude * std::exp(-(distance * distance) / twoSigmaSquared);
  }
  return out;
}

LevelGains CLCELightCurve::BuildGaussianBell(double centre, double base, double amplitude, double sigma) {
  return BuildGaussianCurve256(centre, base, amplitude, sigma, false, false);
}

// Negative amounts meet negative factors, so every added term is at least 0 and the gains stay at
// 1.0 or more without a clamp. At level 0, shadows of 1 alone give a brightening gain of 6, while
// shadows of -1 give 1.05 for brightening and 1.1 for darkening.
void CLCELightCurve::ComputeSimpleCurves(double shadows, double midtones, double highlights) {
  // The divisor is 2 * 50 * 50, a bell with a sigma of 50 levels.
  const auto bell = [](int i, int centre) { return std::exp(-((i - centre) * (i - centre)) / 5000.0); };
  const auto above = [](double x) { return std::max(x, 0.0); };
  const auto below = [](double x) { return std::min(x, 0.0); };
  LevelGains& brightening = Side(CurveSide::Brightening).Curve;
  LevelGains& darkening = Side(CurveSide::Darkening).Curve;
  for (int i = 0; i < 256; ++i) {
    const double s = i < 30 ? 1.0 : bell(i, 30);
    const double m = bell(i, 90);
    const double h = i > 150 ? 1.0 : bell(i, 150);
    brightening[i] = 1 + s * (5 * above(shadows) - 0.05 * below(shadows)) +
                     m * (3 * above(midtones) - 0.25 * below(midtones)) +
                     h * (2 * above(highlights) - 0.25 * below(highlights));
    darkening[i] = 1 + s * (-0.1 * below(shadows)) + m * (0.1 * above(midtones) - 0.5 * below(midtones)) +
                   h * (0.1 * above(highlights) - below(highlights));
  }
  OnCurvesChanged();
}

bool CLCELightCurve::ComputeEQPointCurves(std::span<double> brighteningBands, std::span<double> darkeningBands,
                                          int mode, double sigma, double maxBrightening, double maxDarkening) {
  if (brighteningBands.size() != darkeningBands.size()) return false;
  const auto bands = static_cast<int>(brighteningBands.size());
  if (sigma == 0 && bands > 0) sigma = 150.0 / bands;
  // A single band sits in the middle, because the even spacing would divide by bands - 1 = 0. Five
  // bands lie at 0, 63.75, 127.5, 191.25 and 255.
  const auto centre = [&](int i) { return bands == 1 ? 127.5 : i * 255.0 / (bands - 1); };
  if (mode != 0) {
    for (int i = 0; i < bands; ++i) {
      const double b = AmountOrZero(BuildGaussianBell(centre(i), 1, 1, sigma), 0.001, CurveSide::Brightening);
      const double d = AmountOrZero(BuildGaussianBell(centre(i), 1, 1, 2 * sigma), 0.001, CurveSide::Darkening);
      // The bell has amplitude 1, so its fitted amount is the gain added at the centre; dividing
      // by the headroom turns it into a share. An amount of 2.5 under a maximum of 6 gives 0.5,
      // and larger amounts are capped at 1.
      brighteningBands[i] = std::min(1.0, b / (maxBrightening - 1));
      darkeningBands[i] = std::min(1.0, d / (maxDarkening - 1));
    }
    if (mode == -1) return true;
    ResetBrighteningCurve();
    ResetDarkeningCurve();
  } else if (m_bBaseCurvesSaved) {
    // Starting from the saved curves keeps repeated calls from piling up; without saved curves,
    // mode 0 adds to whatever the curves hold now.
    for (SideState& state : m_Sides) state.Curve = state.SavedCurve;
  }
  LevelGains& brightening = Side(CurveSide::Brightening).Curve;
  LevelGains& darkening = Side(CurveSide::Darkening).Curve;
  for (int i = 0; i < bands; ++i) {
    const LevelGains bell = BuildGaussianBell(centre(i), 1, 1, sigma);
    for (int k = 0; k < 256; ++k) {
      // The floor applies after each band, so with negative bands the order matters: from a gain
      // of 1, adding -0.5 and then 0.5 ends at 1.5, not at 1.
      brightening[k] = std::max(1.0, brightening[k] + (bell[k] - 1) * (maxBrightening - 1) * brighteningBands[i]);
      darkening[k] = std::max(1.0, darkening[k] + (bell[k] - 1) * (maxDarkening - 1) * darkeningBands[i]);
    }
  }
  OnCurvesChanged();
  return true;
}

bool CLCELightCurve::BuildFTG(CurveSide side, double offset, double clipFraction, double amount, double sigma,
                              bool hold, LevelGains& out) const {
  if (!HasHistogram(side)) return false;
  if (side == CurveSide::Brightening) {
    // With the default delta of 60, offset 0 puts the centre at 255 and offset 1 at -60, so the
    // bell can move past the dark end and leave just its falling flank.
    const double centre = 255 - (m_Tuning.FTGBrightenOffsetDelta + 255) * offset;
    out = BuildGaussianCurve256(centre, 1, 1, sigma, hold, false);
  } else {
    const double centre = (m_Tuning.FTGDarkenOffsetDelta + 255) * offset;
    out = BuildGaussianCurve256(centre, 1, 1, sigma, false, hold);
  }
  // The fit comes first and `amount` scales its result, so an amount above 1 can go over the clip
  // budget; the maximum gain still limits each entry.
  out = ScaleCurve(out, FindAutomaticAmount(out, clipFraction, side) * amount, MaxGain(side));
  return true;
}

bool CLCELightCurve::BuildFTGBrighteningCurve(double offset, double clipFraction, double amount, double sigma,
                                              bool hold, LevelGains& out) const {
  return BuildFTG(CurveSide::Brightening, offset, clipFraction, amount, sigma, hold, out);
}
bool CLCELightCurve::BuildFTGDarkeningCurve(double offset, double clipFraction, double amount, double sigma, bool hold,
                                            LevelGains& out) const {
  return BuildFTG(CurveSide::Darkening, offset, clipFraction, amount, sigma, hold, out);
}

bool CLCELightCurve::BuildMOG(CurveSide side, double spread, double sigma, double clipFraction, double amount,
                              bool hold, LevelGains& out) const {
  if (!HasHistogram(side)) return false;
  const int count = m_Tuning.MOGNumCurves;
  std::vector<LevelGains> bells(count);
  // Each bell is fitted on its own, which is most of the work; they only read the histograms.
  ForEachRow(count, [&](int k) { BuildFTG(side, k * spread / (count - 1), clipFraction, 1.0, sigma, hold, bells[k]); });
  LevelGains mixture = FlatGains();
  for (const LevelGains& bell : bells) {
    // Taking the maximum rather than the sum keeps overlapping bells from stacking. Different rows
    // can still take their gain from different bells, so the mixture may clip more than each bell
    // did alone, which is why it is fitted once more.
    for (int i = 0; i < 256; ++i) mixture[i] = std::max(mixture[i], bell[i]);
  }
  out = ScaleCurve(mixture, FindAutomaticAmount(mixture, clipFraction, side) * amount, MaxGain(side));
  return true;
}

bool CLCELightCurve::BuildMOGBrighteningCurve(double spread, double sigma, double clipFraction, double amount,
                                              bool hold, LevelGains& out) const {
  return BuildMOG(CurveSide::Brightening, spread, sigma, clipFraction, amount, hold, out);
}
bool CLCELightCurve::BuildMOGDarkeningCurve(double spread, double sigma, double clipFraction, double amount, bool hold,
                                            LevelGains& out) const {
  return BuildMOG(CurveSide::Darkening, spread, sigma, clipFraction, amount, hold, out);
}

bool CLCELightCurve::ComputeMOGBrighteningCurve(double spread, double clipFraction, double amount) {
  // Built in a local curve, so that a failure leaves the member curve untouched and sends no
  // notification.
  LevelGains curve{};
  if (!BuildMOG(CurveSide::Brightening, spread, m_Tuning.MOGBrightenSigma, clipFraction, amount, true, curve)) {
    return false;
  }
  SetCurve(CurveSide::Brightening, curve);
  return true;
}

bool CLCELightCurve::ComputeMOGDarkeningCurve(double spread, double clipFraction, double amount) {
  LevelGains curve{};
  if (!BuildMOG(CurveSide::Darkening, spread, m_Tuning.MOGDarkenSigma, clipFraction, amount, true, curve)) {
    return false;
  }
  SetCurve(CurveSide::Darkening, curve);
  return true;
}

}  // namespace qor
