// The two gain curves of the tone equaliser, and how they are built and fitted to a clipping budget.
//
// The brightening curve is indexed by the local-maximum level of a pixel's neighbourhood and multiplies its levels;
// the darkening curve is indexed by the local-minimum level and multiplies its distance from white. Both hold 256
// gains of at least 1.0 (1.0 is no change). Their strength is fitted to two 256 x 256 histograms that the owner counts:
// row r of the brightening histogram belongs to the pixels whose local maximum is r, row r of the darkening histogram
// to those whose local minimum is r, and the column is a pixel level.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "develop/stages/local_contrast.h"
#include "image/dib.h"

namespace qor {

/// Which of the two curves, histograms and clip measures an operation works on.
enum class CurveSide { Brightening, Darkening };

/// Tuning constants, from section [LCE] of the debug settings file (each key an integer; a missing file or key keeps
/// the default). A value that would divide by zero (a sigma or a maximum gain of 0) or make the mixture too large
/// keeps the default too.
struct LightCurveTuning {
  double MaxBrighteningFac = 6;          ///< Upper clamp of automatically scaled brightening gains.
  double MaxDarkeningFac = 3;            ///< Upper clamp of automatically scaled darkening gains.
  double ModifyCurveSigma = 40;          ///< Width in levels of the automatic bumps.
  double MaxAutoBrightnessAddAmp = 1.5;  ///< Cap of automatic brightening bumps (the key holds hundredths).
  double MaxAutoDarknessAddAmp = 1.2;    ///< Cap of automatic darkening bumps (the key holds hundredths).
  double FTGBrightenSigma = 60;
  double FTGDarkenSigma = 60;
  double FTGBrightenOffsetDelta = 60;  ///< Levels beyond 255 over which brightening bell centres range.
  double FTGDarkenOffsetDelta = 70;
  double MOGBrightenSigma = 60;
  double MOGDarkenSigma = 70;
  int MOGNumCurves = 15;  ///< Bells of the mixture, 2..256.
  double AutoBrightenPercentile = 50;
  double AutoDarkenPercentile = 50;
  double BrightenLevelPercent = 70;  ///< Share of the largest gain that the shape searches aim for, in percent.
  double DarkenLevelPercent = 70;

  /// The constants of the debug settings file as it is now.
  static LightCurveTuning FromDebugSettings();
};

/// Scales a curve about 1.0: each entry becomes (entry - 1) x amount + 1, raised to 1.0 when below it or not a number,
/// and lowered to `maximum` above it when `maximum` is at least 1.0 (a smaller maximum means no upper clamp).
LevelGains ScaleCurve(const LevelGains& in, double amount, double maximum);
inline void ScaleCurveInPlace(LevelGains& curve, double amount, double maximum) {
  curve = ScaleCurve(curve, amount, maximum);
}

/// Three tone amounts of the Simple mode.
struct SimpleAmounts {
  double Shadows = 0;
  double Midtones = 0;
  double Highlights = 0;
};

/// A weighted mean level as a fraction of 255, and 1 less that.
struct WeightedMean {
  double Inverse;
  double Mean;
};

/// Holds the brightening and darkening curves and builds them from the lighting settings. One thread uses an instance
/// at a time. Operations that fit a curve to the histograms fail (false, -1 for the shape searches) without the
/// histogram of their side and then leave the curves as they were. Every change of a curve is followed by
/// OnCurvesChanged.
class CLCELightCurve {
 public:
  /// Flat curves, no histograms, and the tuning constants of the debug settings file.
  CLCELightCurve();
  CLCELightCurve(const CLCELightCurve&) = default;
  CLCELightCurve& operator=(const CLCELightCurve&) = default;
  virtual ~CLCELightCurve() = default;

  const LightCurveTuning& GetTuning() const { return m_Tuning; }

  /// The clip measures assume the response-curve brightening of local contrast instead of a plain multiplication.
  void SetUseResponseCurves(bool use) { m_bUseResponseCurves = use; }

