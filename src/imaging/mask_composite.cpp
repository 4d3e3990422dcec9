/*
 * Blends a layer, or one flat colour, onto a base under an 8-bit mask, and derives or combines
 * such masks. Both blending functions take one path: refuse bad handles, turn the clip into a
 * block of columns and bottom-up rows, refuse that block if an image is too small for it, then
 * pick a pixel loop by bit depth or format. The shared loop runs rows in parallel and hands each
 * pixel, with its mask byte and the row's random generator, to a lambda that does the blending.
 * The size checks have to come first, because the loop does no bounds test of its own.
 */
#include "imaging/mask_composite.h"

#include <algorithm>
#include <cstdint>

#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/row_driver.h"
#include "platform/random.h"
#include "platform/rounding.h"

namespace qor {
namespace {

/// Columns [C0, C1) and rows [R0, R1) from the bottom, the same in every image.
struct MaskArea {
  // The all-zero default is an empty area, which AreaOf returns when nothing is left of the clip.
  int C0 = 0, C1 = 0, R0 = 0, R1 = 0;
  bool IsEmpty() const { return C0 >= C1 || R0 >= R1; }
  // Testing the upper bounds is enough, since AreaOf yields no negative column or row. An empty
  // area fits an image of any size, so a clip that misses the output ends in success and not in a
  // refusal.
  bool FitsIn(const CDIB& image) const { return IsEmpty() || (C1 <= image.GetWidth() && R1 <= image.GetHeight()); }
};

/// The clip cut to the output; rows run from the clip's bottom up to its top counted down from `topHeight`.
MaskArea AreaOf(const CDIB& output, int topHeight, const std::optional<RECT>& clip) {
  const std::int64_t width = output.GetWidth();
  const std::int64_t height = output.GetHeight();
  const RECT whole = output.GetRect();
  const RECT& rect = clip ? *clip : whole;
  const std::int64_t left = std::max<std::int64_t>(rect.left, 0);
  const std::int64_t right = std::min<std::int64_t>(rect.right, width);
  const std::int64_t top = std::max<std::int64_t>(rect.top, 0);
  const std::int64_t bottom = std::min<std::int64_t>(rect.bottom, height);
  MaskArea area;
  // A clip that is inverted, or that lies wholly outside the output, ends here as empty.
  if (left >= right || top >= bottom) return area;
  // Rows change direction here. With an output 100 high, a topHeight of 80 and a clip from 10 to
  // 60, the area starts at row 100 - 60 = 40 and stops before row 80 - 10 = 70.
  const std::int64_t r0 = height - bottom;
  const std::int64_t r1 = topHeight - top;
  // The two ends are counted down from different heights, so they can cross even for a proper
  // clip: heights of 100 and 50 with a clip from 10 to 20 give 80 and 40, which leaves no rows.
  if (r0 >= r1) return area;
  area = {static_cast<int>(left), static_cast<int>(right), static_cast<int>(r0), static_cast<int>(r1)};
  return area;
}

int PercentOf(const CompositeParams& params) { return std::clamp(params.Opacity, 0, 100); }

/// The 8-bit blend weight of mask byte m at p percent.
std::uint32_t Weight8(int m, int percent) {
  // At 100 % the mask byte passes through exactly, with no trip through floating point. Otherwise
  // it is scaled and rounded: 255 at 50 % is 127.5 and becomes 128.
  return percent == 100 ? static_cast<std::uint32_t>(m)
                        : RoundToEven<std::uint32_t>(static_cast<float>(m * (percent * 0.01)));
}

/// The 16-bit blend weight of mask byte m at p percent; full coverage is 255 x 256.
std::uint32_t Weight16(int m, int percent) {
  // For example, m = 128 at 50 % gives 128 x 0.5 x 256 = 16384.
  return RoundToEven<std::uint32_t>(static_cast<float>(m * (percent * 0.01 * 256.0)));
}

/// One base pixel under one layer pixel at 24 bits, the opacity applied.
void Blend24(Bgr24& pixel, Bgr24 layer, int m, int percent, BlendMode mode, RandomGenerator& random) {
  // Full-strength normal blending takes the raw mask byte through the plain mix. Any other mode or
  // opacity needs the general blend, where the opacity is folded into the weight and the generator
  // is passed along for dissolve.
  if (percent == 100 && mode == BlendMode::Normal) {
    IP_LerpPixel24(pixel, layer, m);
  } else {
    IP_BlendPixel8(pixel, layer, Weight8(m, percent), mode, nullptr, &random);
  }
}

/// Each row draws dissolve's chances from its own generator, so that threads cannot change the pattern.
RandomGenerator RowGenerator(int row) { return RandomGenerator(0x9E3779B9u ^ static_cast<std::uint32_t>(row)); }

/// Calls body(out, base, x, y, m, random) for each pixel of the area, rows in parallel. `base` is a copy taken
/// before `out` is written, since the two may be one image.
template <class Out, class Base, class Body>
void ForEachMaskedPixel(CDIB& output, const CDIB& base, const CDIB& mask, const MaskArea& area, const Body& body) {
  const auto out = WriteView<Out>(output);
  const auto in = ReadView<Base>(base);
  const auto masks = ReadView<Grey8>(mask);
  // Just the area's rows and columns are visited. Output pixels outside the clip keep what they
  // held; they are not filled from the base, which matters when output and base are different
  // images.
  ForEachRow(RowRange(area.R0, area.R1), [&](int y) {
    const auto outRow = out.Row(y);
    const auto inRow = in.Row(y);
    const auto maskRow = masks.Row(y);
    RandomGenerator random = RowGenerator(y);
    for (int x = area.C0; x < area.C1; ++x) body(outRow[x], Base{inRow[x]}, x, y, int{maskRow[x]}, random);
  });
}

// A null handle counts as no mask, so callers need no separate null test for it. The depth alone
// is checked, not the pixel format.
bool IsMask(const DIBHandle& mask) { return mask && mask->GetBitCount() == 8; }

}  // namespace

bool IP_CompositeMasked(const DIBHandle& output, const DIBHandle& base, const DIBHandle& layer, const DIBHandle& mask,
                        const CompositeParams& params) {
  if (!output || !base || !layer || !IsMask(mask)) return false;
  // Using the lower of the two heights drops the rows above a shorter base: with an output 100
  // high, a base 80 high and no clip, rows 0 to 79 are blended.
  const MaskArea area = AreaOf(*output, std::min(output->GetHeight(), base->GetHeight()), params.Clip);
  // An area that one image cannot hold is refused as a whole before a pixel is written, so a
  // failure leaves the output untouched.
  if (!area.FitsIn(*output) || !area.FitsIn(*base) || !area.FitsIn(*layer) || !area.FitsIn(*mask)) return false;
  if (area.IsEmpty()) return true;

  const int percent = PercentOf(params);
  const BlendMode mode = params.Mode;
  const int outBits = output->GetBitCount(), baseBits = base->GetBitCount(), layerBits = layer->GetBitCount();
  // The grey branches compare format codes, not depths, so an 8-bit image of another format
  // matches no branch.
  const auto allFormat = [&](PixelFormatCode format) {
    return output->GetPixelFormat() == format && base->GetPixelFormat() == format && layer->GetPixelFormat() == format;
  };

  if (outBits == 24 && baseBits == 24 && layerBits == 24) {
    const auto from = ReadView<Bgr24>(*layer);
    ForEachMaskedPixel<Bgr24, Bgr24>(*output, *base, *mask, area,
                                     [&](Bgr24& out, Bgr24 pixel, int x, int y, int m, RandomGenerator& random) {
                                       // The blend works on the lambda's own copy of the base
                                       // pixel, and the output is assigned once at the end. That
                                       // keeps the result right when output and base are one
                                       // image.
                                       Blend24(pixel, from(x, y), m, percent, mode, random);
                                       out = pixel;
                                     });
  } else if (outBits == 64 && baseBits == 64 && layerBits == 64) {
    const auto from = ReadView<Rgba64>(*layer);
    ForEachMaskedPixel<Rgba64, Rgba64>(*output, *base, *mask, area,
                                       [&](Rgba64& out, Rgba64 pixel, int x, int y, int m, RandomGenerator& random) {
                                         IP_BlendPixel16(pixel, from(x, y), Weight16(m, percent), mode, &random);
                                         out = pixel;
                                       });
  } else if (outBits == 24 && baseBits == 64 && layerBits == 24) {
    const auto from = ReadView<Bgr24>(*layer);
    ForEachMaskedPixel<Bgr24, Rgba64>(
        *output, *base, *mask, area, [&](Bgr24& out, const Rgba64& deep, int x, int y, int m, RandomGenerator& random) {
          Bgr24 pixel = ToBgr24(deep);
          // This branch calls the general blend even for the normal mode at 100 %, unlike the
          // all-24-bit one, which then goes through IP_LerpPixel24.
          IP_BlendPixel8(pixel, from(x, y), Weight8(m, percent), mode, nullptr, &random);
          out = pixel;
        });
  } else if (allFormat(PF_Grey8)) {
    const auto from = ReadView<Grey8>(*layer);
    ForEachMaskedPixel<Grey8, Grey8>(
        *output, *base, *mask, area, [&](Grey8& out, Grey8 level, int x, int y, int m, RandomGenerator& random) {
          const Grey8 l = from(x, y);
          Bgr24 grey{level, level, level};
          // The level is spread over three equal channels so that the colour blend can serve grey,
          // and one channel is read back as the result.
          IP_BlendPixel8(grey, Bgr24{l, l, l}, static_cast<std::uint32_t>(m), mode, nullptr, &random);
          out = grey.B;
        });
  } else if (allFormat(PF_Grey16)) {
    const auto from = ReadView<Grey16>(*layer);
    ForEachMaskedPixel<Grey16, Grey16>(
        *output, *base, *mask, area, [&](Grey16& out, Grey16 level, int x, int y, int m, RandomGenerator& random) {
          const Grey16 l = from(x, y);
          Rgba64 grey{level, level, level, 0};
          IP_BlendPixel16(grey, Rgba64{l, l, l, 0}, static_cast<std::uint32_t>(m) * 256, mode, &random);
          out = grey.B;
        });
  }
  return true;
}

bool IP_FillColorMasked(const DIBHandle& output, const DIBHandle& base, COLORREF colour, const DIBHandle& mask,
                        const CompositeParams& params) {
  if (!output || !base || !IsMask(mask)) return false;
  // The rows are counted from the output's own height here, so a shorter base is refused instead
  // of trimmed: an output 100 high over a base 80 high fails without a clip, where
  // IP_CompositeMasked would blend 80 rows.
  const MaskArea area = AreaOf(*output, output->GetHeight(), params.Clip);
  if (!area.FitsIn(*base) || !area.FitsIn(*mask)) return false;
  if (area.IsEmpty()) return true;

  const int percent = PercentOf(params);
  const BlendMode mode = params.Mode;
  const int outBits = output->GetBitCount(), baseBits = base->GetBitCount();
  const Bgr24 colour8 = FromColorRef<Bgr24>(colour);
  const Rgba64 colour16 = FromColorRef<Rgba64>(colour);

  if (outBits == 24 && baseBits == 24) {
    ForEachMaskedPixel<Bgr24, Bgr24>(*output, *base, *mask, area,
                                     [&](Bgr24& out, Bgr24 pixel, int, int, int m, RandomGenerator& random) {
                                       Blend24(pixel, colour8, m, percent, mode, random);
                                       out = pixel;
                                     });
  } else if (outBits == 64 && baseBits == 64) {
    ForEachMaskedPixel<Rgba64, Rgba64>(
        *output, *base, *mask, area, [&](Rgba64& out, Rgba64 pixel, int, int, int m, RandomGenerator& random) {
          // A fill changes colours only: the fourth word stays the base's.
          Rgba64 fill = colour16;
          fill.A = pixel.A;
          // The mask byte is widened first and scaled by the opacity after: m = 255 at 50 % gives
          // 65280 x 0.5 = 32640.
          const auto weight = RoundToEven<std::uint32_t>(static_cast<float>((m * 256) * (percent * 0.01)));
          IP_BlendPixel16(pixel, fill, weight, mode, &random);
          out = pixel;
        });
  } else if (outBits == 24 && baseBits == 64) {
    ForEachMaskedPixel<Bgr24, Rgba64>(
        *output, *base, *mask, area, [&](Bgr24& out, const Rgba64& deep, int, int, int m, RandomGenerator& random) {
          Bgr24 pixel = ToBgr24(deep);
          IP_BlendPixel8(pixel, colour8, static_cast<std::uint32_t>(m), mode, nullptr, &random);
          out = pixel;
        });
  }
  return true;
}

DIBHandle IP_ColorKeyMask(const DIBHandle& source, COLORREF key) {
  if (!source || source->GetBitCount() != 24) return {};
  const Bgr24 keyPixel = FromColorRef<Bgr24>(key);
  // The size and format come from the source, so both images have the same rows and each row can
  // be transformed without a length check.
  return Filled(NewDIB(source->GetWidth(), source->GetHeight(), PF_Grey8), [&](CDIB& mask) {
    ForEachRow(source->GetHeight(), [&](int y) {
      std::ranges::transform(ReadView<Bgr24>(*source).Row(y), WriteView<Grey8>(mask).Row(y).begin(),
                             [&](Bgr24 pixel) { return pixel == keyPixel ? Grey8{0} : Grey8{255}; });
    });
    return true;
  });
}

DIBHandle IP_MultiplyMasks(const DIBHandle& a, const DIBHandle& b) {
  if (!IsMask(a) || !IsMask(b) || a->GetSize() != b->GetSize()) return {};
  return Filled(NewDIB(a->GetWidth(), a->GetHeight(), PF_Grey8), [&](CDIB& product) {
    const auto left = ReadView<Grey8>(*a);
    const auto right = ReadView<Grey8>(*b);
    const auto out = WriteView<Grey8>(product);
    ForEachRow(out.Height(), [&](int y) {
      std::ranges::transform(left.Row(y), right.Row(y), out.Row(y).begin(), [](Grey8 p, Grey8 q) {
        // A zero on either side gives zero without the multiplication.
        if (p == 0 || q == 0) return Grey8{0};
        // The factor stands for 1 / 255. Two bytes of 128 give 16384 / 255 = 64.25, stored as 64,
        // and 255 leaves full coverage at 255.
        return Truncate<Grey8>(static_cast<float>(q) * 0.003921569f * static_cast<float>(p));
      });
    });
    return true;
  });
}

bool IP_MaxMask(const DIBHandle& a, const DIBHandle& b) {
  if (!IsMask(a) || !IsMask(b) || a->GetSize() != b->GetSize()) return false;
  // `a` is read and written through one view. Each byte depends on its own position alone, so
  // working in place is sound, also when both handles name the same mask.
  const auto out = WriteView<Grey8>(*a);
  const auto other = ReadView<Grey8>(*b);
  ForEachRow(out.Height(), [&](int y) {
    std::ranges::transform(out.Row(y), other.Row(y), out.Row(y).begin(),
                           [](Grey8 p, Grey8 q) { return std::max(p, q); });
  });
  return true;
}

}  // namespace qor
