/*
 * Gives each RGB space a matrix to the connection space and one back. A space supplies only the
 * forward matrix, and the base constructor derives the reverse. Get returns one shared constant
 * object per space, built on the first call.
 */
#include "dng/dng_color_space.h"

namespace qor {

// Inverts the parameter, not the member, so the order of the members does not matter. A matrix
// without an inverse leaves a default matrix as the reverse.
dng_color_space::dng_color_space(const dng_matrix& toPCS)
    : m_ToPCS(toPCS), m_FromPCS(InvertSquare(toPCS).value_or(dng_matrix())) {}

// The matrices hold the primaries' XYZ, adapted to the D50 white of the connection space, one column per primary;
// each row sums to the PCS white's X, Y or Z.
dng_space_sRGB::dng_space_sRGB()
    : dng_color_space(dng_matrix_3by3(0.4360980, 0.3850983, 0.1430994,  //
                                      0.2225000, 0.7169000, 0.0606000,  //
                                      0.0139001, 0.0971005, 0.7141040)) {}

// The rows add up to 0.9642957, 1.0 and 0.8251046, so equal full channels give the PCS white.
dng_space_AdobeRGB::dng_space_AdobeRGB()
    : dng_color_space(dng_matrix_3by3(0.6097605, 0.2053204, 0.1492148,  //
                                      0.3111000, 0.6257000, 0.0632000,  //
                                      0.0195025, 0.0609077, 0.7446944)) {}

dng_space_ColorMatch::dng_space_ColorMatch()
    : dng_color_space(dng_matrix_3by3(0.5095034, 0.3208651, 0.1339272,  //
                                      0.2749000, 0.6581000, 0.0670000,  //
                                      0.0243060, 0.1087270, 0.6920716)) {}

// Red and green add nothing to Z, so blue alone carries the white's 0.8251046.
dng_space_ProPhoto::dng_space_ProPhoto()
    : dng_color_space(dng_matrix_3by3(0.7977792, 0.1352134, 0.0313031,  //
                                      0.2880000, 0.7119000, 0.0001000,  //
                                      0.0000000, 0.0000000, 0.8251046)) {}

const dng_space_sRGB& dng_space_sRGB::Get() {
  // A local static is initialised once, even when threads race to the first call.
  static const dng_space_sRGB space;
  return space;
}

const dng_space_AdobeRGB& dng_space_AdobeRGB::Get() {
  static const dng_space_AdobeRGB space;
  return space;
}

const dng_space_ColorMatch& dng_space_ColorMatch::Get() {
  static const dng_space_ColorMatch space;
  return space;
}

const dng_space_ProPhoto& dng_space_ProPhoto::Get() {
  static const dng_space_ProPhoto space;
  return space;
}

}  // namespace qor