  LevelGains GetBrighteningCurve() const { return Side(CurveSide::Brightening).Curve; }
  LevelGains GetDarkeningCurve() const { return Side(CurveSide::Darkening).Curve; }
  void SetBrighteningCurve(const LevelGains& curve);
  void SetDarkeningCurve(const LevelGains& curve);
  void ResetBrighteningCurve();
  void ResetDarkeningCurve();

  /// Copies the histograms (256 x 256 each, row-major; an empty span hands in none for its side) and builds their
  /// cumulative tables. A side that is empty or differs from the stored one drops its band cache; when neither does,
  /// nothing else happens. The pixel total becomes the total of the last histogram handed in. False, and nothing
  /// changed, when a histogram has another size.
  bool SetMinMaxHistograms(std::span<const std::uint32_t> brightening, std::span<const std::uint32_t> darkening);
  bool HasHistogram(CurveSide side) const { return !Side(side).Histogram.empty(); }
  /// The total count of the last histogram handed in.
  std::uint64_t GetPixelTotal() const { return m_PixelTotal; }

  // -- The lighting modes.

  /// Both curves from three fixed bells over the shadows (held below level 30), midtones (90) and highlights (held
  /// above 150), each amount signed; no histogram is needed and nothing is clamped.
  void ComputeSimpleCurves(double shadows, double midtones, double highlights);
  /// Adds one bell per band (centres spread evenly over 0..255, or 127.5 for one band; sigma 0 means 150 / bands) to
  /// the curves, or to the saved base curves when those are set and mode is 0. The bands are shares of the maximum
  /// gains. A mode other than 0 first finds the band values from the histograms and writes them back; mode -1 then
  /// stops, otherwise both curves are reset before the bands are added. False, and nothing done, when the two band
  /// lists differ in length.
  bool ComputeEQPointCurves(std::span<double> brighteningBands, std::span<double> darkeningBands, int mode,
                            double sigma, double maxBrightening, double maxDarkening);
  /// The Advanced mode: a mixture of bells over the levels, spread by `spread` (0..1), into the member curve.
  bool ComputeMOGBrighteningCurve(double spread, double clipFraction, double amount);
  bool ComputeMOGDarkeningCurve(double spread, double clipFraction, double amount);
  /// The mixture: each bell (held at 2.0 beyond its centre with `hold`) is fitted to the clip fraction alone and
  /// clamped; their maximum is fitted again and scaled by `amount`.
  bool BuildMOGBrighteningCurve(double spread, double sigma, double clipFraction, double amount, bool hold,
                                LevelGains& out) const;
  bool BuildMOGDarkeningCurve(double spread, double sigma, double clipFraction, double amount, bool hold,
                              LevelGains& out) const;
  /// One bell, centred at 255 - (FTGBrightenOffsetDelta + 255) x offset for brightening (held at 2.0 below it) or
  /// (FTGDarkenOffsetDelta + 255) x offset for darkening (held above it), fitted to the clip fraction, scaled by
  /// `amount` and clamped to the maximum gain.
  bool BuildFTGBrighteningCurve(double offset, double clipFraction, double amount, double sigma, bool hold,
                                LevelGains& out) const;
  bool BuildFTGDarkeningCurve(double offset, double clipFraction, double amount, double sigma, bool hold,
                              LevelGains& out) const;

  // -- Fitting to the clipping budget.

  /// The amount of `curve` (scaled about 1.0) whose clip measure equals the clip fraction of the pixel total (at least
  /// one), found by bisection in at most 20 measures. A curve that never clips gives 1.5^20.
  double FindAutomaticAmount(const LevelGains& curve, double clipFraction, CurveSide side) const;
  /// How deep the curve scaled by `amount` pushes pixels beyond white (below black): a pixel j levels beyond the clip
  /// level counts j + 1 times. Without the curve argument, the member curve. 0 without the histogram.
  std::uint64_t CountBrighteningClipping(const LevelGains& curve, double amount) const;
  std::uint64_t CountBrighteningClipping(double amount) const;
  std::uint64_t CountDarkeningClipping(const LevelGains& curve, double amount) const;
  std::uint64_t CountDarkeningClipping(double amount) const;

  // -- Bells. They use nothing of the object.

