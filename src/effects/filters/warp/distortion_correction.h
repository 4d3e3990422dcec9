#pragma once

#include <array>
#include <cstdint>

#include "effects/filters/warp/warp_sampling.h"
#include "effects/framework/effect.h"
#include "imaging/point_geometry.h"

namespace qor {

struct CDistortionCorrectionParams : EffectParams<CDistortionCorrectionParams> {
  /// The centre of the distortion, per mille of the frame's width and height; rows counted from the bottom.
  int CentreX = 500;
  int CentreY = 500;
  /// The strength of the radial distortion; 0 moves nothing radially. Barrel and pincushion take k = +-amount / 100
  /// in r (1 + k r^2), r in units of the frame's diagonal; the fisheye takes an angle of view of amount x 1.8 degrees.
  int Amount = 0;
  /// Modes beyond the three move nothing radially, as the point functions move no point for them.
  LensDistortionMode Mode = LensDistortionMode::Barrel;
  /// A pixel whose reading lies beyond the source on an axis reads its own coordinate there instead.
  bool EdgeClamp = false;
  /// Bicubic without the edge clamp: the pixels beyond the source are read too, their taps beyond it taking the
  /// background, which blends the edges into it.
  bool BackgroundTaps = false;
  /// For the pixels that read beyond the source.
  COLORREF Background = 0;
  WarpSampling Sampling = WarpSampling::Bicubic;
  /// The result shows the corrected picture at this many percent: 100.0 / Scale multiplies every distance from the
  /// centre before the lens model (twice in the fisheye mode). 0 is refused.
  int Scale = 100;
  /// The source is the part `SourceRect` (rows from the top) of a frame of `FrameSize`, whose centre and diagonal the
  /// correction works with; only the rectangle's left and bottom place it.
  bool UseFrame = false;
  SIZE FrameSize{};
  RECT SourceRect{};
  /// Lateral chromatic aberration: red is read at 1 - RedCyan x 0.00008 of green's distance from the centre and
  /// blue at 1 + BlueYellow x 0.00008; not in the fisheye mode.
  int RedCyan = 0;
  int BlueYellow = 0;
  /// Above 0, pixels of the defringe hue near edges lose saturation, the more the stronger.
  int DefringeAmount = 0;
  /// The blur of the edge guide, in pixels before the record's size scale.
  int DefringeRadius = 1;
  /// The hue to take out: 0.8 (purple) + (DefringeHue - 50) x 0.005 on the hue circle of 0..1.
  int DefringeHue = 50;
  /// The fringe removal judges hues on white-balanced values: at 64 bits each channel times its multiplier, and the
  /// change that it makes is carried back relative to green. It also weighs the guide eight times as much.
  bool UseChannelMultipliers = false;
  double RedMultiplier = 1.0;
  double GreenMultiplier = 1.0;
  double BlueMultiplier = 1.0;
};

/// Corrects three faults of a lens in one pass over a 24- or 64-bit picture: radial distortion (barrel, pincushion,
/// or a fisheye projection), lateral chromatic aberration (red and blue at slightly other magnifications than green)
/// and coloured fringes along hard edges (pixels of one hue near edges desaturated). Destination pixels read the
/// source where the lens model maps them back to, as LensUndistortPoints moves single points, so that a point of the
/// source lands where LensDistortPoints puts it. Every integer of a reading is found by rounding down: the pixel of a
/// position, the step of the radius table, the edge guide's pixel and the level that the samplers weigh.
///
/// With all of the amount, the two aberration strengths and the defringe amount 0 the result is a copy of the source.
/// Otherwise it is written into the record's destination when it has one, which must have the source's size and depth
/// and must not be the source, and else into a new image. Every pixel is written: those that read beyond the source
/// take the background, with a fourth word of 0; the others keep the source's fourth word. Empty for another depth, a
/// scale of 0, a frame of no area, an unfit destination, when the edge guide cannot be made, when memory runs out or
/// when the callback cancels; reports (rows done, height).
///
/// The object keeps the edge guide of its last run and makes it again only for another picture, frame, rectangle or
/// blur radius. One object must not run two pictures at once.
class CDistortionCorrection : public Effect<CDistortionCorrection, CDistortionCorrectionParams> {
 public:
  CDistortionCorrection();

  /// The blur radius of the edge guide: max(radius x scale + 0.5, 1), and 1 for a product that is not a number.
  static float GetGuideRadius(int radius, float scale);

  /// Makes sure that the edge guide belongs to this picture, frame size, rectangle and radius: the source's edges
  /// (CEdgeDetect) in 8-bit grey, blurred by CGaussianBlur with the radius. A guide kept from before is used again
  /// when all four agree, the radius within 1e-5. False, with no guide kept, when a step fails.
  bool GetFringeGuideImage(const DIBHandle& source, SIZE frame, const RECT& key, float radius);
  /// The edge guide kept, 8-bit grey of the source's size; empty before the first defringe.
  const DIBHandle& GetFringeGuide() const { return m_Guide; }

  /// The pixel work of a run into `destination`, which must have the source's size and depth and not share its
  /// pixels; the defringe needs the guide of GetFringeGuideImage for this source. Traces its time. False when it
  /// refuses (see the class) or the callback cancels.
  bool IP_DistortionCorrection(const CDIB& source, CDIB& destination, const Params& params);

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;

  struct GuideKey {
    SIZE Frame{-1, -1};
    RECT Rect{};
    float Radius = 1.0f;
    std::uint64_t Picture = 0;  // a fingerprint of the source's pixels

    bool Matches(const GuideKey& other) const;
  };

  /// Kept between runs; released with the object, before the base's caches.
  DIBHandle m_Guide;
  GuideKey m_GuideKey;
  /// exp(-(i - 128)^2 / 128): how much of the defringe a hue 128 - i steps of 1/128 from the target takes.
  std::array<float, 256> m_HueWeights{};
};

}  // namespace qor
