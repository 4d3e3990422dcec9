// Draws a contact sheet of every effect of the engine from one picture.
//
//   effect_gallery input.bmp output.bmp [cell width]
//
// The input is an uncompressed 24-bit BMP. The sheet shows the picture itself in its first cell and then the result of
// each effect with settings that make it visible, row by row from the top left, each fitted into a cell of the given
// width (256 pixels by default) with the picture's aspect. The cells are listed on the standard output.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "bmp_file.h"
#include "effects/catalogue/effect_catalogue.h"
#include "effects/detail/nlm_denoise.h"
#include "effects/detail/pyramid_noise_removal.h"
#include "effects/filters/colour/curves.h"
#include "effects/filters/colour/gamma.h"
#include "effects/filters/colour/hsl.h"
#include "effects/filters/colour/point_colour.h"
#include "effects/filters/colour/split_tone.h"
#include "effects/filters/stylise/clouds.h"
#include "effects/filters/stylise/glowing_edges.h"
#include "effects/filters/warp/crop.h"
#include "effects/filters/warp/distortion_correction.h"
#include "effects/filters/warp/free_angle_rotate.h"
#include "effects/filters/warp/perspective_correction.h"
#include "effects/resize/resample_effect.h"
#include "fit_cell.h"
#include "image/dib_factory.h"
#include "image/image_view.h"
#include "platform/rounding.h"

