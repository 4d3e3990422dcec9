#include "imaging/tone_adjust.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <type_traits>
#include <vector>

#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/row_driver.h"
#include "imaging/histogram.h"

namespace qor {
namespace {

// The constants of one adjustment, worked out once before its table.
struct ToneCurves {
  explicit ToneCurves(const ToneAdjustParams& params)
      : Black(params.Black),
        White(params.White),
        Midtone(params.Midtone),
        Brightness(params.Brightness),
        Contrast(params.Contrast),
        X(params.Contrast > 0   ? 20 * params.Contrast * params.Contrast + 1
          : params.Contrast < 0 ? 0.01
                                : 1.0),
        InverseGamma(1 / params.Gamma),
        Exposure(std::pow(2.0, params.Exposure)) {}

  double Black, White, Midtone, Brightness, Contrast, X, InverseGamma, Exposure;
};

// Level of table index i whose input is v, in units of 0..max; not clipped.
double ToneLevel(const ToneCurves& k, double max, int i, double v) {
  double t = v / max;
  if (k.Contrast < 0) t = t + (std::log((k.X - 1) * t + 1) / std::log(k.X) - t) * (-0.3 * k.Contrast);
  t = (t * max - k.Black) * max / (k.White - k.Black);
  const double sCurve = (std::sin((i - max / 2) * std::numbers::pi / max) + 1) * max / 2;
  t = t + (sCurve - t) * (k.Midtone * 0.02) + k.Brightness * max * 0.01;
  if (k.Exposure != 1.0) {
    const double cube = std::pow(t / max, 3.0);
    const double spread = (std::pow(500.0, cube) - 1) * (1.0 / 499) * std::pow(k.Exposure, 3.0) * 499 + 1;
    t = max * std::pow(std::log(spread) / std::log(500.0), 1.0 / 3);
  }
  // Levels below black would turn bright under an even power: they stay at 0.
  if (k.InverseGamma != 1.0) t = max * std::pow(std::max(t, 0.0) / max, k.InverseGamma);
  if (k.Contrast > 0) t = max * std::log(t / max * (k.X - 1) + 1) / std::log(k.X);
  return t;
}

template <class Sample>
std::vector<Sample> ToneTable(const ToneAdjustParams& params, std::span<const RGBQUAD> palette, int size) {
  constexpr double kMax = kMaxLevel<Sample>;
  const ToneCurves curves(params);
  std::vector<Sample> table(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    const double v = palette.empty() ? i : palette[i].rgbGreen;
    table[i] = RoundHalfUp<Sample>(ToneLevel(curves, kMax, i, v));
  }
  return table;
}

// Every field that a colour table depends on, the real numbers by their bits: 0 and -0 give different gammas.
using ToneKey = std::array<std::uint64_t, 7>;

ToneKey KeyOf(const ToneAdjustParams& params) {
  const auto whole = [](int value) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(value)); };
  return {whole(params.Black),
          whole(params.White),
          whole(params.Midtone),
          whole(params.Brightness),
          std::bit_cast<std::uint64_t>(params.Exposure),
          std::bit_cast<std::uint64_t>(params.Gamma),
          std::bit_cast<std::uint64_t>(params.Contrast)};
}

// The table of the last adjustment of colour images at this depth. A video brings frame after frame with the same
// settings, and a 16-bit table takes 65536 evaluations of the curves.
template <class Sample>
std::shared_ptr<const std::vector<Sample>> ColourToneTable(const ToneAdjustParams& params) {
  struct Cache {
    std::mutex Lock;
    ToneKey Key{};
    std::shared_ptr<const std::vector<Sample>> Table;
  };
  static Cache cache;
  const ToneKey key = KeyOf(params);
  const std::lock_guard lock(cache.Lock);
  if (!cache.Table || cache.Key != key) {
    cache.Table = std::make_shared<const std::vector<Sample>>(ToneTable<Sample>(params, {}, kMaxLevel<Sample> + 1));
    cache.Key = key;
  }
  return cache.Table;
}

template <class Sample>
std::vector<Sample> LevelsTable(const ToneAdjustParams& params) {
  constexpr int kMax = kMaxLevel<Sample>;
  const double range = static_cast<double>(params.White) - params.Black;
  const double inverseGamma = 1 / params.Gamma;
  std::vector<Sample> table(kMax + 1);
  for (int i = 0; i <= kMax; ++i) {
    const double share = std::max((i - static_cast<double>(params.Black)) * kMax / range / kMax, 0.0);
    table[i] = RoundHalfUp<Sample>(kMax * std::pow(share, inverseGamma));
  }
  return table;
}

