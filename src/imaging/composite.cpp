/*
 * Lays a layer over a base image, changing only the rectangle where layer, base and clip overlap.
 * IP_Composite checks its inputs, has Place work out that rectangle, and then takes one of three
 * routes: a byte copy, a normal blend under a layer mask alone, or CompositeGeneral, which
 * switches on the depth. Rows run in parallel, so whatever varies along a row, such as the
 * dissolve generator, is created for that row. IP_CompositeDIB widens masks where needed and runs
 * IP_Composite on a copy.
 */
#include "imaging/composite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/depth_conversion.h"
#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/packed_indices.h"
#include "image/row_driver.h"
#include "platform/random.h"
#include "platform/rounding.h"

namespace qor {
namespace {

bool ReadsWideMasks(const CDIB& image) { return image.GetBitCount() == 16 || image.GetBitCount() == 64; }

/// Masks are read one sample per pixel, of the width that the image's path reads.
bool MaskFits(const DIBHandle& mask, const CDIB& owner, const CDIB& image) {
  if (!mask) return true;
  if (mask->GetSize() != owner.GetSize()) return false;
  // The size is compared with the mask's owner, but the depth with the base. A 5-5-5 image has 16
  // bits per pixel without 16 per channel, so this line and the next ask for opposite things and
  // no mask passes both.
  if (mask->Is16BitPerChannel() != image.Is16BitPerChannel()) return false;
  return ReadsWideMasks(image) ? mask->GetPixelFormat() == PF_Grey16 : mask->GetBitCount() == 8;
}

/// The base rows [R0, R1) (from the bottom) and columns [C0, C1) that change, and where the layer lies.
struct Placement {
  int R0 = 0, R1 = 0, C0 = 0, C1 = 0;
  std::int64_t LayerLeft = 0;    // base column of layer column 0
  std::int64_t LayerBottom = 0;  // base row of layer row 0

  bool IsEmpty() const { return R0 >= R1 || C0 >= C1; }
  int LayerColumn(int column) const { return static_cast<int>(column - LayerLeft); }
  int LayerRow(int row) const { return static_cast<int>(row - LayerBottom); }
};

Placement Place(const CDIB& base, const CDIB& layer, const CompositeParams& params) {
  const std::int64_t height = base.GetHeight();
  // Y counts down from the top edge while rows count up from the bottom. With 100 base rows, Y =
  // 10 and a layer of 20 rows, layerTop is 90 and LayerBottom 70, so the layer covers rows 70 to
  // 89. The sums are 64-bit because an offset near the int limits plus a width would overflow an
  // int.
  const std::int64_t layerTop = height - std::int64_t{params.Y};  // exclusive, from the bottom
  Placement at;
  at.LayerLeft = params.X;
  at.LayerBottom = layerTop - layer.GetHeight();
  std::int64_t c0 = std::max<std::int64_t>(at.LayerLeft, 0);
  std::int64_t c1 = std::min<std::int64_t>(at.LayerLeft + layer.GetWidth(), base.GetWidth());
  std::int64_t r0 = std::max<std::int64_t>(at.LayerBottom, 0);
  std::int64_t r1 = std::min<std::int64_t>(layerTop, height);
  // The clip is turned over as well, so its bottom bounds r0 and its top bounds r1. In 100 rows, a
  // clip from top 0 to bottom 15 is rows 85 to 99, which cuts a layer on rows 70 to 89 down to 85
  // to 89.
  if (params.Clip) {
    const RECT& clip = *params.Clip;
    c0 = std::max<std::int64_t>(c0, clip.left);
    c1 = std::min<std::int64_t>(c1, clip.right);
    r0 = std::max<std::int64_t>(r0, height - clip.bottom);
    r1 = std::min<std::int64_t>(r1, height - clip.top);
  }
  if (c0 < c1 && r0 < r1) {
    at.C0 = static_cast<int>(c0);
    at.C1 = static_cast<int>(c1);
    at.R0 = static_cast<int>(r0);
    at.R1 = static_cast<int>(r1);
  }
  return at;
}

/// Each base row draws its dissolve numbers from its own generator; row 0's is seeded with 1.
RandomGenerator DissolveGenerator(int row) {
  // The product wraps modulo 2^32, and the odd multiplier keeps the seeds of different rows
  // different. The seed depends on the row alone, so the order in which threads reach the rows
  // does not matter.
  return RandomGenerator(1u + static_cast<std::uint32_t>(row) * 2654435761u);
}

/// The mask samples at one pixel; a missing mask is absent, not full.
struct MaskSamples {
  int Image = 0;
  int Layer = 0;
  bool HasImage = false;
  bool HasLayer = false;
};

template <class Sample>
class MaskReader {
 public:
  MaskReader(const DIBHandle& imageMask, const DIBHandle& layerMask) {
    if (imageMask) m_Image = ReadView<Sample>(*imageMask);
    if (layerMask) m_Layer = ReadView<Sample>(*layerMask);
    m_HasImage = static_cast<bool>(imageMask);
    m_HasLayer = static_cast<bool>(layerMask);
  }

