#pragma once

#include "effects/filters/warp/warp_sampling.h"
#include "effects/framework/effect.h"

namespace qor {

struct CFreeAngleRotateParams : EffectParams<CFreeAngleRotateParams> {
  double Angle = 0.0;  ///< Degrees, clockwise on the picture; reduced to one turn.
  WarpSampling Sampling = WarpSampling::Bicubic;
  /// For the canvas that no source pixel covers.
  COLORREF Background = 0;
  /// Bicubic only: taps beyond the source take the background, which blends the edges into it.
  bool BackgroundTaps = false;
  /// The source is the part `SourceRect` (rows from the top) of a frame of `FrameSize`, which is what turns.
  bool UseSourceRect = false;
  RECT SourceRect{};
  SIZE FrameSize{};
  /// Only the part `OutputRect` (rows from the top) of the turned canvas is made.
  bool UseOutputRect = false;
  RECT OutputRect{};
};

/// Turns a 24- or 64-bit picture by any angle onto a canvas just large enough for the turned rectangle (of
/// RotatedBoundingSize), which is where RotatePoints puts single points. Writes into the record's destination when it
/// has one, which must have the output's size and the source's depth. Every pixel is written: those that no source
/// pixel covers take the background, with a fourth word of 0. Empty when the depth is another, the destination does
/// not fit, memory runs out or the callback cancels; reports (rows done, height).
class CFreeAngleRotate : public Effect<CFreeAngleRotate, CFreeAngleRotateParams> {
 public:
  CFreeAngleRotate();

  /// The whole turned canvas of the source, whatever the rectangles say.
  SIZE GetOutputSize(const DIBHandle& source, const CFilterParams& params) const override;

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
