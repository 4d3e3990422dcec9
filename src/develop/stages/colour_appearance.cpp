/*
 * Computes how a colour looks under fixed viewing conditions, and the XYZ that produces a given
 * look. Create works out the constants and the white's responses once; the later calls only read
 * them. Analyse sends XYZ through Respond for adaptation, cone response and compression, then
 * derives hue, lightness and chroma relative to the white, and Forward picks six of the results.
 * Reverse undoes those steps from lightness, chroma and hue, so a change to a formula or matrix on
 * one side needs its inverse on the other. ReverseFromSaturation converts saturation to chroma and
 * hands over to Reverse.
 */
#include "develop/stages/colour_appearance.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace qor {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Chromatic adaptation, with blue kept apart in the third row.
constexpr Matrix kCat02 = {{{0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.0, 0.0, 1.0}}};
// The exact inverse of kCat02.
constexpr Matrix kCat02Inverse = {{{1.097856663006239, -0.2778434300014611, 0.17998676699522212},
                                   {0.4550526940154284, 0.473937768866552, 0.0710095371180196},
                                   {0.0, 0.0, 1.0}}};
// Adapted responses to cone responses: the cone matrix times the inverse of kCat02.
constexpr Matrix kCatToCone = {{{0.741367925262912, 0.218255280887808, 0.040386793849281},
                                {0.286210918372393, 0.624709154325313, 0.089079927302293},
                                {0.0, 0.0, 1.0}}};
// And back: kCat02 times the inverse cone matrix.
constexpr Matrix kConeToCat = {{{1.55915239790497, -0.544722679659089, -0.014445309769858},
                                {-0.714326717636859, 1.85030997288951, -0.135976111985472},
                                {0.0, 0.0, 1.0}}};

constexpr double kPi = 3.141592654;
constexpr double kDegreesPerRadian = 180.0 / kPi;

std::array<double, 3> Times(const Matrix& m, const std::array<double, 3>& v) {
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return out;
}

double Sign(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }

// F scales the degree of adaptation when Create derives it, c enters the lightness exponent and
// the brightness, and Nc scales chroma through Eccentricity.
struct SurroundParameters {
  double F, c, Nc;
};

SurroundParameters SurroundOf(int surround) {
  switch (surround) {
    case 2: return {0.9, 0.59, 0.95};
    case 3: return {0.8, 0.525, 0.8};
    case 4: return {0.8, 0.41, 0.8};
    default: return {1.0, 0.69, 1.0};
  }
}

/// Degrees 0..360 from the opponent pair.
double HueAngle(double a, double b) {
  // The arctangent cannot tell opposite quadrants apart, so the sign of a picks the offset: (1,
  // -1) gives -45 + 360 = 315 and (-1, 1) gives -45 + 180 = 135. With a = 0 the answer must come
  // before the division.
  if (a == 0) return b == 0 ? 0.0 : b > 0 ? 90.0 : 270.0;
  const double angle = std::atan(b / a) * kDegreesPerRadian;
  if (a > 0) return b == 0 ? 0.0 : b < 0 ? angle + 360.0 : angle;
  return angle + 180.0;
}

// Interpolates between neighbouring unique hues, 100 units apart, each distance divided by that
// hue's eccentricity. For h = 135, between 90 and 164.25: 45 / 0.7 = 64.29 and 29.25 / 1.0 =
// 29.25, so H = 100 + 100 x 64.29 / 93.54 = 168.7.
double HueQuadrature(double h) {
  constexpr std::array<double, 5> kHue = {20.14, 90.0, 164.25, 237.53, 380.14};
  constexpr std::array<double, 5> kEccentricity = {0.8, 0.7, 1.0, 1.2, 0.8};
  // A hue below 20.14 moves up a full turn, so 10 becomes 370 and falls in the last interval.
  const double hue = h < kHue[0] ? h + 360.0 : h;
  int i = 0;
  while (i < 3 && hue >= kHue[i + 1]) ++i;
  const double below = (hue - kHue[i]) / kEccentricity[i];
  const double above = (kHue[i + 1] - hue) / kEccentricity[i + 1];
  return 100.0 * i + 100.0 * below / (below + above);
}

}  // namespace

