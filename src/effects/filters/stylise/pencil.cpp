#include "effects/filters/stylise/pencil.h"

#include "effects/detail/convolve.h"
#include "effects/filters/colour/negative.h"

namespace qor {
namespace {

constexpr int kLaplacian[] = {0, -1, 0, -1, 4, -1, 0, -1, 0};

}  // namespace

CPencil::CPencil() : Effect({.NameStringID = 8182}) {}

DIBHandle CPencil::Render(const DIBHandle& source, const Params& params) {
  // The callback and its context only: each step reports as if it were the whole task.
  const Progress progress = params.GetProgress().Whole();
  CConvolveParams convolution;
  convolution.Kernel = kLaplacian;
  convolution.Size = 3;
  convolution.SetProgress(progress);
  const DIBHandle edges = CConvolve().Apply(source, convolution);
  if (!edges) return {};
  CNegativeParams negative;
  negative.SetProgress(progress);
  return CNegative().Apply(edges, negative);
}

}  // namespace qor
