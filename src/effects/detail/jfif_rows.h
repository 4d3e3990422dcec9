// Full-range JFIF YCbCr rows, as the noise removers clean colour images plane by plane.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include "image/pixel.h"
#include "image/row_convert.h"

namespace qor {

/// The JFIF converters of one depth, for rows of 24-bit or 64-bit pixels and planes of the same sample size.
template <ColourPixel Pixel>
class JfifRows {
 public:
  using Sample = SampleOf<Pixel>;

  /// Chroma is offset by 128 (32768).
  void Split(std::span<const Pixel> pixels, std::span<Sample> y, std::span<Sample> cb, std::span<Sample> cr) const {
    m_Split.ConvertRow(Samples(pixels), y, cb, cr, static_cast<int>(pixels.size()));
  }

  /// Each channel is clamped to its range; 64-bit pixels get 0 in the fourth word.
  void Merge(std::span<const Sample> y, std::span<const Sample> cb, std::span<const Sample> cr,
             std::span<Pixel> pixels) const {
    m_Merge.ConvertRow(y, cb, cr, Samples(pixels), static_cast<int>(pixels.size()));
  }

 private:
  static constexpr bool kDeep = sizeof(Sample) == 2;

  template <class Element>
  static auto Samples(std::span<Element> pixels) {
    using Target = std::conditional_t<std::is_const_v<Element>, const Sample, Sample>;
    return std::span<Target>(reinterpret_cast<Target*>(pixels.data()), pixels.size() * kSamplesPerPixel<Pixel>);
  }

  std::conditional_t<kDeep, CRGBToYCbCr16, CRGBToYCbCr> m_Split;
  std::conditional_t<kDeep, CYCbCrToRGB16, CYCbCrToRGB> m_Merge;
};

}  // namespace qor
