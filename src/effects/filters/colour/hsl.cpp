#include "effects/filters/colour/hsl.h"

#include <new>

namespace qor {
namespace {

// Whole turns are taken off while the shift is still an integer: a float of millions of turns has no bits left for
// the hue it is added to.
HslShift ShiftOf(const CHSLParams& params) {
  return {static_cast<float>(params.Hue % 100) * 0.01f, static_cast<float>(params.Saturation) * 0.01f,
          static_cast<float>(params.Lightness) * 0.01f};
}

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

// Each row to HSL, shifted and back in one pass, for a run that keeps no HSL image: the image would cost 12 bytes a
// pixel written once and read once, more than the arithmetic.
template <class Pixel>
bool ShiftInOnePass(ImageView<const Pixel> in, ImageView<Pixel> out, const HslShift& shift, const Progress& progress) {
  return ForEachRow(in.Height(), ByRow(progress, in.Height()),
                    [&](int y) { RowShiftHsl(in.Row(y), out.Row(y), shift); });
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
  const HslShift shift = ShiftOf(params);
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
