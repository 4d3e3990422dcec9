#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "effects/framework/effect.h"
#include "platform/random.h"

namespace qor {

/// Of the base record the effect reads the progress fields and the in-place flag.
struct CPyramidNLMDenoiseParams : EffectParams<CPyramidNLMDenoiseParams> {
  /// The render scale; the strengths are multiplied by min(sqrt(Scale), 1). Zero, negative or NaN filters nothing.
  float Scale = 1.0f;
  /// Luminance noise reduction, 0 to 1; the strength is its square.
  float LumaAmount = 0.0f;
  /// How much of the filtered luminance replaces the unfiltered one: blend LumaDetail x 0.65 + 0.1.
  float LumaDetail = 1.0f;
  /// Colour noise reduction; the strength is its square.
  float ColorAmount = 0.0f;
  /// Blend ColorDetail x 0.65 + 0.35 of the filtered chrominance.
  float ColorDetail = 1.0f;
  /// Show the finest luminance or chrominance detail, amplified five times about mid-grey, instead of the picture.
  bool LumaDetailPreview = false;
  bool ColorDetailPreview = false;
};

/// The settings of one run, in single precision, as the record gives them.
struct NLMDenoiseStrengths {
  float ScaleFactor;  ///< min(sqrt(Scale), 1).
  float Luma;         ///< LumaAmount² x ScaleFactor.
  float Color;        ///< ColorAmount² x ScaleFactor.
  float LumaBlend;    ///< LumaDetail x 0.65 + 0.1.
  float ColorBlend;   ///< ColorDetail x 0.65 + 0.35.
  float LumaPrePass;  ///< min(2 x Luma, 1).
};
NLMDenoiseStrengths DeriveNLMDenoiseStrengths(const CPyramidNLMDenoiseParams& params);

/// The search radius of a strength: 4 sqrt(strength), at least 2.
float NLMSearchRadius(float strength);

/// Denoises an 8-bit or 16-bit grey image with the pyramid non-local means (5 x 3 patches, block aggregation, the
/// brightness table); `preview` then shows its finest detail. The source itself when there is nothing to do and no
/// preview; changed only with `inPlace`. Empty for another image, when memory runs out or on cancel.
DIBHandle IP_NLMDenoiseGrey(const DIBHandle& source, float strength, float blend, float prePass, bool preview,
                            const Progress& progress, bool inPlace);

/// The same for a 16-bit chroma plane: 3 x 1 patches, strength x 2, a table centred on neutral chroma. The pre-pass
/// strength is limited to 1.
DIBHandle IP_NLMDenoiseChroma(const DIBHandle& plane, float strength, float blend, float prePass, bool preview,
                              const Progress& progress, bool inPlace);

/// Denoises a 24-bit or 64-bit image in a luma and two chroma planes of 16 bits, computed in linear light with
/// Rec. 709 weights and stored through the sRGB curve; 8-bit results are dithered. Split, luma, the two chroma planes
/// and the merge take a fifth of the progress each. Empty for another image, when memory runs out or on cancel.
DIBHandle IP_NLMDenoiseColor(const DIBHandle& source, const NLMDenoiseStrengths& strengths, float chromaPrePass,
                             bool lumaPreview, bool colorPreview, const Progress& progress, bool inPlace);

/// The luma and chroma planes of a colour run, with the transfer and dither tables they are made with.
class LumaChromaTransform {
 public:
  /// Where each channel starts in the dither table on a row of 8-bit output.
  struct DitherStart {
    int Red, Green, Blue;
  };

  static constexpr int kDitherEntries = 4093;

  /// The tables as the row kernels read them: `Encode` and `Decode` point at the entry of level 0, so that whole
  /// levels index them directly; `Decode8` holds the decoded level 256 s + 127 of each 8-bit sample s; `Dither` holds
  /// the dither table twice over, so that a run of up to kDitherEntries positions from any start is contiguous; `K` the
  /// coefficients; `Zero` is 0, what a NaN level encodes from.
  struct RowTables {
    const float* Encode;
    const float* Decode;
    const float* Decode8;
    const float* Dither;
    const float* K;
    float Zero;
  };

  /// Rec. 709 weights and every table built, so that the row converters can run at once.
  LumaChromaTransform();

  /// The weights of red and blue in the luma; green has the rest.
  void SetLumaWeights(float red, float blue);
  /// Rebuilds the sRGB transfer tables, as odd functions over -65536..65536, and, when there is none yet, the dither
  /// table drawn from the generator seeded with 1: 4093 values from 0 to 0.9999.
  void BuildTables();
  /// The dither starts of `rows` rows of output, drawn in order from the generator that filled the dither table.
  std::vector<DitherStart> DrawDitherStarts(int rows);

  std::span<const float, 16> Coefficients() const { return m_Coefficients; }
  /// The sRGB encoding of a linear level, and its decoding, for whole levels from -65536 to 65536.
  float Encoded(int level) const { return m_Encode[static_cast<std::size_t>(std::ptrdiff_t{level} + 65536)]; }
  float Decoded(int level) const { return m_Decode[static_cast<std::size_t>(std::ptrdiff_t{level} + 65536)]; }
  /// The encoding interpolated between whole levels, of a level limited to low..high.
  float Encode(float level, float low, float high) const;

  template <ColourPixel Pixel>
  void SplitRow(std::span<const Pixel> in, std::span<std::uint16_t> y, std::span<std::uint16_t> cb,
                std::span<std::uint16_t> cr) const;
  /// `dither` is ignored for 64-bit pixels, which get 65535 in the fourth word; a start outside 0..kDitherEntries - 1
  /// counts modulo kDitherEntries. Converts as many pixels as the shortest of the four rows holds.
  template <ColourPixel Pixel>
  void MergeRow(std::span<const std::uint16_t> y, std::span<const std::uint16_t> cb, std::span<const std::uint16_t> cr,
                std::span<Pixel> out, DitherStart dither) const;

 private:
  RowTables Tables() const;

  std::array<float, 16> m_Coefficients{};
  std::vector<float> m_Encode;
  std::vector<float> m_Decode;
  std::array<float, 256> m_Decode8{};
  /// The dither values twice over (see RowTables).
  std::vector<float> m_Dither;
  RandomGenerator m_Random;
};

/// The noise reduction of the Develop detail stage: non-local means over a pyramid, on luminance and colour apart.
/// Accepts 24-bit, 64-bit, 8-bit grey and 16-bit grey images. Honours m_bInPlace.
class CPyramidNLMDenoise : public Effect<CPyramidNLMDenoise, CPyramidNLMDenoiseParams> {
 public:
  CPyramidNLMDenoise();

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override;
};

}  // namespace qor
