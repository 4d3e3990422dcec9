// Pictures with noise added, for the denoisers' tests.
#pragma once

#include "platform/random.h"
#include "platform/rounding.h"
#include "support/images.h"

namespace qor {

/// A copy with roughly normal noise of `sigma` 8-bit levels (the sum of four uniform draws) added to every sample but
/// the fourth word.
inline DIBHandle AddNoise(const DIBHandle& image, double sigma, std::uint32_t seed = 5) {
  DIBHandle noisy = CopyDIB(image);
  RandomGenerator random(seed);
  const auto draw = [&] {
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += static_cast<double>(random.Next()) / RandomGenerator::kMax - 0.5;
    return sum * 1.7320508 * sigma;  // Four uniforms of variance 1/12 each: a standard deviation of 1/sqrt(3).
  };
  EditPixels<Grey8, Grey16, Bgr24, Rgba64>(*noisy, [&]<class Pixel>(ImageView<Pixel> view) {
    using Sample = SampleOf<Pixel>;
    for (int y = 0; y < view.Height(); ++y) {
      for (Pixel& pixel : view.Row(y)) {
        for (int c = 0; c < kChannels<Pixel>; ++c) {
          Sample& sample = Channel(pixel, c);
          sample = Truncate<Sample>(sample + draw() * (1 << kLevelShift<Pixel>)+0.5);
        }
      }
    }
    return true;
  });
  return noisy;
}

}  // namespace qor
