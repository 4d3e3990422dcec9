/*
 * Adjusts colours by one of two routes that SetParameters prepares. For HSL curves it stores the
 * curves and a vibrance weight, which ApplyHSLCurves uses on each colour. For the other modes
 * BuildTables runs NodeBuild::Node on a coarse RGB grid, through the CIECAM02 appearance model,
 * and fills a 3-D table and, on request, a 4-D one with local saturation as its first axis;
 * ApplyLUT and ApplyLUTWithSaturation then only look colours up. SetParameters has to succeed
 * before a colour is processed, because it also sets the bit depth that the Apply methods work in.
 */
#include "develop/stages/advanced_colour.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "develop/stages/colour_appearance.h"
#include "image/row_driver.h"
#include "imaging/hsl.h"
#include "imaging/shared_primitives.h"
#include "platform/rounding.h"
#include "platform/trace.h"

namespace qor {
namespace {

// Eight nodes an axis make seven intervals, which is why Node divides its indices by 7.
constexpr int kGrid = 8;
constexpr int kSaturationSteps = 3;
constexpr int kNodes = kGrid * kGrid * kGrid;
// Degrees of hue, ascending. Band j lies between boundaries j - 1 and j; band 0 runs from 327
// through 360 to 0.
constexpr std::array<double, 8> kBandBoundaries = {0, 47, 80, 143, 195, 235, 280, 327};

/// Rounded to the nearest integer, ties to even, in single precision.
int Nearest(float value) { return RoundToEven(value); }

/// The sRGB transfer curve and primaries, both ways.
float Decode(float v) { return v > 0.04045f ? std::pow((v + 0.055f) * 0.94786733f, 2.4f) : v * 0.07739938f; }

// Undoes Decode, whose factors are 1 / 1.055 and 1 / 12.92. Node clamps its input to 0..1 first.
float Encode(float v) { return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f; }

std::array<float, 3> ToXYZ(float r, float g, float b) {
  return {0.4124f * r + 0.3576f * g + 0.1805f * b, 0.2126f * r + 0.7152f * g + 0.0722f * b,
          0.0193f * r + 0.1192f * g + 0.9505f * b};
}

std::array<float, 3> FromXYZ(float x, float y, float z) {
  return {3.2406f * x - 1.5372f * y - 0.4986f * z, -0.9689f * x + 1.8758f * y + 0.0415f * z,
          0.0557f * x - 0.2040f * y + 1.0570f * z};
}

/// What every node of one build shares.
struct NodeBuild {
  // References into BuildTables' locals, valid during that call only. Node just reads them, so
  // nodes can be worked out in any order.
  const AdvancedColorParams& Params;
  const CieCam02Model& Model;
  const std::array<float, 256>& HueShift;
  const std::array<float, 256>& SaturationChange;
  const std::array<float, 256>& LightnessChange;

