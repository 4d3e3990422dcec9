#include "effects/filters/stylise/clouds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "effects/filters/stylise/perlin.h"

namespace qor {

CClouds::CClouds() : Effect({.NameStringID = 8134}) {}

DIBHandle CClouds::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  return RenderLike<Bgr24>(*source, [&](ImageView<const Bgr24> in, ImageView<Bgr24> out) {
    CPerlinNoise2D noise;
    noise.Octaves = params.Octaves;
    noise.BaseFrequency = static_cast<float>(params.BaseFrequency);
    noise.Persistence = static_cast<float>(params.Persistence);
    noise.Width = in.Width();
    noise.Height = in.Height();
    if (!noise.Init()) return false;
    // From the octaves asked for, not those kept, so that the levels keep their scale.
    const double norm = CloudNormalizer(params.Octaves, params.Persistence);
    return ForEachRow(in.Height(), progress, [&](int y) {
      const auto row = out.Row(y);
      for (int x = 0; x < in.Width(); ++x) {
        const double n = noise.Noise(static_cast<float>(x), static_cast<float>(y));
        // Noise far past its normaliser (more octaves than it counts) saturates the level, which the offset must
        // then not carry past the range: it stays at its end, where the cover is already 0, 1 or all.
        std::int64_t level = 0;
        if (__builtin_sub_overflow(Truncate<std::int64_t>(255 * (n + norm / 2) / norm),
                                   std::int64_t{params.LevelOffset}, &level)) {
          level = params.LevelOffset > 0 ? std::numeric_limits<std::int64_t>::min()
                                         : std::numeric_limits<std::int64_t>::max();
        }
        const double cover = std::pow(params.DensityBase, static_cast<double>(std::max<std::int64_t>(level, 0)));
        const std::uint8_t grey = Truncate<std::uint8_t>(255 - 255 * cover);
        row[x] = {grey, grey, grey};
      }
    });
  });
}

DIBHandle CImageFilter::GetCloudsImage(const CCloudParams& params) {
  const DIBHandle from = m_Source;
  const CacheKey key(params.Octaves, params.Persistence, params.BaseFrequency, params.LevelOffset, params.DensityBase,
                     params.Spare1, params.Spare2, params.Spare3, params.Colour);
  return m_Caches.CloudsImage.Get(key, [&] { return CClouds().Apply(from, params); });
}

}  // namespace qor
