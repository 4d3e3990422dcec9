// The lighting stage: the local-minimum and local-maximum maps that the tone equaliser reads, built from the 8-bit
// form of the image being developed. CDevelopProcessor::RenderLighting (develop_processor.h) builds them or confirms
// them as current; the colour stages read them from the processor's local contrast member.
#pragma once

#include "image/progress.h"

namespace qor {

/// The map radii and plane of an image of `width` x `height`: the maximum map over half the shorter side, the minimum
/// map over a fifth of that, from the smallest and the largest channel (plane 1). In a single scale both use the large
/// radius and the luminance plane (0). Integer divisions; sizes below 0 count as 0.
struct LightingMapPlan {
  int MaxRadius = 0;
  int MinRadius = 0;
  int Mode = 1;
  bool operator==(const LightingMapPlan&) const = default;
};
LightingMapPlan PlanLightingMaps(int width, int height, bool singleScale);

/// The share of the caller's progress for the map build: the last five of six steps for a RAW source (the first goes
/// to its camera rendering), all five of five otherwise.
Progress LightingMapProgress(const Progress& whole, bool raw);
/// The first of the six steps of a RAW source.
Progress LightingRawProgress(const Progress& whole);

}  // namespace qor