  MaskSamples At(int column, int row, int layerColumn, int layerRow) const {
    MaskSamples samples;
    samples.HasImage = m_HasImage;
    samples.HasLayer = m_HasLayer;
    // Without a mask the sample stays 0, so callers must test HasImage or HasLayer before they
    // take a 0 to mean no coverage.
    if (m_HasImage) samples.Image = m_Image(column, row);
    if (m_HasLayer) samples.Layer = m_Layer(layerColumn, layerRow);
    return samples;
  }

 private:
  ImageView<const Sample> m_Image;
  ImageView<const Sample> m_Layer;
  bool m_HasImage = false;
  bool m_HasLayer = false;
};

/// Coverage in integers: the product of both masks shifted down, the one mask's value, or full.
std::int64_t ProductCoverage(const MaskSamples& masks, int shift, std::int64_t full) {
  // The product is 64-bit because 65535 x 65535 exceeds an int. The shift divides by 256 and not
  // 255, so two full 8-bit masks give 65025 >> 8 = 254, and 1 under 255 gives 0.
  if (masks.HasImage && masks.HasLayer) return (std::int64_t{masks.Image} * masks.Layer) >> shift;
  if (masks.HasImage) return masks.Image;
  if (masks.HasLayer) return masks.Layer;
  return full;
}

/// The opacity of the whole layer, as a level (o) and as a fraction of the maximum (of).
struct Opacity {
  std::int64_t Level;
  double Fraction;
};

// The fraction is taken from the truncated level, not from the percentage: 50 percent at 8 bits is
// 12750 / 100 = 127, and the fraction is 127 / 255, about 0.498. Integer and floating-point paths
// thus start from the same level.
Opacity OpacityOf(const CompositeParams& params, bool deep) {
  const std::int64_t percent = std::clamp(params.Opacity, 0, 100);
  const std::int64_t full = deep ? 65535 : 255;
  const std::int64_t level = percent * full / 100;
  return {level, static_cast<double>(level) / static_cast<double>(full)};
}

/// Runs blend(basePixel, layerPixel, masks, random) over the placement, rows in parallel.
template <class Pixel, class MaskSample, class BlendOne>
void ForEachPlacedPixel(CDIB& base, const CDIB& layer, const MaskReader<MaskSample>& masks, const Placement& at,
                        const BlendOne& blend) {
  const auto out = WriteView<Pixel>(base);
  const auto in = ReadView<Pixel>(layer);
  ForEachRow(RowRange(at.R0, at.R1), [&](int row) {
    const int layerRow = at.LayerRow(row);
    const auto baseRow = out.Row(row);
    const auto layerRowPixels = in.Row(layerRow);
    // Threads share no generator, as each call for a row makes its own. Its draws start at column
    // C0, not at base column 0, so the dissolve pattern is tied to the left edge of the overlap.
    RandomGenerator random = DissolveGenerator(row);
    for (int column = at.C0; column < at.C1; ++column) {
      const int layerColumn = at.LayerColumn(column);
      blend(baseRow[column], layerRowPixels[layerColumn], masks.At(column, row, layerColumn, layerRow), random);
    }
  });
}

/// The layer's bytes over the placement, for a normal composite at full opacity without masks.
void CopyPlaced(CDIB& base, const CDIB& layer, const Placement& at) {
  // Needs a depth of whole bytes, since 1 or 4 bits would give 0 here. At 24 bits with LayerLeft =
  // -2, C0 = 5 and C1 = 9, each row copies 12 bytes from layer byte 21 to base byte 15.
  const std::size_t bytesPerPixel = static_cast<std::size_t>(base.GetBitCount() / 8);
  const auto out = WriteBytes(base);
  const auto in = ReadBytes(layer);
  ForEachRow(RowRange(at.R0, at.R1), [&](int row) {
    const auto from =
        in.Row(at.LayerRow(row)).subspan(at.LayerColumn(at.C0) * bytesPerPixel, (at.C1 - at.C0) * bytesPerPixel);
    std::ranges::copy(from, out.Row(row).begin() + static_cast<std::ptrdiff_t>(at.C0 * bytesPerPixel));
  });
}

template <class Level>
Level MixGrey(Level base, Level layer, std::int64_t coverage, int shift) {
  // The shift rounds down, for negative differences too. From 0 towards 255 at coverage 255 the
  // step is 65025 >> 8 = 254; from 255 towards 0 it is -65025 >> 8 = -255, which does reach 0. The
  // result stays between both levels while coverage is below 1 << shift.
  return static_cast<Level>(base + (((std::int64_t{layer} - base) * coverage) >> shift));
}

/// A normal composite at 100 percent under a layer mask alone. False for depths that it does not serve.
bool CopyUnderLayerMask(CDIB& base, const CDIB& layer, const DIBHandle& layerMask, const Placement& at) {
  const auto run = [&]<class Pixel, class MaskSample>(const auto& mix) {
    ForEachPlacedPixel<Pixel>(base, layer, MaskReader<MaskSample>({}, layerMask), at,
                              [&](Pixel& b, const Pixel& l, const MaskSamples& masks, RandomGenerator&) {
                                if (masks.Layer != 0) mix(b, l, masks.Layer);
                              });
    return true;
  };
  switch (base.GetBitCount()) {
    case 24: return run.operator()<Bgr24, Grey8>([](Bgr24& b, Bgr24 l, int m) { IP_LerpPixel24(b, l, m); });
    case 64: return run.operator()<Rgba64, Grey16>([](Rgba64& b, const Rgba64& l, int m) { IP_LerpPixel16(b, l, m); });
    case 8:
      // Unlike 24 bits, no copy at full coverage: 255 gives b + ((l - b) 255) >> 8.
      return run.operator()<Grey8, Grey8>([](Grey8& b, Grey8 l, int m) { b = MixGrey(b, l, m, 8); });
    case 16: return run.operator()<Grey16, Grey16>([](Grey16& b, Grey16 l, int m) { b = MixGrey(b, l, m, 16); });
    default: return false;
  }
}

/// 1- and 4-bit pixels: the layer's index where every mask present is non-zero. With no mask at all every pixel of
/// the overlap is taken, as the deeper paths take a missing mask as full coverage.
void CompositePacked(CDIB& base, const CDIB& layer, const DIBHandle& imageMask, const DIBHandle& layerMask,
                     const Placement& at) {
  const int bitCount = base.GetBitCount();
  const auto out = WriteBytes(base);
  const auto in = ReadBytes(layer);
  const MaskReader<Grey8> masks(imageMask, layerMask);
  ForEachRow(RowRange(at.R0, at.R1), [&](int row) {
    const int layerRow = at.LayerRow(row);
    for (int column = at.C0; column < at.C1; ++column) {
      const int layerColumn = at.LayerColumn(column);
      const MaskSamples m = masks.At(column, row, layerColumn, layerRow);
      if ((m.HasImage && m.Image == 0) || (m.HasLayer && m.Layer == 0)) continue;
      // Neighbouring pixels share a byte, so the work has to stay split by rows: two threads
      // within one row could lose each other's bits.
      SetIndex(out.Row(row), bitCount, column, GetIndex(in.Row(layerRow), bitCount, layerColumn));
    }
  });
}

// The blending cases scale the coverage by the opacity into eff and leave the pixel alone when
// that is 0. At 24 and 64 bits this is integer division, which drops the remainder; the grey cases
// multiply by the fraction and round to even. At 50 percent under a single mask value of 128, 24
// bits gives 127 x 128 / 255 = 63, but 8 bits gives 64.
void CompositeGeneral(CDIB& base, const CDIB& layer, const DIBHandle& imageMask, const DIBHandle& layerMask,
                      const CompositeParams& params, const Placement& at) {
  const BlendMode mode = params.Mode;
  const int* mixWeight = params.MixWeight ? &*params.MixWeight : nullptr;
  switch (base.GetBitCount()) {
    case 24: {
      const std::int64_t o = OpacityOf(params, false).Level;
      ForEachPlacedPixel<Bgr24>(base, layer, MaskReader<Grey8>(imageMask, layerMask), at,
                                [&](Bgr24& b, Bgr24 l, const MaskSamples& masks, RandomGenerator& random) {
                                  const auto eff = static_cast<std::uint32_t>(o * ProductCoverage(masks, 8, 255) / 255);
                                  if (eff == 0) return;
                                  if (mode == BlendMode::Normal) {
                                    IP_LerpPixel24(b, l, static_cast<int>(eff));
                                  } else {
                                    IP_BlendPixel8(b, l, eff, mode, mixWeight, &random);
                                  }
                                });
      break;
    }
    case 64: {
      const std::int64_t o = OpacityOf(params, true).Level;
      ForEachPlacedPixel<Rgba64>(base, layer, MaskReader<Grey16>(imageMask, layerMask), at,
                                 [&](Rgba64& b, const Rgba64& l, const MaskSamples& masks, RandomGenerator& random) {
                                   const auto eff =
                                       static_cast<std::uint32_t>(ProductCoverage(masks, 16, 65535) * o / 65535);
                                   if (eff != 0) IP_BlendPixel16(b, l, eff, mode, &random);
                                 });
      break;
    }
    case 16: {
      const double of = OpacityOf(params, true).Fraction;
      ForEachPlacedPixel<Grey16>(base, layer, MaskReader<Grey16>(imageMask, layerMask), at,
                                 [&](Grey16& b, Grey16 l, const MaskSamples& masks, RandomGenerator& random) {
                                   const auto m = static_cast<double>(ProductCoverage(masks, 16, 65535));
                                   // The product is narrowed to float before rounding, so a value
                                   // within float precision of a half counts as a tie and goes to
                                   // the even level. Without the cast some results could move by
                                   // one.
                                   const auto eff = RoundToEven<std::uint32_t>(static_cast<float>(m * of));
                                   if (eff == 0) return;
                                   Rgba64 grey{b, b, b, 0};
                                   IP_BlendPixel16(grey, Rgba64{l, l, l, 0}, eff, mode, &random);
                                   b = grey.B;
                                 });
      break;
    }
    case 8: {
      const double of = OpacityOf(params, false).Fraction;
      ForEachPlacedPixel<Grey8>(base, layer, MaskReader<Grey8>(imageMask, layerMask), at,
                                [&](Grey8& b, Grey8 l, const MaskSamples& masks, RandomGenerator& random) {
                                  double m = 255;
                                  if (masks.HasImage && masks.HasLayer) {
                                    // Two masks are multiplied as fractions and rounded, not
                                    // shifted, so two full masks keep 255 where ProductCoverage
                                    // gives 254.
                                    m = RoundToEven<int>(static_cast<float>(masks.Layer * (masks.Image * (1.0 / 255))));
                                  } else if (masks.HasImage || masks.HasLayer) {
                                    m = masks.HasImage ? masks.Image : masks.Layer;
                                  }
                                  const auto eff = RoundToEven<std::uint32_t>(static_cast<float>(m * of));
                                  if (eff == 0) return;
                                  Bgr24 grey{b, b, b};
                                  IP_BlendPixel8(grey, Bgr24{l, l, l}, eff, mode, nullptr, &random);
                                  b = grey.B;
                                });
      break;
    }
    case 1:
    case 4: CompositePacked(base, layer, imageMask, layerMask, at); break;
    default: break;
  }
}

}  // namespace

bool IP_Composite(const DIBHandle& image, const DIBHandle& imageMask, const DIBHandle& layer,
                  const DIBHandle& layerMask, const CompositeParams& params) {
  if (!image || !layer || image->GetBitCount() != layer->GetBitCount()) return false;
  if (!MaskFits(imageMask, *image, *image) || !MaskFits(layerMask, *layer, *image)) return false;

  // A layer that is the image itself would be read while it is written.
  const DIBHandle source = layer == image ? CopyDIB(layer) : layer;
  if (!source) return false;
  CDIB& base = *image;
  const Placement at = Place(base, *source, params);
  if (at.IsEmpty()) return true;

  const int bitCount = base.GetBitCount();
  const bool deep = bitCount == 16 || bitCount == 64;
  const bool normal = params.Mode == BlendMode::Normal;
  // The level is full only from 100 percent up; 99 gives 252 of 255. Packed pixels are kept out
  // because CopyPlaced needs whole bytes, and 32-bit images go on to CompositeGeneral, which has
  // no case for them and changes nothing.
  if (!imageMask && !layerMask && normal && OpacityOf(params, deep).Level == (deep ? 65535 : 255) &&
      (bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 64)) {
    CopyPlaced(base, *source, at);
    return true;
  }
  // CopyUnderLayerMask stands last because it writes pixels while the condition is evaluated. The
  // tests before it must already have ruled out other modes, lower opacities and an image mask.
  if (normal && params.Opacity == 100 && !imageMask && layerMask && CopyUnderLayerMask(base, *source, layerMask, at)) {
    return true;
  }
  CompositeGeneral(base, *source, imageMask, layerMask, params, at);
  return true;
}

bool IP_CompositeInPlace(const DIBHandle& image, const DIBHandle& imageMask, const DIBHandle& layer,
                         const DIBHandle& layerMask, const CompositeParams& params) {
  return IP_Composite(image, imageMask, layer, layerMask, params);
}

DIBHandle IP_CompositeDIB(const DIBHandle& image, const DIBHandle& imageMask, const DIBHandle& layer,
                          const DIBHandle& layerMask, const CompositeParams& params, const Progress& progress) {
  if (!image) return {};
  // A mask passes through as it is unless its owner has 16 bits per channel and it has not. A byte
  // of 255 becomes 65280, not 65535, so coverage under a widened mask stays a little below full.
  const auto widened = [&](const DIBHandle& owner, const DIBHandle& mask) {
    if (!owner || !mask || !owner->Is16BitPerChannel() || mask->Is16BitPerChannel()) return mask;
    return IP_ConvertGrey8ToGrey16DIB(mask, progress);
  };
  const DIBHandle wideImageMask = widened(image, imageMask);
  const DIBHandle wideLayerMask = widened(layer, layerMask);
  // IP_Composite takes an empty mask as full coverage, so a failed widening has to stop here, or
  // the layer would be laid down unmasked.
  if ((imageMask && !wideImageMask) || (layerMask && !wideLayerMask)) return {};
  DIBHandle result = CopyDIB(image);
  if (!result || !IP_Composite(result, wideImageMask, layer, wideLayerMask, params)) return {};
  return result;
}

}  // namespace qor
