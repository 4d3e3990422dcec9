#include "effects/filters/stylise/crosshatch.h"

#include "effects/detail/convolve.h"

namespace qor {
namespace {

constexpr int kHatch[] = {1, 0, -1, 0, 1, 0, 0, 1, 0, 0, -1, 1, 1, 1, -1, 0, 0, 1, 0, 0, 1, 0, -1, 0, 1};

}  // namespace

// Three rows of overlap cover the two rows at each inner edge of a piece where the 5 x 5 kernel does not fit.
CCrosshatch::CCrosshatch()
    : Effect({.FilterID = 12, .NameStringID = 8144, .Bands = Banding::Pieces, .OverlapRows = 3}) {}

DIBHandle CCrosshatch::Render(const DIBHandle& source, const Params& params) {
  CConvolveParams convolution;
  convolution.Kernel = kHatch;
  convolution.Size = 5;
  convolution.SetProgress(params.GetProgress().Whole());
  return CConvolve().Apply(source, convolution);
}

}  // namespace qor
