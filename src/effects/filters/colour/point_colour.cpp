#include "effects/filters/colour/point_colour.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "effects/filters/colour/level_table.h"

namespace qor {
namespace {

int ChannelMean(Bgr24 pixel) { return (pixel.B + pixel.G + pixel.R) / 3; }

Bgr24 Inverted(Bgr24 pixel) {
  return {static_cast<std::uint8_t>(255 - pixel.B), static_cast<std::uint8_t>(255 - pixel.G),
          static_cast<std::uint8_t>(255 - pixel.R)};
}

// The levels step up where a counter, restarted at each step, passes the width of one level; the last step is held
// at white. The arithmetic is in single precision, which puts the steps of 5 levels at 52, 105, 158 and 211.
std::array<std::uint8_t, 256> PosterizeTable(int levels) {
  const float n = static_cast<float>(std::clamp(levels, 2, 255));
  const float step = 256.0f / n;
  const float scale = 256.0f / (n - 1.0f);
  std::array<std::uint8_t, 256> table{};
  float counter = 0;
  for (int i = 0; i < 256; ++i) {
    if (counter > step) {
      table[i] = Truncate<std::uint8_t>(static_cast<float>(i) / step * scale);
      counter = 0;
    } else {
      table[i] = i == 0 ? 0 : table[i - 1];
      counter += 1;
    }
  }
  return table;
}

template <class Sample>
LevelTable<Sample> GainTable(int percent) {
  const float gain = 1.0f + static_cast<float>(percent) * 0.01f;
  constexpr float kMax = static_cast<float>(kMaxLevel<Sample>);
  return LevelTable<Sample>(
      [&](int v) { return RoundHalfUp<Sample>(std::clamp(static_cast<float>(v) * gain, 0.0f, kMax)); });
}

// Each channel is scaled by s and the weighted grey of the (1 - s) share added. The grey is floored, as a shift of a
// signed integer would be.
struct SaturationMix {
  double Scale;
  std::int64_t WeightR, WeightG, WeightB;

  static SaturationMix Of(int saturation) {
    const double s = (static_cast<double>(saturation) + 100.0) * 0.01;
    const double t = 1.0 - s;
    return {s, Truncate<std::int64_t>(t * 79), Truncate<std::int64_t>(t * 156), Truncate<std::int64_t>(t * 21)};
  }

  template <ColourPixel Pixel>
  Pixel operator()(Pixel pixel) const {
    using Sample = SampleOf<Pixel>;
    const std::int64_t sum = pixel.R * WeightR + pixel.G * WeightG + pixel.B * WeightB;
    const double grey = static_cast<double>(sum >> 8);
    const auto mix = [&](int level) { return Truncate<Sample>(level * Scale + grey); };
    return WithRgb(pixel, mix(pixel.R), mix(pixel.G), mix(pixel.B));
  }
};

}  // namespace

CSolarize::CSolarize() : Effect({.FilterID = 11, .NameStringID = 8168, .Bands = Banding::Pieces}) {}

DIBHandle CSolarize::Render(const DIBHandle& source, const Params& params) {
  const int level = std::clamp(params.Level, 0, 255);
  const bool above = params.InvertAbove;
  return RenderLike<Bgr24>(*source, [&](auto in, auto out) {
    return MapPixels(in, out, RowReporter(params.GetProgress()), [&](Bgr24 pixel) {
      const int mean = ChannelMean(pixel);
      return (above ? mean > level : mean < level) ? Inverted(pixel) : pixel;
    });
  });
}

CThreshold::CThreshold() : Effect({.FilterID = 14, .NameStringID = 8170, .Formats = {PF_BGR24, PF_Grey8}}) {}

DIBHandle CThreshold::Render(const DIBHandle& source, const Params& params) {
  const int level = params.Level;
  // The share of the rows done, as a percentage of the progress slice, after every tenth row.
  const Progress progress = params.GetProgress();
  const RowReporter report = [progress](RowsDone done) {
    return done.Row % 10 != 0 || progress.ReportFraction(static_cast<double>(done.Count) / done.Total);
  };
  // A new image without a colour table: an 8-bit one gets the grey ramp, so that 0 and 255 are black and white.
  DIBHandle result = NewDIB({source->GetWidth(), source->GetHeight(), source->GetBitCount()});
  return Filled(std::move(result), [&](CDIB& out) {
    if (Holds<Bgr24>(*source)) {
      return MapPixels(ReadView<Bgr24>(*source), WriteView<Bgr24>(out), report, [&](Bgr24 pixel) {
        const std::uint8_t level8 = ChannelMean(pixel) > level ? 255 : 0;
        return Bgr24{level8, level8, level8};
      });
    }
    return Holds<Grey8>(*source) && MapPixels(ReadView<Grey8>(*source), WriteView<Grey8>(out), report,
                                              [&](Grey8 value) { return Grey8(value > level ? 255 : 0); });
  });
}

CPosterize::CPosterize() : Effect({.FilterID = 33, .NameStringID = 8158, .Bands = Banding::Pieces}) {}

DIBHandle CPosterize::Render(const DIBHandle& source, const Params& params) {
  const std::array<std::uint8_t, 256> table = PosterizeTable(params.Levels);
  return RenderLike<Bgr24>(*source, [&](auto in, auto out) {
    return MapPixels(in.Samples(), out.Samples(), RowReporter(params.GetProgress()),
                     [&](std::uint8_t level) { return table[level]; });
  });
}

CRGB::CRGB() : Effect({.FilterID = 39, .NameStringID = 8163, .Bands = Banding::Pieces}) {}

DIBHandle CRGB::Render(const DIBHandle& source, const Params& params) {
  return RenderLike<Bgr24, Rgba64>(*source, [&]<class Pixel>(ImageView<const Pixel> in, ImageView<Pixel> out) {
    using Sample = SampleOf<Pixel>;
    const LevelTable<Sample> red = GainTable<Sample>(params.Red);
    const LevelTable<Sample> green = GainTable<Sample>(params.Green);
    const LevelTable<Sample> blue = GainTable<Sample>(params.Blue);
    return MapPixels(in, out, ByCount(params.GetProgress()),
                     [&](Pixel pixel) { return WithRgb(pixel, red(pixel.R), green(pixel.G), blue(pixel.B)); });
  });
}

CSaturation::CSaturation()
    : Effect({.FilterID = 29, .NameStringID = 8165, .Bands = Banding::Pieces, .Formats = {PF_BGR24, PF_RGBA64}}) {}

DIBHandle CSaturation::Render(const DIBHandle& source, const Params& params) {
  const SaturationMix mix = SaturationMix::Of(params.Saturation);
  return RenderLike<Bgr24, Rgba64>(
      *source, [&](auto in, auto out) { return MapPixels(in, out, RowReporter(params.GetProgress()), mix); });
}

}  // namespace qor
