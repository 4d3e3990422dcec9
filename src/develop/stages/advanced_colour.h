// The hue-selective colour stage of a develop render. Mode 0 adjusts each pixel in hue, saturation and lightness
// through curves indexed by hue. Modes 1 and 2 build a colour table of 8 x 8 x 8 nodes through the colour appearance
// model, adjusting each node by hue band (1) or turning it into a tinted black and white (2), and map pixels through
// the table; an optional second table adds a local saturation change of -100 to +100 as a fourth axis.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "develop/stages/colour_table.h"

namespace qor {

enum class AdvancedColorMode : int {
  HSLCurves = 0,
  HueBands = 1,
  BlackAndWhite = 2,
};

/// The eight hue bands lie between the boundaries 0, 47, 80, 143, 195, 235, 280 and 327 degrees: band 0 from 327 to
/// 360, band j (1 to 7) from boundary j - 1 to boundary j.
using HueBands = std::array<float, 8>;
using HueIndexCurve = std::array<int, 256>;

struct AdvancedColorParams {
  /// Any other value builds a table of the global saturation and vibrance alone.
  AdvancedColorMode Mode = AdvancedColorMode::HueBands;
  /// A fraction: 1.0 is +100 %.
  float Saturation = 0;
  float Vibrance = 0;
  /// Mode 0, by hue index (hue x 255): the hue shift in 1/256 of the circle, the saturation change in percent and the
  /// brightness offset in 8-bit levels.
  HueIndexCurve HueCurve{};
  HueIndexCurve SaturationCurve{};
  HueIndexCurve BrightnessCurve{};
  /// Mode 1: hue shift in units of 45 degrees, and saturation change, per band.
  HueBands HueShiftBands{};
  HueBands SaturationBands{};
  /// Modes 1 and 2: lightness change per band (in mode 2 the black-and-white mix).
  HueBands LightnessBands{};
  /// Mode 2: colourfulness of the tint relative to the colour's own, and its hue in degrees.
  float TintAmount = 0;
  float TintHue = 0;
};

/// The curve of a band array at the 256 hues i x 360 / 256: each band is a plateau 10 degrees inside its boundaries
/// with Gaussian flanks exp(-0.005 d^2), summed, and held between the values of the two bands at the nearest boundary.
std::array<float, 256> HueBandCurve(const HueBands& bands);

/// Six weight curves of n entries built from two Gaussian bumps, one at 0.054 n and one at both ends: 1 and 4 the
/// first bump, 2 and 5 the second, 3 and 6 one minus the larger of the two; 4 to 6 at a third of the amplitude.
class CColorCurveSet {
 public:
  /// The control used when none is given: the widths of the two bumps in percent of 20 entries, then their
  /// amplitudes in percent.
  static constexpr std::array<int, 4> kDefaultControl = {50, 50, 85, 85};

  /// Builds the curves for the control unless they exist for the same control and length. False, with every curve
  /// freed, when n is below 1 or memory runs out.
  bool BuildCurves(const std::array<int, 4>& control, int n);
  bool IsComplete() const { return !m_Curves[0].empty() && m_Control != nullptr; }
  /// Frees the six curves and the control.
  void FreeCurves();
  /// Curve 1 to 6; empty for another number or before a build.
  std::span<const float> Curve(int number) const;

 private:
  std::unique_ptr<std::array<int, 4>> m_Control;
  std::array<std::vector<float>, 6> m_Curves;
};

/// The per-pixel operations only read the processor, so the pixel passes may call them from many threads; no
/// SetParameters may run meanwhile.
class CAdvancedColorProcessor {
 public:
  CAdvancedColorProcessor();
  ~CAdvancedColorProcessor();
  CAdvancedColorProcessor(const CAdvancedColorProcessor&) = delete;
  CAdvancedColorProcessor& operator=(const CAdvancedColorProcessor&) = delete;

  /// Prepares the processor for pixels of 16 bits (else 8 bits) per channel. With `with4D` the table with the
  /// local-saturation axis is built as well. The tables are built for sRGB pixels seen with a D65 white, whatever
  /// `workingSpace` says (1 names ProPhoto): the model cannot take ProPhoto's imaginary blues back, so a ProPhoto
  /// table would spoil them even with no adjustment. False when the vibrance weights or a table cannot be made; the
  /// processor is then as it was.
  bool SetParameters(const AdvancedColorParams& params, bool is16, int workingSpace, bool with4D);

  /// Maps a pixel through the colour table: 16-bit channels are clamped to 0..65535, 8-bit ones to 0..255 and widened
  /// to v x 256 + 127, and narrowed by >> 8 afterwards. Without a table the pixel is left as it is.
  void ApplyLUT(int& red, int& green, int& blue) const;
  /// The same through the table with the local-saturation axis, at `localSaturation` held within -100..100; 0 is
  /// ApplyLUT. Without that table, from the last SetParameters, the pixel is left as it is.
  void ApplyLUTWithSaturation(int& red, int& green, int& blue, int localSaturation) const;
  /// Mode 0: the hue, saturation and brightness curves, the saturation `saturationPercent` (the processor's
  /// SaturationPercent plus any local change) and the vibrance, on a pixel clamped to the channel range. A grey pixel
  /// is only clamped.
  void ApplyHSLCurves(int& red, int& green, int& blue, int saturationPercent) const;

  const InterpTable* GetColorTable() const { return m_Table3D.get(); }
  const InterpTable* GetColorTable4D() const { return m_Table4D.get(); }
  AdvancedColorMode GetMode() const { return m_Mode; }
  /// trunc(Saturation x 100 + 0.5), from the last SetParameters in mode 0.
  int GetSaturationPercent() const { return m_SaturationPercent; }

 private:
  bool BuildTables(const AdvancedColorParams& params, bool with4D);

  AdvancedColorMode m_Mode = AdvancedColorMode::HueBands;
  float m_Vibrance = 0;
  int m_SaturationPercent = 0;
  HueIndexCurve m_HueCurve{};
  HueIndexCurve m_SaturationCurve{};
  HueIndexCurve m_BrightnessCurve{};
  int m_VibranceWeightLength = 0;
  std::unique_ptr<CColorCurveSet> m_CurveSet;
  std::span<const float> m_VibranceWeight;
  bool m_Is16 = false;
  int m_MaxValue = 0;
  bool m_CurvesActive = false;
  std::unique_ptr<InterpTable> m_Table3D;
  std::unique_ptr<InterpTable> m_Table4D;
  bool m_Use4D = false;
};

}  // namespace qor
