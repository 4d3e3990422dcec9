// Five warps that move each pixel by a formula of its position: swirl, bulge, ripple, radial waves and shear. Each
// destination pixel of a 24-bit picture is taken from the source position that it maps back to. All five band over
// the whole source: each band writes its rows of the record's destination, or of a new image like the source when
// there is none, and reports (row, height) after each row in rising order. They fail when the picture is not 24-bit,
// the destination is not like the source, memory runs out or the callback cancels.
//
// Positions given in per mille are of the width for x and of the height for y; rows count from the bottom. Where a
// record has `EdgeClamp`, a source position beyond the picture falls back to the pixel's own coordinate on that axis
// when it is set, and the pixel takes `Background` when it is not. `MapX` or `MapY` off keeps the pixel's own column
// or row, so that the warp acts along one axis only.
#pragma once

#include "effects/filters/warp/warp_sampling.h"
#include "effects/framework/effect.h"

namespace qor {

struct CSwirlParams : EffectParams<CSwirlParams> {
  int CentreX = 500;  ///< Per mille, held within 0..1000.
  int CentreY = 500;
  int Radius = 600;  ///< Per mille of the diagonal, held within 0..1000.
  /// Held within -200..200. The twist at the centre is |Angle| x 0.005 x pi, added to the polar angle of the source
  /// position when positive and taken from it when negative; 0 leaves the picture as it is.
  int Angle = 100;
  int Falloff = 6;  ///< The exponent n of cos(d / R x pi / 2)^n, held within 1..100.
  bool MapX = true;
  bool MapY = true;
  bool EdgeClamp = true;
  COLORREF Background = 0;
};

/// Twists the disc of `Radius` around the centre, most at the centre and not at all at its edge.
class CSwirl : public Effect<CSwirl, CSwirlParams> {
 public:
  CSwirl();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

struct CBulgeParams : EffectParams<CBulgeParams> {
  int CentreX = 500;  ///< Per mille, not held.
  int CentreY = 500;
  int Radius = 300;  ///< Per mille of the diagonal.
  int Strength =
      100;  ///< Above 0 magnifies the disc, below 0 pinches it, by a logarithmic profile of |value| x 0.0003.
  bool MapX = true;
  bool MapY = true;
  bool EdgeClamp = false;
  COLORREF Background = 0;
  WarpSampling Sampling = WarpSampling::Bilinear;
};

/// Magnifies or pinches the disc of `Radius` around the centre; its edge stays in place.
class CBulge : public Effect<CBulge, CBulgeParams> {
 public:
  CBulge();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

struct CRippleParams : EffectParams<CRippleParams> {
  int CentreX = 500;  ///< Per mille, held within 0..1000.
  int CentreY = 500;
  int Amplitude = 8;    ///< Held within 1..100; x 0.002 of the diagonal.
  int Wavelength = 20;  ///< Held within 1..100; x 0.0004 of the diagonal, per radian of the wave.
  int Shading = 30;     ///< Levels added against the wave at its crest, held within 0..100.
  bool MapX = true;
  bool MapY = true;
  bool EdgeClamp = true;
  COLORREF Background = 0;
};

/// Concentric waves around the centre over the whole picture, shaded along their slopes.
class CRipple : public Effect<CRipple, CRippleParams> {
 public:
  CRipple();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

struct CRadialWavesParams : EffectParams<CRadialWavesParams> {
  int CentreX = 500;  ///< Per mille, not held.
  int CentreY = 500;
  int Amplitude = 200;    ///< x 0.0001 of the diagonal, growing with the distance from the centre.
  int WaveSetting = 400;  ///< The waves around the centre are 500 - this many.
  int Shading = 30;       ///< Levels added against the wave, growing with the distance from the centre.
  bool MapX = true;
  bool MapY = true;
  bool EdgeClamp = true;
  COLORREF Background = 0;
};

/// Waves along the angle around the centre, which grow towards the corners.
class CRadialWaves : public Effect<CRadialWaves, CRadialWavesParams> {
 public:
  CRadialWaves();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

struct CShearParams : EffectParams<CShearParams> {
  int Amount = 200;       ///< The slant is Amount x 0.003 pixels per pixel.
  int PivotScale = 0;     ///< Moves the line that stays, from the middle: (1 + PivotScale x 0.002) x half the side.
  bool Vertical = false;  ///< Slants columns instead of rows.
  WarpSampling Sampling = WarpSampling::Bilinear;
  /// For the pixels that no source pixel reaches; a shear has no edge clamp.
  COLORREF Background = 0;
};

/// Slants rows sideways (or columns up and down) in proportion to their distance from the pivot line.
class CShear : public Effect<CShear, CShearParams> {
 public:
  CShear();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