// The pull of each channel away from the weighted luminance that contrast brings.
struct Saturation {
  explicit Saturation(double contrast)
      : Factor(contrast >= 0 ? 1 + 0.4 * contrast : 1 - 0.2 * contrast),
        Red(Truncate((1 - Factor) * 79)),
        Green(Truncate((1 - Factor) * 156)),
        Blue(Truncate((1 - Factor) * 21)) {}

  bool IsNone() const { return Factor == 1.0; }

  /// At 16 bits the weights are 256 times larger and the shift 8 more. 64-bit sums: large contrasts cannot overflow.
  template <ColourPixel Pixel>
  Pixel Apply(Pixel pixel) const {
    constexpr int kScale = 1 << kLevelShift<Pixel>;
    constexpr int kShift = 8 + kLevelShift<Pixel>;
    const std::int64_t sum = std::int64_t{kScale} * Red * pixel.R + std::int64_t{kScale} * Green * pixel.G +
                             std::int64_t{kScale} * Blue * pixel.B + ((std::int64_t{1} << kShift) / 2 - 1);
    const auto luma = static_cast<double>(sum >> kShift);
    const auto move = [&](int level) { return RoundHalfUp<SampleOf<Pixel>>(level * Factor + luma); };
    return WithRgb(pixel, move(pixel.R), move(pixel.G), move(pixel.B));
  }

  double Factor;
  int Red, Green, Blue;
};

/// Pure red where a channel newly reaches white, else pure green where one newly falls to black.
template <ColourPixel Pixel>
Pixel ShowClipping(Pixel in, Pixel out) {
  constexpr int kMax = kMaxLevel<Pixel>;
  const auto newly = [&](int level) {
    return (out.R == level && in.R != level) || (out.G == level && in.G != level) || (out.B == level && in.B != level);
  };
  if (newly(kMax)) return WithRgb(out, kMax, 0, 0);
  if (newly(0)) return WithRgb(out, 0, kMax, 0);
  return out;
}

// A row of bytes through a table of 256, `from` may be `to`. Eight go a step, one load and one store of a word in
// place of eight of each: a loop of byte lookups is held up by its loads and stores, not by the lookups. Each byte is
// taken from and put back at the same place within the word, so the byte order of the processor does not matter.
void MapBytes(const std::uint8_t* map, const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
  constexpr std::size_t kStep = sizeof(std::uint64_t);
  std::size_t i = 0;
  for (; i + kStep <= count; i += kStep) {
    std::uint64_t levels;
    std::memcpy(&levels, from + i, kStep);
    std::uint64_t mapped = 0;
    for (std::size_t k = 0; k < kStep; ++k) mapped |= std::uint64_t{map[(levels >> (8 * k)) & 0xFF]} << (8 * k);
    std::memcpy(to + i, &mapped, kStep);
  }
  for (; i < count; ++i) to[i] = map[from[i]];
}

bool Matches(const CDIB& source, const CDIB& target) {
  return source.GetSize() == target.GetSize() && source.GetBitCount() == target.GetBitCount();
}

