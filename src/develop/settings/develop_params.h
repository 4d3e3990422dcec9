// The complete settings of one Develop render: every slider, curve, crop and local edit. Each group's fields are
// named as the settings text keys them: "Exposure.Treatment" is Exposure.Treatment. Defaults are those after Reset.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "develop/settings/overlay_list.h"
#include "effects/framework/filter_params.h"
#include "effects/framework/params/noise_params.h"
#include "image/dib.h"
#include "platform/win32_types.h"

namespace qor {

/// The number of entries of every node array, curve and table of 256 levels.
inline constexpr int kCurveSize = 256;

using CurveNodes = std::array<double, kCurveSize>;
using LevelCurve = std::array<double, kCurveSize>;
using IntLevelCurve = std::array<int, kCurveSize>;
using BandValues = std::array<int, 8>;

enum class SettingsPlatform : int { Mac = 0, Windows = 1 };

struct ExposureGroup {
  int Active = 0;
  int Version = 7;
  int Treatment = 0;
  /// In EV.
  double Exposure = 0.0;
  double HighlightRecovery = 0.0;
  double FillLight = 0.0;
  int Contrast = 0;
  /// The black and the white level on a 0-255 scale. No key.
  int LowLevel = 0;
  int HighLevel = 255;
  int Saturation = 0;
  int Vibrance = 0;
  double ClarityStrength = 0.0;
  /// No key; carried and compared only.
  int MidValue = 50;
};

struct WhiteBalanceGroup {
  int Active = 0;
  int Version = 7;
  /// 1: the camera's white balance; Temperature and Tint then do not count.
  int AsShot = 1;
  /// In kelvin.
  int Temperature = 4990;
  int Tint = 0;
  /// In per cent.
  int Strength = 100;
};

/// Sliders, node counts and node arrays are in the order saturation, brightness, hue; the curves in the order
/// saturation, hue, brightness. A node curve holds its nodes, X from 0 to 1, in the first NodeCount entries.
struct AdvancedHSLGroup {
  int Active = 0;
  int Version = 7;
  /// -1: no mode chosen.
  int Mode = -1;
  IntLevelCurve SaturationCurve{};
  IntLevelCurve HueCurve{};
  IntLevelCurve BrightnessCurve{};
  BandValues SaturationSliders{};
  BandValues BrightnessSliders{};
  BandValues HueSliders{};
  int NumSaturationNodes = 2;
  int NumBrightnessNodes = 2;
  int NumHueNodes = 2;
  CurveNodes SaturationNodesX = {0.0, 1.0};
  CurveNodes SaturationNodesY = {0.5, 0.5};
  CurveNodes BrightnessNodesX = {0.0, 1.0};
  CurveNodes BrightnessNodesY = {0.5, 0.5};
  CurveNodes HueNodesX = {0.0, 1.0};
  CurveNodes HueNodesY = {0.5, 0.5};
  int VerticalSaturation = 0;
  int VerticalBrightness = 0;
  int VerticalHue = 0;
};

struct AdvancedBlackAndWhiteGroup {
  int Active = 0;
  int Version = 7;
  BandValues BrightnessBandValues{};
  int TintAmount = 0;
  int TintHue = 0;
};

struct ColorProfileGroup {
  int Active = 0;
  int Version = 7;
  /// A file name; the settings text carries at most kMaxProfileName characters.
  std::string ProfileName;
};

inline constexpr std::size_t kMaxProfileName = 259;

/// One tone curve of one channel: only the first NodeCount nodes count.
struct ChannelToneCurve {
  int NodeCount = 0;
  CurveNodes NodesX{};
  CurveNodes NodesY{};
  int BlackPoint = 0;
  double Gamma = 1.0;
  int WhitePoint = 255;
};

enum class ToneChannel : int { RGB = 0, R = 1, G = 2, B = 3 };

/// ToneCurves and BrightnessContrastCurves. The default is that of BrightnessContrastCurves: no nodes.
struct ToneCurveGroup {
  int Active = 0;
  int Version = 7;
  int UseLegacyCameraCurve = 0;
  /// In the order of ToneChannel.
  std::array<ChannelToneCurve, 4> Channels{};

  ChannelToneCurve& operator[](ToneChannel channel) { return Channels[static_cast<int>(channel)]; }
  const ChannelToneCurve& operator[](ToneChannel channel) const { return Channels[static_cast<int>(channel)]; }

