// A camera's colour profile: how XYZ under up to two calibration illuminants becomes the camera's raw colours, and
// the optional tables that refine the rendering.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dng/dng_matrix.h"

namespace qor {

/// One cell of a hue, saturation and value adjustment table.
struct HSBModify {
  float HueShift = 0.0f;  ///< Degrees.
  float SatScale = 1.0f;
  float ValScale = 1.0f;

  bool operator==(const HSBModify&) const = default;
};

/// A three-dimensional hue, saturation and value table. Here it is only carried, copied and compared.
class dng_hue_sat_map {
 public:
  /// The most cells a table may have.
  static constexpr std::uint32_t kMaxCells = 1u << 20;

  /// Empty: no divisions.
  dng_hue_sat_map() = default;

  /// Makes a table of hue x sat x val cells, each an identity adjustment. Any division of 0, or more than kMaxCells
  /// cells, gives an empty table; a value division of 0 counts as 1.
  void SetDivisions(std::uint32_t hueDivisions, std::uint32_t satDivisions, std::uint32_t valDivisions = 1);
  std::uint32_t HueDivisions() const { return m_Hue; }
  std::uint32_t SatDivisions() const { return m_Sat; }
  std::uint32_t ValDivisions() const { return m_Val; }
  bool IsValid() const { return !m_Cells.empty(); }

  /// Sets or reads the cell at (hue, sat, val); indices outside the table are ignored, and read as the identity.
  void SetDelta(std::uint32_t hue, std::uint32_t sat, std::uint32_t val, const HSBModify& modify);
  HSBModify GetDelta(std::uint32_t hue, std::uint32_t sat, std::uint32_t val) const;

  bool operator==(const dng_hue_sat_map&) const = default;

 private:
  std::uint32_t m_Hue = 0;
  std::uint32_t m_Sat = 0;
  std::uint32_t m_Val = 0;
  std::vector<HSBModify> m_Cells;
};

/// Light source codes of the calibration illuminants, as cameras record them.
enum : std::uint32_t {
  lsUnknown = 0,
  lsStandardLightA = 17,
  lsD65 = 21,
};

/// The correlated colour temperature of a light source code, in kelvin; 0 for an unknown code.
double IlluminantToTemperature(std::uint32_t light);

class dng_camera_profile {
 public:
  using FingerprintBytes = std::array<std::uint8_t, 16>;

  /// No matrices, no tables, both illuminants unknown, an empty name and fingerprint.
  dng_camera_profile() = default;

  const std::string& Name() const { return m_Name; }
  void SetName(const std::string& name) { m_Name = name; }

  /// Sets the colour matrix of illuminant 1 or 2 (XYZ to camera, one row per camera colour, three columns). When the
  /// largest entry s of the matrix times the PCS white is positive and outside 0.99 to 1.01, the matrix is divided by
  /// s, so that the PCS white just reaches the camera's clip; then every entry is rounded to four decimals. A matrix
  /// that is not three columns wide is only rounded. Clears the fingerprint.
  void SetColorMatrix1(const dng_matrix& matrix);
  void SetColorMatrix2(const dng_matrix& matrix);
  const dng_matrix& ColorMatrix1() const { return m_ColorMatrix1; }
  const dng_matrix& ColorMatrix2() const { return m_ColorMatrix2; }
  bool HasColorMatrix1() const { return m_ColorMatrix1.NotEmpty(); }
  bool HasColorMatrix2() const { return m_ColorMatrix2.NotEmpty(); }

  /// Forward matrices (camera to PCS), stored as given. Clear the fingerprint.
  void SetForwardMatrix1(const dng_matrix& matrix);
  void SetForwardMatrix2(const dng_matrix& matrix);
  const dng_matrix& ForwardMatrix1() const { return m_ForwardMatrix1; }
  const dng_matrix& ForwardMatrix2() const { return m_ForwardMatrix2; }

  /// Reduction matrices (3 x camera colours), each entry rounded to four decimals. Clear the fingerprint.
  void SetReductionMatrix1(const dng_matrix& matrix);
  void SetReductionMatrix2(const dng_matrix& matrix);
  const dng_matrix& ReductionMatrix1() const { return m_ReductionMatrix1; }
  const dng_matrix& ReductionMatrix2() const { return m_ReductionMatrix2; }

  /// Light source codes of the two calibrations. Clear the fingerprint.
  void SetCalibrationIlluminant1(std::uint32_t light);
  void SetCalibrationIlluminant2(std::uint32_t light);
  std::uint32_t CalibrationIlluminant1() const { return m_Illuminant1; }
  std::uint32_t CalibrationIlluminant2() const { return m_Illuminant2; }
  /// Their temperatures in kelvin, 0 when unknown.
  double CalibrationTemperature1() const { return IlluminantToTemperature(m_Illuminant1); }
  double CalibrationTemperature2() const { return IlluminantToTemperature(m_Illuminant2); }

  /// Hue and saturation tables of the two calibrations and the look table, stored as given. Clear the fingerprint.
  void SetHueSatDeltas1(const dng_hue_sat_map& map);
  void SetHueSatDeltas2(const dng_hue_sat_map& map);
  void SetLookTable(const dng_hue_sat_map& map);
  const dng_hue_sat_map& HueSatDeltas1() const { return m_HueSatDeltas1; }
  const dng_hue_sat_map& HueSatDeltas2() const { return m_HueSatDeltas2; }
  const dng_hue_sat_map& LookTable() const { return m_LookTable; }

  /// An identity of the profile's data, given by whoever made the profile; every data setter clears it (all zeros).
  const FingerprintBytes& Fingerprint() const { return m_Fingerprint; }
  void SetFingerprint(const FingerprintBytes& fingerprint) { m_Fingerprint = fingerprint; }
  void ClearFingerprint() { m_Fingerprint = {}; }

  /// Whether two profiles hold the same colour data: matrices, illuminants and tables, exactly. The name and the
  /// fingerprint do not count.
  bool EqualData(const dng_camera_profile& other) const;

  /// Whether the profile can render a camera of `channels` colours. One colour always can. Otherwise colour matrix 1
  /// must be channels x 3 and invertible; colour matrix 2 absent or of that shape and invertible; each reduction
  /// matrix absent or 3 x channels (and, with it, the reduced matrix invertible). Channel counts of 0 or above
  /// kMaxColorPlanes are never valid.
  bool IsValid(std::uint32_t channels) const;

 private:
  std::string m_Name;
  std::uint32_t m_Illuminant1 = lsUnknown;
  std::uint32_t m_Illuminant2 = lsUnknown;
  dng_matrix m_ColorMatrix1;
  dng_matrix m_ColorMatrix2;
  dng_matrix m_ForwardMatrix1;
  dng_matrix m_ForwardMatrix2;
  dng_matrix m_ReductionMatrix1;
  dng_matrix m_ReductionMatrix2;
  dng_hue_sat_map m_HueSatDeltas1;
  dng_hue_sat_map m_HueSatDeltas2;
  dng_hue_sat_map m_LookTable;
  FingerprintBytes m_Fingerprint{};
};

}  // namespace qor
