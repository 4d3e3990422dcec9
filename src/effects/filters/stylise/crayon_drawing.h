#pragma once

#include "effects/framework/effect.h"

namespace qor {

/// Of the base record the crayon drawing reads only the progress callback and its context.
struct CCrayonDrawingParams : EffectParams<CCrayonDrawingParams> {};

/// A crayon drawing: the negative of the Sobel edges of a picture, so dark strokes where it changes on white where it
/// is flat. The edges are found on a 24-bit copy and given back in the source's format, also when the record forbids
/// conversion. The callback hears the rows of the edges and then those of the negative, each as a whole task. Empty
/// when either step fails or is cancelled.
class CCrayonDrawing : public Effect<CCrayonDrawing, CCrayonDrawingParams> {
 public:
  CCrayonDrawing();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
