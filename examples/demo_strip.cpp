// Draws the picture at the top of the README: a scene made here, and what a few effects and a Develop render make of
// it, side by side in two rows.
//
//   demo_strip output.bmp
//
// The scene is drawn in code, so the picture needs no photograph. The cells are listed on the standard output.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bmp_file.h"
#include "develop/processor/apply_develop.h"
#include "effects/catalogue/effect_catalogue.h"
#include "effects/filters/colour/hsl.h"
#include "fit_cell.h"
#include "image/dib_factory.h"
#include "image/image_view.h"

namespace {

using namespace qor;
using examples::Fitted;
using examples::WriteBmp;

constexpr int kWidth = 241;
constexpr int kHeight = 161;
constexpr int kColumns = 4;
constexpr int kGap = 4;

Bgr24 Mix(Bgr24 a, Bgr24 b, double t) {
  const auto channel = [t](int x, int y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * t)); };
  return {channel(a.B, b.B), channel(a.G, b.G), channel(a.R, b.R)};
}

// A sky that pales towards the horizon, a sun off to the right, two rows of hills, a red house with a dark roof and
// rippled water: edges, flat areas and gradients in every colour, and nothing symmetric.
DIBHandle DrawScene() {
  DIBHandle scene = NewDIB({kWidth, kHeight, 24});
  if (!scene) return {};
  const ImageView<Bgr24> view = WriteView<Bgr24>(*scene).Flipped();  // Rows from the top.
  const Bgr24 skyTop{170, 90, 30}, skyLow{235, 215, 190}, sun{60, 215, 255};
  const Bgr24 farHill{90, 140, 80}, nearHill{40, 150, 60}, wall{40, 50, 200}, roof{40, 40, 90};
  const Bgr24 waterDark{120, 70, 20}, waterLight{190, 140, 80};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Bgr24 pixel = Mix(skyTop, skyLow, y / 100.0);
      const double dx = x - 180.0, dy = y - 38.0;
      if (dx * dx + dy * dy < 17.0 * 17.0) pixel = sun;
      if (y > 88 + 10 * std::sin(x / 23.0)) pixel = Mix(farHill, skyLow, 0.25);
      if (y > 104 + 7 * std::sin(x / 13.0 + 2)) pixel = Mix(nearHill, farHill, (x % 7) / 14.0);
      if (x >= 46 && x < 92 && y >= 84 && y < 118) pixel = (x - 60) % 14 < 7 && y > 92 && y < 104 ? skyLow : wall;
      if (y < 84 && y >= 62 && std::abs(x - 69) < (y - 62) * 1.2) pixel = roof;
      if (y >= 122) pixel = Mix(waterDark, waterLight, 0.5 + 0.5 * std::sin(x / 5.0 + y * 1.3));
      view(x, y) = pixel;
    }
  }
  return scene;
}

// A warmer, brighter picture, straightened a little and cropped on every side.
constexpr std::string_view kDevelopSettings =
    "<?xml version=\"1.0\"?><command><name>Develop</name><parameters>"
    "<int id=\"Exposure.Active\">1</int><float id=\"Exposure.Exposure\">0.500000</float>"
    "<int id=\"Exposure.Vibrance\">40</int>"
    "<int id=\"WhiteBalance.Active\">1</int><int id=\"WhiteBalance.AsShot\">0</int>"
    "<int id=\"WhiteBalance.Temperature\">7500</int><int id=\"WhiteBalance.Tint\">8</int>"
    "<int id=\"WhiteBalance.Strength\">100</int>"
    "<int id=\"Rotation.Active\">1</int><float id=\"Rotation.StraightenAngle\">-3.000000</float>"
    "<int id=\"Crop.Active\">1</int><float id=\"Crop.Left\">0.060000</float><float id=\"Crop.Top\">0.060000</float>"
    "<float id=\"Crop.Right\">0.940000</float><float id=\"Crop.Bottom\">0.940000</float>"
    "</parameters></command>";

DIBHandle RunEffect(std::string_view className, const DIBHandle& source) {
  for (const EffectEntry& entry : GetEffectCatalogue()) {
    if (entry.ClassName != className) continue;
    const std::unique_ptr<CImageFilter> effect = entry.MakeEffect();
    const std::unique_ptr<CFilterParams> params = entry.MakeParams();
    if (className == "CHSL") dynamic_cast<CHSLParams&>(*params).Hue = 30;
    return effect->Apply(source, *params);
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: demo_strip output.bmp\n";
    return 2;
  }
  const DIBHandle scene = DrawScene();
  if (!scene) return 1;
  std::vector<std::pair<std::string, DIBHandle>> cells = {{"the scene", scene}};
  for (const std::string_view name : {"CHSL", "CStainedGlass", "COilPaint", "CSwirl", "CPencil", "CGlowingEdges"}) {
    cells.emplace_back(name, RunEffect(name, scene));
  }
  DevelopRequest request;
  request.SettingsText = kDevelopSettings;
  request.EightBitOutput = true;
  cells.emplace_back("a Develop render", ApplyDevelopProcessing(scene, request));

  const int rows = (static_cast<int>(cells.size()) + kColumns - 1) / kColumns;
  const DIBHandle strip = NewDIB({kColumns * (kWidth + kGap) + kGap, rows * (kHeight + kGap) + kGap, 24});
  if (!strip) return 1;
  const ImageView<Bgr24> out = WriteView<Bgr24>(*strip).Flipped();
  FillPixels(out, Bgr24{255, 255, 255});
  bool failed = false;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int column = static_cast<int>(i) % kColumns;
    const int row = static_cast<int>(i) / kColumns;
    const DIBHandle cell = cells[i].second ? Fitted(cells[i].second, {kWidth, kHeight}) : DIBHandle();
    std::cout << row + 1 << "," << column + 1 << ": " << cells[i].first << (cell ? "" : " FAILED") << "\n";
    failed = failed || !cell;
    if (cell) {
      CopyPixels(ReadView<Bgr24>(*cell).Flipped(),
                 out.Window(kGap + column * (kWidth + kGap), kGap + row * (kHeight + kGap), kWidth, kHeight));
    }
  }
  if (!WriteBmp(argv[1], *strip)) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return failed ? 1 : 0;
}
