#include "effects/filters/stylise/crayon_drawing.h"

#include "effects/detail/sobel.h"
#include "effects/filters/colour/negative.h"

namespace qor {

CCrayonDrawing::CCrayonDrawing() : Effect({.FilterID = 3, .NameStringID = 8143}) {}

DIBHandle CCrayonDrawing::Render(const DIBHandle& source, const Params& params) {
  // The two steps run with records of their own, which let them convert the source as they need, whatever this
  // record says.
  const Progress progress = params.GetProgress().Whole();
  CSobelParams edgeParams;
  edgeParams.SetProgress(progress);
  const DIBHandle edges = CSobel().Apply(source, edgeParams);
  if (!edges) return {};
  CNegativeParams negative;
  negative.SetProgress(progress);
  return CNegative().Apply(edges, negative);
}

DIBHandle CImageFilter::GetCrayonDrawingImage(const Progress& progress) {
  const DIBHandle from = m_Source;
  return m_Caches.CrayonDrawingImage.Get(CacheKey(), [&] {
    CCrayonDrawingParams params;
    params.SetProgress(progress);
    return CCrayonDrawing().Apply(from, params);
  });
}

}  // namespace qor
