// The per-call records of a Develop render: how this one render is to be done (DevelopRenderSettings), the camera data
// of a RAW source (RawImageInfo) and its render profile (CRAWRenderParams). What the picture should look like is the
// develop settings record, CDevelopParams.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "develop/processor/clone_heal_cache.h"
#include "dng/dng_camera_profile.h"
#include "dng/dng_warp_params.h"
#include "image/dib.h"
#include "platform/win32_types.h"

namespace qor {

/// The camera's render profile: colour profile, lens model, a legacy white level, an exposure bias and the name of
/// the colour profile.
class CRAWRenderParams {
 public:
  /// The longest profile name, in bytes.
  static constexpr std::size_t kMaxProfileName = 260;

  /// An empty camera profile calibrated for standard light A (17) and D65 (21), a lens model that does nothing, the
  /// values 0 and an empty name.
  CRAWRenderParams();
  /// A complete copy, the camera profile with every member (forward matrices, tables and name included).
  CRAWRenderParams(const CRAWRenderParams&) = default;
  /// Copies the reserved value, the exposure bias, the legacy white level and the name; sets the target's colour
  /// matrices (normalised again), calibration illuminants and reduction matrices (snapped to 1/10000) from the
  /// source's; and copies the lens model. The target's forward matrices, hue and saturation tables and its profile's
  /// own name stay as they were.
  CRAWRenderParams& operator=(const CRAWRenderParams& other);
  virtual ~CRAWRenderParams() = default;

  /// Whether the camera profiles hold equal data, the reserved value, the legacy white level and the names are
  /// equal, and the exposure biases are exactly equal (so 0.0 equals -0.0). The lens models do not count.
  static bool IsEqual(const CRAWRenderParams& a, const CRAWRenderParams& b);

  std::uint32_t GetReservedValue() const { return m_ReservedValue; }
  void SetReservedValue(std::uint32_t value) { m_ReservedValue = value; }
  /// The white level of the legacy camera curve, in RAW sample units; 0 means none.
  std::uint32_t GetLegacyWhiteLevel() const { return m_LegacyWhiteLevel; }
  void SetLegacyWhiteLevel(std::uint32_t level) { m_LegacyWhiteLevel = level; }
  /// In EV: renders multiply by 2 to this power.
  double GetExposureBias() const { return m_ExposureBias; }
  void SetExposureBias(double bias) { m_ExposureBias = bias; }
  const std::string& GetProfileName() const { return m_ProfileName; }
  /// Keeps the text up to its first zero byte and at most kMaxProfileName bytes of it.
  void SetProfileName(std::string_view name);

  /// Colour matrices, reduction and forward matrices, hue and saturation tables of the camera.
  dng_camera_profile CameraProfile;
  /// The rectilinear lens model; the lens correction runs when it is not a no-op for all planes.
  dng_warp_params_rectilinear LensWarp;

 private:
  std::uint32_t m_ReservedValue = 0;
  std::uint32_t m_LegacyWhiteLevel = 0;
  double m_ExposureBias = 0.0;
  std::string m_ProfileName;
};

/// Values that the host keeps with a RAW picture and that the renders only carry.
struct RawCameraBlock {
  std::array<std::uint32_t, 5> Words{};
  /// Zero-terminated texts, copied byte for byte.
  std::array<std::array<char, 255>, 3> Texts{};
  std::array<std::uint32_t, 2> TailWords{};

  bool operator==(const RawCameraBlock&) const = default;
};

/// The camera data of a RAW source.
struct RawImageInfo {
  /// Multiplier of the legacy clip level.
  std::uint32_t SampleScale = 1;
  /// Subtracted from the legacy white level, in RAW sample units.
  std::uint32_t BlackLevel = 0;
  /// Colours of the mosaic; below 2 the source is grey.
  std::uint32_t ColourCount = 3;
  /// The largest RAW sample: the white level of the data.
  std::uint32_t MaxSampleValue = 4095;
  /// The colour of each mosaic site, two bits per cell of an 8 x 2 pattern; 0 means no mosaic.
  std::uint32_t CfaPattern = 0;
  /// Stacked sub-images; the demosaic works on bands of the height divided by it.
  std::int32_t SubImagesDown = 1;
  std::int32_t SubImagesAcross = 1;
  /// The host's; carried only.
  std::int32_t HostValue = -1;
  std::array<std::uint32_t, 2> HostWords{};
  RawCameraBlock Camera;
  /// Degrees, a multiple of 90, by which the RAW picture must be turned.
  std::int32_t OrientationAngle = 0;
  /// The RAW picture's rows must be reversed.
  bool Mirror = false;
  /// The host's; carried only.
  std::array<std::uint32_t, 4> MoreHostWords{};
  /// Per CFA colour (red, green, blue, second green), handed to the demosaic.
  std::array<double, 4> WhiteBalance{};
  CRAWRenderParams RenderProfile;
};

/// One curve of the render settings' curve set: only the first Count nodes count; X and Y run from 0 to 1.
struct CurveRecord {
  static constexpr int kMaxNodes = 256;

