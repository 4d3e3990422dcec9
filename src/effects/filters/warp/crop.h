#pragma once

#include "effects/framework/effect.h"

namespace qor {

struct CCropParams : EffectParams<CCropParams> {
  /// Rows count from the top; right and bottom are exclusive.
  RECT Rect{};
};

/// Copies a rectangle into a new image, or into the record's destination, which must have the rectangle's size and the
/// source's depth. Reports each new percent of the source's height within the record's progress slice. Fails when the
/// rectangle is empty or leaves the source, when cancelled, when memory runs out and, without format conversion, for
/// a depth other than 1, 4, 8, 16, 24 or 64 bits.
class CCrop : public Effect<CCrop, CCropParams> {
 public:
  CCrop();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

/// Applies CCrop.
DIBHandle CropDIB(const DIBHandle& source, const RECT& rect, const Progress& progress = {});

}  // namespace qor
