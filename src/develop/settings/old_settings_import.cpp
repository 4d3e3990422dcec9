#include "develop/settings/old_settings_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>

#include "develop/settings/develop_settings_text.h"
#include "platform/rounding.h"

namespace qor {
namespace {

class OldDocument {
 public:
  explicit OldDocument(const CVARNOXMLParser& document) : m_Document(document) {}

  /// A missing key reads as `fallback`.
  int Int(const std::string& key, int fallback = 0) const {
    int value = fallback;
    m_Document.GetInt(key, value);
    return value;
  }
  bool ReadInt(const std::string& key, int& value) const { return m_Document.GetInt(key, value); }
  double Float(const std::string& key) const {
    double value = 0.0;
    m_Document.GetFloat(key, value);
    return value;
  }
  bool ReadFloat(const std::string& key, double& value) const { return m_Document.GetFloat(key, value); }
  bool ReadCurve(const std::string& key, LevelCurve& curve) const {
    int count = 0;
    return m_Document.GetFloatArray(key, curve, count);
  }
  std::optional<std::string> String(const std::string& key) const { return m_Document.GetStringCopy(key); }

 private:
  const CVARNOXMLParser& m_Document;
};

/// The key stems of the four curves, in the order of ToneChannel.
constexpr const char* kCurveNames[] = {"RGB", "Red", "Green", "Blue"};
constexpr const char* kLevelNames[] = {"Luminance", "Red", "Green", "Blue"};

/// Stores the node counts of the four curves drawn in a curve control and, with `readNodes`, their nodes: node (x, y)
/// of a control W x H, y downwards, is the point (x / W, 1 - y / H). A channel whose count does not fit the arrays
/// keeps its curve, and so does every channel when its nodes are to be read from a control without a size: nodes
/// that cannot be placed must not leave a count over nodes of another curve.
void ReadDrawnCurves(const OldDocument& document, ToneCurveGroup& group, const std::string& countSuffix,
                     const std::string& nodeInfix, int width, int height, bool readNodes) {
  if (readNodes && (width < 1 || height < 1)) return;
  for (int c = 0; c < 4; ++c) {
    ChannelToneCurve& channel = group.Channels[c];
    const int count = document.Int(std::string("Num") + kCurveNames[c] + "Nodes" + countSuffix);
    if (count > kCurveSize) continue;
    channel.NodeCount = std::max(count, 0);
    if (!readNodes) continue;
    const std::string stem = std::string(kCurveNames[c]) + "Nodes" + nodeInfix;
    for (int i = 0; i < channel.NodeCount; ++i) {
      const int x = document.Int(stem + "X" + std::to_string(i));
      const int y = document.Int(stem + "Y" + std::to_string(i));
      channel.NodesX[i] = static_cast<double>(x) / width;
      channel.NodesY[i] = 1.0 - static_cast<double>(y) / height;
    }
  }
}

bool Identical(const ToneCurveGroup& a, const ToneCurveGroup& b) {
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): identical is the same bits, NaN and the sign of 0 included.
  const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof(x)) == 0; };
  return same(a.Active, b.Active) && same(a.Version, b.Version) &&
         same(a.UseLegacyCameraCurve, b.UseLegacyCameraCurve) &&
         std::ranges::equal(a.Channels, b.Channels, [&](const ChannelToneCurve& p, const ChannelToneCurve& q) {
           return same(p.NodeCount, q.NodeCount) && same(p.NodesX, q.NodesX) && same(p.NodesY, q.NodesY) &&
                  same(p.BlackPoint, q.BlackPoint) && same(p.Gamma, q.Gamma) && same(p.WhitePoint, q.WhitePoint);
         });
}

