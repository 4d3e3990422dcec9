// Non-local means over a Laplacian pyramid, for one 8-bit or 16-bit grey plane.
#pragma once

#include "image/dib.h"
#include "image/progress.h"

namespace qor {

/// How IP_PyramidNLM filters a plane.
struct PyramidNLMSettings {
  /// The base strength h; each level gets LevelFalloff^i x h², at most 1. NaN counts as 0.
  float Strength = 0.0f;
  /// How much of the filtered value replaces the sample, 0 to 1; coarser levels get 1.2 times as much, at most 1.
  float Blend = 1.0f;
  /// Weight of the four-direction median in a full-size pass before the pyramid; 0 for none.
  float PrePassStrength = 0.0f;
  /// False leaves the finest level unfiltered.
  bool FilterFinestLevel = true;
  /// Patch half-height C in rows; the patch is 2C + 1 rows high and 2C - 1 columns wide. 0 to 7.
  int PatchRadius = 2;
  /// Radius in pixels of the disc of offsets that are compared; at most 16.
  float SearchRadius = 2.0f;
  /// A similar patch credits the whole block of 2C - 1 pixels square around it, instead of its centre.
  bool BlockAggregation = true;
  /// Grid step of the block centres; 1 without block aggregation.
  int BlockStep = 1;
  /// The blend comes from a table by brightness instead of being Blend itself.
  bool IntensityTable = true;
  /// Upper bound of the pyramid depth, 1 to 10.
  int MaxLevels = 4;
  float LevelFalloff = 0.15f;
  /// The table measures the distance from mid-range, as for a chroma plane.
  bool CentredTable = false;
};

/// The depth of the pyramid: floor(log2(shorter side)), from 1 to maxLevels (at most 10).
int NLMLevelCount(int width, int height, int maxLevels);

/// Filters an 8-bit or 16-bit grey image: an optional pre-pass with the four-direction median, then, from the coarsest
/// level of a Laplacian pyramid of floor(log2(shorter side)) levels (at most MaxLevels) to the finest, non-local
/// means with all-or-nothing patch weights, collapsing the pyramid between levels. The source itself when there is
/// nothing to do; it is changed only with `inPlace`, when it also holds the result. Empty for another image, when
/// memory runs out, or on cancel.
DIBHandle IP_PyramidNLM(const DIBHandle& source, const PyramidNLMSettings& settings, const Progress& progress = {},
                        bool inPlace = false);

/// One level of that: every sample becomes the plain mean of itself and the samples within `searchRadius` whose
/// patches differ from its own by less than a threshold set by `strength`, blended by `blend` or by the intensity
/// table. Changes the level in place; false for a level that is neither 8-bit nor 16-bit grey, or on cancel. Throws
/// std::bad_alloc when its working planes do not fit in memory.
bool IP_NLMFilterLevel(const DIBHandle& level, float strength, float blend, float searchRadius, int patchRadius,
                       bool blockAggregation, int blockStep, bool intensityTable, bool centredTable,
                       const Progress& progress = {});

/// Replaces the image by its three-level Laplacian pyramid collapsed with each difference (and the low-pass top) about
/// the middle of the range amplified by `finestGain` at the finest level and `otherGain` elsewhere. Reports (1, 1)
/// before each level. False for a shorter side below 3, another image, or on cancel.
bool IP_PyramidDetailPreview(const DIBHandle& image, int otherGain, int finestGain, const Progress& progress = {});

}  // namespace qor
