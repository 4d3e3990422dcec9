// The retouching strokes of the CloneHeal group painted onto the working picture. A clone stroke copies the pixels of
// an area moved by the stroke's offset onto the stroke, through its soft brush mask; a heal stroke rebuilds the stroke
// from its surroundings and takes only the fine texture from the moved area (see repair_brush.h). Strokes are kept in
// fractions of the source and carried onto the picture through the coordinate mapper, so that they land on the same
// detail in previews, geometry-corrected pictures and parts of the picture.
//
// The work is incremental: the clone/heal cache holds a picture and the strokes already painted on it, and a render
// paints only the strokes that were added since. A RAW picture is retouched white-balanced and gamma-encoded (gains
// g = multiplier / the largest of red, green and blue, then the power 5/9), as the eye sees it, and taken back to its
// linear form afterwards (the power 1.8, then the reciprocal gains).
#pragma once

#include <array>
#include <optional>

#include "develop/processor/clone_heal_cache.h"
#include "develop/processor/develop_render_params.h"
#include "image/dib.h"
#include "platform/win32_types.h"

namespace qor {

class CDevelopParams;
struct CropGroup;

/// The tool code of a heal stroke; every other code clones.
inline constexpr int kHealToolCode = 11;

/// The part of a clone's source area that lies on the picture.
struct CloneSourceClip {
  /// In the picture, rows from the top, right and bottom exclusive.
  RECT Source{};
  /// Where Source's top-left corner lies in the patch of the target rectangle: how much of the source area was cut
  /// away on the left and at the top.
  POINT Shift{};

  bool operator==(const CloneSourceClip&) const = default;
};

/// The source area of a clone whose target is `target` (rows from the top, right and bottom exclusive): the target
/// moved by `source` - `targetPoint`, cut to the picture of `image` pixels. Its left and top are raised to 0, and its
/// right and bottom lowered to W - 1 and H - 1: the last column and row of the picture are never a clone source. None
/// when the moved area ends at or before column or row 1 (right or bottom below 1), starts at or beyond column W - 1 or
/// row H - 1, or is left without area by the cut. Nothing overflows, whatever the coordinates.
std::optional<CloneSourceClip> ClipCloneSourceRect(const RECT& target, POINT source, POINT targetPoint, SIZE image);

/// Whether one of the TuningBrushes, TuningGradients and TuningRadialGradients lists has an active overlay
/// (OverlayList::HasActiveOverlay).
bool HasActiveTuningOverlays(const CDevelopParams& settings);

/// Per word of a 64-bit picture (c = 0 to 3 in memory order: red, green, blue, fourth): t = w x gains[c] rounded to
/// the nearest integer, ties to even, then 65535 x (t / 65535)^exponent rounded the same way and held to 0..65535.
/// Both products are single precision. A new image of the source's size, depth and flags; empty unless the source is a
/// 64-bit image, or when memory runs out.
DIBHandle GainGamma64(const DIBHandle& source, const std::array<double, 4>& gains, double exponent);
/// The way back, in place: each word becomes 65535 x (w / 65535)^exponent x gains[c] (single precision), rounded to
/// the nearest integer, ties to even, and held to 0..65535. False, with nothing changed, unless the image is a 64-bit
/// one.
bool GammaGain64InPlace(const DIBHandle& image, const std::array<double, 4>& gains, double exponent);

/// The clone/heal stage, on the cache's picture; CDevelopProcessor::RenderCloneHeal runs it with the processor's render
/// settings. `sourceSize` is the size in pixels that the strokes' fractions refer to and the mapper's source size;
/// `cropOverride`, when given, replaces the Crop group's Active flag and edges in the placing of the strokes.
///
///  - An empty handle, or a cache without a picture, gives nothing.
///  - A cache that holds exactly the settings' strokes (letter case aside) gives its picture itself, shared.
///  - Otherwise, with CloneHeal inactive or without strokes, the cache is cleared and the result is empty.
///  - Otherwise the strokes are placed with the settings (the crop replaced), or with default settings, that is
///    without geometry, in the geometry view without a full render; the RAW orientation and mirror of the render
///    settings apply to a RAW source. Each stroke that the cache does not already hold at its index is parsed and
///    painted onto a copy of the picture (for RAW, the gain-and-gamma form, which must be 64-bit). Strokes that cannot
///    be drawn change nothing: text that does not parse, numbers that are not finite, negative sizes, sizes of no
///    pixels, strokes none of whose points lie on the picture, and heals whose source area lies off it.
///  - On success the copy, marked DevelopFlagCloneHealRendered, is the result and the cache's picture, and the cache
///    lists the settings' strokes. A failure or a cancel through the settings' callback gives nothing and leaves the
///    cache as it was.
DIBHandle RenderCloneHealStrokes(const DevelopRenderSettings& render, const CDevelopParams& settings,
                                 const CloneHealCacheHandle& cache, SIZE sourceSize, const CropGroup* cropOverride);

}  // namespace qor
