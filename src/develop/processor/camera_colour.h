// The camera colour of a RAW render: white balance, the matrices from camera colours to the render space and on to
// the working space, the per-channel gain tables that carry white balance and exposure, highlight recovery, and the
// transfer tables. The Develop processor owns one renderer and sets it up once per render; the per-pixel pass then
// reduces all of this to table look-ups and one matrix per pixel.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "develop/processor/develop_render_params.h"
#include "develop/processor/tone_tables.h"
#include "dng/dng_camera_profile.h"
#include "dng/dng_color_space.h"
#include "dng/dng_matrix.h"

namespace qor {

class CDevelopParams;

/// Local exposure: the gain tables hold this many exposure steps of 1/70 EV, from -5 EV.
inline constexpr int kLocalExposureSteps = 700;
/// Entries per local exposure step: one per high byte of the RAW sample.
inline constexpr int kLocalGainColumns = 256;
/// Entries of the nested-logarithm table of the highlight curve.
inline constexpr int kHighlightLogEntries = 200000;

/// The working space that the settings' colour profile names.
enum class WorkingSpace { SRGB, ProPhoto, ColorMatch, AdobeRGB };

/// The working space of the settings: by the exact name "ProPhoto.icm", "ColorMatchRGB.icc" or "AdobeRGB1998.icc"
/// when the ColorProfile group is Active, sRGB for any other name or an inactive group. Only the first 260
/// characters of the name count, as far as the first zero byte.
WorkingSpace ChooseWorkingSpace(const CDevelopParams& p);
/// The space and the transfer type (of CColorTemperature::BuildTransferTable) that encodes it: 2 (power 1/1.8) for
/// ProPhoto and ColorMatch, 4 (power 1/2.2) for Adobe RGB, 0 (sRGB) for sRGB.
const dng_color_space& SpaceOf(WorkingSpace space);
int EncodeTypeOf(WorkingSpace space);

/// The camera colour state of the renders of one picture. Tables are built when first needed and built again exactly
/// when one of their inputs changes. It is used by one render at a time.
class CDevelopColorRenderer {
 public:
  CDevelopColorRenderer();

  /// Prepares everything for one render: ComputeCameraMatrix, the tone-curve, fill-light and contrast tables, the
  /// light-curve tables when both curves are given (otherwise none), and for a RAW source the camera-curve and
  /// working-space transfer tables and the working-space matrix; a source that is not RAW has neither.
  /// `maxValue` is the largest output level (1..65535) and `count` the entries of the level tables (1..65536).
  /// False when ComputeCameraMatrix fails or the levels are out of range.
  bool SetupCameraColor(const CDevelopParams& p, const DevelopRenderSettings& rs,
                        std::span<const double, 256> brightening, std::span<const double, 256> darkening, int maxValue,
                        int count);
  /// The same without light curves.
  bool SetupCameraColor(const CDevelopParams& p, const DevelopRenderSettings& rs, int maxValue, int count);

  /// White balance, the camera and as-shot matrices, and the gain tables. The as-shot multipliers m are those of the
  /// render settings; an entry that is not a positive finite number counts as 1.
  ///  - A camera of more than one colour with a profile valid for that many colours: the multipliers are m when the
  ///    WhiteBalance group is inactive or as shot; otherwise those of the white between the as-shot white and the
  ///    Temperature and Tint white, by Strength per cent, scaled so that none exceeds 3. The camera matrix takes the
  ///    balanced camera colours to the render space, the as-shot matrix does the same at the as-shot white.
  ///  - Without a usable profile: both matrices are the identity and the multipliers m, so that the balanced camera
  ///    colours are taken as render-space colours rather than lost. A matrix that the profile cannot give at the
  ///    chosen white is the identity as well.
  ///  - A grey camera (fewer than two colours): multipliers 1, matrices a column of ones.
  /// The gain tables map each RAW sample i (0..65535) to min(i, clip) x maxValue / clip x 2^Exposure x exposure gain
  /// x multiplier, x k with highlight recovery h > 0 (k = ApplyHighlightCurve(maxValue, h) / maxValue), rounded half
  /// up within 0..maxValue; h is Exposure.HighlightRecovery limited to 0..1 (0 when Exposure is inactive). With a
  /// local exposure overlay the local gain tables are built as well: 700 steps of 2^(e / 70 - 5) in place of
  /// 2^Exposure, at the samples 256 j. With h > 0 the highlight table maps each level i to
  /// ApplyHighlightCurve(i / k, h), rounded half up.
  /// False, with the state unchanged, for levels out of range, a clip level that is not positive, or more than four
  /// colours.
  bool ComputeCameraMatrix(const CDevelopParams& p, const DevelopRenderSettings& rs, int maxValue, int count);

  /// 1 with the legacy camera curve, else 2 to the render profile's exposure bias.
  static double GetExposureGain(const CRAWRenderParams& profile, const CDevelopParams& p);
  /// The RAW sample that is white: the maximum sample value, or with the legacy camera curve and a non-zero legacy
  /// white level (that level - the black level) x the sample scale. May be 0 or negative for damaged input.
  static double GetClipLevel(const CRAWRenderParams& profile, const CDevelopParams& p, const RawImageInfo& raw);
  /// sRGB with the legacy camera curve, else ProPhoto.
  static const dng_color_space& GetRenderSpace(const CDevelopParams& p);