void ImportCurves(const OldDocument& document, CDevelopParams& params) {
  ToneCurveGroup& tone = params.ToneCurves;
  ReadDrawnCurves(document, tone, "", "", document.Int("CurveControlWidth"), document.Int("CurveControlHeight"), true);
  for (int c = 0; c < 4; ++c) {
    ChannelToneCurve& channel = tone.Channels[c];
    const std::string name = kLevelNames[c];
    document.ReadFloat(name + "Gamma", channel.Gamma);
    document.ReadInt(name + "Black", channel.BlackPoint);
    document.ReadInt(name + "White", channel.WhitePoint);
  }

  // The counts of the camera curves are taken in any case; the curves themselves only when all four have nodes
  // enough and were drawn in a control that has a size, as the drawn nodes then stand nowhere.
  ToneCurveGroup& camera = params.BrightnessContrastCurves;
  ReadDrawnCurves(document, camera, "Ex", "Ex", 0, 0, false);
  const int cameraWidth = document.Int("CurveControlWidthEx");
  const int cameraHeight = document.Int("CurveControlHeightEx");
  if (std::ranges::all_of(camera.Channels, [](const ChannelToneCurve& c) { return c.NodeCount >= 2; }) &&
      cameraWidth >= 1 && cameraHeight >= 1) {
    camera.Active = 1;
    camera.UseLegacyCameraCurve = 1;
    ReadDrawnCurves(document, camera, "Ex", "Ex", cameraWidth, cameraHeight, true);
  }

  const ToneCurveGroup untouched = CDevelopParams().ToneCurves;
  if (document.Int("CurveMode") == 0) {
    // The old tools drew the one curve set as the camera curve.
    camera = tone;
    camera.Active = 1;
    camera.UseLegacyCameraCurve = 1;
    tone = untouched;
    tone.Active = 0;
  } else if (!Identical(tone, untouched)) {
    tone.Active = 1;
  }
}

void ImportCrop(const OldDocument& document, CDevelopParams& params) {
  CropGroup& crop = params.Crop;
  document.ReadInt("ConstrainCroppingProportion", crop.ProportionConstrained);
  document.ReadInt("UseOriginalCroppingProportion", crop.ProportionConstrainedOriginal);
  if (document.Int("IsCropAreaDefined") == 0) return;

  std::array<double, 8> corners{};
  for (int i = 0; i < 4; ++i) {
    corners[2 * i] = document.Float("Point" + std::to_string(2 * i) + "_X");
    corners[2 * i + 1] = document.Float("Point" + std::to_string(2 * i) + "_Y");
  }
  // Corners that make no rectangle leave the whole image and no angle.
  if (const std::optional<StraightenedCrop> turned = CornersToCropAndStraighten(corners)) {
    params.Rotation.StraightenAngle = turned->Angle;
    crop.Left = turned->Left;
    crop.Top = turned->Top;
    crop.Right = turned->Right;
    crop.Bottom = turned->Bottom;
    crop.Automatic = 0;
    crop.Active = 1;
  }

  double proportion = 0.0;
  const std::optional<Fraction> fraction =
      document.ReadFloat("CroppingProportion", proportion) ? ApproximateFraction(proportion, 200) : std::nullopt;
  if (fraction) {
    crop.ProportionNum = fraction->Numerator;
    crop.ProportionDen = fraction->Denominator;
  } else {
    crop.ProportionNum = 0;
    crop.ProportionDen = 0;
    crop.ProportionConstrained = 0;
  }
}

void ImportLocalContrast(const OldDocument& document, LightingGroup& lighting) {
  if (document.Int("LCE-UseResponseCurves") == 0) return;
  lighting.Active = 1;
  lighting.UseResponseCurves = 1;
  const struct {
    const char* Key;
    LevelCurve& Curve;
    int& IsAutoCurve;
  } curves[] = {{"LCE-BrighteningResponseCurve", lighting.BrighteningCurve, lighting.Advanced.IsAutoBrightenCurve},
                {"LCE-DarkeningResponseCurve", lighting.DarkeningCurve, lighting.Advanced.IsAutoDarkenCurve}};
  for (const auto& [key, curve, isAutoCurve] : curves) {
    curve.fill(1.0);
    document.ReadCurve(key, curve);
    if (std::ranges::any_of(curve, [](double gain) { return gain != 1.0; })) {
      lighting.Active = 1;
      lighting.HasCurves = 1;
      lighting.Mode = 2;
      isAutoCurve = 0;
    }
  }
}

