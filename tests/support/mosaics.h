// Camera mosaics and the render settings that develop them, for the tests of a RAW render.
#pragma once

#include <cstdint>

#include "develop/processor/develop_render_params.h"
#include "effects/framework/params/demosaik_params.h"
#include "image/dib_factory.h"
#include "image/image_view.h"

namespace qor {

/// Red and green on even storage rows, green and blue on odd ones.
inline constexpr std::uint32_t kBayerRggb = 0x94949494u;

/// A PF_RGBA64 mosaic of the colour filter `pattern`: pixel (x, y), y counted in storage rows, holds
/// `sampleAt(x, y)` in the word of its colour (CFAColourAt), the other words 0.
template <class SampleAt>
DIBHandle MakeMosaic(int width, int height, std::uint32_t pattern, const SampleAt& sampleAt) {
  DIBHandle image = NewDIB(width, height, PF_RGBA64);
  const auto view = WriteView<Rgba64>(*image);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint16_t words[4] = {0, 0, 0, 0};
      words[CFAColourAt(pattern, y, x)] = static_cast<std::uint16_t>(sampleAt(x, y));
      view(x, y) = Rgba64{words[0], words[1], words[2], words[3]};
    }
  }
  return image;
}

/// Render settings for a RAW mosaic of the colour filter `pattern` that the render demosaics, with the camera's white
/// balance gains (2, 1, 1.5, 1); everything else as the settings record has it.
inline DevelopRenderSettings RawRenderSettings(std::uint32_t pattern) {
  DevelopRenderSettings r;
  r.IsRaw = true;
  r.Demosaic = true;
  r.Raw.CfaPattern = pattern;
  r.Raw.WhiteBalance = {2.0, 1.0, 1.5, 1.0};
  return r;
}

}  // namespace qor