  int Count = 2;
  std::array<double, kMaxNodes> X{0.0, 1.0};
  std::array<double, kMaxNodes> Y{0.0, 1.0};

  bool operator==(const CurveRecord&) const = default;
};

/// What a render produces. Values that name no mode render nothing.
enum class DevelopMode : std::uint32_t {
  Full = 0,
  ColourTone = 1,
  Detail = 2,
  Geometry = 3,
  Repair = 4,
};

/// How one Develop render is done. It owns its images, its clone/heal cache handle and its RAW description; copies
/// share the images and the cache.
struct DevelopRenderSettings {
  /// Empties the three images and the clone/heal cache's image and strokes; the cache handle itself stays.
  void ReleaseImages();

  DevelopMode Mode = DevelopMode::Full;
  /// Lets the detail and geometry views fall back to a full render, and changes what the editing views do.
  bool AllowFullRender = false;
  /// 0, 1 or 2: 0 skips the detail stage of the colour and repair views, 1 lets the colour and detail views return
  /// without rendering; the warps and the detail stage read it as their quality.
  int QualityCode = 2;
  /// The full-resolution source; its size is the full-image size.
  DIBHandle FirstSource;
  /// An optional image on which a RAW full render runs the lighting stage instead of the working image.
  DIBHandle LightingReference;
  /// The image shown to the user, at view resolution.
  DIBHandle ViewImage;
  /// The colour render marks clipped pixels.
  bool ShowClipping = false;
  /// Forces the sharpening step and makes it show its edge mask.
  bool ShowSharpeningMask = false;
  /// Force the noise step and are handed to it, in this order.
  std::array<bool, 2> NoiseSwitches{};
  /// The selected brush or gradient mask is drawn over the picture.
  bool ShowOverlay = false;
  /// The part of the view image to render (top counted from the top); empty means all of it.
  RECT ViewRect{};
  /// Carried only.
  double Scale = 1.0;
  /// The view image's size relative to the full-resolution source.
  double DetailScale = 1.0;
  /// The colour render computes its histograms even when no colour or tone setting is active.
  bool HistogramRequest = false;
  /// The colour view runs the lighting stage even without active Lighting, and the light histograms are prepared.
  bool LightHistogramRequest = false;
  /// Blue, green and red bytes of the colour that fills what the warps uncover.
  std::uint32_t FillColour = 0;
  /// Every render reduces its result to 8 bits per channel at the end.
  bool EightBitOutput = false;
  /// Carried only.
  std::array<std::uint32_t, 4> Reserved{};
  /// The view image shows only part of the full image.
  bool SubView = false;
  /// The source is a camera mosaic or a demosaiced RAW image.
  bool IsRaw = false;
  RawImageInfo Raw;
  /// As-shot multipliers per CFA colour (red, green, blue, second green).
  std::array<double, 4> AsShotWhiteBalance{};
  /// Set by the entry point for RAW sources; carried only.
  bool RawEntry = false;
  /// With a CFA pattern, the full render demosaics the source.
  bool Demosaic = false;
  /// The demosaic's layout code.
  std::uint32_t CfaLayout = 0;
  /// The colour render's first histogram is counted in the camera rendering, so that only a pass with the first-set
  /// flag fills the first histogram set.
  bool FirstHistogramInCameraPass = false;
  /// The colour view skips red-eye, and the colour render skips its histograms while tuning overlays are active.
  bool Suppress = false;
  /// An optional clone/heal cache of the host's, which the repair view adopts when its own is empty.
  CloneHealCacheHandle CloneHealCache;
  /// The four curves below apply.
  bool UseCurves = false;
  std::array<CurveRecord, 4> Curves{};
};

}  // namespace qor
