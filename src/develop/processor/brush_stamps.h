// The soft round brush of clone and heal strokes, and the grey mask that a stroke paints with it. A stroke is stored
// in fractions of the source; it is carried into the developed picture point by point with the coordinate mapper, and
// the brush is stamped at every point that lands on the canvas. The clone and heal steps then read the mask as the
// weight with which their patch replaces each pixel, and work only inside the affected rectangle.
//
// Only clone and heal strokes are drawn here. The brush and gradient masks of the local adjustments come from the host
// already drawn; nothing here rasterises them.
#pragma once

#include <vector>

#include "image/dib.h"
#include "platform/win32_types.h"

namespace qor {

class CDevelopCoordinateMapper;
class CRepairToolInstructions;

/// The last brush stamp made, kept so that the stamps of one stroke are made once. It has no lock and belongs to one
/// caller.
///
/// A stamp is a square grey image of side diameter + 2 x feather: a disc of radius diameter / 2 (integer division)
/// about the centre (side / 2, side / 2) of the stored rows (row 0 the bottom one), full white (255, or 65535 at 16
/// bits) where the truncated distance to the centre is below the radius and black elsewhere, then softened by the fast
/// Gaussian blur of radius feather when the feather is above 0.
struct SoftStampCache {
  /// Empty: the first call makes a stamp.
  SoftStampCache() = default;

  /// A stamp for `diameter` and `feather` (pixels, 0 or more) at `bpp` bits (8, or 16 for 16-bit grey). Shares the
  /// cached stamp when its diameter, feather and depth all match; otherwise makes one, and the cache takes it. Empty,
  /// with the cache left as it was, for a negative size, a side of 0 or beyond the 32-bit range, another bit count, or
  /// when the image or its blur cannot be made.
  DIBHandle GetStamp(int diameter, int feather, int bpp);

  /// The last stamp made; empty at first. Its depth is read from the image.
  DIBHandle Stamp;
  /// The diameter and feather that Stamp was made for, in pixels.
  int Diameter = 0;
  int Feather = 0;
};

/// What became of a stroke.
enum class StrokeOutcome {
  /// The mask and the rest of the record are filled.
  Drawn,
  /// Nothing to draw: a size or feather that is not finite or negative, a size of 0, a point that is not finite, a
  /// diameter of 0 pixels, or no point on the canvas. The stroke leaves the picture as it is.
  Skipped,
  /// A source or canvas without area, or an image that could not be made. The stroke cannot be applied.
  Failed,
};

/// A repair-tool stroke carried onto the canvas (see RasteriseStroke).
struct RasterisedStroke {
  StrokeOutcome Outcome = StrokeOutcome::Failed;
  /// Of the canvas size: 16-bit grey for a deep canvas, 8-bit otherwise. Black is untouched, white fully covered.
  DIBHandle Mask;
  /// The mapped stroke points that lie on the canvas, in stroke order; pixels, rows from the top.
  std::vector<POINT> Points;
  /// The bounding box of Points (right and bottom are the largest coordinates themselves) widened by Diameter +
  /// Feather on every side and held to the canvas (right at most its width, bottom at most its height).
  RECT Affected{};
  /// The brush's diameter and feather in pixels, not limited to the canvas.
  int Diameter = 0;
  int Feather = 0;
  /// SourcePoint and TargetPoint carried onto the canvas; they may lie off it.
  POINT Source{};
  POINT Target{};
};

/// Turns a clone or heal stroke into its stroke mask; a step of the clone/heal render, kept apart so that it can be
/// used and tested alone. `source` is the size in pixels that the stroke's fractions refer to, `mapper` the one of the
/// render (ComputeStageSizes already called), `canvas` the size of the working image and `deep` whether it has 16 bits
/// per channel.
///
/// With W x H = `source`: the diameter d = trunc((W + H) x Size + 0.5) and the feather f = trunc(d x Feather + 0.5);
/// a point (x, y) becomes source pixel (trunc(x W + 0.5), trunc(y H + 0.5)) mapped forward (products in single
/// precision, pixels saturating at the 32-bit range). Points off the canvas are dropped. At each point that remains, in
/// order, the stamp of SoftStampCache for min(d, m) and min(f, m), m the canvas's smaller side, is laid over the mask
/// as the mask of a white layer, with its left and top edges at p - (trunc(min(d, m) x 0.5 + 0.5) + min(f, m)), by
/// normal blending at full opacity: each stamp moves the mask towards white in proportion to its value.
RasterisedStroke RasteriseStroke(const CRepairToolInstructions& stroke, SIZE source,
                                 const CDevelopCoordinateMapper& mapper, SIZE canvas, bool deep);

}  // namespace qor
