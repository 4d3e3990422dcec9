#include "effects/filters/colour/hsl.h"

#include <cmath>
#include <new>
#include <span>
#include <vector>

#include "imaging/hsl_select.h"
#include "platform/wide_kernels.h"

namespace qor {
namespace {

// In 0..1; NaN becomes 0.
float Clamped(float value) { return value >= 0.0f ? (value > 1.0f ? 1.0f : value) : 0.0f; }

// Any whole number of turns is taken off, so that the hue lands in 0..1 however far it was shifted. A result of 1 is
// red, as 0 is.
float Wrapped(float hue) { return hue >= 0.0f && hue <= 1.0f ? hue : hue - std::floor(hue); }

struct HslShift {
  float Hue, Saturation, Lightness;

  static HslShift Of(const CHSLParams& params) {
    // Whole turns are taken off while the shift is still an integer: a float of millions of turns has no bits left
    // for the hue it is added to.
    return {static_cast<float>(params.Hue % 100) * 0.01f, static_cast<float>(params.Saturation) * 0.01f,
            static_cast<float>(params.Lightness) * 0.01f};
  }

  Hsl operator()(Hsl hsl) const {
    if (!hsl.IsGrey()) hsl.H = Wrapped(hsl.H + Hue);
    hsl.S = Clamped(hsl.S + Saturation);
    hsl.L = Clamped(hsl.L + Lightness);
    return hsl;
  }
};

template <class Pixel>
bool Shift(ImageView<const Pixel> in, ImageView<Pixel> out, ImageView<const Hsl> hsl, const HslShift& shift,
           const Progress& progress) {
  return ForEachRow(in.Height(), ByRow(progress, in.Height()), [&](int y) {
    const auto from = in.Row(y);
    const auto values = hsl.Row(y);
    const auto to = out.Row(y);
    for (int x = 0; x < in.Width(); ++x) to[x] = WithHsl(from[x], shift(values[x]));
  });
}

// std::floor, bit for bit, in operations that vector code has without further instruction sets: below 2^23 the
// conversion to int truncates, and one less is taken where that went up; from there on every float is whole, as are
// NaN and the infinities for this purpose. Zeros keep their sign.
QORFX_KERNEL_BODY float Floor(float value) {
  const bool small = (value > -8388608.0f) & (value < 8388608.0f);
  const float truncated = static_cast<float>(static_cast<int>(SelectByMask(small, value, 0.0f)));
  const float below = SelectByMask(truncated > value, truncated - 1.0f, truncated);
  return SelectByMask(small & (value != 0.0f), below, value);
}

// The shift of a row of triples, as HslShift gives it for each, bit for bit, without branches per triple.
QORFX_KERNEL_BODY void ShiftBody(float* hues, float* saturations, float* lightnesses, std::size_t count,
                                 HslShift shift) {
  for (std::size_t x = 0; x < count; ++x) {
    const float h = hues[x];
    const float moved = h + shift.Hue;
    const float wrapped = SelectByMask((moved >= 0.0f) & (moved <= 1.0f), moved, moved - Floor(moved));
    hues[x] = SelectByMask(h == Hsl::kGreyHue, h, wrapped);
    saturations[x] = Clamped(saturations[x] + shift.Saturation);
    lightnesses[x] = Clamped(lightnesses[x] + shift.Lightness);
  }
}
void ShiftPlain(float* h, float* s, float* l, std::size_t count, HslShift shift) { ShiftBody(h, s, l, count, shift); }
QORFX_WIDE_KERNEL void ShiftWide(float* h, float* s, float* l, std::size_t count, HslShift shift) {
  ShiftBody(h, s, l, count, shift);
}

// Each row to HSL, shifted and back in one pass, for a run that keeps no HSL image: the image would cost 12 bytes a
// pixel written once and read once, more than the arithmetic. The triples of a row stay in the thread's own arrays.
template <class Pixel>
bool ShiftInOnePass(ImageView<const Pixel> in, ImageView<Pixel> out, const HslShift& shift, const Progress& progress) {
  const auto width = static_cast<std::size_t>(in.Width());
  const auto makeScratch = [&] { return std::vector<float>(3 * width); };
  return ForEachRow(in.Height(), ByRow(progress, in.Height()), makeScratch, [&](int y, std::vector<float>& scratch) {
    const std::span<float> all(scratch);
    const HslRow row{all.first(width), all.subspan(width, width), all.last(width)};
    RowToHsl(in.Row(y), row);
    PickKernel(ShiftPlain, ShiftWide)(row.H.data(), row.S.data(), row.L.data(), width, shift);
    RowFromHsl(row, in.Row(y), out.Row(y));
  });
}

template <class Pixel>
bool Decompose(ImageView<const Pixel> in, ImageView<Hsl> out, const Progress& progress) {
  return MapPixels(in, out, ByCount(progress), [](Pixel pixel) { return HslOf(pixel); });
}

}  // namespace

CHSL::CHSL()
    : Effect({.FilterID = 1, .NameStringID = 8153, .Bands = Banding::Pieces, .Formats = {PF_BGR24, PF_RGBA64}}) {}

DIBHandle CHSL::Render(const DIBHandle& source, const Params& params) {
  const Progress progress = params.GetProgress();
  const HslShift shift = HslShift::Of(params);
  if (!m_bKeepCache && !m_Caches.HSLImage.IsValidFor(CacheKey())) {
    ClearHelperCaches();
    return RenderLike<Bgr24, Rgba64>(*source,
                                     [&](auto in, auto out) { return ShiftInOnePass(in, out, shift, progress); });
  }
  std::shared_ptr<const Plane<Hsl>> hsl = GetHSLImage(progress);
  if (hsl && (hsl->Width() != source->GetWidth() || hsl->Height() != source->GetHeight())) {
    // Kept from a picture of another size: it cannot be this one.
    m_Caches.HSLImage.Reset();
    hsl = GetHSLImage(progress);
  }
  if (!m_bKeepCache) ClearHelperCaches();
  if (!hsl) return {};
  return RenderLike<Bgr24, Rgba64>(*source,
                                   [&](auto in, auto out) { return Shift(in, out, hsl->View(), shift, progress); });
}

std::shared_ptr<const Plane<Hsl>> CImageFilter::GetHSLImage(const Progress& progress) {
  const DIBHandle from = m_Source;
  return m_Caches.HSLImage.Get(CacheKey(), [&]() -> std::shared_ptr<const Plane<Hsl>> {
    if (!from) return nullptr;
    try {
      auto plane = std::make_shared<Plane<Hsl>>(from->GetWidth(), from->GetHeight());
      const bool done =
          ReadPixels<Bgr24, Rgba64>(*from, [&](auto in) { return Decompose(in, plane->View(), progress); });
      return done ? std::move(plane) : nullptr;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  });
}

DIBHandle CImageFilter::GetHSLAdjustedImage(int hue, int saturation, int lightness, const Progress& progress) {
  const DIBHandle from = m_Source;
  return m_Caches.HSLAdjustedImage.Get(CacheKey(hue, saturation, lightness), [&] {
    CHSLParams params;
    params.Hue = hue;
    params.Saturation = saturation;
    params.Lightness = lightness;
    params.SetProgress(progress);
    return CHSL().Apply(from, params);
  });
}

}  // namespace qor