  /// `count` samples over 0..1 of base + amplitude x e^(-(x - centre)^2 / (2 sigma^2)), held at base + amplitude
  /// below (above) the centre with `holdBelow` (`holdAbove`).
  static void BuildGaussianCurve(double centre, double base, double amplitude, double sigma, bool holdBelow,
                                 bool holdAbove, std::span<double> out);
  /// The same at the 256 levels, centre and sigma in levels.
  static LevelGains BuildGaussianCurve256(double centre, double base, double amplitude, double sigma, bool holdBelow,
                                          bool holdAbove);
  static LevelGains BuildGaussianBell(double centre, double base, double amplitude, double sigma);

  // -- Further shapes. The searches try the shape parameters 0, 0.01, ..., 1 and return the first whose fitted gain
  // at `level` (0..255) reaches the level percent of the largest such gain; 0 when none does, -1 without the
  // histogram or for a level out of range.

  bool ComputeFTGBrighteningCurve(double offset, double clipFraction, double amount);
  bool ComputeFTGDarkeningCurve(double offset, double clipFraction, double amount);
  /// 1 + ((255 - i) / 255)^(8 e) for brightening and 1 + (i / 255)^(8 e) for darkening, fitted and scaled by `amount`.
  bool BuildPowerBrighteningCurve(double exponent, double clipFraction, double amount, LevelGains& out) const;
  bool BuildPowerDarkeningCurve(double exponent, double clipFraction, double amount, LevelGains& out) const;
  bool ComputePowerBrighteningCurve(double exponent, double clipFraction, double amount);
  bool ComputePowerDarkeningCurve(double exponent, double clipFraction, double amount);
  double FindPowerBrighteningExponent(int level, double clipFraction, double amount) const;
  double FindPowerDarkeningExponent(int level, double clipFraction, double amount) const;
  double FindFTGBrighteningOffset(int level, double clipFraction, double amount) const;
  double FindFTGDarkeningOffset(int level, double clipFraction, double amount) const;
  double FindMOGBrighteningOffset(int level, double clipFraction, double amount) const;
  double FindMOGDarkeningOffset(int level, double clipFraction, double amount) const;

  // -- The automatic equaliser. The searches take 1..256 bands, the curves from given bands 0..256 (none is a flat
  // curve); other counts are refused (false or none).

  /// The band values (shares of the maximum gain) whose curve just meets the clip fraction, into `bands` (its size is
  /// the band count). Kept until new histograms or another count, so a second call returns them without searching.
  bool FindEQBrighteningBands(double clipFraction, std::span<double> bands);
  bool FindEQDarkeningBands(double clipFraction, std::span<double> bands);
  /// 1 + the sum over the bands of band x maximum gain x scale x a bell of sigma 150 / bands at its centre.
  bool BuildEQBrighteningCurve(std::span<const double> bands, double scale, LevelGains& out) const;
  bool BuildEQDarkeningCurve(std::span<const double> bands, double scale, LevelGains& out) const;
  /// The found bands, made to fall from the first (brightening) or from the last (darkening) band, whose start is
  /// multiplied by `factor`. `bandsOut`, when not empty, must hold `bandCount` entries and receives the bands.
  bool BuildAutoEQBrighteningCurve(double factor, double clipFraction, double scale, int bandCount,
                                   std::span<double> bandsOut, LevelGains& curve);
  bool BuildAutoEQDarkeningCurve(double factor, double clipFraction, double scale, int bandCount,
                                 std::span<double> bandsOut, LevelGains& curve);
  bool ComputeAutoEQBrighteningCurve(double factor, double clipFraction, double scale, int bandCount,
                                     std::span<double> bandsOut = {});
  bool ComputeAutoEQDarkeningCurve(double factor, double clipFraction, double scale, int bandCount,
                                   std::span<double> bandsOut = {});
  /// (gain at `level` - 1) / maximum gain of the automatic curve of factor 1, clip 0.01 and scale 1.
  std::optional<double> GetEQBrighteningCompression(int bandCount, int level);
  std::optional<double> GetEQDarkeningCompression(int bandCount, int level);
  /// The automatic curve whose factor is the compression at `level`.
  bool ComputeAutoEQBrighteningCurveAtLevel(int level, double clipFraction, double scale, int bandCount,
                                            std::span<double> bandsOut = {});
  bool ComputeAutoEQDarkeningCurveAtLevel(int level, double clipFraction, double scale, int bandCount,
                                          std::span<double> bandsOut = {});
  /// The member curve from given bands with scale 1.
  bool SetEQBrighteningBands(std::span<const double> bands);
  bool SetEQDarkeningBands(std::span<const double> bands);
  /// The compression of the 7-band automatic curve at the percentile level of the pixels (counted from level 0 for
  /// brightening, from 255 for darkening); 0 without the histogram. The level goes to the debug trace.
  double GetAutomaticBrighteningCompression();
  double GetAutomaticDarkeningCompression();
  /// Weights for AddAutomaticCurveBumps: per band the amount at a tiny clip fraction over the amount at the band's
  /// own, scaled by the amount of all bands together. A weight whose amount is 0 (no histogram) is 0. All four lists
  /// must have one length; false otherwise.
  bool ComputeAutoEQBandWeights(std::span<const int> brighteningLevels, std::span<double> brighteningWeights,
                                std::span<const int> darkeningLevels, std::span<double> darkeningWeights, double sigma,
                                double brighteningClip, double darkeningClip) const;

