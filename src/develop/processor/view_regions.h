// The geometry of a part of the developed picture, made from the part of the source that it needs rather than from
// the whole source: the detail view at full resolution. The processor maps the wanted rectangle back to the source,
// cuts that out and runs the geometry steps on it, following where the region lies after each step, so that the
// result lines up with the same rectangle of a full render. The steps, sizes, lens scale, corners and crop come from
// the same DevelopGeometryPlan as the full render and the coordinate mapper.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/develop_render_params.h"
#include "develop/processor/dng_lens_correction.h"
#include "develop/settings/develop_params.h"
#include "image/dib.h"
#include "platform/win32_types.h"

namespace qor {

/// The plan's inputs of a region render on a full source of `full` pixels: the RAW orientation and mirror of a RAW
/// source, and the crop.
GeometryPlanInputs RegionPlanInputs(const DevelopRenderSettings& render, SIZE full);

/// The bounding box of the points, right and bottom one past the largest x and y; all zero for no points.
RECT BoundsOfPoints(std::span<const POINT> points);

/// The four corner pixels of a rectangle: (left, top), (right - 1, top), (right - 1, bottom - 1), (left, bottom - 1).
std::array<POINT, 4> CornerPixels(const RECT& rect);

/// `rect` given on a picture of `from` pixels scaled onto one of `to` pixels, each edge by MulDiv; none when a side of
/// `from` is 0 or an edge overflows.
std::optional<RECT> ScaleRect(const RECT& rect, SIZE from, SIZE to);

/// The RAW lens warp that a region of the source goes through before its geometry.
struct RegionLensWarp {
  /// The render settings have a lens warp that the source does not carry yet.
  bool Runs = false;
  /// Measured on the full picture, so that the region warps about the same optical centre as the whole.
  CDNGLensCorrectionParams Params;
  /// The part of the full picture that the warp of the region reads; the region itself when no warp runs.
  RECT Cut{};
};

/// The lens warp of `area` (pixels of the full source `source` of `full` pixels, rows from the top).
RegionLensWarp PlanRegionLensWarp(const DevelopRenderSettings& render, const CDIB& source, SIZE full, const RECT& area);

/// Warps `image`, which holds warp.Cut of the full picture, with `filter` under the progress of `settings`, marks it
/// lens corrected (keeping its flags), and cuts it to `area`. `image` itself when no warp runs; empty when the warp or
/// the cut fails.
DIBHandle ApplyRegionLensWarp(CDNGLensCorrection& filter, DIBHandle image, const RegionLensWarp& warp, const RECT& area,
                              const CDevelopParams& settings);

}  // namespace qor
