/*
 * Keeps a camera profile's matrices, illuminants and tables in a form that can be compared
 * exactly. Colour matrices are scaled and rounded on the way in, reduction matrices only rounded,
 * and the rest is stored as given. Each data setter clears the fingerprint after its change, so a
 * fingerprint must be set after the data. EqualData and IsValid then judge the stored values,
 * which can differ from what the caller passed.
 */
#include "dng/dng_camera_profile.h"

#include <cmath>
#include <cstddef>

#include "dng/dng_xy_coord.h"

namespace qor {

namespace {

struct IlluminantTemperature {
  std::uint32_t Light;
  double Kelvin;
};

// Light source codes with a defined colour temperature: tungsten and standard light A, the daylight and fluorescent
// families, and the CIE D series.
constexpr IlluminantTemperature kIlluminantTemperatures[] = {
    {3, 2850.0},  {17, 2850.0}, {24, 3200.0}, {23, 5000.0}, {1, 5500.0},  {4, 5500.0},  {9, 5500.0},
    {18, 5500.0}, {20, 5500.0}, {10, 6500.0}, {19, 6500.0}, {21, 6500.0}, {11, 7500.0}, {22, 7500.0},
    {12, 6400.0}, {13, 5050.0}, {2, 4150.0},  {14, 4150.0}, {15, 3525.0}, {16, 2925.0},
};

constexpr double kMatrixDecimals = 10000.0;

// Rounding comes last because the division would bring back further decimals. The product with the
// PCS white needs three columns, hence the test on the width.
dng_matrix NormalizedColorMatrix(const dng_matrix& matrix) {
  dng_matrix result = matrix;
  if (result.Cols() == 3) {
    const double scale = (result * PCStoXYZ()).MaxEntry();
    // A largest entry of 1.25 scales the matrix by 0.8, while 1.005 lies within the tolerance and
    // leaves it alone. The test for a positive value prevents a division by zero and a change of
    // sign.
    if (scale > 0.0 && (scale < 0.99 || scale > 1.01)) result.Scale(1.0 / scale);
  }
  result.Round(kMatrixDecimals);
  return result;
}

dng_matrix Rounded(const dng_matrix& matrix) {
  dng_matrix result = matrix;
  result.Round(kMatrixDecimals);
  return result;
}

// Checks the shapes first, so that Invert only gets sizes that agree: for four channels a 4 x 3
// matrix and, if present, a 3 x 4 reduction. An empty reduction is passed on as it is.
bool IsInvertibleColorMatrix(const dng_matrix& matrix, std::uint32_t channels, const dng_matrix& reduction) {
  if (matrix.Rows() != channels || matrix.Cols() != 3) return false;
  if (reduction.NotEmpty() && (reduction.Rows() != 3 || reduction.Cols() != channels)) return false;
  return Invert(matrix, reduction).has_value();
}

}  // namespace

void dng_hue_sat_map::SetDivisions(std::uint32_t hueDivisions, std::uint32_t satDivisions, std::uint32_t valDivisions) {
  *this = dng_hue_sat_map();
  // The table is already empty here, so a rejected size leaves no old cells behind.
  if (valDivisions == 0) valDivisions = 1;
  const std::uint64_t cells = std::uint64_t{hueDivisions} * satDivisions * valDivisions;
  if (cells == 0 || cells > kMaxCells) return;
  m_Hue = hueDivisions;
  m_Sat = satDivisions;
  m_Val = valDivisions;
  m_Cells.assign(static_cast<std::size_t>(cells), HSBModify{});
}

void dng_hue_sat_map::SetDelta(std::uint32_t hue, std::uint32_t sat, std::uint32_t val, const HSBModify& modify) {
  if (hue >= m_Hue || sat >= m_Sat || val >= m_Val) return;
  // Saturation varies fastest, then hue, then value. With 90 hues and 30 saturations, cell (hue 2,
  // sat 5, val 1) is at (1 x 90 + 2) x 30 + 5 = 2765. GetDelta must use the same order.
  m_Cells[(std::size_t{val} * m_Hue + hue) * m_Sat + sat] = modify;
}

HSBModify dng_hue_sat_map::GetDelta(std::uint32_t hue, std::uint32_t sat, std::uint32_t val) const {
  if (hue >= m_Hue || sat >= m_Sat || val >= m_Val) return {};
  return m_Cells[(std::size_t{val} * m_Hue + hue) * m_Sat + sat];
}

double IlluminantToTemperature(std::uint32_t light) {
  for (const IlluminantTemperature& entry : kIlluminantTemperatures) {
    if (entry.Light == light) return entry.Kelvin;
  }
  // lsUnknown has no entry in the table, so it ends here too.
  return 0.0;
}

void dng_camera_profile::SetColorMatrix1(const dng_matrix& matrix) {
  m_ColorMatrix1 = NormalizedColorMatrix(matrix);
  ClearFingerprint();
}

void dng_camera_profile::SetColorMatrix2(const dng_matrix& matrix) {
  m_ColorMatrix2 = NormalizedColorMatrix(matrix);
  ClearFingerprint();
}

void dng_camera_profile::SetForwardMatrix1(const dng_matrix& matrix) {
  m_ForwardMatrix1 = matrix;
  ClearFingerprint();
}

void dng_camera_profile::SetForwardMatrix2(const dng_matrix& matrix) {
  m_ForwardMatrix2 = matrix;
  ClearFingerprint();
}

void dng_camera_profile::SetReductionMatrix1(const dng_matrix& matrix) {
  m_ReductionMatrix1 = Rounded(matrix);
  ClearFingerprint();
}

void dng_camera_profile::SetReductionMatrix2(const dng_matrix& matrix) {
  m_ReductionMatrix2 = Rounded(matrix);
  ClearFingerprint();
}

void dng_camera_profile::SetCalibrationIlluminant1(std::uint32_t light) {
  m_Illuminant1 = light;
  ClearFingerprint();
}

void dng_camera_profile::SetCalibrationIlluminant2(std::uint32_t light) {
  m_Illuminant2 = light;
  ClearFingerprint();
}

void dng_camera_profile::SetHueSatDeltas1(const dng_hue_sat_map& map) {
  m_HueSatDeltas1 = map;
  ClearFingerprint();
}

void dng_camera_profile::SetHueSatDeltas2(const dng_hue_sat_map& map) {
  m_HueSatDeltas2 = map;
  ClearFingerprint();
}

void dng_camera_profile::SetLookTable(const dng_hue_sat_map& map) {
  m_LookTable = map;
  ClearFingerprint();
}

// Floats are compared exactly, so a table cell holding NaN makes a profile unequal even to itself.
bool dng_camera_profile::EqualData(const dng_camera_profile& other) const {
  return m_Illuminant1 == other.m_Illuminant1 && m_Illuminant2 == other.m_Illuminant2 &&
         m_ColorMatrix1 == other.m_ColorMatrix1 && m_ColorMatrix2 == other.m_ColorMatrix2 &&
         m_ForwardMatrix1 == other.m_ForwardMatrix1 && m_ForwardMatrix2 == other.m_ForwardMatrix2 &&
         m_ReductionMatrix1 == other.m_ReductionMatrix1 && m_ReductionMatrix2 == other.m_ReductionMatrix2 &&
         m_HueSatDeltas1 == other.m_HueSatDeltas1 && m_HueSatDeltas2 == other.m_HueSatDeltas2 &&
         m_LookTable == other.m_LookTable;
}

bool dng_camera_profile::IsValid(std::uint32_t channels) const {
  if (channels == 0 || channels > kMaxColorPlanes) return false;
  // One channel passes before the matrices are looked at, so such a profile may have none.
  if (channels == 1) return true;
  if (!IsInvertibleColorMatrix(m_ColorMatrix1, channels, m_ReductionMatrix1)) return false;
  if (m_ColorMatrix2.NotEmpty() && !IsInvertibleColorMatrix(m_ColorMatrix2, channels, m_ReductionMatrix2)) {
    return false;
  }
  // The check above skips reduction matrix 2 when colour matrix 2 is absent, so its shape is
  // tested here on its own.
  if (m_ReductionMatrix2.NotEmpty() && (m_ReductionMatrix2.Rows() != 3 || m_ReductionMatrix2.Cols() != channels)) {
    return false;
  }
  return true;
}

}  // namespace qor