  // -- Bumps on the curves. While base curves are saved, these start from them, so that repeating one gives the same
  // curves.

  void SaveBaseCurves();
  void ClearBaseCurves() { m_bBaseCurvesSaved = false; }
  /// Adds a bell of the given amplitude (at least 1 - the gain there) at each level (0..255), then raises gains below
  /// 1.0. False, and nothing changed, when a level is out of range or the lists differ in length.
  bool AddCurveBumps(std::span<const int> brighteningLevels, std::span<const double> brighteningAmplitudes,
                     std::span<const int> darkeningLevels, std::span<const double> darkeningAmplitudes, double sigma);
  /// One bump on each curve, of amplitude amount x 0.00025 x (256 - level) / 128 for brightening and
  /// amount x 0.00025 x level / 128 for darkening. False for a level above 255.
  bool ModifyCurvesAtLevels(std::uint32_t brighteningLevel, int brighteningAmount, std::uint32_t darkeningLevel,
                            int darkeningAmount, double sigma);
  /// Adds bells at the levels, each fitted to its clip fraction and weighted. False when the lists differ in length.
  bool AddAutomaticCurveBumps(std::span<const int> brighteningLevels, std::span<const double> brighteningWeights,
                              std::span<const int> darkeningLevels, std::span<const double> darkeningWeights,
                              double sigma, double brighteningClip, double darkeningClip);
  /// Adds one fitted bump of ModifyCurveSigma at `level`, capped by the automatic bump cap, and fits the whole curve
  /// again.
  bool AddAutomaticBrighteningBump(int level, double clipFraction);
  bool AddAutomaticDarkeningBump(int level, double clipFraction);

  // -- Scaling and statistics.

  /// Scales the chosen curves by `factor` with no upper clamp; nothing when none is chosen or the factor is 1.
  void ScaleCurves(bool brightening, bool darkening, double factor);
  /// Scales the member curve by its automatic amount x `factor`, clamped to twice the maximum gain, when the amount is
  /// above 1 and `allowUp`, or below 1 and `allowDown` (without the histogram the amount is 0).
  void AutoScaleBrighteningCurve(bool allowUp, bool allowDown, double clipFraction, double factor);
  void AutoScaleDarkeningCurve(bool allowUp, bool allowDown, double clipFraction, double factor);
  /// The clip measure of the member curve over the pixel total; -1 without the histogram, 0 for an empty one.
  double GetBrighteningClipFraction() const;
  double GetDarkeningClipFraction() const;
  /// 1 / the automatic amount of the member curve; 0 without the histogram.
  double GetBrighteningStrength(double clipFraction) const;
  double GetDarkeningStrength(double clipFraction) const;

