/*
 * Gives a picture the colours of a generated, tinted texture while keeping part of its own
 * lightness. Texture builds that layer from clouds and speckles, each step needing the image
 * before it, and an empty result at any step ends the run. Render then blends the picture onto the
 * texture row by row. The clouds come through the effect's caches, and GetOldImage caches the
 * finished picture.
 */
#include "effects/filters/stylise/old_photo.h"

#include <algorithm>
#include <cstdint>

#include "effects/filters/colour/colorize.h"
#include "effects/filters/stylise/add_noise.h"
#include "effects/filters/stylise/clouds.h"
#include "imaging/blend.h"
#include "imaging/composite.h"
#include "imaging/fill.h"

namespace qor {
namespace {

CCloudParams AgedClouds(const Progress& progress) {
  CCloudParams clouds;
  clouds.Octaves = 10;
  clouds.Persistence = 0.54;
  clouds.BaseFrequency = 0.014;
  clouds.LevelOffset = 62;
  clouds.DensityBase = 0.99;
  clouds.Spare1 = clouds.Spare2 = clouds.Spare3 = 0;
  clouds.Colour = 0xFFFFFF;
  clouds.SetProgress(progress);
  return clouds;
}

// Makes white paper of the given size and adds grey noise to it. The noise settings carry no
// progress callback, so this step is silent.
DIBHandle Speckles(int width, int height) {
  const DIBHandle white = NewDIB(width, height, PF_BGR24);
  if (!white || !IP_FillColor(white, 0xFFFFFF, 0)) return {};
  CAddNoiseParams noise;
  noise.Density = 900;
  noise.Strength = 100;
  noise.Tint = 0;
  noise.ColourMatch = 0;
  noise.Monochrome = 1;
  noise.MatchColour = 0;
  noise.Seed = 1;
  return CAddNoise().Apply(white, noise);
}

}  // namespace

COld::COld() : Effect({.NameStringID = 8180}) {}

// The tint comes last so that it colours the speckles together with the clouds. An empty tint
// result is passed on, and Render checks for it.
DIBHandle COld::Texture(const CDIB& source, const Progress& progress) {
  const CCloudParams cloudParams = AgedClouds(progress);
  DIBHandle clouds = GetCloudsImage(cloudParams);
  // Clouds kept from a picture of another size would not cover this one.
  if (clouds && clouds->GetSize() != source.GetSize()) {
    // Without the reset, the second request could return the same image of the wrong size.
    m_Caches.CloudsImage.Reset();
    clouds = GetCloudsImage(cloudParams);
  }
  if (!clouds) return {};
  const DIBHandle speckles = Speckles(source.GetWidth(), source.GetHeight());
  if (!speckles) return {};
  CompositeParams over;
  over.X = 0;
  over.Y = 0;
  over.Mode = BlendMode::Normal;
  over.Opacity = 20;
  const DIBHandle texture = IP_CompositeDIB(clouds, {}, speckles, {}, over);
  if (!texture) return {};
  CColorizeParams tint;
  tint.Hue = 8;
  tint.Saturation = 24;
  return CColorize().Apply(texture, tint);
}

// The default amount 180 gives opacity 255 - 180 = 75, and 255 or more gives 0. The subtraction is
// done in 64 bits because 255 minus the lowest int would overflow 32.
DIBHandle COld::Render(const DIBHandle& source, const Params& params) {
  struct CacheScope {
    COld& Effect;
    ~CacheScope() {
      if (!Effect.m_bKeepCache) Effect.SetKeepCache(false);
    }
  } const scope{*this};
  // Tested before the texture is built, so an unsuitable source costs no cloud or noise run.
  if (!Holds<Bgr24>(*source)) return {};
  const Progress progress = params.GetProgress();
  const DIBHandle texture = Texture(*source, progress);
  if (!texture || !Holds<Bgr24>(*texture) || texture->GetSize() != source->GetSize()) return {};
  // An amount above 255 would give a negative opacity, which pushes the texture away from the picture; it is held
  // at 0, the texture alone.
  const auto opacity = static_cast<std::uint32_t>(std::max<std::int64_t>(255 - std::int64_t{params.Amount}, 0));
  const auto tinted = ReadView<Bgr24>(*texture);
  return RenderLike<Bgr24>(*source, [&](ImageView<const Bgr24> in, ImageView<Bgr24> out) {
    return ForEachRowInOrder(in.Height(), progress, [&](int y) {
      const auto base = tinted.Row(y);
      const auto layer = in.Row(y);
      const auto target = out.Row(y);
      for (int x = 0; x < in.Width(); ++x) {
        // The texture is the base and the picture the layer, so a higher opacity brings in more of
        // the picture's lightness; swapping them would keep the picture's colours instead.
        Bgr24 pixel = base[x];
        IP_BlendPixel8(pixel, layer[x], opacity, BlendMode::Luminosity);
        target[x] = pixel;
      }
    });
  });
}

DIBHandle CImageFilter::GetOldImage(const COldParams& params) {
  const DIBHandle from = m_Source;
  // Amount is the one setting that shapes the result; another one would have to join the key, or
  // images made with different values would be taken for the same.
  return m_Caches.OldImage.Get(CacheKey(params.Amount), [&] { return COld().Apply(from, params); });
}

}  // namespace qor
