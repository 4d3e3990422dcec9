/*
 * Turns each pixel into one grey level from a weighted sum of its channels, computed in double
 * precision and written to all three channels.
 */
#include "effects/filters/colour/channel_mixer.h"

#include <algorithm>
#include <cstdint>

namespace qor {

CChannelMixer::CChannelMixer() : Effect({.FilterID = 26, .NameStringID = 8139, .Formats = {PF_BGR24, PF_RGBA64}}) {}

DIBHandle CChannelMixer::Render(const DIBHandle& source, const Params& params) {
  const double red = params.Red * 0.01;
  const double blue = params.Blue * 0.01;
  const double green = params.Green * 0.01;
  return RenderLike<Bgr24, Rgba64>(*source, [&]<class Pixel>(ImageView<const Pixel> in, ImageView<Pixel> out) {
    const std::int64_t offset = std::int64_t{params.Constant} << kLevelShift<Pixel>;
    return MapPixels(in, out, RowReporter(params.GetProgress()), [&](Pixel pixel) {
      // The clamp comes after the constant, so a negative constant can bring a sum above white
      // back into range. With default weights, R 100, G 100, B 0 gives 41.5, cut to 41; a constant
      // of 10 makes it 51.
      const std::int64_t mix = Truncate<std::int64_t>(red * pixel.R + blue * pixel.B + green * pixel.G + 0.5) + offset;
      const int level = static_cast<int>(std::clamp<std::int64_t>(mix, 0, kMaxLevel<Pixel>));
      return WithRgb(pixel, level, level, level);
    });
  });
}

}  // namespace qor
