// Colour temperature and tint, the two numbers a white balance is set by, and their chromaticity on the isotemperature
// lines of the Planckian locus.
#pragma once

#include "dng/dng_xy_coord.h"

namespace qor {

class dng_temperature {
 public:
  /// 0 K, tint 0: not a usable white until set.
  dng_temperature() = default;
  /// `temperature` in kelvin; `tint` in the white balance's own steps, where 3000 steps are one unit of distance in
  /// the CIE 1960 (u, v) diagram across the isotemperature line; positive tints are greener, negative more magenta.
  dng_temperature(double temperature, double tint) : m_Temperature(temperature), m_Tint(tint) {}
  /// The temperature and tint of a chromaticity (see Set_xy_coord).
  explicit dng_temperature(const dng_xy_coord& coord) { Set_xy_coord(coord); }

  double Temperature() const { return m_Temperature; }
  void SetTemperature(double temperature) { m_Temperature = temperature; }
  double Tint() const { return m_Tint; }
  void SetTint(double tint) { m_Tint = tint; }

  /// Finds the temperature and tint of a chromaticity by walking the isotemperature lines (Robertson's method). The
  /// reciprocal temperature is kept within 10 to 600 mired (100000 K to about 1667 K). A coordinate that is not
  /// finite, or whose (u, v) denominator is not positive, is taken as the PCS white.
  void Set_xy_coord(const dng_xy_coord& coord);

  /// The chromaticity of this temperature and tint: between the two isotemperature lines around 1e6 / temperature
  /// (the last two lines extrapolated beyond 600 mired), moved across them by the tint. A temperature below 1 K, or
  /// NaN, counts as 1 K; a result that would not be finite gives the PCS white.
  dng_xy_coord Get_xy_coord() const;

 private:
  double m_Temperature = 0.0;
  double m_Tint = 0.0;
};

}  // namespace qor
