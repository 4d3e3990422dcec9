// Clone strokes for the tests of the Develop renders, as the settings text holds them.
#pragma once

#include <string>

#include "develop/processor/stroke_instructions.h"
#include "platform/win32_types.h"

namespace qor {

/// The text of a clone stroke of one dab of `size` (a share of the picture's width plus height) at `target` that
/// copies from `source`, both given as shares of the picture's width and height, feathered by `feather`.
inline std::string CloneDab(StrokePoint target, StrokePoint source, float size, float feather = 0.0f) {
  CRepairToolInstructions stroke;
  stroke.Points = {target};
  stroke.Size = size;
  stroke.Feather = feather;
  stroke.SourcePoint = source;
  stroke.TargetPoint = target;
  return stroke.Serialize();
}

/// The same with `target` and `source` given in pixels of a picture of `picture` pixels.
inline std::string CloneDab(SIZE picture, POINT target, POINT source, float size) {
  const auto share = [&](POINT p) {
    return StrokePoint{static_cast<float>(p.x) / picture.cx, static_cast<float>(p.y) / picture.cy};
  };
  return CloneDab(share(target), share(source), size);
}

}  // namespace qor
