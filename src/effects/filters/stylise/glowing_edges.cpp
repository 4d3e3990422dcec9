/*
 * Mixes one colour into every pixel at an opacity worked out from the same pixel of a Sobel image.
 * Render gets that image through the effect's caches, makes sure that it fits the source and then
 * blends row by row. GetGlowingEdgesImage keeps the finished picture under a key made of the two
 * settings.
 */
#include "effects/filters/stylise/glowing_edges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/blend.h"

namespace qor {

CGlowingEdges::CGlowingEdges() : Effect({.FilterID = 16, .NameStringID = 8176, .OverlapRows = 3}) {}

DIBHandle CGlowingEdges::Render(const DIBHandle& source, const Params& params) {
  // The destructor runs on every way out of Render, so an early return also lets go of the caches
  // unless they are to be kept.
  struct CacheScope {
    CGlowingEdges& Effect;
    ~CacheScope() {
      if (!Effect.m_bKeepCache) Effect.SetKeepCache(false);
    }
  } const scope{*this};
  if (!Holds<Bgr24>(*source)) return {};
  const Progress progress = params.GetProgress();
  const double glow = std::clamp(params.Glow, 1, 1000);
  DIBHandle edges = GetSobelImage(progress);
  // Edges kept from a picture of another size would not cover this one.
  if (edges && edges->GetSize() != source->GetSize()) {
    m_Caches.SobelImage.Reset();
    edges = GetSobelImage(progress);
  }
  // The loop below indexes the edge rows with the source's x and y, so the sizes must agree.
  if (!edges || !Holds<Bgr24>(*edges) || edges->GetSize() != source->GetSize()) return {};
  const Bgr24 colour = WithRgb(Bgr24{}, RedOf(params.Colour), GreenOf(params.Colour), BlueOf(params.Colour));
  const auto strength = ReadView<Bgr24>(*edges);
  return RenderLike<Bgr24>(*source, [&](ImageView<const Bgr24> in, ImageView<Bgr24> out) {
    return ForEachRowInOrder(in.Height(), progress, [&](int y) {
      const auto edgeRow = strength.Row(y);
      const auto row = in.Row(y);
      const auto target = out.Row(y);
      for (int x = 0; x < in.Width(); ++x) {
        const Bgr24 edge = edgeRow[x];
        const int e = (edge.B + edge.G + edge.R) / 3;
        const double f = std::pow(0.1, (e * 0.00392156862745098 + glow * 0.001 * 1.6 - 2.4) * -2.0);
        // At glow 1000, e = 155 gives 2.4 f = 0.99 and opacity 155, while e = 156 gives 1.01 and
        // opacity 1056. At glow 500 even e = 255 gives 0.15, so the jump is never reached.
        const auto opacity = static_cast<std::uint32_t>(Truncate(f * 2.4) * 900 + e);
        Bgr24 pixel = row[x];
        IP_BlendPixel8(pixel, colour, opacity, BlendMode::Normal);
        target[x] = pixel;
      }
    });
  });
}

DIBHandle CImageFilter::GetGlowingEdgesImage(const CGlowingEdgesParams& params) {
  const DIBHandle from = m_Source;
  const CacheKey key(params.Glow, params.Colour);
  return m_Caches.GlowingEdgesImage.Get(key, [&] { return CGlowingEdges().Apply(from, params); });
}

}  // namespace qor