namespace {

using namespace qor;
using examples::Fitted;
using examples::ReadBmp;
using examples::WriteBmp;

constexpr int kColumns = 7;
constexpr int kGap = 4;

const std::vector<std::uint32_t>& Identity() {
  static const std::vector<std::uint32_t> levels = [] {
    std::vector<std::uint32_t> table(65536);
    std::iota(table.begin(), table.end(), 0u);
    return table;
  }();
  return levels;
}

// An S-shaped curve for 24-bit pictures.
const std::vector<std::uint32_t>& Contrast() {
  static const std::vector<std::uint32_t> levels = [] {
    std::vector<std::uint32_t> table(256);
    for (int v = 0; v < 256; ++v) {
      const double x = v / 255.0;
      table[v] = RoundHalfUp<std::uint32_t>(255.0 * x * x * (3 - 2 * x));
    }
    return table;
  }();
  return levels;
}

// Settings that show an effect on a picture of this size, where its defaults show nothing or fail.
void Tune(std::string_view name, CFilterParams& params, SIZE size) {
  if (name == "CHSL") {
    dynamic_cast<CHSLParams&>(params).Hue = 30;
  } else if (name == "CSaturation") {
    dynamic_cast<CSaturationParams&>(params).Saturation = 80;
  } else if (name == "CRGB") {
    auto& gains = dynamic_cast<CRGBParams&>(params);
    gains.Red = 30, gains.Blue = -20;
  } else if (name == "CClouds") {
    // The defaults leave no octave below the frequency limit: these are the old photo's.
    auto& clouds = dynamic_cast<CCloudParams&>(params);
    clouds.Octaves = 10, clouds.Persistence = 0.54, clouds.BaseFrequency = 0.014, clouds.LevelOffset = 62;
    clouds.DensityBase = 0.99;
  } else if (name == "CGlowingEdges") {
    // The default colour is black, which darkens along the edges rather than lighting them.
    auto& glow = dynamic_cast<CGlowingEdgesParams&>(params);
    glow.Glow = 800, glow.Colour = 0x78E6FF;  // Red 255, green 230, blue 120.
  } else if (name == "CGamma") {
    dynamic_cast<CGammaParams&>(params).Gamma = 1.8;
  } else if (name == "CCurves") {
    auto& curves = dynamic_cast<CCurvesParams&>(params);
    curves.MasterCurve = Contrast();
    curves.RedCurve = curves.GreenCurve = curves.BlueCurve = std::span(Identity()).first(256);
  } else if (name == "CSplitTone") {
    auto& tones = dynamic_cast<CSplitToningParams&>(params);
    tones.ShadowsHue = 60, tones.ShadowsSaturation = 60, tones.HighlightsHue = 10, tones.HighlightsSaturation = 60;
  } else if (name == "CCrop") {
    dynamic_cast<CCropParams&>(params).Rect = {size.cx / 4, size.cy / 4, size.cx * 3 / 4, size.cy * 3 / 4};
  } else if (name == "CFreeAngleRotate") {
    dynamic_cast<CFreeAngleRotateParams&>(params).Angle = 20;
  } else if (name == "CDistortionCorrection") {
    dynamic_cast<CDistortionCorrectionParams&>(params).Amount = 40;
  } else if (name == "CPerspectiveCorrection") {
    auto& perspective = dynamic_cast<CPerspectiveCorrectionParams&>(params);
    perspective.FrameRect = {0, 0, size.cx, size.cy};
    perspective.Corners = {{{size.cx / 6, 0}, {size.cx * 5 / 6, 0}, {size.cx, size.cy}, {0, size.cy}}};
  } else if (name == "CResample") {
    dynamic_cast<CResampleParams&>(params).m_NewSize = {size.cx / 3, size.cy / 3};
  } else if (name == "CPyramidNLMDenoise") {
    auto& denoise = dynamic_cast<CPyramidNLMDenoiseParams&>(params);
    denoise.LumaAmount = denoise.ColorAmount = 0.6f;
  } else if (name == "CPyramidNoiseRemoval") {
    auto& denoise = dynamic_cast<CPyramidNoiseRemovalParams&>(params);
    denoise.LumaFactor = denoise.ChromaFactor = 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: effect_gallery input.bmp output.bmp [cell width]\n";
    return 2;
  }
  const DIBHandle picture = ReadBmp(argv[1]);
  if (!picture) {
    std::cerr << "cannot read " << argv[1] << " as an uncompressed 24-bit BMP\n";
    return 1;
  }
  const int cellWidth = argc > 3 ? std::clamp(std::atoi(argv[3]), 16, 2048) : 256;
  const SIZE cell{cellWidth, std::max(1, int(std::int64_t{cellWidth} * picture->GetHeight() / picture->GetWidth()))};
  // The effects run on a picture twice the cell's size, so that their sizes in pixels show as they would on a photo.
  const DIBHandle source = Fitted(picture, {cell.cx * 2, cell.cy * 2});

  std::vector<std::pair<std::string, DIBHandle>> cells = {{"(the picture)", Fitted(source, cell)}};
  for (const EffectEntry& entry : GetEffectCatalogue()) {
    const std::unique_ptr<CImageFilter> effect = entry.MakeEffect();
    const std::unique_ptr<CFilterParams> params = entry.MakeParams();
    Tune(entry.ClassName, *params, source->GetSize());
    const DIBHandle result = effect->Apply(source, *params);
    cells.emplace_back(std::string(entry.ClassName) + " (" + effect->GetFilterName() + ")",
                       result ? Fitted(result, cell) : DIBHandle());
  }

  const int count = static_cast<int>(cells.size());
  const int rows = (count + kColumns - 1) / kColumns;
  const DIBHandle sheet = NewDIB({kColumns * (cell.cx + kGap) + kGap, rows * (cell.cy + kGap) + kGap, 24});
  if (!sheet) return 1;
  const ImageView<Bgr24> out = WriteView<Bgr24>(*sheet).Flipped();
  FillPixels(out, Bgr24{255, 255, 255});
  for (int i = 0; i < count; ++i) {
    const int column = i % kColumns;
    const int row = i / kColumns;
    std::cout << row + 1 << "," << column + 1 << ": " << cells[i].first << (cells[i].second ? "" : " FAILED") << "\n";
    const ImageView<Bgr24> place =
        out.Window(kGap + column * (cell.cx + kGap), kGap + row * (cell.cy + kGap), cell.cx, cell.cy);
    if (cells[i].second) {
      CopyPixels(ReadView<Bgr24>(*cells[i].second).Flipped(), place);
    } else {
      FillPixels(place, Bgr24{0, 0, 255});  // Red: the effect failed.
    }
  }
  if (!WriteBmp(argv[2], *sheet)) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