  /// The default of ToneCurves: every channel the straight line from (0, 0) to (1, 1).
  static ToneCurveGroup Straight();
};

/// A record built in code must set HasCurves to 0 for the Simple, Vexlo and Advanced values to act: by default the
/// two stored curves (flat, 1.0) are what a render uses.
struct LightingGroup {
  struct SimpleValues {
    double Shadows = 0.0;
    double Midtones = 0.0;
    double Highlights = 0.0;
  };
  struct VexloValues {
    double Brightening = 0.0;
    double Darkening = 0.0;
    /// How many entries of the two EQ arrays count, at most 16.
    int NumEQPoints = 0;
    std::array<double, 16> BrighteningEQPoints{};
    std::array<double, 16> DarkeningEQPoints{};
    int IsAutoBrightenCurve = 1;
    int IsAutoDarkenCurve = 1;
  };
  struct AdvancedValues {
    double BrighteningComp = 0.0;
    double DarkeningComp = 0.0;
    double BrighteningAmp = 1.0;
    double DarkeningAmp = 1.0;
    int IsAutoBrightenCurve = 1;
    int IsAutoDarkenCurve = 1;
  };

  int Active = 0;
  int Version = 7;
  /// -1: no mode chosen.
  int Mode = -1;
  /// 1: the two curves below are valid. No key: the reader sets it when the text holds both curves whole.
  int HasCurves = 1;
  /// Gains per 8-bit level, 1.0 = none.
  LevelCurve BrighteningCurve = Flat(1.0);
  LevelCurve DarkeningCurve = Flat(1.0);
  /// Renders in a single scale. No key: set by the import of old texts.
  int UseResponseCurves = 0;
  SimpleValues Simple;
  VexloValues Vexlo;
  AdvancedValues Advanced;

  static constexpr LevelCurve Flat(double value) {
    LevelCurve curve{};
    curve.fill(value);
    return curve;
  }
};

struct SharpeningGroup {
  int Active = 0;
  int Version = 7;
  int Amount = 0;
  int Radius = 2;
  int Threshold = 0;
  int MaskAmount = 0;
  int Detail = 50;
};

/// The pyramid denoiser's settings from LumaAmountFactor on. No keys: Reset takes them from a new
/// CPyramidNoiseRemovalParams.
struct PyramidNoiseSettings {
  double LumaAmountFactor = 0.0;
  PyramidNoiseLevels LumaLevels{};
  PyramidNoiseLevels ChromaLevels{};