  /// The node at grid indices (r, g, b) with the local saturation change dSat of -100, 0 or +100.
  std::array<std::uint16_t, 3> Node(int r, int g, int b, float dSat) const {
    // Black has no hue or saturation in the model (0 / 0): it stays black.
    if (r == 0 && g == 0 && b == 0) return {0, 0, 0};
    const std::array<float, 3> xyz = ToXYZ(Decode(r / 7.0f), Decode(g / 7.0f), Decode(b / 7.0f));
    const CamCorrelates forward = Model.Forward({xyz[0], xyz[1], xyz[2]});
    const auto J = static_cast<float>(forward[0]);
    const auto h = static_cast<float>(forward[2]);
    const auto s = static_cast<float>(forward[5]);

    // Turns the model's hue back by 32 degrees and scales it to 0..1: h = 32 gives 0, h = 212
    // gives 0.5. The tint below adds the same 32 to go the other way.
    const float t = std::fmod((h + 328.0f) / 360.0f, 1.0f);
    const int k = std::clamp(Nearest(t * 255.0f), 0, 255);
    // Bells around hues 270 (e1), 30 (e2) and 324 degrees (e3), each 1 at its centre. For e3, d is
    // the distance to t = 0.9 around the circle: t = 0 gives 0.1.
    const float e1 = std::exp(-15.0f * (t - 0.75f) * (t - 0.75f));
    const float e2 = std::exp(-15.0f * (t - 1.0f / 12.0f) * (t - 1.0f / 12.0f));
    const float d = std::fabs(0.5f - std::fabs(t - 0.4f));
    const float e3 = std::exp(-15.0f * d * d);

    // Holds back increases for strongly saturated colours near 270 degrees: s = 75 at the centre
    // gives 0.5, while s up to 50 gives 1.
    const float q = 1.0f - std::max((s - 50.0f) * 0.02f, 0.0f) * e1;
    float sat = dSat * 0.01f + Params.Saturation;
    if (sat > 0) sat *= q;

    float shift = 0;
    float a = 0;
    float h0 = h;
    float s0 = s;
    if (Params.Mode == AdvancedColorMode::HueBands) {
      shift = HueShift[k];
      // The square of s keeps near-greys out of the lightness change: s = 50 with a band value of
      // 0.4 gives a = 0.1, s = 5 only 0.001.
      a = s * s * 0.0001f * LightnessChange[k];
      // Added after the damping by q, so the band's own change is not held back by it.
      sat += SaturationChange[k];
    } else if (Params.Mode == AdvancedColorMode::BlackAndWhite) {
      a = s * s * 0.0001f * LightnessChange[k];
      if (a < 0) a *= 2.0f;
      // With a tint amount of 0 the saturation becomes 0, and as both changes below are multiples
      // of s0 the node ends up grey. The global saturation is left out in this mode.
      s0 = s * Params.TintAmount;
      h0 = Params.TintHue + 32.0f;
      sat = dSat * 0.01f;
    }

    float lightness = J;
    // An `a` of 0 leaves J as it is. When raising, J = 10 with a = 0.5 gives 10 * 2^0.6, about
    // 15.2, while J = 40 stays at 40 for every `a`.
    if (a > 0) {
      lightness = 10.0f * std::pow(J / 10.0f, 1.0f - 0.6f * a) * std::pow(2.0f, 1.2f * a);
    } else if (a < 0) {
      lightness = 10.0f * std::pow(J / 10.0f, 1.0f - 0.4f * a * J) * std::pow(2.0f, 0.5f * a * J);
    }

    const float v = Params.Vibrance;
    float dv = 0;
    if (v != 0) {
      // p is the protection of the hues around 30 and 324 degrees. With v = 0.5, s0 = 40 and q =
      // 1, an unprotected hue gains 20 and one with p = 0.9 only 2. Decreases use a third of p,
      // and their factor stops at 0 so that saturation is at most removed.
      const float p = std::min(0.9f * e3 + 0.4f * e2, 0.9f);
      dv = v > 0 ? (v * std::max(1.0f - p, 0.0f) * q + 1.0f) * s0 - s0
                 : std::max(1.5f * v * std::max(1.0f - p / 3.0f, 0.0f) + 1.0f, 0.0f) * s0 - s0;
    }
    float ds = 0;
    if (sat > 0) {
      // Increases count half: sat = 1 away from the protected hues adds half of s0. A sat of -1 or
      // less takes all of it away.
      ds = (std::max(1.0f - (0.2f * e3 + 0.1f * e2), 0.0f) * sat * 0.5f + 1.0f) * s0 - s0;
    } else if (sat < 0) {
      ds = std::max(sat + 1.0f, 0.0f) * s0 - s0;
    }
    // Two increases give the larger, two decreases the larger decrease, opposite changes their sum.
    const float lo = std::min(ds, dv);
    const float hi = std::max(ds, dv);
    // Changes of 10 and 4 give 10; -10 and -4 give a cap of -14, below lo, so lo = -10 is taken;
    // 10 and -4 give 6.
    const float capped = std::min(hi, ds + dv);
    const float change = lo <= capped ? capped : lo;

    const float saturation = s0 + change;
    // A shift of 1 turns the hue by 45 degrees.
    const float hue = h0 + 45.0f * shift;
    const Xyz back = Model.ReverseFromSaturation({lightness, saturation, hue});
    const std::array<float, 3> rgb =
        FromXYZ(static_cast<float>(back[0]), static_cast<float>(back[1]), static_cast<float>(back[2]));
    std::array<std::uint16_t, 3> node{};
    for (int i = 0; i < 3; ++i) {
      // Clamping first cuts colours outside sRGB and keeps negative values away from the power
      // function.
      const float encoded = Encode(std::clamp(rgb[i], 0.0f, 1.0f));
      node[i] = static_cast<std::uint16_t>(std::clamp(Truncate(encoded * 65535.0f + 0.5f), 0, 65535));
    }
    // The way back through the model need not give three equal channels, so a node without
    // saturation takes green for all of them.
    if (saturation <= 0) node[0] = node[2] = node[1];
    return node;
  }
};

/// A 16-bit evaluation of a table whose inputs are given in the order of its axes.
template <std::size_t Inputs>
void Evaluate(const InterpTable& table, const std::array<std::uint16_t, Inputs>& in, bool is16, int& red, int& green,
              int& blue) {
  std::array<std::uint16_t, 3> out{};
  // When the table cannot be evaluated the colour stays as it came in.
  if (!table.Evaluate16(in, out)) return;
  const int shift = is16 ? 0 : 8;
  red = out[0] >> shift;
  green = out[1] >> shift;
  blue = out[2] >> shift;
}

/// A channel clamped to its range and widened to the table's 16-bit inputs.
std::uint16_t TableInput(int value, bool is16) {
  if (is16) return static_cast<std::uint16_t>(std::clamp(value, 0, 65535));
  // Puts the value in the middle of the 256 inputs that share its high byte: 200 becomes 51327,
  // and 51327 >> 8 is 200 again. Small interpolation errors therefore do not change the 8-bit
  // result.
  return static_cast<std::uint16_t>(std::clamp(value, 0, 255) * 256 + 127);
}

}  // namespace

// Adds up one plateau per band with bell-shaped flanks, then limits the sum to the values of the
// two bands at the nearest boundary. Entry i belongs to the hue i * 360 / 256.
std::array<float, 256> HueBandCurve(const HueBands& bands) {
  std::array<float, 256> out{};
  for (int i = 0; i < 256; ++i) {
    const double x = i * 360.0 / 256.0;
    double sum = 0;
    // Nine rounds for eight bands: band 0 lies across the ends of the hue circle and is counted at
    // both.
    for (int j = 0; j <= 8; ++j) {
      const double lo = j == 0 ? -33.0 : kBandBoundaries[j - 1] + 10.0;
      const double hi = j == 8 ? 360.0 : kBandBoundaries[j] - 10.0;
      double weight = 1.0;
      // At a boundary, 10 degrees outside the plateau, the weight is exp(-0.5), about 0.61.
      if (x < lo) weight = std::exp(-0.005 * (lo - x) * (lo - x));
      if (x > hi) weight = std::exp(-0.005 * (x - hi) * (x - hi));
      sum += bands[j % 8] * weight;
    }
    int nearest = 0;
    for (int k = 1; k < 8; ++k) {
      if (std::fabs(kBandBoundaries[k] - x) < std::fabs(kBandBoundaries[nearest] - x)) nearest = k;
    }
    const double first = bands[nearest];
    const double second = bands[(nearest + 1) % 8];
    // Two neighbours at 0.5 add up to about 0.61 at their boundary, because the flanks overlap;
    // the clamp brings that back to 0.5. The bands at either side of boundary `nearest` are
    // `nearest` and the one after it.
    out[i] = static_cast<float>(std::clamp(sum, std::min(first, second), std::max(first, second)));
  }
  return out;
}

bool CColorCurveSet::BuildCurves(const std::array<int, 4>& control, int n) try {
  if (n < 1) {
    FreeCurves();
    return false;
  }
  if (!m_Control) m_Control = std::make_unique<std::array<int, 4>>(kDefaultControl);
  // The same controls and length would give the same curves, so they are kept, and views of them
  // stay valid.
  if (*m_Control == control && IsComplete() && std::ssize(m_Curves[0]) == n) return true;
  const auto count = static_cast<std::size_t>(n);
  std::array<std::vector<float>, 6> curves;
  for (auto& curve : curves) curve.assign(count, 0.0f);
  std::vector<float> scratch(count);
  const float a1 = control[2] / 100.0f;
  const float a2 = control[3] / 100.0f;
  // A control of 50 gives a width of 10. The first and third controls shape the bump, the second
  // and fourth the two ends.
  const float w1 = control[0] / 100.0f * 20.0f;
  const float w2 = control[1] / 100.0f * 20.0f;
  const float first = 0.054f * n;
  const float low = 0.001f * n;
  const float high = 0.999f * n;
  // Builds two sets of three curves, the second with a third of the height. Numbers 3 and 6 in
  // Curve are the `rest` curves, which SetParameters takes as vibrance weights for increases and
  // decreases.
  for (int third = 0; third < 2; ++third) {
    const float scale = third == 0 ? 1.0f : 1.0f / 3.0f;
    std::vector<float>& bump = curves[3 * third];
    std::vector<float>& ends = curves[3 * third + 1];
    std::vector<float>& rest = curves[3 * third + 2];
    IP_GaussianCurve(first, 0.0f, a1 * scale, w1, bump);
    IP_GaussianCurve(low, 0.0f, a2 * scale, w2, ends);
    IP_GaussianCurve(high, 0.0f, a2 * scale, w2, scratch);
    for (std::size_t i = 0; i < count; ++i) {
      // One bell near each end, joined by the larger value, since hue 0 and the last entry are
      // neighbours on the circle.
      ends[i] = std::max(ends[i], scratch[i]);
      rest[i] = 1.0f - std::max(bump[i], ends[i]);
    }
  }
  m_Curves = std::move(curves);
  *m_Control = control;
  return true;
} catch (const std::bad_alloc&) {
  FreeCurves();
  return false;
}

void CColorCurveSet::FreeCurves() {
  for (auto& curve : m_Curves) curve = {};
  // Forgetting the controls as well makes the next BuildCurves start from nothing.
  m_Control.reset();
}

// Numbers run from 1 to 6; others give an empty view. A view lasts until the curves are rebuilt or
// freed.
std::span<const float> CColorCurveSet::Curve(int number) const {
  if (number < 1 || number > 6) return {};
  return m_Curves[number - 1];
}

CAdvancedColorProcessor::CAdvancedColorProcessor() : m_CurveSet(std::make_unique<CColorCurveSet>()) {}

CAdvancedColorProcessor::~CAdvancedColorProcessor() = default;

bool CAdvancedColorProcessor::SetParameters(const AdvancedColorParams& params, bool is16, int /*workingSpace*/,
                                            bool with4D) {
  const DeltaTimer timer("CAdvancedColorProcessor::SetParameters");
  if (params.Mode == AdvancedColorMode::HSLCurves) {
    std::span<const float> weight = m_VibranceWeight;
    if (params.Vibrance != 0) {
      // The weights do not depend on the parameters, so they are built once. Their length is 256
      // because ApplyHSLCurves looks them up by its hue index of 0..255.
      if (m_VibranceWeightLength != 256) {
        if (!m_CurveSet->BuildCurves(CColorCurveSet::kDefaultControl, 256)) return false;
        m_VibranceWeightLength = 256;
      }
      weight = m_CurveSet->Curve(params.Vibrance > 0 ? 3 : 6);
    }
    m_VibranceWeight = weight;
    m_SaturationPercent = Truncate(params.Saturation * 100.0f + 0.5f);
    m_Vibrance = params.Vibrance;
    m_HueCurve = params.HueCurve;
    m_SaturationCurve = params.SaturationCurve;
    m_BrightnessCurve = params.BrightnessCurve;
    const auto nonZero = [](const HueIndexCurve& curve) {
      return std::ranges::any_of(curve, [](int value) { return value != 0; });
    };
    m_CurvesActive = nonZero(m_HueCurve) || nonZero(m_SaturationCurve) || nonZero(m_BrightnessCurve);
  } else if (!BuildTables(params, with4D)) {
    return false;
  }
  // Set only after the steps that can fail, so a false result leaves the previous mode and depth
  // in force.
  m_Mode = params.Mode;
  m_Is16 = is16;
  m_MaxValue = is16 ? 65535 : 255;
  m_Use4D = params.Mode != AdvancedColorMode::HSLCurves && with4D;
  return true;
}

bool CAdvancedColorProcessor::BuildTables(const AdvancedColorParams& params, bool with4D) try {
  // Tables are created once and then refilled by later calls; the 4-D one is made when it is first
  // asked for.
  if (!m_Table3D) {
    auto table = std::make_unique<InterpTable>(3, kGrid, 3, 0);
    if (!table->IsValid()) return false;
    m_Table3D = std::move(table);
  }
  if (with4D && !m_Table4D) {
    constexpr std::array<std::uint32_t, 4> kPoints = {kSaturationSteps, kGrid, kGrid, kGrid};
    auto table = std::make_unique<InterpTable>(4, kPoints, 3, 0);
    if (!table->IsValid()) return false;
    m_Table4D = std::move(table);
  }
  // The D65 white, scaled to 100 in single precision.
  const std::unique_ptr<CieCam02Model> model = CieCam02Model::Create({.WhiteX = 0.95047f * 100.0f,
                                                                      .WhiteY = 100.0f,
                                                                      .WhiteZ = 1.08883f * 100.0f,
                                                                      .Yb = 20,
                                                                      .La = 4,
                                                                      .Surround = 1,
                                                                      .D = 1.0});
  if (!model) return false;
  const std::array<float, 256> hueShift = HueBandCurve(params.HueShiftBands);
  const std::array<float, 256> saturationChange = HueBandCurve(params.SaturationBands);
  const std::array<float, 256> lightnessChange = HueBandCurve(params.LightnessBands);
  const NodeBuild build{params, *model, hueShift, saturationChange, lightnessChange};

  // Worked out apart from the tables, so that a failure leaves them as they were.
  std::vector<std::uint16_t> nodes3(kNodes * 3);
  std::vector<std::uint16_t> nodes4(with4D ? kSaturationSteps * kNodes * 3 : 0);
  // Each node has its own place in the vectors, so rows never write to the same elements.
  ForEachRow(kGrid, [&](int r) {
    for (int g = 0; g < kGrid; ++g) {
      for (int b = 0; b < kGrid; ++b) {
        // Red varies slowest: (1, 2, 3) is node (8 + 2) * 8 + 3 = 83. In the 4-D table each
        // saturation step adds a block of 512 nodes in front.
        const int node = (r * kGrid + g) * kGrid + b;
        // Steps 0, 1, 2 stand for a local saturation of -100, 0 and +100. Without the 4-D table
        // only the middle one is computed, and it is the one that fills the 3-D table.
        for (int i = with4D ? 0 : 1; i < (with4D ? kSaturationSteps : 2); ++i) {
          const int dSat = MulDiv(i - 1, 100, 1);
          const std::array<std::uint16_t, 3> rgb = build.Node(r, g, b, static_cast<float>(dSat));
          if (dSat == 0) std::ranges::copy(rgb, nodes3.begin() + node * 3);
          if (with4D) std::ranges::copy(rgb, nodes4.begin() + (i * kNodes + node) * 3);
        }
      }
    }
  });
  std::ranges::copy(nodes3, m_Table3D->Nodes16().begin());
  if (with4D) std::ranges::copy(nodes4, m_Table4D->Nodes16().begin());
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

void CAdvancedColorProcessor::ApplyLUT(int& red, int& green, int& blue) const {
  if (!m_Table3D) return;
  const std::array in = {TableInput(red, m_Is16), TableInput(green, m_Is16), TableInput(blue, m_Is16)};
  Evaluate(*m_Table3D, in, m_Is16, red, green, blue);
}

void CAdvancedColorProcessor::ApplyLUTWithSaturation(int& red, int& green, int& blue, int localSaturation) const {
  // No local change needs only the 3-D table. Any other value needs the 4-D one, and without it
  // the colour is left unchanged.
  if (localSaturation == 0) {
    ApplyLUT(red, green, blue);
    return;
  }
  if (!m_Use4D || !m_Table4D) return;
  // Spreads -100..100 over the axis: -100 gives 0, 50 gives 49151 and 100 gives 65535.
  const auto saturation = static_cast<std::uint16_t>(MulDiv(std::clamp(localSaturation, -100, 100) + 100, 65535, 200));
  const std::array in = {saturation, TableInput(red, m_Is16), TableInput(green, m_Is16), TableInput(blue, m_Is16)};
  Evaluate(*m_Table4D, in, m_Is16, red, green, blue);
}

void CAdvancedColorProcessor::ApplyHSLCurves(int& red, int& green, int& blue, int saturationPercent) const {
  const int top = m_MaxValue;
  red = std::clamp(red, 0, top);
  green = std::clamp(green, 0, top);
  blue = std::clamp(blue, 0, top);
  const Hsl hsl = m_Is16 ? RGBToHSL16(red, green, blue) : RGBToHSL8(red, green, blue);
  // A grey has no hue to look the curves up with, and the desaturation below divides by S.
  if (hsl.IsGrey()) return;
  const int k = std::clamp(Nearest(hsl.H * 255.0f), 0, 255);
  const float S = hsl.S;
  float S1 = S;
  int shift = 0;
  if (m_CurvesActive || saturationPercent != 0) {
    const auto p = static_cast<float>(std::int64_t{saturationPercent} + m_SaturationCurve[k]);
    // Decreases are in percent, so -50 halves S; increases are in 64ths, so 64 doubles it. The sum
    // is formed in 64 bits so that it cannot overflow.
    S1 = p < 0 ? S * (1.0f + p * 0.01f) : S * (1.0f + p * 0.015625f);
    shift = m_HueCurve[k];
  }
  if (m_Vibrance != 0 && std::ssize(m_VibranceWeight) > k) {
    const float w = m_Vibrance * m_VibranceWeight[k];
    // Vibrance fades as S nears 1: with S = 0.5 and w = 0.5 the factor is 1.5, with S = 1 it is 1.
    if (w > 0) S1 *= (1.0f - S) * w * 2.0f + 1.0f;
    if (w < 0) S1 += w * S * 1.2f;
  }
  // Increases are made in HSL, decreases by the mix below. A hue shift with a decrease goes
  // through both: HSL turns the hue at the old S, then the mix takes saturation away.
  const bool more = S1 >= S;
  S1 = more ? std::clamp(S1, 0.0f, 1.0f) : std::max(S1, 0.0f);
  if (shift != 0 || more) {
    // The shift is in 256ths of the circle: 64 turns the hue back by a quarter.
    float hue = hsl.H - static_cast<float>(shift) / 256.0f;
    if (hue < 0) hue += 1.0f;
    if (hue > 1) hue -= 1.0f;
    const Hsl adjusted{.H = std::clamp(hue, 0.0f, 1.0f), .S = more ? S1 : S, .L = hsl.L};
    if (m_Is16) {
      const Rgba64 rgb = HSLToRGB16(adjusted);
      red = rgb.R, green = rgb.G, blue = rgb.B;
    } else {
      const Bgr24 rgb = HSLToRGB8(adjusted);
      red = rgb.R, green = rgb.G, blue = rgb.B;
    }
  }
  if (!more) {
    // Desaturation mixes each channel towards a luminance in 256ths.
    const float f = S1 / S;
    const float u = 1.0f - f;
    // The weights 79, 156 and 21 add up to 256. For (200, 100, 100) and f = 0.5 they become 40, 78
    // and 10, the luminance share is 65, and red ends at 165, the others at 115.
    const int luminance = (Nearest(79.0f * u) * red + Nearest(156.0f * u) * green + Nearest(21.0f * u) * blue) >> 8;
    for (int* channel : {&red, &green, &blue}) {
      *channel = std::clamp(Nearest(static_cast<float>(*channel) * f + static_cast<float>(luminance)), 0, top);
    }
  }
  // The curve counts in 8-bit steps, so 16-bit colours need 256 times as much.
  const std::int64_t brightness = std::int64_t{m_BrightnessCurve[k]} * (m_Is16 ? 256 : 1);
  if (brightness != 0) {
    const float lightness = hsl.L > 0.5f ? 1.0f - hsl.L : hsl.L;
    // Makes the change fade towards black and white: at a distance of 0.4 from the nearer end w is
    // 1 and the factor below 0.8, at a distance of 0 w is about 5.1 and the factor almost 0.
    const float w = std::pow(4.8f, -2.6f * (lightness - 0.4f));
    // Uses the saturation from before the changes. A curve value of 10 at S = 0.5 and a factor of
    // 0.8 adds 8 to each 8-bit channel.
    const int d = Nearest(static_cast<float>(brightness) * 2.0f * (1.0f - 0.2f * w) * S);
    for (int* channel : {&red, &green, &blue})
      *channel = static_cast<int>(std::clamp<std::int64_t>(*channel + std::int64_t{d}, 0, top));
  }
}

}  // namespace qor