std::unique_ptr<CieCam02Model> CieCam02Model::Create(const CamViewingConditions& conditions) {
  // The private constructor rules out make_unique; nothrow turns a failed allocation into the null
  // result.
  std::unique_ptr<CieCam02Model> model(new (std::nothrow) CieCam02Model);
  if (!model) return nullptr;
  CieCam02Model& m = *model;
  m.m_White.XYZ = {conditions.WhiteX, conditions.WhiteY, conditions.WhiteZ};
  m.m_La = conditions.La;
  m.m_Yb = conditions.Yb;
  m.m_Surround = conditions.Surround;
  m.m_D = conditions.D;
  const SurroundParameters surround = SurroundOf(conditions.Surround);
  m.m_F = surround.F;
  m.m_c = surround.c;
  m.m_Nc = surround.Nc;

  // Yb and WhiteY must be above 0, because the reciprocal of this ratio is taken below. The
  // default conditions give n = 0.2 and z = 1.927.
  m.m_n = m.m_Yb / conditions.WhiteY;
  m.m_z = 1.48 + std::sqrt(m.m_n);
  m.m_Nbb = 0.725 * std::pow(1.0 / m.m_n, 0.2);
  m.m_Ncb = m.m_Nbb;
  const double k = 1.0 / (5.0 * m.m_La + 1.0);
  const double k4 = k * k * k * k;
  m.m_FL = 0.2 * k4 * (5.0 * m.m_La) + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * m.m_La);
  // Needs m_F from the surround. With La = 4 and an average surround, D = 1 - exp(-0.5) / 3.6 =
  // 0.83.
  if (m.m_D == -1.0) m.m_D = m.m_F * (1.0 - (1.0 / 3.6) * std::exp((-m.m_La - 42.0) / 92.0));

  // The white's own adaptation: its CAT responses are needed before Respond can adapt anything.
  m.m_White.Cat = Times(kCat02, m.m_White.XYZ);
  // Respond reads m_D, m_FL and m_Nbb, so it must come after them. It leaves the white's
  // achromatic response in m_White.A, the reference for lightness in both directions.
  m.Respond(m.m_White);
  return model;
}

void CieCam02Model::Respond(CamColor& colour) const {
  colour.Cat = Times(kCat02, colour.XYZ);
  const double whiteY = m_White.XYZ[1];
  for (int i = 0; i < 3; ++i) {
    // At D = 1 this gain brings the white to WhiteY in all three channels; at D = 0 it is 1 and
    // nothing is adapted.
    colour.Adapted[i] = (whiteY * m_D / m_White.Cat[i] + 1.0 - m_D) * colour.Cat[i];
  }
  colour.Cone = Times(kCatToCone, colour.Adapted);
  for (int i = 0; i < 3; ++i) {
    const double v = colour.Cone[i];
    const double p = std::pow(m_FL * std::fabs(v) / 100.0, 0.42);
    colour.Compressed[i] = Sign(v) * 400.0 * p / (p + 27.13) + 0.1;
  }
  const auto& [r, g, b] = colour.Compressed;
  // The 0.305 cancels the 0.1 offsets of the compression (0.2 + 0.1 + 0.005), so black has no
  // achromatic response.
  colour.A = (2.0 * r + g + b / 20.0 - 0.305) * m_Nbb;
}

double CieCam02Model::Eccentricity(double hue) const {
  return (12500.0 / 13.0) * m_Nc * m_Ncb * (std::cos(hue * kPi / 180.0 + 2.0) + 3.8);
}

double CieCam02Model::ChromaScale() const { return std::pow(1.64 - std::pow(0.29, m_n), 0.73); }

CamColor CieCam02Model::Analyse(const Xyz& xyz) const {
  CamColor colour;
  colour.XYZ = xyz;
  Respond(colour);
  const auto& [r, g, b] = colour.Compressed;
  colour.a = r - 12.0 * g / 11.0 + b / 11.0;
  colour.b = (r + g - 2.0 * b) / 9.0;
  colour.h = HueAngle(colour.a, colour.b);
  colour.e = Eccentricity(colour.h);
  colour.H = HueQuadrature(colour.h);
  const double whiteA = m_White.A;
  colour.J = 100.0 * std::pow(colour.A / whiteA, m_c * m_z);
  colour.Q = (4.0 / m_c) * std::sqrt(colour.J / 100.0) * (whiteA + 4.0) * std::pow(m_FL, 0.25);
  // The 0.1 offsets cancel in both opponents but add up to 0.305 in this divisor, which keeps
  // black from dividing by 0.
  colour.t = colour.e * std::sqrt(colour.a * colour.a + colour.b * colour.b) / (r + g + 21.0 * b / 20.0);
  colour.C = std::pow(colour.t, 0.9) * std::sqrt(colour.J / 100.0) * ChromaScale();
  colour.M = colour.C * std::pow(m_FL, 0.25);
  colour.s = 100.0 * std::sqrt(colour.M / colour.Q);
  return colour;
}

