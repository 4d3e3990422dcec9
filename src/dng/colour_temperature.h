// Colour temperature utilities on 8-bit colours: the colour of a black body, the temperature of a colour, the
// temperature and tint that explain a pixel, and the transfer curves between linear and encoded levels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace qor {

/// An RGB colour system: the chromaticities of its primaries and white, and its transfer code. The code selects the
/// encoding curve: 1.0 the BT.709 curve, 0.00304 the sRGB curve, -0.00304 the sRGB decoding curve, 0 no encoding,
/// any other g the power 1 / g.
struct ColorSystem {
  const char* Name = "";
  double XRed = 0.0;
  double YRed = 0.0;
  double XGreen = 0.0;
  double YGreen = 0.0;
  double XBlue = 0.0;
  double YBlue = 0.0;
  double XWhite = 0.0;
  double YWhite = 0.0;
  double Transfer = 0.0;
};

/// Three doubles: x, y, z chromaticity or XYZ, or linear r, g, b, as each call says.
using Triple = std::array<double, 3>;

/// A packed colour: red in bits 0 to 7, green in 8 to 15, blue in 16 to 23.
using PackedColour = std::uint32_t;

/// Bytes blue, green, red.
using BgrTriple = std::array<std::uint8_t, 3>;

struct KelvinAndTint {
  int Kelvin = 0;
  int Tint = 0;

  bool operator==(const KelvinAndTint&) const = default;
};

struct ChannelFactors {
  double Red = 0.0;
  double Green = 0.0;
  double Blue = 0.0;
};

/// Transfer curves of BuildTransferTable.
enum class TransferType {
  SRGBEncode = 0,
  SRGBDecode = 1,
  PowerOneOver1_8 = 2,
  Power1_8 = 3,
  PowerOneOver2_2 = 4,
  Power2_2 = 5,
};

/// 8-bit luminance in 1024ths: 306 R + 601 G + 117 B.
constexpr int Luminance1024(int red, int green, int blue) { return 306 * red + 601 * green + 117 * blue; }

/// The colour system rows that SetColorSystem picks from.
inline constexpr int kColorSystemCount = 9;

/// A value object of colour temperature work in one colour system. It owns no heap memory. Temperatures are in
/// kelvin; tints are steps from -150 (magenta) to 150 (green) by default.
class CColorTemperature {
 public:
  /// The CIE system with white (0.3457, 0.3585) and the sRGB transfer code; temperatures 1920 to 50000, tints -150
  /// to 150.
  CColorTemperature();

  /// Loads colour system `system` (0 NTSC, 1 EBU, 2 SMPTE, 3 HDTV, 4 CIE, 5 CIE REC 709, 6 ADOBE RGB, 7 CIE RGB,
  /// 8 WIDE GAMUT RGB; any other index gives 5), then white point `white` (0 to 6 from the table of standard
  /// whites; any other index keeps the system's own) and the transfer: mode 1 the BT.709 curve, 2 the sRGB curve,
  /// any other the system's own.
  void SetColorSystem(int system, int white, int transferMode);
  const ColorSystem& GetColorSystem() const { return m_System; }

  /// The search range of FindTemperatureAndTint. Temperatures are kept within 1000 to 100000 K and tints within -255
  /// to 255, so that no range makes the search run away; a lowest above the highest makes the search find nothing.
  void SetRange(int lowestTemperature, int highestTemperature, int lowestTint, int highestTint);

  /// The colour of a black body at `kelvin`, in this system, brightest channel 255. A temperature too low to give
  /// any light in the visible band (0 or below included) gives black.
  PackedColour KelvinToRGB(int kelvin) const;
  /// The same as bytes blue, green, red; also kept as LastColour.
  BgrTriple KelvinToRGBTriple(int kelvin);
  const BgrTriple& LastColour() const { return m_LastColour; }

  /// The colour of a chromaticity (x, y, z): converted to RGB, lifted into the gamut, encoded, brightest channel 255.
  PackedColour XYZToPackedRGB(double x, double y, double z) const;