  static PyramidNoiseSettings Of(const CPyramidNoiseRemovalParams& params);
};

struct NoiseReductionGroup {
  int Active = 0;
  int Version = 7;
  double Luma = 0.0;
  double LumaStrength = 1.0;
  double Color = 0.0;
  PyramidNoiseSettings Pyramid = PyramidNoiseSettings::Of(CPyramidNoiseRemovalParams());
};

struct ChromaticAberrationGroup {
  int bActive = 0;
  int Version = 7;
  int nRedCyan = 0;
  int nBlueYellow = 0;
  int nDefringeStrength = 0;
  int nDefringeRadius = 1;
  int nDefringeColor = 50;
  /// No keys; only copies carry them. Reset clears only the first.
  std::array<int, 9> Spare{};
};

struct LensDistortionGroup {
  int bActive = 0;
  int Version = 7;
  int nCorrection = 0;
  int bLegacyScaleCalculation = 0;
};

struct RotationGroup {
  int Active = 0;
  int Version = 7;
  /// Quarter turns clockwise: 1 = 90 degrees, 2 = 180, -1 = 270, 0 = none.
  int Rotate90 = 0;
  /// In degrees.
  double StraightenAngle = 0.0;
};

struct PerspectiveGroup {
  int Active = 0;
  int Version = 7;
  int Vertical = 0;
  int Horizontal = 0;
  int TrapezoidH = 0;
  int TrapezoidV = 0;
};

struct VignetteGroup {
  int Active = 0;
  int Version = 7;
  int Radius = 50;
  int Strength = 0;
};

struct PostCropVignetteGroup {
  int Active = 0;
  int Version = 7;
  double Strength = 0.0;
  double Radius = 0.5;
  double Feathering = 0.5;
  double Roundness = 0.0;
};

struct SoftFocusGroup {
  int Active = 0;
  int Version = 7;
  double Strength = 0.0;
  double Brightness = 0.0;
  double Contrast = 0.0;
  double TonalWidth = 0.5;
};

/// The settings text keys its version "CrossProcess.Version".
struct StyleGroup {
  int Active = 0;
  int Version = 7;
  double CrossProcessStrength = 0.0;
};

/// Edges are fractions of the image's width and height.
struct CropGroup {
  int Active = 0;
  int Version = 7;
  int Automatic = 1;
  double Left = 0.0;
  double Top = 0.0;
  double Right = 1.0;
  double Bottom = 1.0;
  int ProportionConstrained = 1;
  /// 1: keep the image's own proportion; ProportionNum and ProportionDen then do not count.
  int ProportionConstrainedOriginal = 1;
  int ProportionOrientation = 2;
  int ProportionNum = 0;
  int ProportionDen = 0;
};

struct DoublePoint {
  double X = 0.0;
  double Y = 0.0;
};

/// One entry per corrected eye in each of the three vectors, which have equal lengths.
struct RedEyeGroup {
  std::vector<DoublePoint> EyePositions;
  std::vector<double> EyeSizes;
  std::vector<double> EyeDarkeningAmounts;
  int Active = 0;
  int Version = 7;
};

/// The clone and heal strokes, and the pending stroke of the repair mode. Copies share the image.
struct CloneHealSettings {
  int Active = 0;
  int Version = 7;
  /// One stroke instruction per string, in order.
  std::vector<std::string> Strokes;
  /// The pending stroke's mask, which the host attaches. Reset keeps it.
  DIBHandle Image;
  /// Where the pending stroke lies on the view image.
  RECT ImageRect{};
  /// The pending stroke's source and target points on its mask.
  POINT Offset1{};
  POINT Offset2{};
};

/// Keeps its Version and Active at its end.
struct SplitToneGroup {
  int ShadowsHue = 0;
  int ShadowsSaturation = 0;
  int HighlightsHue = 0;
  int HighlightsSaturation = 0;
  int Balance = 0;
  int Version = 7;
  int Active = 0;
};

/// The settings record of a Develop render. It travels through CImageFilter::Apply as the effect's record, and owns
/// what it holds: copies copy everything but the images, which they share.
class CDevelopParams : public CFilterParams {
 public:
  /// Every group at its defaults; for a RAW source Sharpening is on with amount 75, and the stored "Generic" RAW
  /// defaults apply.
  explicit CDevelopParams(bool forRaw = false);
  CDevelopParams(const CDevelopParams&) = default;
  CDevelopParams& operator=(const CDevelopParams&) = default;
  ~CDevelopParams() override = default;

  /// A new record, for the effect framework.
  std::unique_ptr<CFilterParams> Clone() const override { return std::make_unique<CDevelopParams>(*this); }

  /// Every group to its defaults, as in a new record of the same kind, but for what a reset keeps: the CloneHeal
  /// image, the list records' values and ShowMask flags, the lists' TransformPending flags, and the last eight
  /// spare words of ChromaticAberration. The base's fields are not touched.
  void Reset(bool forRaw = false);
  /// The crop of a new record.
  static void ResetCrop(CropGroup& crop);

  /// Group by group under each group's rules, which compare only what a render would see differently. The base's
  /// fields are not compared (that is CFilterParams::IsEqual).
  friend bool operator==(const CDevelopParams& a, const CDevelopParams& b);