CamCorrelates CieCam02Model::Forward(const Xyz& xyz) const {
  const CamColor colour = Analyse(xyz);
  return {colour.J, colour.C, colour.h, colour.Q, colour.M, colour.s};
}

Xyz CieCam02Model::Reverse(const std::array<double, 3>& jch) const {
  const auto [J, C, h] = jch;
  const double t = std::pow(C / (std::sqrt(J / 100.0) * ChromaScale()), 1.0 / 0.9);
  const double e = Eccentricity(h);
  const double A = m_White.A * std::pow(J / 100.0, 1.0 / (m_c * m_z));
  const double p2 = A / m_Nbb + 0.305;
  constexpr double p3 = 21.0 / 20.0;
  const double hr = h * kPi / 180.0;
  const double sine = std::sin(hr);
  const double cosine = std::cos(hr);
  double a = 0;
  double b = 0;
  // Without chroma p1 = e / t is infinite and both opponents are 0: taken directly, not through the infinity.
  if (t != 0) {
    const double p1 = e / t;
    // Dividing by the larger of sine and cosine keeps the divisor at about 0.707 or more. At h =
    // 0, for example, the sine is 0 and only the other branch works.
    if (std::fabs(sine) >= std::fabs(cosine)) {
      const double p4 = p1 / sine;
      b = p2 * (2.0 + p3) * (460.0 / 1403.0) /
          (p4 + (2.0 + p3) * (220.0 / 1403.0) * (cosine / sine) - 27.0 / 1403.0 + p3 * (6300.0 / 1403.0));
      a = b * cosine / sine;
    } else {
      const double p5 = p1 / cosine;
      a = p2 * (2.0 + p3) * (460.0 / 1403.0) /
          (p5 + (2.0 + p3) * (220.0 / 1403.0) - (27.0 / 1403.0 - p3 * (6300.0 / 1403.0)) * (sine / cosine));
      b = a * sine / cosine;
    }
  }
  const std::array<double, 3> compressed = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                                            (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                                            (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
  std::array<double, 3> cone{};
  for (int i = 0; i < 3; ++i) {
    const double v = compressed[i] - 0.1;
    const double magnitude = std::fabs(v);
    // Inverts the compression in Respond: there p = 27.13 gives 400 / 2 = 200, and here 27.13 x
    // 200 / 200 returns 27.13. It holds for magnitudes below 400, the limit the forward curve
    // approaches.
    cone[i] = Sign(v) * (100.0 / m_FL) * std::pow(27.13 * magnitude / (400.0 - magnitude), 1.0 / 0.42);
  }
  std::array<double, 3> cat = Times(kConeToCat, cone);
  const double whiteY = m_White.XYZ[1];
  for (int i = 0; i < 3; ++i) {
    // Negative responses are cut to 0 before the gain of Respond is divided out, so a lightness,
    // chroma and hue that lead to one do not survive a round trip.
    cat[i] = std::max(cat[i], 0.0) / (whiteY * m_D / m_White.Cat[i] + 1.0 - m_D);
  }
  return Times(kCat02Inverse, cat);
}

Xyz CieCam02Model::ReverseFromSaturation(const std::array<double, 3>& jsh) const {
  const auto [J, s, h] = jsh;
  const double Q = (4.0 / m_c) * std::sqrt(J / 100.0) * (m_White.A + 4.0) * std::pow(m_FL, 0.25);
  // Solves s = 100 sqrt(M / Q) from Analyse for M: s = 50 gives M = Q / 4. Q must keep the same
  // formula as there.
  const double M = s * s * Q / 10000.0;
  const double C = M / std::pow(m_FL, 0.25);
  return Reverse({J, C, h});
}

}  // namespace qor
