// Answers about a develop settings record that a host needs without rendering: the developed picture's size, the
// source size whose developed picture fits a view, the frame of the source in the developed picture, and rectangles
// relative to one another. Sizes come from the same geometry plan as the renders, so they agree with them.
#pragma once

#include <cstdint>
#include <vector>

#include "develop/processor/develop_render_params.h"
#include "platform/win32_types.h"

namespace qor {

class CDevelopParams;

/// The size (pixels) of the developed picture of a source of `source` pixels: after the quarter turn (with the RAW
/// orientation of a RAW source), perspective or straighten, and the crop, as the full render makes it. The source
/// size itself when no geometry is active, or for a `mode` other than Full and Geometry.
SIZE GetDevelopedSize(SIZE source, DevelopMode mode, const CDevelopParams& settings,
                      const DevelopRenderSettings& renderSettings);

/// A source size whose developed picture fits within `target` (width and height each at most the target's): `start`
/// when it fits itself; else the first of start x 100 %, 99 %, ... 2 % (each side truncated) whose developed size
/// fits, and start x 3 % when none does. `target` itself when no geometry is active.
SIZE FitSourceSizeToTarget(SIZE target, SIZE start, const CDevelopParams& settings,
                           const DevelopRenderSettings& renderSettings);

/// The frame of a source in its developed picture (before the crop), in pixels of that picture times the scale.
struct DevelopedOutline {
  /// A closed polygon: five points for a frame that stays straight, else the ring one pixel inside the border.
  std::vector<POINT> Points;
  /// The source's centre carried along.
  POINT Centre{};
  /// The developed picture's size.
  SIZE Size{};
};

/// The outline of a source of `source` pixels: its frame through the quarter turn (with the RAW orientation of a RAW
/// source, except in the geometry view), a stretching lens correction (a negative nCorrection, which bends the frame:
/// the ring of pixels is traced then), and perspective or straighten; each point held within the picture and scaled
/// by `scale`, the four corners of a straight frame nudged along the bisector of their edges by what truncating the
/// scaled corner moved it, as a share of its side. With a stretching lens correction the source is scaled first and
/// traced at scale 1. No points for a side of 0, or for a ring whose sides add up to more than kMaxOutlineExtent.
DevelopedOutline GetDevelopedOutline(SIZE source, const CDevelopParams& settings,
                                     const DevelopRenderSettings& renderSettings, double scale);
/// The worker of GetDevelopedOutline, on the source as given at `scale`.
DevelopedOutline TraceDevelopedOutline(SIZE source, const CDevelopParams& settings,
                                       const DevelopRenderSettings& renderSettings, double scale);

/// `inner` in coordinates whose origin is `outer`'s top-left corner; saturates at the 32-bit range.
RECT GetRelativeRect(const RECT& outer, const RECT& inner);

}  // namespace qor
