#pragma once

#include <vector>

#include "effects/framework/effect.h"

namespace qor {

/// Of the base record the stained-glass effect reads only the progress fields.
struct CStainedGlassParams : EffectParams<CStainedGlassParams> {
  /// Per mille of the picture's width and of its height: cells are that share of each side, at least 3 pixels and at
  /// most the side itself.
  int CellSize = 35;
  /// The same seed and size always give the same cells.
  int Seed = 1;
};

/// Flat-coloured cells with black seams, like leaded glass. Cells grow ring by ring from seeds scattered over a grid,
/// each claiming the pixels that no other cell has; a cell takes the mean colour of what it claimed, and a pixel
/// claimed next to another cell's pixel becomes a black seam. Pixels that no cell reaches keep the source's colour.
///
/// The cells depend only on the picture's size, the cell size and the seed: the last few grown (up to 64 MB of them)
/// are kept for the whole process and shared by all threads, so frame after frame of a video pays only for the means
/// and the painting.
///
/// Works on 24-bit pictures; the result is a new image like the source. Empty when memory runs out or the callback
/// cancels. Progress is reported as (pixels claimed, pixels) after each ring of each cell, the same reports whether
/// the cells grow in this run or were kept from an earlier one.
class CStainedGlass : public Effect<CStainedGlass, CStainedGlassParams> {
 public:
  CStainedGlass();

  /// Where the cells of a picture of this size start: a column and a stored row each, scattered over a grid of cells
  /// in rows from the bottom. A seed may lie on the picture's width or height, just outside it.
  static std::vector<POINT> GetSeeds(int width, int height, const CStainedGlassParams& params);

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
