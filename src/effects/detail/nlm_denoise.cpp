#include "effects/detail/nlm_denoise.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "effects/detail/nlm_engine.h"
#include "image/row_driver.h"
#include "platform/rounding.h"
#include "platform/wide_kernels.h"

namespace qor {
namespace {

constexpr float kRec709Red = 0.2126f;
constexpr float kRec709Blue = 0.0722f;
constexpr int kTableHalf = 65536;

float NaNAsZero(float value) { return value == value ? value : 0.0f; }

// The coefficients by name, in the order they are kept.
enum Coefficient {
  kKr,
  kKb,
  kKg,
  kCbRed,
  kCbGreen,
  kCbBlue,
  kCrRed,
  kCrGreen,
  kCrBlue,
  kOne,
  kMinusKbOverKg,
  kMinusKrOverKg,
  kKbOverKg,
  kKrOverKg,
  kCbScale,
  kCrScale,
};

// The grey drivers' engine settings: 5 x 3 patches credited in blocks, brightness table from black.
PyramidNLMSettings LumaSettings(float strength, float blend, float prePass) {
  return {.Strength = strength,
          .Blend = blend,
          .PrePassStrength = prePass,
          .FilterFinestLevel = true,
          .PatchRadius = 2,
          .SearchRadius = NLMSearchRadius(strength),
          .BlockAggregation = true,
          .BlockStep = 1,
          .IntensityTable = true,
          .MaxLevels = 4,
          .LevelFalloff = 0.15f,
          .CentredTable = false};
}

// The preview works on the image it is given, which must not be the caller's unless it may be changed.
DIBHandle Preview(DIBHandle image, const DIBHandle& source, int otherGain, int finestGain, const Progress& progress,
                  bool inPlace) {
  if (!image) return {};
  if (image.Get() == source.Get() && !inPlace) image = CopyDIB(image);
  if (!image || !IP_PyramidDetailPreview(image, otherGain, finestGain, progress)) return {};
  return image;
}

// Encode for the row converters, where low and high lie within -65535..65535: the clamped level then truncates to a
// whole int, and the clamp and Floor come down to selects without a branch, which a row of noisy samples would
// mispredict and which lets the row loops run in vector lanes. `encode` points at the entry of level 0. `zero` is 0,
// passed in from memory: a constant 0 would let the compiler work out the whole result of a NaN level in advance and
// branch to it, and a branch keeps the loop out of vector lanes. It is inlined into the converters; the result is
// Encode's.
QORFX_KERNEL_BODY float EncodeInRange(const float* encode, float level, float low, float high, float zero) {
  float clamped = level < low ? low : level;
  clamped = high < clamped ? high : clamped;
  level = level == level ? clamped : zero;
  const int truncated = static_cast<int>(level);
  const int below = truncated - static_cast<int>(static_cast<float>(truncated) > level);
  const float fraction = level - static_cast<float>(below);
  const float first = encode[below];
  const int above = below + 1 < kTableHalf ? below + 1 : kTableHalf;
  return first + (encode[above] - first) * fraction;
}

// The tables of one transform as the row kernels read them: `Encode` and `Decode` point at the entry of level 0, so
// that whole levels index them directly in 32-bit lanes; `Dither` holds the dither table twice over, so that a run of
// up to kDitherEntries positions from any start is contiguous.
using RowTables = LumaChromaTransform::RowTables;

// Luma and chroma of `count` pixels. The samples are read as the linear levels of their whole 16-bit code (an 8-bit
// sample stands for the middle of its 256 codes, whose levels have a small table of their own that stays in cache).
template <ColourPixel Pixel>
QORFX_KERNEL_BODY void SplitRowBody(const RowTables& t, const Pixel* in, int count, std::uint16_t* y, std::uint16_t* cb,
                                    std::uint16_t* cr) {
  const float* k = t.K;
  const auto linear = [&](SampleOf<Pixel> sample) {
    if constexpr (sizeof(sample) == 1) return t.Decode8[sample];
    return t.Decode[int{sample}];
  };
  for (int i = 0; i < count; ++i) {
    const float r = linear(in[i].R);
    const float g = linear(in[i].G);
    const float b = linear(in[i].B);
    const float luma = k[kKg] * g + k[kKr] * r + k[kKb] * b;
    const float blueDifference = (k[kCbRed] * r + k[kCbGreen] * g + k[kCbBlue] * b) * k[kCbScale];
    const float redDifference = (k[kCrRed] * r + k[kCrGreen] * g + k[kCrBlue] * b) * k[kCrScale];
    y[i] = Truncate<std::uint16_t>(EncodeInRange(t.Encode, luma, 0.0f, 65535.0f, t.Zero) + 0.5f);
    cb[i] = Truncate<std::uint16_t>(EncodeInRange(t.Encode, blueDifference, -65535.0f, 65535.0f, t.Zero) * 0.5f +
                                    32768.0f + 0.5f);
    cr[i] = Truncate<std::uint16_t>(EncodeInRange(t.Encode, redDifference, -65535.0f, 65535.0f, t.Zero) * 0.5f +
                                    32768.0f + 0.5f);
  }
}
template <ColourPixel Pixel>
void SplitRowPlain(const RowTables& t, const Pixel* in, int count, std::uint16_t* y, std::uint16_t* cb,
                   std::uint16_t* cr) {
  SplitRowBody(t, in, count, y, cb, cr);
}
template <ColourPixel Pixel>
QORFX_WIDE_KERNEL void SplitRowWide(const RowTables& t, const Pixel* in, int count, std::uint16_t* y, std::uint16_t* cb,
                                    std::uint16_t* cr) {
  SplitRowBody(t, in, count, y, cb, cr);
}

// Colour of `count` pixels from luma and chroma. At 8 bits each channel adds its own run of the dither table, which
// starts at `dither` (three pointers into the doubled table); 64-bit pixels get 65535 in the fourth word.
template <ColourPixel Pixel>
QORFX_KERNEL_BODY void MergeRowBody(const RowTables& t, const std::uint16_t* y, const std::uint16_t* cb,
                                    const std::uint16_t* cr, int count, Pixel* out,
                                    const std::array<const float*, 3>& dither) {
  const float* k = t.K;
  const float* redDither = dither[0];
  const float* greenDither = dither[1];
  const float* blueDither = dither[2];
  for (int i = 0; i < count; ++i) {
    const float luma = t.Decode[int{y[i]}];
    const float blueDifference = t.Decode[2 * int{cb[i]} - 65536] * k[kCbBlue];
    const float redDifference = t.Decode[2 * int{cr[i]} - 65536] * k[kCrRed];
    const float b = luma + blueDifference;
    const float r = luma + redDifference;
    const float g = luma - k[kKbOverKg] * blueDifference - k[kKrOverKg] * redDifference;
    const float red = EncodeInRange(t.Encode, r, 0.0f, 65535.0f, t.Zero);
    const float green = EncodeInRange(t.Encode, g, 0.0f, 65535.0f, t.Zero);
    const float blue = EncodeInRange(t.Encode, b, 0.0f, 65535.0f, t.Zero);
    if constexpr (sizeof(SampleOf<Pixel>) == 1) {
      out[i] = WithRgb(Pixel{}, Truncate<std::uint8_t>(red * 0.00390625f + redDither[i]),
                       Truncate<std::uint8_t>(green * 0.00390625f + greenDither[i]),
                       Truncate<std::uint8_t>(blue * 0.00390625f + blueDither[i]));
    } else {
      out[i] = WithRgb(Pixel{0, 0, 0, 65535}, Truncate<std::uint16_t>(red + 0.5f),
                       Truncate<std::uint16_t>(green + 0.5f), Truncate<std::uint16_t>(blue + 0.5f));
    }
  }
}
template <ColourPixel Pixel>
void MergeRowPlain(const RowTables& t, const std::uint16_t* y, const std::uint16_t* cb, const std::uint16_t* cr,
                   int count, Pixel* out, const std::array<const float*, 3>& dither) {
  MergeRowBody(t, y, cb, cr, count, out, dither);
}
template <ColourPixel Pixel>
QORFX_WIDE_KERNEL void MergeRowWide(const RowTables& t, const std::uint16_t* y, const std::uint16_t* cb,
                                    const std::uint16_t* cr, int count, Pixel* out,
                                    const std::array<const float*, 3>& dither) {
  MergeRowBody(t, y, cb, cr, count, out, dither);
}

}  // namespace

NLMDenoiseStrengths DeriveNLMDenoiseStrengths(const CPyramidNLMDenoiseParams& params) {
  const float scale = NaNAsZero(params.Scale);
  const float s = std::min(scale > 0 ? std::sqrt(scale) : 0.0f, 1.0f);
  const float luma = NaNAsZero(params.LumaAmount);
  const float colour = NaNAsZero(params.ColorAmount);
  NLMDenoiseStrengths strengths{};
  strengths.ScaleFactor = s;
  strengths.Luma = luma * luma * s;
  strengths.Color = colour * colour * s;
  strengths.LumaBlend = NaNAsZero(params.LumaDetail) * 0.65f + 0.1f;
  strengths.ColorBlend = NaNAsZero(params.ColorDetail) * 0.65f + 0.35f;
  strengths.LumaPrePass = std::min(2 * strengths.Luma, 1.0f);
  return strengths;
}

float NLMSearchRadius(float strength) {
  const float radius = 4 * std::sqrt(std::max(NaNAsZero(strength), 0.0f));
  return radius < 2.0f ? 2.0f : radius;
}

DIBHandle IP_NLMDenoiseGrey(const DIBHandle& source, float strength, float blend, float prePass, bool preview,
                            const Progress& progress, bool inPlace) {
  DIBHandle result = IP_PyramidNLM(source, LumaSettings(strength, blend, prePass), progress, inPlace);
  return preview ? Preview(result, source, 0, 5, progress, inPlace) : result;
}

DIBHandle IP_NLMDenoiseChroma(const DIBHandle& plane, float strength, float blend, float prePass, bool preview,
                              const Progress& progress, bool inPlace) {
  const PyramidNLMSettings settings{.Strength = 2 * strength,
                                    .Blend = blend,
                                    .PrePassStrength = std::min(NaNAsZero(prePass), 1.0f),
                                    .FilterFinestLevel = true,
                                    .PatchRadius = 1,
                                    .SearchRadius = NLMSearchRadius(strength),
                                    .BlockAggregation = false,
                                    .BlockStep = 1,
                                    .IntensityTable = true,
                                    .MaxLevels = 4,
                                    .LevelFalloff = 0.15f,
                                    .CentredTable = true};
  DIBHandle result = IP_PyramidNLM(plane, settings, progress, inPlace);
  return preview ? Preview(result, plane, 0, 5, progress, inPlace) : result;
}

LumaChromaTransform::LumaChromaTransform() {
  // The row converters read the tables from many threads at once, so they are there before any row is converted.
  SetLumaWeights(kRec709Red, kRec709Blue);
  BuildTables();
}

void LumaChromaTransform::SetLumaWeights(float red, float blue) {
  const float green = 1 - red - blue;
  m_Coefficients = {red,   blue, green,         -red,         -green,       1 - blue,    1 - red,        -green,
                    -blue, 1.0f, -blue / green, -red / green, blue / green, red / green, 1 / (1 - blue), 1 / (1 - red)};
}

void LumaChromaTransform::BuildTables() {
  m_Encode.assign(2 * kTableHalf + 1, 0.0f);
  m_Decode.assign(2 * kTableHalf + 1, 0.0f);
  ForEachRow(RowRange(-65535, 65536), [&](int i) {
    const float x = static_cast<float>(std::abs(i)) * 1.5259022e-5f;
    const float sign = i >= 0 ? 1.0f : -1.0f;
    const float encoded = x > 0.0031308f ? 1.055f * std::pow(x, 0.41666666f) - 0.055f : 12.92f * x;
    const float decoded = x > 0.04045f ? std::pow((x + 0.055f) * 0.9478673f, 2.4f) : x * 0.07739938f;
    m_Encode[static_cast<std::size_t>(std::ptrdiff_t{i} + kTableHalf)] = sign * 65535.0f * encoded;
    m_Decode[static_cast<std::size_t>(std::ptrdiff_t{i} + kTableHalf)] = sign * 65535.0f * decoded;
  });
  for (std::vector<float>* table : {&m_Encode, &m_Decode}) {
    table->front() = (*table)[1];
    table->back() = (*table)[table->size() - 2];
  }
  for (int level = 0; level < 256; ++level) m_Decode8[level] = Decoded(256 * level + 127);
  if (m_Dither.empty()) {
    m_Random = RandomGenerator(1);
    m_Dither.resize(2 * kDitherEntries);
    for (int i = 0; i < kDitherEntries; ++i) m_Dither[i] = static_cast<float>(m_Random.Next() % 10000) * 0.0001f;
    std::copy_n(m_Dither.begin(), kDitherEntries, m_Dither.begin() + kDitherEntries);
  }
}

std::vector<LumaChromaTransform::DitherStart> LumaChromaTransform::DrawDitherStarts(int rows) {
  std::vector<DitherStart> starts(static_cast<std::size_t>(std::max(rows, 0)));
  for (DitherStart& start : starts) {
    start.Red = m_Random.Next() % kDitherEntries;
    start.Green = m_Random.Next() % kDitherEntries;
    start.Blue = m_Random.Next() % kDitherEntries;
  }
  return starts;
}

float LumaChromaTransform::Encode(float level, float low, float high) const {
  level = level == level ? std::clamp(level, low, high) : 0.0f;
  const int below = Floor(level);
  const float fraction = level - static_cast<float>(below);
  const float first = Encoded(below);
  return first + (Encoded(std::min(below + 1, kTableHalf)) - first) * fraction;
}

LumaChromaTransform::RowTables LumaChromaTransform::Tables() const {
  return {m_Encode.data() + kTableHalf,
          m_Decode.data() + kTableHalf,
          m_Decode8.data(),
          m_Dither.data(),
          m_Coefficients.data(),
          0.0f};
}

template <ColourPixel Pixel>
void LumaChromaTransform::SplitRow(std::span<const Pixel> in, std::span<std::uint16_t> y, std::span<std::uint16_t> cb,
                                   std::span<std::uint16_t> cr) const {
  const int count = static_cast<int>(std::min({in.size(), y.size(), cb.size(), cr.size()}));
  PickKernel(SplitRowPlain<Pixel>, SplitRowWide<Pixel>)(Tables(), in.data(), count, y.data(), cb.data(), cr.data());
}

template <ColourPixel Pixel>
void LumaChromaTransform::MergeRow(std::span<const std::uint16_t> y, std::span<const std::uint16_t> cb,
                                   std::span<const std::uint16_t> cr, std::span<Pixel> out, DitherStart dither) const {
  const RowTables tables = Tables();
  const auto kernel = PickKernel(MergeRowPlain<Pixel>, MergeRowWide<Pixel>);
  const int count = static_cast<int>(std::min({out.size(), y.size(), cb.size(), cr.size()}));
  // Pixel i takes the dither entry i + 1 after each channel's start, wrapping at the end of the table. Runs of one
  // table length begin at the same entry and each lies whole in the doubled table. A start outside the table counts
  // modulo its length.
  const auto entry = [](int start) { return (start % kDitherEntries + kDitherEntries + 1) % kDitherEntries; };
  const std::array<const float*, 3> runs = {tables.Dither + entry(dither.Red), tables.Dither + entry(dither.Green),
                                            tables.Dither + entry(dither.Blue)};
  for (int first = 0; first < count; first += kDitherEntries) {
    kernel(tables, y.data() + first, cb.data() + first, cr.data() + first, std::min(count - first, kDitherEntries),
           out.data() + first, runs);
  }
}

template void LumaChromaTransform::SplitRow(std::span<const Bgr24>, std::span<std::uint16_t>, std::span<std::uint16_t>,
                                            std::span<std::uint16_t>) const;
template void LumaChromaTransform::SplitRow(std::span<const Rgba64>, std::span<std::uint16_t>, std::span<std::uint16_t>,
                                            std::span<std::uint16_t>) const;
template void LumaChromaTransform::MergeRow(std::span<const std::uint16_t>, std::span<const std::uint16_t>,
                                            std::span<const std::uint16_t>, std::span<Bgr24>, DitherStart) const;
template void LumaChromaTransform::MergeRow(std::span<const std::uint16_t>, std::span<const std::uint16_t>,
                                            std::span<const std::uint16_t>, std::span<Rgba64>, DitherStart) const;

DIBHandle IP_NLMDenoiseColor(const DIBHandle& source, const NLMDenoiseStrengths& strengths, float chromaPrePass,
                             bool lumaPreview, bool colorPreview, const Progress& progress, bool inPlace) {
  if (!source || !(Holds<Bgr24>(*source) || Holds<Rgba64>(*source))) return {};
  const double step = (progress.End - progress.Start) * 0.2;
  const auto stage = [&](int index) {
    return progress.Between(progress.Start + index * step, progress.Start + (index + 1) * step);
  };
  const int width = source->GetWidth();
  const int height = source->GetHeight();
  DIBHandle planes[3] = {NewDIB(width, height, PF_Grey16), NewDIB(width, height, PF_Grey16),
                         NewDIB(width, height, PF_Grey16)};
  if (!planes[0] || !planes[1] || !planes[2]) return {};

  LumaChromaTransform transform;
  transform.SetLumaWeights(kRec709Red, kRec709Blue);

  const auto split = [&]<class Pixel>(ImageView<const Pixel> in) {
    const auto y = WriteView<Grey16>(*planes[0]);
    const auto cb = WriteView<Grey16>(*planes[1]);
    const auto cr = WriteView<Grey16>(*planes[2]);
    return ForEachRow(height, ByPercent(stage(0)),
                      [&](int row) { transform.SplitRow(in.Row(row), y.Row(row), cb.Row(row), cr.Row(row)); });
  };
  if (!ReadPixels<Bgr24, Rgba64>(*source, split)) return {};

  planes[0] =
      IP_NLMDenoiseGrey(planes[0], strengths.Luma, strengths.LumaBlend, strengths.LumaPrePass, false, stage(1), true);
  if (!planes[0]) return {};
  for (int c = 1; c < 3; ++c) {
    planes[c] =
        IP_NLMDenoiseChroma(planes[c], strengths.Color, strengths.ColorBlend, chromaPrePass, false, stage(c + 1), true);
    if (!planes[c]) return {};
  }
  if (lumaPreview || colorPreview) {
    const int gains[3] = {lumaPreview ? 5 : 0, colorPreview ? 5 : 0, colorPreview ? 5 : 0};
    for (int c = 0; c < 3; ++c) {
      if (!IP_PyramidDetailPreview(planes[c], 0, gains[c], progress)) return {};
    }
  }

  // Drawn before the rows are spread over threads, so that each row gets the same dither at any thread count.
  const std::vector<LumaChromaTransform::DitherStart> dither = transform.DrawDitherStarts(height);
  return Filled(inPlace ? source : NewDIBLike(*source), [&](CDIB& output) {
    return EditPixels<Bgr24, Rgba64>(output, [&]<class Pixel>(ImageView<Pixel> out) {
      const auto y = ReadView<Grey16>(*planes[0]);
      const auto cb = ReadView<Grey16>(*planes[1]);
      const auto cr = ReadView<Grey16>(*planes[2]);
      return ForEachRow(height, ByPercent(stage(4)), [&](int row) {
        transform.MergeRow(y.Row(row), cb.Row(row), cr.Row(row), out.Row(row), dither[row]);
      });
    });
  });
}

CPyramidNLMDenoise::CPyramidNLMDenoise()
    : Effect({.FilterID = 51, .NameStringID = 8159, .Formats = {PF_BGR24, PF_RGBA64, PF_Grey8, PF_Grey16}}) {}

DIBHandle CPyramidNLMDenoise::Render(const DIBHandle& source, const Params& params) {
  const NLMDenoiseStrengths strengths = DeriveNLMDenoiseStrengths(params);
  const Progress progress = params.GetProgress();
  switch (source->GetBitCount()) {
    case 8:
    case 16:
      return IP_NLMDenoiseGrey(source, strengths.Luma, strengths.LumaBlend, strengths.LumaPrePass,
                               params.LumaDetailPreview, progress, params.m_bInPlace);
    case 24:
    case 64:
      return IP_NLMDenoiseColor(source, strengths, strengths.Color, params.LumaDetailPreview, params.ColorDetailPreview,
                                progress, params.m_bInPlace);
    default: return source;
  }
}

}  // namespace qor