  /// Simple-mode amounts that meet fixed clip fractions; none without the brightening histogram.
  std::optional<SimpleAmounts> GetAutomaticSimpleAmounts() const;
  /// The same aimed at a brightening level (0..255: shadows, midtones and highlights are written) and a darkening
  /// level (0..255: highlights is written, less the darkening there). Amounts not written keep their values; nothing
  /// is written without the brightening histogram.
  void GetAutomaticSimpleAmountsAtLevels(int darkeningLevel, int brighteningLevel, SimpleAmounts& amounts) const;

  // -- Helpers.

  /// The mean of two 8-bit images of one size (both at least 2 x 2), weighted towards the centre by (u^2 + v^2)^2,
  /// where u and v fall from 1 at the centre to 0 at the first column and row (rows in memory order). None for other
  /// images.
  static std::optional<WeightedMean> ComputeCenterWeightedMean(const DIBHandle& first, const DIBHandle& second);
  /// Level p (0..255) with the darkening gain of local-minimum level `minIndex` and the brightening gain of
  /// local-maximum level `maxIndex`, rounded and clamped to 0..255; none for an index out of 0..255.
  std::optional<std::uint32_t> ApplyToPixel(int maxIndex, int minIndex, int level) const;
  /// 0 when b > a, else 256 / (256 - (a - b)).
  static double GetLevelGapRatio(double a, double b);
  static double GetShadowLevelWeight(double x, int level) { return (256.0 - level) * x / 128; }
  static double GetHighlightLevelWeight(double x, int level) { return level * x / 128; }

 protected:
  /// Called after every change of either curve; for subclasses that keep something derived from them.
  virtual void OnCurvesChanged() {}

 private:
  struct SideState {
    LevelGains Curve = FlatGains();
    LevelGains SavedCurve = FlatGains();
    std::array<double, 256> BandCache{};
    int CachedBands = 0;
    std::vector<std::uint32_t> Histogram;  // 256 x 256, empty until handed in.
    // Per row: brightening counts from the top (level 255 down to k), darkening from the bottom (0 up to k).
    std::vector<std::uint64_t> Cumulative;
    std::array<std::uint64_t, 256> RowTotals{};
  };

  SideState& Side(CurveSide side) { return m_Sides[side == CurveSide::Darkening]; }
  const SideState& Side(CurveSide side) const { return m_Sides[side == CurveSide::Darkening]; }
  double MaxGain(CurveSide side) const;
  /// 0 without the histogram of the side.
  double AmountOrZero(const LevelGains& curve, double clipFraction, CurveSide side) const;
  std::uint64_t CountClipping(CurveSide side, const LevelGains& curve, double amount) const;
  void SetCurve(CurveSide side, const LevelGains& curve);
  bool BuildFTG(CurveSide side, double offset, double clipFraction, double amount, double sigma, bool hold,
                LevelGains& out) const;
  bool BuildMOG(CurveSide side, double spread, double sigma, double clipFraction, double amount, bool hold,
                LevelGains& out) const;
  bool BuildPower(CurveSide side, double exponent, double clipFraction, double amount, LevelGains& out) const;
  template <class Shape>
  double FindShape(CurveSide side, int level, const Shape& shape) const;
  bool FindEQBands(CurveSide side, double clipFraction, std::span<double> bands);
  bool BuildEQ(CurveSide side, std::span<const double> bands, double scale, LevelGains& out) const;
  bool BuildAutoEQ(CurveSide side, double factor, double clipFraction, double scale, int bandCount,
                   std::span<double> bandsOut, LevelGains& curve);
  std::optional<double> GetEQCompression(CurveSide side, int bandCount, int level);
  bool AddAutomaticBump(CurveSide side, int level, double clipFraction);
  void AutoScale(CurveSide side, bool allowUp, bool allowDown, double clipFraction, double factor);
  double GetClipFraction(CurveSide side) const;
  double GetStrength(CurveSide side, double clipFraction) const;
  double GetAutomaticCompression(CurveSide side);
  void RestoreSavedCurves();

  LightCurveTuning m_Tuning;
  std::array<SideState, 2> m_Sides;  // Brightening, darkening.
  bool m_bBaseCurvesSaved = false;
  std::uint64_t m_PixelTotal = 0;
  bool m_bUseResponseCurves = false;
};

}  // namespace qor