void ImportColorProfile(const OldDocument& document, ColorProfileGroup& profile, DevelopGroupMask& groups) {
  document.ReadInt("UseColorSpace", profile.Active);
  // Like every key without a default of its own, a missing colour space reads as empty: a name that the stored RAW
  // defaults gave is not taken for the old text's.
  std::string path = document.String("ColorSpace").value_or("");
  path.resize(std::min(path.size(), kMaxProfileName));
  const std::size_t separator = path.find_last_of("\\/:");
  profile.ProfileName = separator == std::string::npos ? path : path.substr(separator + 1);
  if (!IsKnownColorSpaceProfile(profile.ProfileName)) {
    profile.Active = 0;
    profile.ProfileName.clear();
    groups.Set(DevelopGroup::ColorProfile, false);
  }
}

}  // namespace

bool ImportOldDevelopSettings(const CVARNOXMLParser& source, CDevelopParams& params, DevelopGroupMask& groups) {
  params.Reset(true);
  const OldDocument document(source);
  int exposure = 0;
  if (!document.ReadInt("ExposureCompensationAmount", exposure)) return false;

  ExposureGroup& tone = params.Exposure;
  tone.Exposure = exposure / 100.0;
  tone.HighlightRecovery = document.Int("HighlightRecovery") / 100.0;
  tone.FillLight = document.Int("FillLight") / 100.0;
  tone.Contrast = document.Int("ContrastCompensationAmount");
  tone.Saturation = document.Int("Saturation");
  tone.Vibrance = 0;
  tone.Active = tone.Exposure != 0.0 || tone.HighlightRecovery != 0.0 || tone.FillLight != 0.0 || tone.Contrast != 0 ||
                        tone.Saturation != 0
                    ? 1
                    : 0;

  WhiteBalanceGroup& balance = params.WhiteBalance;
  balance.AsShot = document.Int("UseMultipliersForAsShotWhiteBalance");
  if (balance.AsShot == 0) {
    balance.Temperature = document.Int("WBTemperature", 5000);
    balance.Tint = document.Int("WBTint");
  }
  balance.Strength = 100;
  balance.Active = balance.AsShot == 0 ? 1 : 0;

  ImportCurves(document, params);

  SharpeningGroup& sharpening = params.Sharpening;
  document.ReadInt("USMAmount", sharpening.Amount);
  document.ReadInt("USMRadius", sharpening.Radius);
  document.ReadInt("USMThreshold", sharpening.Threshold);
  sharpening.MaskAmount = 0;
  sharpening.Active = sharpening.Amount != 0 ? 1 : 0;

  NoiseReductionGroup& noise = params.NoiseReduction;
  const int noiseAmount = document.Int("NRAmount");
  noise.Luma = noiseAmount / 200.0;
  noise.Color = document.Int("NRColor") / 175.0;
  noise.LumaStrength = 0.5;
  noise.Active = noiseAmount != 0 ? 1 : 0;

  RotationGroup& rotation = params.Rotation;
  switch (document.Int("Rotation")) {
    case 90: rotation.Rotate90 = 1; break;
    case 180: rotation.Rotate90 = 2; break;
    case 270: rotation.Rotate90 = -1; break;
    default: rotation.Rotate90 = 0; break;
  }
  ImportCrop(document, params);
  rotation.Active = rotation.StraightenAngle != 0.0 || rotation.Rotate90 != 0 ? 1 : 0;

  ImportLocalContrast(document, params.Lighting);
  ImportColorProfile(document, params.ColorProfile, groups);
  return true;
}

