#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// The settings of the pixelation; also the key of the cached pixelated image.
struct CPixelateParams : EffectParams<CPixelateParams> {
  /// Percent, taken within 1..100, of a tenth of the picture's diagonal; cells are at least 1 pixel wide.
  int CellWidth = 80;
  /// The same for the height; not read when SquareCells is set.
  int CellHeight = 80;
  /// Non-zero makes cells as high as they are wide.
  int SquareCells = 1;
};

/// Cuts a 24-bit picture into cells from its bottom-left corner and gives every pixel of a cell the cell's mean
/// colour (each channel's sum divided by the cell's pixels inside the picture, truncated). Runs on one thread.
///
/// Empty for another depth, when memory runs out or the callback cancels. Progress is reported as (first row of the
/// cells, height) after each row of cells.
class CPixelate : public Effect<CPixelate, CPixelateParams> {
 public:
  CPixelate();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
