/*
 * Marks edges by running CConvolve with a kernel whose weights sum to 0: a flat area of level 100
 * gives 8 x 100 - 8 x 100 = 0.
 */
#include "effects/filters/stylise/edge_detect.h"

#include "effects/detail/convolve.h"

namespace qor {
namespace {

constexpr int kEdges[] = {1, 1, 1, 1, -8, 1, 1, 1, 1};

}  // namespace

CEdgeDetect::CEdgeDetect() : Effect({.NameStringID = 8196}) {}

DIBHandle CEdgeDetect::Render(const DIBHandle& source, const Params& params) {
  CConvolveParams convolution;
  convolution.Kernel = kEdges;
  convolution.Size = 3;
  convolution.SetProgress(params.GetProgress());
  return CConvolve().Apply(source, convolution);
}

}  // namespace qor