  /// The highlight curve at `level` (0..65535 scale) for strength s: ((1 - 0.7 s) y + 0.7 s L) x 65535, y = level /
  /// 65535 and L = log(1 + y) applied ten times to y (read from the nested-logarithm table, at the truncated level,
  /// when the table exists and holds that level).
  double ApplyHighlightCurve(double level, double strength) const;
  /// Builds the nested-logarithm table once: entry i is L at i / 65535.
  void BuildHighlightLogTable();

  /// Red, green, blue, second green; 0 before the first ComputeCameraMatrix.
  const std::array<double, 4>& GetWhiteBalance() const { return m_Multipliers; }
  bool IsInitialised() const { return m_Initialised; }

  /// Balanced camera colours (3 x colours) to the render space at the current white.
  const dng_matrix& CameraMatrix() const { return m_CameraMatrix; }
  /// Camera colours to the render space at the as-shot white.
  const dng_matrix& AsShotCameraMatrix() const { return m_AsShotMatrix; }
  /// Render space to working space, 3 x 3; empty for a source that is not RAW.
  const dng_matrix& WorkingSpaceMatrix() const { return m_WorkingSpaceMatrix; }

  /// Channel 0..3 (red, green, blue, second green), 65536 entries; empty before the first ComputeCameraMatrix.
  std::span<const std::uint16_t> GainTable(int channel) const;
  /// Channel 0..3, kLocalExposureSteps x kLocalGainColumns entries; empty until a render with local exposure.
  std::span<const std::uint16_t> LocalGainTable(int channel) const;
  /// 65536 entries; empty until a render with highlight recovery.
  std::span<const std::int32_t> HighlightTable() const { return m_HighlightTable; }
  /// The transfer tables, 65536 entries each; empty for a source that is not RAW.
  std::span<const std::uint32_t> CameraCurveEncode() const { return m_CameraEncode.Entries; }
  std::span<const std::uint32_t> CameraCurveDecode() const { return m_CameraDecode.Entries; }
  std::span<const std::uint32_t> WorkingSpaceEncode() const { return m_WorkingEncode.Entries; }
  /// The transfer types of the decode and the working-space tables: 1 and 0 while there are none.
  int DecodeType() const { return m_DecodeType; }
  int WorkingSpaceType() const { return m_WorkingSpaceType; }

  /// The tone tables (see DevelopToneTables).
  const DevelopToneTables& Tones() const { return m_Tones; }
  bool BuildToneCurveTables(const CDevelopParams& p, const DevelopRenderSettings& rs, int maxValue, int count) {
    return m_Tones.BuildToneCurveTables(p, rs, maxValue, count);
  }
  bool BuildFillLightTables(const CDevelopParams& p, int maxValue, int count) {
    return m_Tones.BuildFillLightTables(p, maxValue, count);
  }
  void BuildLightCurveTables(const CDevelopParams& p, std::span<const double, 256> brightening,
                             std::span<const double, 256> darkening) {
    m_Tones.BuildLightCurveTables(p, brightening, darkening);
  }

 private:
  // Everything the local gain tables are a function of.
  struct LocalGainKey {
    std::array<double, 4> Multipliers{};
    double ExposureGain = 0.0;
    double ClipLevel = 0.0;
    double Highlight = 0.0;
    int MaxValue = 0;
    bool operator==(const LocalGainKey&) const = default;
  };
  // ... and the as-shot matrix.
  struct AsShotKey {
    dng_camera_profile Profile;
    bool Legacy = false;
    std::uint32_t Colours = 0;
    std::array<double, 4> AsShot{};
    bool operator==(const AsShotKey& other) const {
      return Profile.EqualData(other.Profile) && Legacy == other.Legacy && Colours == other.Colours &&
             AsShot == other.AsShot;
    }
  };
  struct TransferKey {
    int Type = -1;
    int Count = 0;
    bool operator==(const TransferKey&) const = default;
  };
  struct TransferTable {
    std::vector<std::uint32_t> Entries;
    TransferKey Key;
    // Builds the table of this type and size unless it holds it already.
    void Ensure(int type, int count);
    void Clear() { *this = {}; }
  };

  bool Setup(const CDevelopParams& p, const DevelopRenderSettings& rs, std::span<const double> brightening,
             std::span<const double> darkening, int maxValue, int count);
  void ComputeColour(const CDevelopParams& p, const DevelopRenderSettings& rs, std::uint32_t colours);
  void BuildHighlightTable(double highlight, double k);
  void BuildGainTables(double clip, double scale, double gain, double highlight, double k, int maxValue);
  void BuildLocalGainTables(const LocalGainKey& key, double scale, double k);
  void SetupTransferTables(const CDevelopParams& p, const DevelopRenderSettings& rs, int count);

  bool m_Initialised = false;
  std::array<double, 4> m_Multipliers{};
  dng_matrix m_CameraMatrix;
  dng_matrix m_AsShotMatrix;
  dng_matrix m_WorkingSpaceMatrix;
  std::vector<std::uint16_t> m_GainTables;
  std::vector<std::uint16_t> m_LocalGainTables;
  LocalGainKey m_LocalGainKey;
  AsShotKey m_AsShotKey;
  bool m_HasAsShot = false;
  std::vector<double> m_HighlightLog;
  std::vector<std::int32_t> m_HighlightTable;
  double m_HighlightTableStrength = 0.0;
  double m_HighlightTableScale = 0.0;
  TransferTable m_CameraEncode;
  TransferTable m_CameraDecode;
  TransferTable m_WorkingEncode;
  int m_DecodeType = 1;
  int m_WorkingSpaceType = 0;
  DevelopToneTables m_Tones;
};

}  // namespace qor
