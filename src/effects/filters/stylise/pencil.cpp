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
  // The edges are a new image of our own: 24-bit ones (unless the source needed converting) turn negative in place,
  // which spares a second image of the picture's size and its fresh pages.
  if (edges->GetPixelFormat() == PF_BGR24) {
    const ImageView<std::uint8_t> levels = WriteView<Bgr24>(*edges).Samples();
    const auto invert = [](std::uint8_t level) { return static_cast<std::uint8_t>(255 - level); };
    return MapPixels(ImageView<const std::uint8_t>(levels), levels, progress, invert) ? edges : DIBHandle();
  }
  CNegativeParams negative;
  negative.SetProgress(progress);
  return CNegative().Apply(edges, negative);
}

}  // namespace qor
