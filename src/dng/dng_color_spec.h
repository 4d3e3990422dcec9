// The colour of one camera at one white balance: which raw values are neutral, and how raw values become PCS XYZ.
#pragma once

#include <cstdint>

#include "dng/dng_camera_profile.h"
#include "dng/dng_host.h"
#include "dng/dng_matrix.h"
#include "dng/dng_xy_coord.h"

namespace qor {

class dng_color_spec {
 public:
  /// Takes the negative's colour count and a copy of what it needs of the profile. When the profile is null or not
  /// valid for that count (dng_camera_profile::IsValid), or the count is 1, it has no colour matrices: the
  /// neutral is always the PCS white, CameraWhite is all ones and CameraToPCS is empty (for one colour: the PCS
  /// white's XYZ as a 3 x 1 column, grey levels along the white).
  dng_color_spec(const dng_negative& negative, const dng_camera_profile* profile);

  std::uint32_t Channels() const { return m_Channels; }

  /// The white whose camera colour is `neutral` (one entry per camera colour, in the camera's raw scale). Iterates
  /// from the PCS white: the camera-to-XYZ matrix at the current white (the inverse of the colour matrix, without
  /// reduction) applied to the neutral gives the next white, until the two differ by less than 1e-7 in |dx| + |dy|;
  /// the thirtieth step takes the mean of the last two. A neutral of the wrong size gives the PCS white.
  dng_xy_coord NeutralToXY(const dng_vector& neutral) const;

  /// Sets the white balance to a white, and works out CameraWhite and CameraToPCS for it.
  void SetWhiteXY(const dng_xy_coord& white);
  const dng_xy_coord& WhiteXY() const { return m_WhiteXY; }

  /// The camera's values for the white, largest 1, each limited to 0.001 to 1.
  const dng_vector& CameraWhite() const { return m_CameraWhite; }

  /// Camera colours (white-balanced to CameraWhite) to PCS XYZ, 3 x Channels(): the inverse of the colour matrix at
  /// the white after Bradford adaptation from the PCS white to it, scaled so that the PCS white just reaches the
  /// camera's clip. Empty when the matrix at this white cannot be inverted.
  const dng_matrix& CameraToPCS() const { return m_CameraToPCS; }

 private:
  struct MatricesAtWhite {
    dng_matrix Color;
    dng_matrix Reduction;
  };
  MatricesAtWhite FindMatrices(const dng_xy_coord& white) const;

  std::uint32_t m_Channels = 0;
  bool m_HasMatrices = false;
  double m_Temperature1 = 0.0;
  double m_Temperature2 = 0.0;
  dng_matrix m_ColorMatrix1;
  dng_matrix m_ColorMatrix2;
  dng_matrix m_ReductionMatrix1;
  dng_matrix m_ReductionMatrix2;
  dng_xy_coord m_WhiteXY;
  dng_vector m_CameraWhite;
  dng_matrix m_CameraToPCS;
};

}  // namespace qor
