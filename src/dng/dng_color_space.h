// RGB working and rendering spaces, each defined by its matrix to the profile connection space. Every space here
// maps RGB (1, 1, 1) to the PCS white; its primaries are already adapted to that white.
#pragma once

#include "dng/dng_matrix.h"

namespace qor {

class dng_color_space {
 public:
  /// Linear RGB of this space to PCS XYZ (3 x 3).
  const dng_matrix& MatrixToPCS() const { return m_ToPCS; }
  /// PCS XYZ to linear RGB of this space: the inverse of MatrixToPCS.
  const dng_matrix& MatrixFromPCS() const { return m_FromPCS; }

 protected:
  explicit dng_color_space(const dng_matrix& toPCS);

 private:
  dng_matrix m_ToPCS;
  dng_matrix m_FromPCS;
};

/// sRGB primaries.
class dng_space_sRGB : public dng_color_space {
 public:
  dng_space_sRGB();
  /// One shared instance, made on first use.
  static const dng_space_sRGB& Get();
};

/// A working space with a wider gamut than sRGB, mainly a greener green.
class dng_space_AdobeRGB : public dng_color_space {
 public:
  dng_space_AdobeRGB();
  static const dng_space_AdobeRGB& Get();
};

/// A print-oriented working space, encoded with a 1.8 power curve.
class dng_space_ColorMatch : public dng_color_space {
 public:
  dng_space_ColorMatch();
  static const dng_space_ColorMatch& Get();
};

/// A very wide working space whose primaries enclose nearly every surface colour; white at D50.
class dng_space_ProPhoto : public dng_color_space {
 public:
  dng_space_ProPhoto();
  static const dng_space_ProPhoto& Get();
};

}  // namespace qor
