#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// The settings of the tiles. Sizes are per mille, each taken within 1..1000.
struct CScatteredTilesParams : EffectParams<CScatteredTilesParams> {
  /// Of a tenth of the picture's diagonal; at least 1 pixel.
  int TileWidth = 600;
  /// The same for the height; not read when SquareTiles is set.
  int TileHeight = 1;
  /// Non-zero makes tiles as high as they are wide.
  int SquareTiles = 1;
  /// The range of the shifts, of 0.3 x the picture's diagonal; at least 1 pixel.
  int MaximumOffset = 80;
  /// Of the frames and of what the tiles leave bare.
  COLORREF Background = 0;
  /// Taken within 1..999; the same seed always gives the same tiling.
  int Seed = 1;
};

/// Cuts a 24-bit picture into tiles from its bottom-left corner, frames each with a one-pixel border of the
/// background and moves it diagonally by a random shift between about -range / 2 and +range / 2, the same in x and
/// in stored rows. Later tiles cover earlier ones; what falls outside the picture is dropped and what no tile covers
/// is background. Runs on one thread.
///
/// Empty for another depth, when memory runs out or the callback cancels. Progress is reported as (first row of the
/// tiles, height) after each row of tiles.
class CScatteredTiles : public Effect<CScatteredTiles, CScatteredTilesParams> {
 public:
  CScatteredTiles();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
