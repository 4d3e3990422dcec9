/*
 * Turns the settings and camera data of a render into the matrices and lookup tables that carry
 * camera samples to the working space. Setup runs ComputeCameraMatrix first, which checks the
 * levels and settles the multipliers before the gain tables read them, then fills the tone tables
 * in m_Tones and last the transfer tables. Gain tables are built anew at each successful setup;
 * the highlight, local gain and transfer tables and the as-shot matrix are reused while the values
 * they depend on stay the same.
 */
#include "develop/processor/camera_colour.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "develop/settings/develop_params.h"
#include "dng/colour_temperature.h"
#include "dng/dng_color_spec.h"
#include "dng/dng_host.h"
#include "dng/dng_temperature.h"
#include "image/row_driver.h"
#include "platform/rounding.h"

namespace qor {
namespace {

// One entry for each 16-bit value, so that a 16-bit sample cannot index past the end; the
// highlight and transfer tables take this length too.
constexpr std::size_t kGainLength = 65536;
constexpr std::size_t kLocalGainLength = std::size_t{kLocalExposureSteps} * kLocalGainColumns;
// Local exposure steps are 1/70 EV from -5 EV.
constexpr double kStepsPerEV = 70.0;
constexpr double kLowestLocalEV = -5.0;
// Part of the nested logarithm in the highlight curve at full strength.
constexpr double kHighlightWeight = 0.7;
constexpr int kNestedLogDepth = 10;
// Below this smallest channel of the camera white, the multipliers are scaled down so that none exceeds 3.
constexpr double kWeakChannel = 0.33;

bool ValidLevels(int maxValue, int count) {
  return maxValue >= 1 && maxValue <= 65535 && count >= 1 && count <= kToneTableLength;
}

// log(1 + y) applied ten times to y.
double NestedLog(double y) {
  for (int i = 0; i < kNestedLogDepth; ++i) y = std::log(1.0 + y);
  return y;
}

// The as-shot multipliers, where one that is no positive finite number counts as 1 (it would give no neutral).
std::array<double, 4> UsableAsShot(const std::array<double, 4>& asShot) {
  std::array<double, 4> m{};
  std::ranges::transform(asShot, m.begin(), [](double v) { return std::isfinite(v) && v > 0.0 ? v : 1.0; });
  return m;
}

// What stands in for a camera matrix that the profile cannot give: the camera colours taken as they are. A grey
// camera's single colour goes to all three channels.
dng_matrix CameraIdentity(std::uint32_t colours) {
  dng_matrix identity(3, colours);
  for (std::uint32_t r = 0; r < 3; ++r) {
    // With four colours the fourth column stays 0, so that colour adds nothing to the result.
    for (std::uint32_t c = 0; c < colours; ++c) identity[r][c] = colours == 1 || r == c ? 1.0 : 0.0;
  }
  return identity;
}

// One entry that is not finite discards the whole product, so no NaN from an odd profile reaches
// the pixels.
dng_matrix OrIdentity(const dng_matrix& matrix, std::uint32_t colours) {
  return matrix.Rows() == 3 && matrix.Cols() == colours && matrix.IsFinite() ? matrix : CameraIdentity(colours);
}

}  // namespace

WorkingSpace ChooseWorkingSpace(const CDevelopParams& p) {
  if (p.ColorProfile.Active == 0) return WorkingSpace::SRGB;
  std::string_view name = p.ColorProfile.ProfileName;
  // Cut at the first NUL, then to the longest allowed name; without a NUL, find gives npos and the
  // text stays whole. The comparisons below are exact, case included.
  name = name.substr(0, name.find('\0')).substr(0, CRAWRenderParams::kMaxProfileName);
  if (name == "ProPhoto.icm") return WorkingSpace::ProPhoto;
  if (name == "ColorMatchRGB.icc") return WorkingSpace::ColorMatch;
  if (name == "AdobeRGB1998.icc") return WorkingSpace::AdobeRGB;
  return WorkingSpace::SRGB;
}

const dng_color_space& SpaceOf(WorkingSpace space) {
  switch (space) {
    case WorkingSpace::ProPhoto: return dng_space_ProPhoto::Get();
    case WorkingSpace::ColorMatch: return dng_space_ColorMatch::Get();
    case WorkingSpace::AdobeRGB: return dng_space_AdobeRGB::Get();
    case WorkingSpace::SRGB: break;
  }
  return dng_space_sRGB::Get();
}

// Must name the curve of the same space that SpaceOf returns, because SetupTransferTables uses
// both for one output.
int EncodeTypeOf(WorkingSpace space) {
  switch (space) {
    case WorkingSpace::ProPhoto:
    case WorkingSpace::ColorMatch: return static_cast<int>(TransferType::PowerOneOver1_8);
    case WorkingSpace::AdobeRGB: return static_cast<int>(TransferType::PowerOneOver2_2);
    case WorkingSpace::SRGB: break;
  }
  return static_cast<int>(TransferType::SRGBEncode);
}

CDevelopColorRenderer::CDevelopColorRenderer() = default;

// The bias is a power of two: +1 doubles the samples, -1 halves them.
double CDevelopColorRenderer::GetExposureGain(const CRAWRenderParams& profile, const CDevelopParams& p) {
  return p.BrightnessContrastCurves.UseLegacyCameraCurve != 0 ? 1.0 : std::exp2(profile.GetExposureBias());
}

// The sample level that becomes maxValue. With legacy white 4000, black 200 and SampleScale 16 it
// is 3800 x 16 = 60800. A white level of 0 counts as not given. A result of 0 or less makes
// ComputeCameraMatrix fail.
double CDevelopColorRenderer::GetClipLevel(const CRAWRenderParams& profile, const CDevelopParams& p,
                                           const RawImageInfo& raw) {
  const std::uint32_t white = profile.GetLegacyWhiteLevel();
  if (p.BrightnessContrastCurves.UseLegacyCameraCurve != 0 && white != 0) {
    // In doubles: a black level above the white level must give a negative level, not a wrapped one.
    return (static_cast<double>(white) - static_cast<double>(raw.BlackLevel)) * static_cast<double>(raw.SampleScale);
  }
  return static_cast<double>(raw.MaxSampleValue);
}

// ComputeColour and SetupTransferTables must both ask here; two different answers would shift the
// colours.
const dng_color_space& CDevelopColorRenderer::GetRenderSpace(const CDevelopParams& p) {
  if (p.BrightnessContrastCurves.UseLegacyCameraCurve != 0) return dng_space_sRGB::Get();
  return dng_space_ProPhoto::Get();
}

// Blends the straight line with the nested logarithm. At level 65535 and strength 1 that is 0.3 x
// 1 + 0.7 x 0.175, about 0.422, so the result is near 27,700. Strength 0 returns the level itself,
// apart from rounding.
double CDevelopColorRenderer::ApplyHighlightCurve(double level, double strength) const {
  const double w = kHighlightWeight * strength;
  const double y = level / 65535.0;
  const int index = Truncate(level);
  // NaN, the one value unequal to itself, and levels outside the table go to NestedLog directly,
  // as does everything while the table is empty.
  const bool inTable = !m_HighlightLog.empty() && level == level && index >= 0 && index < kHighlightLogEntries;
  const double nested = inTable ? m_HighlightLog[static_cast<std::size_t>(index)] : NestedLog(y);
  return ((1.0 - w) * y + w * nested) * 65535.0;
}

// The entries depend on no setting, so one build serves the renderer for good. The member is
// assigned last, because being filled is what marks it as ready.
void CDevelopColorRenderer::BuildHighlightLogTable() {
  if (!m_HighlightLog.empty()) return;
  std::vector<double> table(kHighlightLogEntries);
  FillTableInParallel(kHighlightLogEntries, [&](int first, int end) {
    for (int i = first; i < end; ++i) table[static_cast<std::size_t>(i)] = NestedLog(i / 65535.0);
  });
  m_HighlightLog = std::move(table);
}

// The span points into m_GainTables, and the next successful setup replaces that storage, so fetch
// it again afterwards. It is empty before the first build and for a channel outside 0 to 3.
std::span<const std::uint16_t> CDevelopColorRenderer::GainTable(int channel) const {
  if (m_GainTables.empty() || channel < 0 || channel > 3) return {};
  return std::span(m_GainTables).subspan(static_cast<std::size_t>(channel) * kGainLength, kGainLength);
}

// A setup without local exposure tuning neither builds nor clears these tables, so a filled span
// alone does not show that the current settings use them.
std::span<const std::uint16_t> CDevelopColorRenderer::LocalGainTable(int channel) const {
  if (m_LocalGainTables.empty() || channel < 0 || channel > 3) return {};
  return std::span(m_LocalGainTables).subspan(static_cast<std::size_t>(channel) * kLocalGainLength, kLocalGainLength);
}

// Settles the multipliers and both matrices together. The gain tables apply the multipliers to the
// samples, and the matrices carry the reciprocals, so colour conversion still starts from the
// camera's own values.
void CDevelopColorRenderer::ComputeColour(const CDevelopParams& p, const DevelopRenderSettings& rs,
                                          std::uint32_t colours) {
  // BuildGainTables reads all four entries, whatever the colour count, so the unused ones must be
  // 1.
  m_Multipliers = {1.0, 1.0, 1.0, 1.0};
  if (colours < 2) {
    m_CameraMatrix = CameraIdentity(1);
    m_AsShotMatrix = m_CameraMatrix;
    m_HasAsShot = false;
    return;
  }
  const std::array<double, 4> asShot = UsableAsShot(rs.AsShotWhiteBalance);
  const bool legacy = p.BrightnessContrastCurves.UseLegacyCameraCurve != 0;
  const auto setMultipliers = [&](auto multiplier) {
    for (std::uint32_t i = 0; i < colours; ++i) m_Multipliers[i] = multiplier(i);
    // The second green of the mosaic has its own gain table and must match the first.
    if (colours == 3) m_Multipliers[3] = m_Multipliers[1];
  };

  // A copy, since the legacy branch rewrites it and the settings must stay unchanged.
  dng_camera_profile profile = rs.Raw.RenderProfile.CameraProfile;
  if (legacy && profile.HasColorMatrix2()) {
    // The legacy rendering has always used the second calibration alone.
    profile.SetColorMatrix1(profile.ColorMatrix2());
    profile.SetCalibrationIlluminant1(profile.CalibrationIlluminant2());
    // The fingerprint identifies the profile's former content, which no longer applies.
    profile.ClearFingerprint();
  }
  if (!profile.IsValid(colours)) {
    // Without colour matrices the camera's own balance is still known: apply it, and take the balanced camera
    // colours as render-space colours.
    setMultipliers([&](std::uint32_t i) { return asShot[i]; });
    m_CameraMatrix = CameraIdentity(colours);
    m_AsShotMatrix = m_CameraMatrix;
    // This path fills m_AsShotMatrix without a key, so the next call with a valid profile must
    // compute it again.
    m_HasAsShot = false;
    return;
  }

  const dng_host host;
  const std::unique_ptr<dng_negative> negative = host.Make_dng_negative();
  // The spec takes its channel count from the negative, so this must come before its construction.
  negative->SetColorChannels(colours);
  dng_color_spec spec(*negative, &profile);
  dng_vector asShotNeutral(colours);
  for (std::uint32_t i = 0; i < colours; ++i) asShotNeutral[i] = 1.0 / asShot[i];
  const dng_xy_coord asShotWhite = spec.NeutralToXY(asShotNeutral);
  const dng_matrix& fromPCS = GetRenderSpace(p).MatrixFromPCS();

  dng_vector neutral = asShotNeutral;
  const WhiteBalanceGroup& balance = p.WhiteBalance;
  if (balance.Active == 0 || balance.AsShot != 0) {
    setMultipliers([&](std::uint32_t i) { return asShot[i]; });
    spec.SetWhiteXY(asShotWhite);
  } else {
    const dng_xy_coord chosen = dng_temperature(balance.Temperature, balance.Tint).Get_xy_coord();
    // Strength is a percentage of the way from the as-shot white to the chosen one: from x = 0.34
    // to 0.32, a strength of 50 gives 0.33.
    const double strength = balance.Strength * 0.01;
    spec.SetWhiteXY(
        {asShotWhite.X + (chosen.X - asShotWhite.X) * strength, asShotWhite.Y + (chosen.Y - asShotWhite.Y) * strength});
    const dng_vector& cameraWhite = spec.CameraWhite();
    const double weakest = cameraWhite.MinEntry();
    // For a camera white of (0.5, 1, 0.25) the factor is 0.75 and the multipliers are 1.5, 0.75
    // and 3.
    const double factor = weakest < kWeakChannel ? 3.0 * weakest : 1.0;
    setMultipliers([&](std::uint32_t i) { return factor / cameraWhite[i]; });
    // Taken from the final multipliers, so the matrix also undoes the scaling by factor.
    for (std::uint32_t i = 0; i < colours; ++i) neutral[i] = 1.0 / m_Multipliers[i];
  }
  // Read from right to left: undo the multipliers, go from camera to PCS, then from PCS to the
  // render space.
  m_CameraMatrix = OrIdentity(fromPCS * spec.CameraToPCS() * neutral.AsDiagonal(), colours);

  AsShotKey key{profile, legacy, colours, asShot};
  // The as-shot matrix does not depend on the chosen white balance, so moving temperature or tint
  // reuses it.
  if (!m_HasAsShot || !(key == m_AsShotKey)) {
    // Moves the spec's white, so it has to follow the computation of m_CameraMatrix.
    spec.SetWhiteXY(asShotWhite);
    m_AsShotMatrix = OrIdentity(fromPCS * spec.CameraToPCS() * asShotNeutral.AsDiagonal(), colours);
    m_AsShotKey = std::move(key);
    m_HasAsShot = true;
  }
}

// With clip 13107 and maxValue 65535 the scale is 5; gain 2 and multiplier 1.5 turn sample 1000
// into 15000. With highlight recovery, k shrinks the products before the clamp, so values up to
// maxValue / k stay distinct for BuildHighlightTable to compress.
void CDevelopColorRenderer::BuildGainTables(double clip, double scale, double gain, double highlight, double k,
                                            int maxValue) {
  std::vector<std::uint16_t> tables(4 * kGainLength);
  FillTableInParallel(static_cast<int>(kGainLength), [&](int first, int end) {
    for (std::size_t ch = 0; ch < 4; ++ch) {
      const std::span<std::uint16_t> table = std::span(tables).subspan(ch * kGainLength, kGainLength);
      for (int i = first; i < end; ++i) {
        double v = std::min(static_cast<double>(i), clip) * scale * gain * m_Multipliers[ch];
        if (highlight > 0.0) v *= k;
        table[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(std::clamp(RoundHalfUp(v), 0, maxValue));
      }
    }
  });
  m_GainTables = std::move(tables);
}

// A coarser form of the gain tables: column j stands for sample 256 x j, and each row for one
// exposure step. The key need not hold scale and k, as both follow from its clip level, highlight
// strength and maxValue. The global Exposure setting is not included, so changing it causes no
// rebuild.
void CDevelopColorRenderer::BuildLocalGainTables(const LocalGainKey& key, double scale, double k) {
  std::vector<std::uint16_t> tables(4 * kLocalGainLength);
  ForEachRow(kLocalExposureSteps, [&](int e) {
    // Step 0 gives 2^-5 = 1/32, step 70 gives 1/16, and so on, doubling every 70 steps.
    const double stepGain = std::exp2(e / kStepsPerEV + kLowestLocalEV) * key.ExposureGain;
    for (std::size_t ch = 0; ch < 4; ++ch) {
      const std::span<std::uint16_t> row = std::span(tables).subspan(
          ch * kLocalGainLength + static_cast<std::size_t>(e) * kLocalGainColumns, kLocalGainColumns);
      for (int j = 0; j < kLocalGainColumns; ++j) {
        double v = std::min(256.0 * j, key.ClipLevel) * scale * stepGain * key.Multipliers[ch];
        if (key.Highlight > 0.0) v *= k;
        row[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(std::clamp(RoundHalfUp(v), 0, key.MaxValue));
      }
    }
  });
  m_LocalGainTables = std::move(tables);
  m_LocalGainKey = key;
}

// Takes values already shrunk by k: i / k restores the level, then the curve compresses it. At
// strength 1 and maxValue 65535, entry 65535 stands for level 155,000 or so and becomes about
// 55,700.
void CDevelopColorRenderer::BuildHighlightTable(double highlight, double k) {
  if (!m_HighlightTable.empty() && m_HighlightTableStrength == highlight && m_HighlightTableScale == k) return;
  std::vector<std::int32_t> table(kGainLength);
  FillTableInParallel(static_cast<int>(kGainLength), [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      table[static_cast<std::size_t>(i)] = RoundHalfUp<std::int32_t>(ApplyHighlightCurve(i / k, highlight));
    }
  });
  m_HighlightTable = std::move(table);
  m_HighlightTableStrength = highlight;
  m_HighlightTableScale = k;
}

// Returns false before changing any member, so a refused call leaves the earlier matrices and
// tables in place.
bool CDevelopColorRenderer::ComputeCameraMatrix(const CDevelopParams& p, const DevelopRenderSettings& rs, int maxValue,
                                                int count) {
  if (!ValidLevels(maxValue, count)) return false;
  const RawImageInfo& raw = rs.Raw;
  if (raw.ColourCount > kMaxColorPlanes) return false;
  const CRAWRenderParams& profile = raw.RenderProfile;
  const double clip = GetClipLevel(profile, p, raw);
  // Written as a negation so that NaN is refused along with 0 and negative levels.
  if (!(clip > 0.0)) return false;
  const double scale = maxValue / clip;

  // A colour count of 0 is handled as a grey camera.
  ComputeColour(p, rs, std::max(raw.ColourCount, 1u));

  const ExposureGroup& exposure = p.Exposure;
  // Highlight recovery is a strength from 0 to 1; beyond 1 the curve bends back and would darken highlights.
  const double recovery = exposure.HighlightRecovery;
  const double highlight = exposure.Active != 0 && recovery > 0.0 ? std::min(recovery, 1.0) : 0.0;
  if (highlight > 0.0) BuildHighlightLogTable();
  // The share of maxValue that the curve leaves to full white; about 0.422 at strength 1 and
  // maxValue 65535. Without recovery the builders skip it.
  const double k = ApplyHighlightCurve(maxValue, highlight) / maxValue;
  const double exposureGain = GetExposureGain(profile, p);

  // The gain tables are built whatever else is built: the light histograms of a RAW source read them also when the
  // render itself takes the local ones.
  const double gain = (exposure.Active != 0 ? std::exp2(exposure.Exposure) : 1.0) * exposureGain;
  BuildGainTables(clip, scale, gain, highlight, k, maxValue);
  if (highlight > 0.0) BuildHighlightTable(highlight, k);
  if (HasLocalTuning(p, OverlayAdjustment::Exposure)) {
    const LocalGainKey key{m_Multipliers, exposureGain, clip, highlight, maxValue};
    if (m_LocalGainTables.empty() || !(key == m_LocalGainKey)) BuildLocalGainTables(key, scale, k);
  }
  m_Initialised = true;
  return true;
}

// Fills the first count entries and leaves the rest at 0, at full length. The count must not
// exceed kGainLength.
void CDevelopColorRenderer::TransferTable::Ensure(int type, int count) {
  const TransferKey wanted{type, count};
  if (!Entries.empty() && Key == wanted) return;
  std::vector<std::uint32_t> table(kGainLength);
  CColorTemperature::BuildTransferTable(type, std::span(table).first(static_cast<std::size_t>(count)));
  Entries = std::move(table);
  Key = wanted;
}

void CDevelopColorRenderer::SetupTransferTables(const CDevelopParams& p, const DevelopRenderSettings& rs, int count) {
  // Clearing drops what an earlier RAW setup left behind; only the two curve types remain set.
  if (!rs.IsRaw) {
    m_CameraEncode.Clear();
    m_CameraDecode.Clear();
    m_WorkingEncode.Clear();
    m_WorkingSpaceMatrix.Clear();
    m_DecodeType = static_cast<int>(TransferType::SRGBDecode);
    m_WorkingSpaceType = static_cast<int>(TransferType::SRGBEncode);
    return;
  }
  const WorkingSpace space = ChooseWorkingSpace(p);
  m_WorkingSpaceType = EncodeTypeOf(space);
  m_WorkingEncode.Ensure(m_WorkingSpaceType, count);
  // Goes from the render space through the PCS to the working space, in that order from right to
  // left.
  m_WorkingSpaceMatrix = SpaceOf(space).MatrixFromPCS() * GetRenderSpace(p).MatrixToPCS();

  const bool legacy = p.BrightnessContrastCurves.UseLegacyCameraCurve != 0;
  // Encode and decode must be a pair of inverses and match GetRenderSpace: the sRGB curve for
  // legacy, the 1.8 power for ProPhoto.
  m_CameraEncode.Ensure(static_cast<int>(legacy ? TransferType::SRGBEncode : TransferType::PowerOneOver1_8), count);
  m_DecodeType = static_cast<int>(legacy ? TransferType::SRGBDecode : TransferType::Power1_8);
  m_CameraDecode.Ensure(m_DecodeType, count);
}

bool CDevelopColorRenderer::Setup(const CDevelopParams& p, const DevelopRenderSettings& rs,
                                  std::span<const double> brightening, std::span<const double> darkening, int maxValue,
                                  int count) {
  // Has to come first: it checks maxValue and count for all the builders below.
  if (!ComputeCameraMatrix(p, rs, maxValue, count)) return false;
  m_Tones.BuildToneCurveTables(p, rs, maxValue, count);
  m_Tones.BuildFillLightTables(p, maxValue, count);
  if (brightening.size() >= 256 && darkening.size() >= 256) {
    m_Tones.BuildLightCurveTables(p, brightening.first<256>(), darkening.first<256>());
  } else {
    // Without both sets of 256 values, the light curves of an earlier setup must not linger.
    m_Tones.ClearLightCurves();
  }
  m_Tones.BuildContrastTables(p, maxValue, count);
  SetupTransferTables(p, rs, count);
  return true;
}

bool CDevelopColorRenderer::SetupCameraColor(const CDevelopParams& p, const DevelopRenderSettings& rs,
                                             std::span<const double, 256> brightening,
                                             std::span<const double, 256> darkening, int maxValue, int count) {
  return Setup(p, rs, brightening, darkening, maxValue, count);
}

bool CDevelopColorRenderer::SetupCameraColor(const CDevelopParams& p, const DevelopRenderSettings& rs, int maxValue,
                                             int count) {
  return Setup(p, rs, {}, {}, maxValue, count);
}

}  // namespace qor