  /// One comparer per group, which a render calls on its own to see which caches stay valid. Doubles compare with
  /// IsNearlyEqual.
  static bool IsEqualExposure(const ExposureGroup& a, const ExposureGroup& b);
  static bool IsEqualWhiteBalance(const WhiteBalanceGroup& a, const WhiteBalanceGroup& b);
  static bool IsEqualAdvancedHSL(const AdvancedHSLGroup& a, const AdvancedHSLGroup& b);
  static bool IsEqualBlackAndWhite(const AdvancedBlackAndWhiteGroup& a, const AdvancedBlackAndWhiteGroup& b);
  static bool IsEqualColorProfile(const ColorProfileGroup& a, const ColorProfileGroup& b);
  static bool IsEqualCurveSet(const ToneCurveGroup& a, const ToneCurveGroup& b);
  static bool IsEqualToneCurve(const ChannelToneCurve& a, const ChannelToneCurve& b);
  /// Not symmetric: HasCurves counts unless b's Mode is -1, and a's HasCurves says which values are compared.
  static bool IsEqualLighting(const LightingGroup& a, const LightingGroup& b);
  static bool IsEqualSharpening(const SharpeningGroup& a, const SharpeningGroup& b);
  static bool IsEqualNoiseReduction(const NoiseReductionGroup& a, const NoiseReductionGroup& b);
  static bool IsEqualChromaticAberration(const ChromaticAberrationGroup& a, const ChromaticAberrationGroup& b);
  static bool IsEqualLensDistortion(const LensDistortionGroup& a, const LensDistortionGroup& b);
  static bool IsEqualRotation(const RotationGroup& a, const RotationGroup& b);
  static bool IsEqualPerspective(const PerspectiveGroup& a, const PerspectiveGroup& b);
  static bool IsEqualVignette(const VignetteGroup& a, const VignetteGroup& b);
  static bool IsEqualPostCropVignette(const PostCropVignetteGroup& a, const PostCropVignetteGroup& b);
  static bool IsEqualSoftFocus(const SoftFocusGroup& a, const SoftFocusGroup& b);
  static bool IsEqualStyle(const StyleGroup& a, const StyleGroup& b);
  static bool IsEqualCrop(const CropGroup& a, const CropGroup& b);
  /// Eye positions within 0.001; sizes and darkening amounts exactly.
  static bool IsEqualRedEye(const RedEyeGroup& a, const RedEyeGroup& b);
  /// Active and the strokes only.
  static bool IsEqualCloneHeal(const CloneHealSettings& a, const CloneHealSettings& b);
  static bool IsEqualSplitTone(const SplitToneGroup& a, const SplitToneGroup& b);

  /// The mask of the shown record (OverlayList::GetActiveOverlayIndex) of the chosen tuning lists, a later list
  /// replacing an earlier one; empty when there is none. With a mask, and both given, `colour8` receives the
  /// TuningBrushes overlay colour as 3 bytes blue, green, red and `colour16` as 4 words red, green, blue, 0, each
  /// byte shifted left by 8.
  DIBHandle GetSelectedTuningMask(bool brushes, bool gradients, bool radial, BYTE* colour8 = nullptr,
                                  WORD* colour16 = nullptr) const;
  /// The same for the detail lists and the DetailBrushes overlay colour.
  DIBHandle GetSelectedDetailMask(bool brushes, bool gradients, bool radial, BYTE* colour8 = nullptr,
                                  WORD* colour16 = nullptr) const;

  /// SettingsPlatform as an integer.
  int Platform = static_cast<int>(SettingsPlatform::Windows);
  ExposureGroup Exposure;
  WhiteBalanceGroup WhiteBalance;
  AdvancedHSLGroup AdvancedHSL;
  AdvancedBlackAndWhiteGroup AdvancedBlackAndWhite;
  ColorProfileGroup ColorProfile;
  ToneCurveGroup ToneCurves = ToneCurveGroup::Straight();
  ToneCurveGroup BrightnessContrastCurves;
  LightingGroup Lighting;
  SharpeningGroup Sharpening;
  NoiseReductionGroup NoiseReduction;
  ChromaticAberrationGroup ChromaticAberration;
  LensDistortionGroup LensDistortion;
  RotationGroup Rotation;
  PerspectiveGroup Perspective;
  VignetteGroup Vignette;
  PostCropVignetteGroup PostCropVignette;
  SoftFocusGroup SoftFocus;
  StyleGroup Style;
  CropGroup Crop;
  RedEyeGroup RedEye;
  CloneHealSettings CloneHeal;
  SplitToneGroup SplitTone;
  OverlayList TuningBrushes;
  OverlayList TuningGradients;
  OverlayList TuningRadialGradients;
  OverlayList DetailBrushes;
  OverlayList DetailGradients;
  OverlayList DetailRadialGradients;
};

/// Lays the stored "Generic" RAW defaults, with every group asked for, over a record that Reset has just made for a
/// RAW source. The per-camera defaults provide it; without stored defaults nothing changes.
void ApplyStoredRawDefaults(CDevelopParams& params);

/// Whether a and b differ by less than `absTol`, or by at most `relTol` of the larger magnitude. NaN equals nothing.
bool IsNearlyEqual(double a, double b, double relTol = 1e-5, double absTol = 1e-37);

}  // namespace qor
