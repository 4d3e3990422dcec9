// A colour appearance model: XYZ to lightness, chroma, hue, brightness, colourfulness and saturation, and back.
// It follows the published CIECAM02 model but for one change: the chromatic adaptation matrix has the third row
// (0, 0, 1), so that blue is adapted on its own. The way back uses the exact inverse of that matrix, so that a colour
// taken forward and back returns to its XYZ.
#pragma once

#include <array>
#include <memory>

namespace qor {

/// The viewing conditions of one model.
struct CamViewingConditions {
  /// The adopted white, on the same scale as the samples' XYZ (Y = 100 for the white of a display).
  double WhiteX = 95.047;
  double WhiteY = 100.0;
  double WhiteZ = 108.883;
  /// Background relative luminance, on the white's scale.
  double Yb = 20.0;
  /// Adapting luminance in cd/m2.
  double La = 4.0;
  /// 1 average, 2 dim, 3 dark, 4 cut-sheet; any other value counts as average.
  int Surround = 1;
  /// Degree of adaptation 0..1; exactly -1 has it worked out from La and the surround.
  double D = 1.0;
};

/// Everything the model knows about one colour.
struct CamColor {
  std::array<double, 3> XYZ{};
  /// Chromatic adaptation responses, then the adapted ones.
  std::array<double, 3> Cat{};
  std::array<double, 3> Adapted{};
  /// Cone responses, then the compressed ones.
  std::array<double, 3> Cone{};
  std::array<double, 3> Compressed{};
  double a = 0;  ///< Red-green opponent.
  double b = 0;  ///< Yellow-blue opponent.
  double h = 0;  ///< Hue angle, degrees 0..360.
  double e = 0;  ///< Eccentricity factor.
  double H = 0;  ///< Hue quadrature 0..400.
  double A = 0;  ///< Achromatic response.
  double J = 0;  ///< Lightness.
  double Q = 0;  ///< Brightness.
  double s = 0;  ///< Saturation.
  double t = 0;  ///< Temporary magnitude.
  double C = 0;  ///< Chroma.
  double M = 0;  ///< Colourfulness.
};

/// J, C, h, Q, M, s.
using CamCorrelates = std::array<double, 6>;
using Xyz = std::array<double, 3>;

/// A model for one set of viewing conditions. It is read only after Create, so many threads may use it at once. All
/// arithmetic is in double precision; the model is for building tables, not for work per pixel.
class CieCam02Model {
 public:
  /// Null when memory runs out.
  static std::unique_ptr<CieCam02Model> Create(const CamViewingConditions& conditions);
  /// Frees a model; null is allowed.
  static void Destroy(std::unique_ptr<CieCam02Model> model) { model.reset(); }

  /// All correlates of a colour given as XYZ on the white's scale. Black (all zero) gives a lightness of 0 or close
  /// to it, and a saturation that is not a number.
  CamColor Analyse(const Xyz& xyz) const;
  /// J, C, h, Q, M, s of a colour.
  CamCorrelates Forward(const Xyz& xyz) const;
  /// XYZ from lightness J, chroma C and hue angle h in degrees. C = 0 gives the grey of lightness J.
  Xyz Reverse(const std::array<double, 3>& jch) const;
  /// XYZ from lightness J, saturation s and hue angle h in degrees.
  Xyz ReverseFromSaturation(const std::array<double, 3>& jsh) const;

  /// The model's constants, for checking the viewing conditions.
  double GetN() const { return m_n; }
  double GetZ() const { return m_z; }
  double GetNbb() const { return m_Nbb; }
  double GetFL() const { return m_FL; }
  double GetD() const { return m_D; }
  double GetF() const { return m_F; }
  double GetC() const { return m_c; }
  double GetNc() const { return m_Nc; }
  const CamColor& GetWhite() const { return m_White; }

 private:
  CieCam02Model() = default;

  /// Steps 1 to 4 of the forward model: responses up to the achromatic response.
  void Respond(CamColor& colour) const;
  double Eccentricity(double hue) const;
  double ChromaScale() const;

  CamColor m_White;
  double m_La = 0;
  double m_Yb = 0;
  double m_F = 0;
  double m_c = 0;
  double m_Nc = 0;
  int m_Surround = 1;
  double m_n = 0;
  double m_Nbb = 0;
  double m_Ncb = 0;
  double m_z = 0;
  double m_FL = 0;
  double m_D = 0;
};

}  // namespace qor