bool AdjustIndices(const CDIB& source, CDIB& target, const ToneAdjustParams& params, const Progress& progress) {
  // The source's table is read before the target's is replaced: they may be one image.
  const auto palette = source.GetColorTable();
  const std::vector<Grey8> table = ToneTable<Grey8>(params, palette, static_cast<int>(palette.size()));
  std::array<RGBQUAD, 256> ramp;
  for (int i = 0; i < 256; ++i) ramp[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
  target.SetColorTable(ramp);
  const Grey8 last = static_cast<Grey8>(table.size() - 1);
  return MapPixels(ReadView<Grey8>(source), WriteView<Grey8>(target), ByNewPercent(progress),
                   [&](Grey8 index) { return table[std::min(index, last)]; });
}

template <ColourPixel Pixel>
bool AdjustColours(ImageView<const Pixel> in, ImageView<Pixel> out, const ToneAdjustParams& params, bool showClipping,
                   const Progress& progress) {
  using Sample = SampleOf<Pixel>;
  const std::shared_ptr<const std::vector<Sample>> shared = ColourToneTable<Sample>(params);
  const std::vector<Sample>& table = *shared;
  const Saturation saturation(params.Contrast);
  if constexpr (kSamplesPerPixel<Pixel> == kChannels<Pixel> && std::is_same_v<Sample, std::uint8_t>) {
    // Without a fourth word to keep, and with each channel on its own, a row is one lookup a byte.
    if (saturation.IsNone() && !showClipping) {
      const auto from = in.Samples();
      const auto to = out.Samples();
      return ForEachRow(in.Height(), ByNewPercent(progress),
                        [&](int y) { MapBytes(table.data(), from.Row(y).data(), to.Row(y).data(), to.Row(y).size()); });
    }
  }
  return MapPixels(in, out, ByNewPercent(progress), [&](const Pixel& pixel) {
    Pixel adjusted = WithRgb(pixel, table[pixel.R], table[pixel.G], table[pixel.B]);
    if (!saturation.IsNone()) adjusted = saturation.Apply(adjusted);
    return showClipping ? ShowClipping(pixel, adjusted) : adjusted;
  });
}

template <ColourPixel Pixel>
bool LevelChannels(ImageView<const Pixel> in, ImageView<Pixel> out, const ToneAdjustParams& red,
                   const ToneAdjustParams& green, const ToneAdjustParams& blue, bool showClipping,
                   const Progress& progress) {
  using Sample = SampleOf<Pixel>;
  const std::vector<Sample> redTable = LevelsTable<Sample>(red);
  const std::vector<Sample> greenTable = LevelsTable<Sample>(green);
  const std::vector<Sample> blueTable = LevelsTable<Sample>(blue);
  constexpr int kMax = kMaxLevel<Pixel>;
  return MapPixels(in, out, ByNewPercent(progress), [&](const Pixel& pixel) {
    if (showClipping) {
      if (pixel.R > red.White || pixel.G > green.White || pixel.B > blue.White) return WithRgb(pixel, kMax, 0, 0);
      if (pixel.R < red.Black || pixel.G < green.Black || pixel.B < blue.Black) return WithRgb(pixel, 0, kMax, 0);
    }
    return WithRgb(pixel, redTable[pixel.R], greenTable[pixel.G], blueTable[pixel.B]);
  });
}

}  // namespace

bool IP_ToneAdjust(const CDIB& source, CDIB& target, const ToneAdjustParams& params, bool showClipping,
                   const Progress& progress) {
  if (!Matches(source, target) || params.Black >= params.White) return false;
  if (source.GetBitCount() == 8) return AdjustIndices(source, target, params, progress);
  return TransformPixels<Bgr24, Rgba64>(
      source, target, [&](auto in, auto out) { return AdjustColours(in, out, params, showClipping, progress); });
}

bool IP_ChannelLevels(const CDIB& source, CDIB& target, const ToneAdjustParams& red, const ToneAdjustParams& green,
                      const ToneAdjustParams& blue, bool showClipping, const Progress& progress) {
  if (!Matches(source, target)) return false;
  for (const ToneAdjustParams* channel : {&red, &green, &blue}) {
    if (channel->Black >= channel->White) return false;
  }
  return TransformPixels<Bgr24, Rgba64>(source, target, [&](auto in, auto out) {
    return LevelChannels(in, out, red, green, blue, showClipping, progress);
  });
}

double ToneCurve(double x, double a, double base, double exponent) {
  const double spread = (std::pow(base, std::pow(x, exponent)) - 1) / (base - 1) * std::pow(a, exponent);
  return std::pow(std::log(spread * (base - 1) + 1) / std::log(base), 1 / exponent);
}

double ToneCurve500(double x, double a) { return ToneCurve(x, a, 500.0, 3.0); }

DIBHandle IP_ToneAdjustDIB(const DIBHandle& source, const ToneAdjustParams& params, bool showClipping,
                           const Progress& progress) {
  if (!source) return {};
  const int bitCount = source->GetBitCount();
  if (bitCount != 8 && bitCount != 24 && bitCount != 64) return {};
  return Filled(NewDIB({source->GetWidth(), source->GetHeight(), bitCount}),
                [&](CDIB& result) { return IP_ToneAdjust(*source, result, params, showClipping, progress); });
}

DIBHandle IP_ChannelLevelsDIB(const DIBHandle& source, const ToneAdjustParams& red, const ToneAdjustParams& green,
                              const ToneAdjustParams& blue, bool showClipping, const Progress& progress) {
  if (!source) return {};
  const int bitCount = source->GetBitCount();
  if (bitCount != 24 && bitCount != 64) return {};
  return Filled(NewDIB({source->GetWidth(), source->GetHeight(), bitCount}), [&](CDIB& result) {
    return IP_ChannelLevels(*source, result, red, green, blue, showClipping, progress);
  });
}

}  // namespace qor
