// Settings records of colour looks that no effect of the engine runs. Hosts fill and keep them; only the order of
// their fields and their defaults are fixed, and every field that the record's first form left unset starts at 0.
#pragma once

#include <array>
#include <cstdint>

#include "effects/framework/filter_params.h"

namespace qor {

struct CAutoColorParams : EffectParams<CAutoColorParams> {
  /// Fractions of the pixels clipped at the dark and at the light end.
  double DarkClip = 0.1;
  double LightClip = 0.1;
  int Method = 0;
  int SnapNeutrals = 0;
  int EnhanceContrast = 0;
};

struct CVibranceParams : EffectParams<CVibranceParams> {
  std::array<std::uint8_t, 16> Reserved{};
  std::array<int, 6> Adjustments{};
  int Mode = 0;
  /// Two pairs of limits, in percent.
  std::array<int, 4> Limits{50, 50, 85, 85};
  int ProtectSkin = 0;
};

struct CColorSwapParams : EffectParams<CColorSwapParams> {
  int SourceHue = 0;
  int Tolerance = 50;
  int TargetHue = 0;
  int Saturation = 0;
  /// Per mille.
  int Strength = 500;
  int Mode = 0;
};

struct CLomoParams : EffectParams<CLomoParams> {
  int Vignette = 20;
  int Contrast = 50;
};

struct COrtonParams : EffectParams<COrtonParams> {
  double Blend = 0.2;
  std::array<int, 2> Reserved{};
};

struct CCurveVisualizerParams : EffectParams<CCurveVisualizerParams> {
  std::array<int, 2> Reserved{};
};

struct CDifferenceFilterParams : EffectParams<CDifferenceFilterParams> {
  std::array<int, 4> Factors{1, 1, 1, 1};
};

struct CClarityFilterParams : EffectParams<CClarityFilterParams> {
  std::array<int, 2> Reserved{};
  int Amount = 50;
};

}  // namespace qor
