// Correcting the geometric distortion and lateral colour shift of a RAW picture with the camera profile's rectilinear
// lens model, on the whole picture or on a region of it.
#pragma once

#include "effects/framework/effect.h"
#include "effects/framework/params/dng_lens_correction_params.h"

namespace qor {

/// For every destination pixel the model says where it comes from in the source, for up to three colour planes (one
/// plane moves red, green and blue alike; a second moves green, a third blue), and the source is sampled there by
/// cubic convolution (a = -1), with taps held inside the source and every real rounded down. A pixel whose position
/// for any colour lies outside the source is black.
///
/// Positions are measured from the optical centre (trunc(full width x Center.H), trunc(full height x Center.V)), with
/// rows counted from the top of the full picture, and divided by the distance from it to the farthest corner. A
/// source that is a region of the full picture gives `Area` (rows from the top) and the full size; destination and
/// source then share that region's origin, so each of its pixels is the same as in a run on the full picture.
///
/// Formats: 24-bit and 64-bit. A model that changes nothing gives a copy of the source. When the record names a
/// destination of the source's depth the result is written into it and returned, and its fourth words at black
/// pixels are kept; a new destination has the source's size, with fourth word 0 at black pixels. Fails, with an empty
/// result, on another depth, when memory runs out and when cancelled.
class CDNGLensCorrection : public Effect<CDNGLensCorrection, CDNGLensCorrectionParams> {
 public:
  CDNGLensCorrection();

  /// Warps `source` into `destination`, over all of the destination's pixels. False when either is not 24-bit or
  /// 64-bit, their depths differ, or the record's callback cancels.
  bool Warp(CDIB& destination, const CDIB& source, const Params& params);

  /// The part of the full picture that the destination rectangle (in full-picture pixels, rows from the top) needs:
  /// the model of every plane, radial and tangential parts as the warp uses them, applied to a 3 x 3 grid over it
  /// (corners, edge middles and centre), the points' bounds grown by 5 pixels on each side and held within the full
  /// picture. Without a full size the rectangle's own size is taken for it.
  static RECT SourceRect(const RECT& destination, const Params& params);

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