  /// The correlated colour temperature of a packed colour, its bytes read as sRGB-encoded levels; 0 when the colour
  /// lies outside the isotemperature lines, is black, or the system's primaries cannot be inverted.
  int RGBToKelvin(PackedColour colour) const;

  /// The temperature and tint that best explain a pixel (bytes blue, green, red), by FindTemperatureAndTint on its
  /// colour divided by its luminance.
  std::optional<KelvinAndTint> EstimateFromPixel(const BgrTriple& pixel) const;

  /// Searches the range for the temperature and tint whose light, normalised by its luminance, is closest to (red,
  /// green, blue) in root mean square. Temperatures step by 50, by 10 from 2500 to 7800 K and by 500, 1000, 2000 and
  /// 5000 from exactly 12000, 21000, 30000 and 40000 K; tints step by 3. Of equal errors the last wins. None when no
  /// candidate comes within an error of 100.
  std::optional<KelvinAndTint> FindTemperatureAndTint(float red, float green, float blue) const;

  /// The colour of a tint: white at 0, towards magenta below (red 255 - |t| / 2, green 255 - |t|, blue 255) and
  /// towards green above (255 - t, 255, 255 - t); channels limited to 0..255. Bytes blue, green, red.
  static BgrTriple TintToRGBTriple(int tint);

  /// Blends of two fixed colours by a = |t - 150| / 300 and b = |t + 150| / 300: red 0.462 b + 0.538 a, green
  /// 0.615 b + 0.385 a, blue 0.2 b + 0.8 a.
  static ChannelFactors TintToFactors(int tint);

  /// Fills `table` (n entries, fewer than 2^43) with entry i = trunc(n x curve(i / n)), in parallel. Any type outside
  /// TransferType leaves the table untouched and gives false.
  static bool BuildTransferTable(int type, std::span<std::uint32_t> table);

  /// The chromaticity of a black body at `kelvin`, summed over 380 to 780 nm in 5 nm steps; (0, 0, 0) when it gives
  /// no light there.
  Triple SpectrumToXYZ(double kelvin) const;
  /// Planck's spectral exitance at `nanometres` and `kelvin`, in W per m^2 per m.
  static double BlackBody(double nanometres, double kelvin);

  /// XYZ (or a chromaticity) to linear RGB of this system, and back. RGBToXYZ gives (0, 0, 0) when the system's
  /// matrix cannot be inverted.
  Triple XYZToRGB(const Triple& xyz) const;
  Triple RGBToXYZ(const Triple& rgb) const;
  /// The nine coefficients of XYZToRGB, row by row (red, green, blue).
  std::array<double, 9> XYZToRGBMatrix() const;

  /// Robertson's method on the isotemperature lines; none when no pair of lines brackets the colour, or the colour
  /// has no chromaticity (black).
  static std::optional<double> XYZToKelvin(const Triple& xyz);

  /// Between CIE 1931 (x, y) and CIE 1960 (u, v).
  static std::array<double, 2> XYToUV(double x, double y);
  static std::array<double, 2> UVToXY(double u, double v);

  /// Lifts all three channels by the most negative one. True when it changed the colour.
  static bool ConstrainRGB(Triple& rgb);
  /// All three channels at least 0.
  static bool InsideGamut(const Triple& rgb);
  /// Encodes one linear level (or decodes, for the code -0.00304) with this system's transfer code; code 0 returns
  /// the value unchanged.
  double GammaCorrect(double value) const;
  void GammaCorrectRGB(Triple& rgb) const;
  /// Divides by the largest channel when that is above 0.
  static void NormalizeRGB(Triple& rgb);
  /// Inverts an n x n matrix (row by row in `matrix`) in place, by Gauss-Jordan elimination without pivoting. False,
  /// with the matrix partly changed, at a zero pivot or when `matrix` holds fewer than n x n values.
  static bool InvertMatrix(std::span<double> matrix, int n);

 private:
  std::array<std::array<double, 3>, 81> m_ColourMatching;
  int m_HighestTemperature = 50000;
  int m_LowestTemperature = 1920;
  int m_HighestTint = 150;
  int m_LowestTint = -150;
  BgrTriple m_LastColour{};
  ColorSystem m_System;
};

}  // namespace qor
