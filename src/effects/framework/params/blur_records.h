// Settings records of blur looks that no effect of the engine runs. Hosts fill and keep them; only the order of their
// fields and their defaults are fixed, and a field that the record's first form left unset starts at 0. An image that
// a record holds is shared by its copies.
#pragma once

#include <array>

#include "effects/framework/filter_params.h"
#include "image/dib.h"

namespace qor {

struct CLensBlurParams : EffectParams<CLensBlurParams> {
  /// Radius of the blur disc, in pixels.
  int Radius = 8;
  /// Shape of the aperture; the first form left it to the caller.
  int Shape = 0;
  /// Level, 0 to 1, above which highlights bloom.
  double HighlightThreshold = 0.2;
  /// Blades of the aperture.
  int Blades = 5;
  /// Brightening of the highlights, in percent.
  int HighlightGain = 20;
  /// 8-bit map of the local depth; empty for a uniform blur.
  DIBHandle DepthMap;
  int Enabled = 1;
};

struct CTiltShiftParams : EffectParams<CTiltShiftParams> {
  int Mode = 0;
  /// Blur strength, in percent.
  int Strength = 50;
  /// Width of the fall-off between sharp and blurred, in percent.
  int Transition = 20;
  /// Four points (x, y), each a fraction 0 to 1 of the width and height: the outer and inner edge of the upper
  /// fall-off, then the inner and outer edge of the lower one.
  std::array<double, 8> BandEdges = {0.5, 0.1, 0.5, 0.4, 0.5, 0.6, 0.5, 0.9};
  /// The blur of the out-of-focus areas, a whole record of its own with its own defaults.
  CLensBlurParams Lens;
};

struct CSmartBlurParams : EffectParams<CSmartBlurParams> {
  int Strength = 80;
  /// Edge threshold in 8-bit levels: differences above it are kept sharp.
  int Threshold = 40;
};

struct CLinearBlurParams : EffectParams<CLinearBlurParams> {
  /// Direction of the blur, in degrees.
  int Angle = 0;
  /// Length of the blur, in pixels.
  int Distance = 50;
};

struct CWaveletParams : EffectParams<CWaveletParams> {
  int Levels = 1;
  int Mode = 0;
};

}  // namespace qor