std::optional<StraightenedCrop> CornersToCropAndStraighten(std::span<const double, 8> corners) {
  std::array<DoublePoint, 4> p;
  for (int i = 0; i < 4; ++i) p[i] = {corners[2 * i], corners[2 * i + 1]};

  StraightenedCrop result;
  std::array<DoublePoint, 4> uv;
  if (p[0].X == p[1].X || p[0].X == p[2].X || p[0].X == p[3].X) {
    for (int i = 0; i < 4; ++i) uv[i] = {p[i].X, 1.0 - p[i].Y};
  } else {
    // The width-to-height ratio of the image for which the two edges at corner 0 are perpendicular.
    const double s = std::sqrt(-((p[3].Y - p[0].Y) * (p[1].Y - p[0].Y)) / ((p[3].X - p[0].X) * (p[1].X - p[0].X)));
    for (DoublePoint& corner : p) corner.X *= s;

    int lowest = 1;
    for (const int i : {2, 3, 0}) {
      if (p[i].Y < p[lowest].Y) lowest = i;
    }
    const DoublePoint& next = p[(lowest + 1) % 4];
    const DoublePoint& previous = p[(lowest + 3) % 4];
    const double nextAngle = GetLineAngle(p[lowest], next);
    const double previousAngle = GetLineAngle(p[lowest], previous);
    const bool takeNext = std::fabs(nextAngle) < std::fabs(previousAngle);
    double angle = takeNext ? nextAngle : previousAngle;
    if ((takeNext ? next : previous).X < p[lowest].X) angle = -angle;
    result.Angle = angle * 180.0 / std::numbers::pi;

    const Extent box = GetRotatedExtent(s, 1.0, result.Angle);
    for (int i = 0; i < 4; ++i) {
      const double x = p[i].X - s / 2;
      const double y = p[i].Y - 0.5;
      const double turnedX = x * std::cos(-angle) - y * std::sin(-angle);
      const double turnedY = y * std::cos(-angle) + x * std::sin(-angle);
      uv[i] = {(turnedX + box.Width / 2) / box.Width, 1.0 - (turnedY + box.Height / 2) / box.Height};
    }
  }
  result.Left = result.Top = 1.0;
  result.Right = result.Bottom = 0.0;
  for (const DoublePoint& corner : uv) {
    result.Left = std::min(result.Left, corner.X);
    result.Top = std::min(result.Top, corner.Y);
    result.Right = std::max(result.Right, corner.X);
    result.Bottom = std::max(result.Bottom, corner.Y);
  }
  const bool finite = std::isfinite(result.Angle) && std::ranges::all_of(uv, [](const DoublePoint& corner) {
                        return std::isfinite(corner.X) && std::isfinite(corner.Y);
                      });
  return finite ? std::optional(result) : std::nullopt;
}

std::optional<Fraction> ApproximateFraction(double value, int maxDenominator) {
  constexpr double kLimit = 2147483647.0;
  if (!(std::fabs(value) < kLimit)) return std::nullopt;
  // The expansion runs on the magnitude: on a negative value the convergents' denominators alternate in sign, so the
  // limit would stop only every other one and let the rest grow past it. The sign goes to the numerator.
  std::int64_t p = 1, pPrevious = 0, q = 0, qPrevious = 1;
  double x = std::fabs(value);
  std::int64_t a = Truncate<std::int64_t>(x);
  for (;;) {
    p = std::exchange(pPrevious, p) + p * a;
    q = std::exchange(qPrevious, q) + q * a;
    if (x == static_cast<double>(a)) break;
    x = 1.0 / (x - static_cast<double>(a));
    if (x > kLimit) break;
    a = Truncate<std::int64_t>(x);
    if (q * a + qPrevious > maxDenominator) break;
  }
  if (!std::in_range<int>(p) || !std::in_range<int>(q)) return std::nullopt;
  return Fraction{static_cast<int>(value < 0.0 ? -p : p), static_cast<int>(q)};
}

Extent GetRotatedExtent(double width, double height, double angleDegrees) {
  double d = angleDegrees;
  if (d < 0.0) d += 360.0;
  if (d > 90.0 && d < 180.0) {
    d = 180.0 - d;
  } else if (d >= 270.0) {
    d = 360.0 - d;
  }
  const double b = d * std::numbers::pi / 180.0;
  return {std::fabs(width * std::cos(b) + height * std::sin(b)), std::fabs(width * std::sin(b) + height * std::cos(b))};
}

double GetLineAngle(DoublePoint p0, DoublePoint p1) {
  const double dx = p1.X - p0.X;
  const double dy = p1.Y - p0.Y;
  return std::asin(dy / std::sqrt(dx * dx + dy * dy));
}

}  // namespace qor
