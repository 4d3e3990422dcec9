/*
 * Turns colour temperatures into RGB colours and RGB colours back into temperatures. Forwards, the
 * spectrum of a black body is summed into a chromaticity, taken through the matrix of the current
 * colour system, gamma corrected and scaled to full brightness. Backwards, a colour is decoded to
 * linear light, taken through the inverse matrix and placed between isotemperature lines. A search
 * over temperature and tint finds the pair whose colour comes nearest to a given one.
 * SetColorSystem changes the system that these conversions share, and SetRange bounds the search,
 * so both must be called before the conversions they are meant for.
 */
#include "dng/colour_temperature.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "dng/colour_science_tables.h"
#include "image/row_driver.h"
#include "platform/rounding.h"

namespace qor {

namespace {

// Codes for the transfer curves, told apart in GammaCorrectWith by exact comparison, so a system
// must carry these very constants. There 0 means linear and any other value is a gamma, of which
// the reciprocal is the exponent: 2.2 gives c to the power 1 / 2.2. A gamma of 1 cannot be asked
// for this way, as 1.0 is taken.
constexpr double kBT709Code = 1.0;
constexpr double kSRGBCode = 0.00304;
constexpr double kSRGBDecodeCode = -0.00304;

// Each row holds a name, the x and y of red, green, blue and white, and the transfer code.
// SetColorSystem picks rows by index, so their order must stay, and the two indices below must
// follow any change.
constexpr std::array<ColorSystem, kColorSystemCount> kColorSystems{{
    {"NTSC", 0.67, 0.33, 0.21, 0.71, 0.14, 0.08, 0.3101, 0.3162, kBT709Code},
    {"EBU (PAL/SECAM)", 0.64, 0.33, 0.29, 0.6, 0.15, 0.06, 0.312713, 0.329016, kBT709Code},
    {"SMPTE", 0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.312713, 0.329016, kBT709Code},
    {"HDTV", 0.67, 0.33, 0.21, 0.71, 0.15, 0.06, 0.312713, 0.329016, kBT709Code},
    {"CIE", 0.7355, 0.2645, 0.2658, 0.7243, 0.1669, 0.0085, 0.33333333, 0.33333333, kBT709Code},
    {"CIE REC 709", 0.64, 0.33, 0.3, 0.6, 0.15, 0.06, 0.312713, 0.329016, kSRGBCode},
    {"ADOBE RGB", 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.312713, 0.329016, kBT709Code},
    {"CIE RGB", 0.735, 0.265, 0.274, 0.717, 0.167, 0.009, 0.33333333, 0.33333333, kBT709Code},
    {"WIDE GAMUT RGB", 0.7347, 0.2653, 0.1152, 0.8264, 0.1566, 0.0177, 0.3457, 0.3585, kBT709Code},
}};
constexpr int kDefaultColorSystem = 5;
constexpr int kCIESystem = 4;

struct WhitePoint {
  double X;
  double Y;
};

// Chosen by index through the white argument of SetColorSystem, so the order matters here as well.
constexpr std::array<WhitePoint, 7> kWhitePoints{{
    {0.348, 0.3516},
    {0.3101, 0.3162},
    {0.3457, 0.3585},
    {0.312713, 0.329016},
    {0.33333333, 0.33333333},
    {0.4476, 0.4074},
    {0.3324, 0.3474},
}};

// Planck's radiation constants as the exitance formula uses them: 2 pi h c^2 in W m^2 and h c / k in m K.
constexpr double kFirstRadiation = 3.74183e-16;
constexpr double kSecondRadiation = 0.014388;

double GammaCorrectWith(double code, double c) {
  if (code == kBT709Code) {
    // Below this value the curve is a straight line through zero. Its slope is the power curve's
    // value at 0.018 divided by 0.018, about 4.51, so that the two pieces meet without a step.
    constexpr double kLinearBelow = 0.018;
    return c >= kLinearBelow ? 1.099 * std::pow(c, 0.45) - 0.099
                             : c * (1.099 * std::pow(kLinearBelow, 0.45) - 0.099) / kLinearBelow;
  }
  // The code serves as the threshold of the linear part too, so changing its value would also
  // change the curve.
  if (code == kSRGBCode) return c <= kSRGBCode ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
  if (code == kSRGBDecodeCode) return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  if (code == 0.0) return c;
  return std::pow(c, 1.0 / code);
}

// Red sits in the lowest byte: 0x0000FF is pure red and gives {255, 0, 0}.
std::array<std::uint8_t, 3> Unpack(PackedColour colour) {
  return {static_cast<std::uint8_t>(colour & 0xff), static_cast<std::uint8_t>((colour >> 8) & 0xff),
          static_cast<std::uint8_t>((colour >> 16) & 0xff)};
}

// 1 / max(1, luminance >> 10) of an RGB colour, the scale that makes its luminance about 1.
float LuminanceScale(int red, int green, int blue) {
  // The floor of 1 keeps black and very dark colours from dividing by zero.
  return 1.0f / static_cast<float>(std::max(1, Luminance1024(red, green, blue) >> 10));
}

double Dot(const Triple& a, const Triple& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Triple Cross(const Triple& a, const Triple& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

constexpr int kMinSearchTemperature = 1000;
constexpr int kMaxSearchTemperature = 100000;
constexpr int kMaxSearchTint = 255;

}  // namespace

CColorTemperature::CColorTemperature() {
  for (std::size_t i = 0; i < m_ColourMatching.size(); ++i) {
    const ColourMatch& match = kStandardObserver1931[i];
    m_ColourMatching[i] = {match.X, match.Y, match.Z};
  }
  // The system in force until SetColorSystem is called: the CIE primaries with another white and
  // the sRGB curve. SetColorSystem(4, 2, 2) gives the same one again.
  m_System = kColorSystems[kCIESystem];
  m_System.XWhite = 0.3457;
  m_System.YWhite = 0.3585;
  m_System.Transfer = kSRGBCode;
}

void CColorTemperature::SetColorSystem(int system, int white, int transferMode) {
  // An index outside the table selects the default system.
  const bool known = system >= 0 && system < kColorSystemCount && system != kDefaultColorSystem;
  m_System = kColorSystems[known ? system : kDefaultColorSystem];
  // The row was copied afresh above, so white points and curves from earlier calls do not linger.
  // A white index out of range keeps the system's own white, and a transfer mode other than 1 or 2
  // keeps its own curve.
  if (white >= 0 && white < static_cast<int>(kWhitePoints.size())) {
    m_System.XWhite = kWhitePoints[white].X;
    m_System.YWhite = kWhitePoints[white].Y;
  }
  if (transferMode == 1) m_System.Transfer = kBT709Code;
  if (transferMode == 2) m_System.Transfer = kSRGBCode;
}

// Each bound is clamped by itself and the pairs are not put in order. With a lowest value above
// the highest, the search has nothing to try and finds nothing.
void CColorTemperature::SetRange(int lowestTemperature, int highestTemperature, int lowestTint, int highestTint) {
  m_LowestTemperature = std::clamp(lowestTemperature, kMinSearchTemperature, kMaxSearchTemperature);
  m_HighestTemperature = std::clamp(highestTemperature, kMinSearchTemperature, kMaxSearchTemperature);
  m_LowestTint = std::clamp(lowestTint, -kMaxSearchTint, kMaxSearchTint);
  m_HighestTint = std::clamp(highestTint, -kMaxSearchTint, kMaxSearchTint);
}

double CColorTemperature::BlackBody(double nanometres, double kelvin) {
  const double metres = nanometres * 1e-9;
  // Planck's law for the light given off at one wavelength. At 500 nm and 5000 K the exponent is
  // 0.014388 / 0.0025, about 5.76.
  return kFirstRadiation * std::pow(metres, -5.0) / (std::exp(kSecondRadiation / (metres * kelvin)) - 1.0);
}

// Gives x, y and z with a sum of 1, so how bright the body is drops out and only its colour
// remains.
Triple CColorTemperature::SpectrumToXYZ(double kelvin) const {
  // Written as a negation so that a NaN is refused together with zero and negative temperatures.
  if (!(kelvin > 0.0)) return {0.0, 0.0, 0.0};
  Triple sum{0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < m_ColourMatching.size(); ++i) {
    const double exitance =
        BlackBody(static_cast<double>(kObserverFirstNanometre + kObserverStepNanometres * static_cast<int>(i)), kelvin);
    for (std::size_t c = 0; c < 3; ++c) sum[c] += exitance * m_ColourMatching[i][c];
  }
  const double total = sum[0] + sum[1] + sum[2];
  // Cold enough bodies give no light at all here (the exponent overflows), and a chromaticity of nothing is 0 / 0.
  if (!(total > 0.0) || !std::isfinite(total)) return {0.0, 0.0, 0.0};
  return {sum[0] / total, sum[1] / total, sum[2] / total};
}

// The rows are the inverse of the matrix with the three primaries as columns, found through cross
// products. It is worked out anew on each call, so it always matches the current system.
std::array<double, 9> CColorTemperature::XYZToRGBMatrix() const {
  const Triple red{m_System.XRed, m_System.YRed, 1.0 - m_System.XRed - m_System.YRed};
  const Triple green{m_System.XGreen, m_System.YGreen, 1.0 - m_System.XGreen - m_System.YGreen};
  const Triple blue{m_System.XBlue, m_System.YBlue, 1.0 - m_System.XBlue - m_System.YBlue};
  // The white's x and y turned into XYZ with Y = 1: 0.3457 and 0.3585 give about 0.964, 1 and
  // 0.825.
  const Triple white{m_System.XWhite / m_System.YWhite, 1.0,
                     (1.0 - m_System.XWhite - m_System.YWhite) / m_System.YWhite};
  std::array<double, 9> result{};
  // Each row is perpendicular to the two other primaries, so a pure green or blue gives 0 in the
  // red channel, and likewise for the rest. The division below also takes care of the determinant,
  // which is therefore never computed.
  const Triple rows[3] = {Cross(green, blue), Cross(blue, red), Cross(red, green)};
  for (std::size_t r = 0; r < 3; ++r) {
    // Scaled so that the white gives 1 in every channel.
    const double scale = Dot(rows[r], white);
    for (std::size_t c = 0; c < 3; ++c) result[r * 3 + c] = rows[r][c] / scale;
  }
  return result;
}

Triple CColorTemperature::XYZToRGB(const Triple& xyz) const {
  const std::array<double, 9> m = XYZToRGBMatrix();
  return {m[0] * xyz[0] + m[1] * xyz[1] + m[2] * xyz[2], m[3] * xyz[0] + m[4] * xyz[1] + m[5] * xyz[2],
          m[6] * xyz[0] + m[7] * xyz[1] + m[8] * xyz[2]};
}

Triple CColorTemperature::RGBToXYZ(const Triple& rgb) const {
  std::array<double, 9> m = XYZToRGBMatrix();
  // A system without an inverse gives zeros, for which XYZToKelvin finds no temperature.
  if (!InvertMatrix(m, 3)) return {0.0, 0.0, 0.0};
  return {m[0] * rgb[0] + m[1] * rgb[1] + m[2] * rgb[2], m[3] * rgb[0] + m[4] * rgb[1] + m[5] * rgb[2],
          m[6] * rgb[0] + m[7] * rgb[1] + m[8] * rgb[2]};
}

// Inverts the n x n matrix at the start of the span, row by row, in place. Rows are not exchanged,
// so a zero that turns up on the diagonal ends the work even if an inverse exists, as for {0, 1,
// 1, 0}. The matrix may then be partly rewritten and must not be used.
bool CColorTemperature::InvertMatrix(std::span<double> matrix, int n) {
  if (n <= 0 || static_cast<std::size_t>(n) * static_cast<std::size_t>(n) > matrix.size()) return false;
  const auto at = [&](int r, int c) -> double& {
    return matrix[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)];
  };
  // In-place Gauss-Jordan: column k ends up holding the inverse's column k as the elimination goes.
  for (int k = 0; k < n; ++k) {
    const double pivot = at(k, k);
    if (pivot == 0.0 || !std::isfinite(pivot)) return false;
    // Putting 1 here before the division leaves 1 / pivot, the inverse's own entry, in place of
    // the pivot. The 0 set in the other rows below serves the same end, which is why the factor is
    // read first.
    at(k, k) = 1.0;
    for (int c = 0; c < n; ++c) at(k, c) /= pivot;
    for (int r = 0; r < n; ++r) {
      if (r == k) continue;
      const double factor = at(r, k);
      at(r, k) = 0.0;
      for (int c = 0; c < n; ++c) at(r, c) -= factor * at(k, c);
    }
  }
  return true;
}

// Robertson's method: the colour is moved to the CIE 1960 u, v plane, and its signed distance to
// each isotemperature line is followed along the table. Nothing is returned when no change of sign
// is met or when u and v cannot be formed.
std::optional<double> CColorTemperature::XYZToKelvin(const Triple& xyz) {
  const double denominator = xyz[0] + 15.0 * xyz[1] + 3.0 * xyz[2];
  if (denominator == 0.0 || !std::isfinite(denominator)) return std::nullopt;
  const double u = 4.0 * xyz[0] / denominator;
  const double v = 6.0 * xyz[1] / denominator;
  if (!std::isfinite(u) || !std::isfinite(v)) return std::nullopt;
  double previous = 0.0;
  for (std::size_t i = 0; i < kIsotemperatureLines.size(); ++i) {
    const IsotemperatureLine& line = kIsotemperatureLines[i];
    const double distance = ((v - line.V) - line.Slope * (u - line.U)) / std::sqrt(1.0 + line.Slope * line.Slope);
    // The colour lies between two lines where the distance changes sign; one that lies on a line takes its value.
    if (i > 0 && (distance == 0.0 || previous / distance < 0.0)) {
      const IsotemperatureLine& last = kIsotemperatureLines[i - 1];
      const double spread = previous - distance;
      // Interpolates in mired, a million divided by the kelvins. With distances of 0.003 and
      // -0.001 from lines at 100 and 110 mired, the colour lies three quarters of the way, at
      // 107.5 mired or about 9302 K.
      const double mired = spread != 0.0 ? last.Mired + (line.Mired - last.Mired) * previous / spread : line.Mired;
      return 1.0e6 / mired;
    }
    previous = distance;
  }
  return std::nullopt;
}

// From CIE 1931 x, y to CIE 1960 u, v; UVToXY is its inverse. Equal-energy white, x = y = 1/3,
// gives u = 0.2105 and v = 0.3158.
std::array<double, 2> CColorTemperature::XYToUV(double x, double y) {
  const double denominator = -2.0 * x + 12.0 * y + 3.0;
  return {4.0 * x / denominator, 6.0 * y / denominator};
}

std::array<double, 2> CColorTemperature::UVToXY(double u, double v) {
  const double denominator = 2.0 * u - 8.0 * v + 4.0;
  return {3.0 * u / denominator, 2.0 * v / denominator};
}

bool CColorTemperature::ConstrainRGB(Triple& rgb) {
  // The 0.0 in the list keeps the lift at zero when no channel is negative. Otherwise all three
  // rise by the same amount: {-0.1, 0.5, 0.8} becomes {0, 0.6, 0.9}, which brings the colour into
  // the gamut at the cost of some saturation.
  const double lift = -std::min({0.0, rgb[0], rgb[1], rgb[2]});
  if (!(lift > 0.0)) return false;
  for (double& channel : rgb) channel += lift;
  return true;
}

bool CColorTemperature::InsideGamut(const Triple& rgb) { return rgb[0] >= 0.0 && rgb[1] >= 0.0 && rgb[2] >= 0.0; }

double CColorTemperature::GammaCorrect(double value) const { return GammaCorrectWith(m_System.Transfer, value); }

void CColorTemperature::GammaCorrectRGB(Triple& rgb) const {
  for (double& channel : rgb) channel = GammaCorrect(channel);
}

void CColorTemperature::NormalizeRGB(Triple& rgb) {
  const double largest = std::max({rgb[0], rgb[1], rgb[2]});
  // Black has no largest channel to divide by and stays black.
  if (!(largest > 0.0)) return;
  for (double& channel : rgb) channel /= largest;
}

PackedColour CColorTemperature::XYZToPackedRGB(double x, double y, double z) const {
  Triple rgb = XYZToRGB({x, y, z});
  // The order matters. Negative channels go first, because a fractional power of a negative number
  // is NaN; scaling comes last, so that the largest channel is 1 after the curve and 255 in the
  // packed colour.
  ConstrainRGB(rgb);
  if (m_System.Transfer != 0.0) GammaCorrectRGB(rgb);
  NormalizeRGB(rgb);
  PackedColour packed = 0;
  for (std::size_t c = 0; c < 3; ++c) packed |= PackedColour{Truncate<std::uint8_t>(rgb[c] * 255.0)} << (8 * c);
  return packed;
}

PackedColour CColorTemperature::KelvinToRGB(int kelvin) const {
  // A temperature of zero or below gives no light and so comes out as black, 0.
  const Triple xyz = SpectrumToXYZ(kelvin);
  return XYZToPackedRGB(xyz[0], xyz[1], xyz[2]);
}

BgrTriple CColorTemperature::KelvinToRGBTriple(int kelvin) {
  const std::array<std::uint8_t, 3> rgb = Unpack(KelvinToRGB(kelvin));
  // Stored blue first, the reverse of the unpacked order. The colour is also remembered in the
  // object, so unlike KelvinToRGB this method changes it.
  m_LastColour = {rgb[2], rgb[1], rgb[0]};
  return m_LastColour;
}

int CColorTemperature::RGBToKelvin(PackedColour colour) const {
  const std::array<std::uint8_t, 3> bytes = Unpack(colour);
  Triple rgb{};
  // The bytes are always decoded as sRGB, whatever curve the current system has; only the matrix
  // follows the system.
  for (std::size_t c = 0; c < 3; ++c) rgb[c] = GammaCorrectWith(kSRGBDecodeCode, bytes[c] / 255.0);
  const std::optional<double> kelvin = XYZToKelvin(RGBToXYZ(rgb));
  // 0 stands for a colour without a temperature.
  return kelvin ? Truncate<int>(*kelvin) : 0;
}

BgrTriple CColorTemperature::TintToRGBTriple(int tint) {
  // Widened first, since the absolute value of the lowest int does not fit an int.
  const std::int64_t size = std::abs(std::int64_t{tint});
  std::int64_t red = 255;
  std::int64_t green = 255;
  std::int64_t blue = 255;
  // A negative tint takes away green and half as much red, and a positive one takes away red and
  // blue alike. So -100 gives red 205, green 155, blue 255, and +100 gives 155, 255, 155.
  if (tint < 0) {
    red = 255 - size / 2;
    green = 255 - size;
  } else if (tint > 0) {
    red = 255 - size;
    blue = 255 - size;
  }
  return {Saturate<std::uint8_t>(blue), Saturate<std::uint8_t>(green), Saturate<std::uint8_t>(red)};
}

ChannelFactors CColorTemperature::TintToFactors(int tint) {
  // The two weights blend the factors for tint -150 and tint +150. At 0 both are 0.5 and every
  // factor is 0.5; at +150 only b counts, giving 0.462, 0.615 and 0.2. Beyond 150 either way the
  // weights add up to more than 1, and the factors go on growing.
  const double a = std::abs(static_cast<double>(tint) - 150.0) / 300.0;
  const double b = std::abs(static_cast<double>(tint) + 150.0) / 300.0;
  return {0.462 * b + 0.538 * a, 0.615 * b + 0.385 * a, 0.2 * b + 0.8 * a};
}

// Tries the tints for each temperature in the range and keeps the nearest pair. The arguments must
// be scaled to a luminance of about 1, as EstimateFromPixel does, because the predicted colours
// are.
std::optional<KelvinAndTint> CColorTemperature::FindTemperatureAndTint(float red, float green, float blue) const {
  float best = 100.0f;
  std::optional<KelvinAndTint> found;
  int step = 50;
  // 64-bit, so that the last step past the highest temperature cannot overflow.
  for (std::int64_t kelvin = m_LowestTemperature; kelvin <= m_HighestTemperature; kelvin += step) {
    // The step grows as the colour changes more slowly with temperature. From 1000 K it is 50,
    // from 2500 K it is 10, and that holds up to 12000 K, where 500 takes over. The four changes
    // here test for equality, so the walk must land exactly on these values: a new step has to
    // divide the distance to the next one.
    if (kelvin == 12000) step = 500;
    if (kelvin == 21000) step = 1000;
    if (kelvin == 30000) step = 2000;
    if (kelvin == 40000) step = 5000;
    if (kelvin >= 2500 && kelvin < 7800) step = 10;
    // Worked out once for each temperature, outside the loop over tints, because it sums the whole
    // spectrum.
    const std::array<std::uint8_t, 3> light = Unpack(KelvinToRGB(static_cast<int>(kelvin)));
    const float lightScale = LuminanceScale(light[0], light[1], light[2]);
    for (int tint = m_LowestTint; tint <= m_HighestTint; tint += 3) {
      const BgrTriple tinted = TintToRGBTriple(tint);
      const float tintScale = LuminanceScale(tinted[2], tinted[1], tinted[0]);
      // The light's colour is multiplied by the tint's, each first scaled by its own luminance, so
      // that brightness does not weigh in the comparison.
      const float predictedRed = (tinted[2] * tintScale) * (light[0] * lightScale);
      const float predictedGreen = (tinted[1] * tintScale) * (light[1] * lightScale);
      const float predictedBlue = (tinted[0] * tintScale) * (light[2] * lightScale);
      const float dr = predictedRed - red;
      const float dg = predictedGreen - green;
      const float db = predictedBlue - blue;
      const float error = std::sqrt((dr * dr + dg * dg + db * db) / 3.0f);
      // On a tie the later pair wins, the one with the higher temperature or tint. A NaN in the
      // input makes every comparison false, so nothing is found.
      if (error <= best) {
        best = error;
        found = KelvinAndTint{static_cast<int>(kelvin), tint};
      }
    }
  }
  return found;
}

std::optional<KelvinAndTint> CColorTemperature::EstimateFromPixel(const BgrTriple& pixel) const {
  // The pixel is stored blue first. The weights add up to 1024, so white gives 255 after the shift
  // and is passed on as 1, 1, 1; black has its luminance raised to 1 and is passed on as zeros.
  const int lum = (601 * pixel[1] + 306 * pixel[2] + 117 * pixel[0]) >> 10;
  const float scale = 1.0f / static_cast<float>(std::max(1, lum));
  return FindTemperatureAndTint(pixel[2] * scale, pixel[1] * scale, pixel[0] * scale);
}

// Fills entry i with n * curve(i / n), n being the table's size. With 65536 entries, the sRGB
// decoding curve puts about 14027 at entry 32768. The current colour system plays no part.
bool CColorTemperature::BuildTransferTable(int type, std::span<std::uint32_t> table) {
  double (*curve)(double) = nullptr;
  switch (static_cast<TransferType>(type)) {
    case TransferType::SRGBEncode:
      curve = [](double v) { return v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v; };
      break;
    case TransferType::SRGBDecode:
      curve = [](double v) { return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92; };
      break;
    case TransferType::PowerOneOver1_8: curve = [](double v) { return std::pow(v, 1.0 / 1.8); }; break;
    case TransferType::Power1_8: curve = [](double v) { return std::pow(v, 1.8); }; break;
    case TransferType::PowerOneOver2_2: curve = [](double v) { return std::pow(v, 1.0 / 2.2); }; break;
    case TransferType::Power2_2: curve = [](double v) { return std::pow(v, 2.2); }; break;
  }
  // An unknown type matches no case and leaves the table untouched.
  if (curve == nullptr) return false;
  const std::size_t count = table.size();
  const double n = static_cast<double>(count);
  // Blocks of entries, so that the parallel loop's per-call cost is spread over many of them.
  constexpr std::size_t kBlock = 4096;
  // The count of blocks is rounded up: 5000 entries make two, the second holding 904. Each block
  // writes only its own entries, so the blocks can run at the same time.
  ForEachRow(static_cast<int>((count + kBlock - 1) / kBlock), [&](int block) {
    const std::size_t begin = static_cast<std::size_t>(block) * kBlock;
    const std::size_t end = std::min(count, begin + kBlock);
    for (std::size_t i = begin; i < end; ++i) table[i] = Truncate<std::uint32_t>(n * curve(static_cast<double>(i) / n));
  });
  return true;
}

}  // namespace qor
