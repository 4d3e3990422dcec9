#include "dng/dng_color_spec.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "dng/dng_temperature.h"

namespace qor {

namespace {

// Cone responses of the linear Bradford chromatic adaptation.
const dng_matrix_3by3& Bradford() {
  static const dng_matrix_3by3 matrix(0.8951, 0.2664, -0.1614,  //
                                      -0.7502, 1.7135, 0.0367,  //
                                      0.0389, -0.0685, 1.0296);
  return matrix;
}

// Adapts XYZ seen under the `from` white to how it looks under the `to` white. Each cone's ratio is limited to 0.1..10
// so that a wild white cannot blow the matrix up.
dng_matrix MapWhiteMatrix(const dng_xy_coord& from, const dng_xy_coord& to) {
  const dng_matrix& bradford = Bradford();
  const dng_vector coneFrom = bradford * XYtoXYZ(from);
  const dng_vector coneTo = bradford * XYtoXYZ(to);
  dng_vector ratio(3);
  for (std::uint32_t i = 0; i < 3; ++i) {
    const double value = coneTo[i] / coneFrom[i];
    ratio[i] = std::isnan(value) ? 1.0 : std::clamp(value, 0.1, 10.0);
  }
  return *InvertSquare(bradford) * ratio.AsDiagonal() * bradford;
}

constexpr int kMaxNeutralPasses = 30;
constexpr double kNeutralTolerance = 1e-7;

}  // namespace

dng_color_spec::dng_color_spec(const dng_negative& negative, const dng_camera_profile* profile)
    : m_Channels(negative.ColorChannels()) {
  if (profile != nullptr && m_Channels > 1 && profile->IsValid(m_Channels)) {
    m_HasMatrices = true;
    m_ColorMatrix1 = profile->ColorMatrix1();
    m_ReductionMatrix1 = profile->ReductionMatrix1();
    const double temperature1 = profile->CalibrationTemperature1();
    const double temperature2 = profile->CalibrationTemperature2();
    // A second calibration only counts when both illuminants are known and differ; else the first matrix serves.
    if (profile->HasColorMatrix2() && temperature1 > 0.0 && temperature2 > 0.0 && temperature1 != temperature2) {
      m_ColorMatrix2 = profile->ColorMatrix2();
      m_ReductionMatrix2 = profile->ReductionMatrix2();
      m_Temperature1 = temperature1;
      m_Temperature2 = temperature2;
    }
  }
  SetWhiteXY(PCStoXY());
}

dng_color_spec::MatricesAtWhite dng_color_spec::FindMatrices(const dng_xy_coord& white) const {
  if (m_ColorMatrix2.IsEmpty()) return {m_ColorMatrix1, m_ReductionMatrix1};
  const double temperature = dng_temperature(white).Temperature();
  // The share of matrix 1, linear in reciprocal temperature, held at the nearer matrix outside the two calibrations.
  double share = (1.0 / temperature - 1.0 / m_Temperature2) / (1.0 / m_Temperature1 - 1.0 / m_Temperature2);
  share = std::clamp(share, 0.0, 1.0);
  MatricesAtWhite result{share * m_ColorMatrix1 + (1.0 - share) * m_ColorMatrix2, m_ReductionMatrix1};
  if (m_ReductionMatrix1.NotEmpty() && m_ReductionMatrix2.NotEmpty()) {
    result.Reduction = share * m_ReductionMatrix1 + (1.0 - share) * m_ReductionMatrix2;
  }
  return result;
}

dng_xy_coord dng_color_spec::NeutralToXY(const dng_vector& neutral) const {
  if (!m_HasMatrices || neutral.Count() != m_Channels) return PCStoXY();
  dng_xy_coord last = PCStoXY();
  for (int pass = 1; pass <= kMaxNeutralPasses; ++pass) {
    const std::optional<dng_matrix> cameraToXYZ = Invert(FindMatrices(last).Color);
    if (!cameraToXYZ) return last;
    const dng_xy_coord next = XYZtoXY(*cameraToXYZ * neutral);
    if (std::abs(next.X - last.X) + std::abs(next.Y - last.Y) < kNeutralTolerance) return next;
    // A white that keeps jumping between two points settles on their middle.
    if (pass == kMaxNeutralPasses) return {(last.X + next.X) * 0.5, (last.Y + next.Y) * 0.5};
    last = next;
  }
  return last;
}

void dng_color_spec::SetWhiteXY(const dng_xy_coord& white) {
  m_WhiteXY = white;
  if (!m_HasMatrices) {
    m_CameraWhite = dng_vector(m_Channels);
    for (std::uint32_t i = 0; i < m_CameraWhite.Count(); ++i) m_CameraWhite[i] = 1.0;
    m_CameraToPCS.Clear();
    if (m_Channels == 1) {
      const dng_vector_3 pcs = PCStoXYZ();
      m_CameraToPCS = dng_matrix(3, 1);
      for (std::uint32_t i = 0; i < 3; ++i) m_CameraToPCS[i][0] = pcs[i];
    }
    return;
  }

  const MatricesAtWhite matrices = FindMatrices(white);
  m_CameraWhite = matrices.Color * XYtoXYZ(white);
  const double largest = m_CameraWhite.MaxEntry();
  if (largest > 0.0) m_CameraWhite.Scale(1.0 / largest);
  for (std::uint32_t i = 0; i < m_CameraWhite.Count(); ++i) {
    const double value = m_CameraWhite[i];
    m_CameraWhite[i] = std::isnan(value) ? 1.0 : std::clamp(value, 0.001, 1.0);
  }

  dng_matrix pcsToCamera = matrices.Color * MapWhiteMatrix(PCStoXY(), white);
  const double scale = (pcsToCamera * PCStoXYZ()).MaxEntry();
  if (scale > 0.0) pcsToCamera.Scale(1.0 / scale);
  m_CameraToPCS = Invert(pcsToCamera, matrices.Reduction).value_or(dng_matrix());
}

}  // namespace qor
