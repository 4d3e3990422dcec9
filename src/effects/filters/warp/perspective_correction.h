#pragma once

#include <array>
#include <optional>

#include "effects/filters/warp/warp_sampling.h"
#include "effects/framework/effect.h"
#include "imaging/point_geometry.h"

namespace qor {

struct CPerspectiveCorrectionParams : EffectParams<CPerspectiveCorrectionParams> {
  /// Where the image's top-left, top-right, bottom-right and bottom-left corners go, in pixels of the frame with rows
  /// from the top. Without them the correction fails.
  std::optional<std::array<POINT, 4>> Corners;
  /// A source position beyond the picture falls back to the pixel's own coordinate on that axis.
  bool EdgeClamp = false;
  /// Bicubic without the edge clamp: the pixels beyond the picture are read too, their taps beyond it taking the
  /// background, which blends the edges into it.
  bool BackgroundTaps = false;
  COLORREF Background = 0;
  WarpSampling Sampling = WarpSampling::Bicubic;
  /// The frame of the corners; its width and height scale them. With no area the correction fails.
  RECT FrameRect{};
  /// The size of the result when both sides are non-zero and Crop is off; else the source's.
  SIZE OutputSize{};
  /// The source is the part of the frame at PlacementRect (its left and bottom count), and only CropRect (rows from
  /// the top) of the corrected frame is made.
  bool Crop = false;
  RECT PlacementRect{};
  RECT CropRect{};
  /// With Crop and EdgeClamp, when this run makes a part of a correction of the whole frame's picture: the rectangle
  /// (rows from the top, in the corrected frame) that the run on the whole picture makes. The edge clamp then holds to
  /// the whole picture as that run does: a position beyond the frame falls back to the coordinate that the pixel has
  /// in that run's result, held to the frame, and from there to the part of it that the source holds.
  std::optional<RECT> WholeOutputRect;
  /// Takes the corners as they are, without screening out quads with a reflex corner.
  bool SkipQuadCheck = false;
};

/// Warps a 24- or 64-bit picture so that its corners land on the four given points: the unit square of the source is
/// mapped onto their quad by a projective map, and each destination pixel is read through its inverse, as
/// PerspectiveMapPoints moves single points. Corners with a reflex corner give a copy of the source unless the record
/// skips that check; corners of no quadrilateral (three on a line) give a copy whatever it says, as they move no
/// point. A copy has the source's size, whatever the output size or crop. Every pixel is written: those that
/// read beyond the source take the background, with a fourth word of 0. Empty without corners, with a frame of no
/// area, for another depth, when memory runs out or when the callback cancels; reports percentages of its progress
/// slice.
///
/// One object must not run two corner sets at once: it keeps the corners of its run.
class CPerspectiveCorrection : public Effect<CPerspectiveCorrection, CPerspectiveCorrectionParams> {
 public:
  CPerspectiveCorrection();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;

  /// The corners of the present run in the unit square of their frame.
  PerspectiveQuad m_Quad;
};

}  // namespace qor
