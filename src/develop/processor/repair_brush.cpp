#include "develop/processor/repair_brush.h"

#include <algorithm>
#include <cstdint>

#include "develop/processor/repair_filters.h"
#include "effects/detail/gaussian_blur.h"
#include "effects/filters/warp/crop.h"
#include "image/format_conversion.h"
#include "imaging/composite.h"
#include "imaging/fill.h"

namespace qor {
namespace {

// Rectangles of the repair in 64 bits, so that no offset or clip overflows.
struct Span64 {
  std::int64_t Left, Top, Right, Bottom;

  bool IsEmpty() const { return Left >= Right || Top >= Bottom; }
  RECT ToRect() const {
    return {static_cast<LONG>(Left), static_cast<LONG>(Top), static_cast<LONG>(Right), static_cast<LONG>(Bottom)};
  }
};

// Moves both starts on where either lies before the picture's edge, so that the source area stays the target moved by
// the offset.
void AlignStart(std::int64_t& target, std::int64_t& source) {
  const std::int64_t before = std::max<std::int64_t>({-target, -source, 0});
  target += before;
  source += before;
}

// The target and source areas cut to the picture and to one size; the target is also held to the mask, which is read
// at the target's pixels. The target may come out empty.
std::pair<Span64, Span64> AlignAreas(const RECT& affected, POINT offset, SIZE size, SIZE mask) {
  Span64 t{affected.left, affected.top, affected.right, affected.bottom};
  Span64 s{t.Left + offset.x, t.Top + offset.y, t.Right + offset.x, t.Bottom + offset.y};
  AlignStart(t.Left, s.Left);
  AlignStart(t.Top, s.Top);
  s.Right = std::min<std::int64_t>(s.Right, size.cx);
  s.Bottom = std::min<std::int64_t>(s.Bottom, size.cy);
  t.Right = std::min<std::int64_t>({t.Right, size.cx, mask.cx});
  t.Bottom = std::min<std::int64_t>({t.Bottom, size.cy, mask.cy});
  const std::int64_t width = std::min(t.Right - t.Left, s.Right - s.Left);
  const std::int64_t height = std::min(t.Bottom - t.Top, s.Bottom - s.Top);
  t.Right = t.Left + width;
  s.Right = s.Left + width;
  t.Bottom = t.Top + height;
  s.Bottom = s.Top + height;
  return {t, s};
}

DIBHandle Crop(const DIBHandle& image, const RECT& rect) {
  CCropParams crop;
  crop.Rect = rect;
  return CCrop().Apply(image, crop);
}

DIBHandle Blur(const DIBHandle& image, float radius, const CRepairBrushParams* progressOf) {
  CGaussianBlurParams blur;
  blur.Radius = radius;
  blur.Mode = GaussianBlurMode::Fast;
  if (progressOf) {
    blur.m_pfnProgress = progressOf->m_pfnProgress;
    blur.m_pProgressContext = progressOf->m_pProgressContext;
  }
  return CGaussianBlur().Apply(image, blur);
}

// The mean grey level of the patch under the mask: a 24-bit patch is counted under an 8-bit mask, so that a 16-bit
// stroke mask serves it too.
int MeanLevel(const DIBHandle& patch, const DIBHandle& mask) {
  if (patch->GetBitCount() == 64) return IP_MeanLevel64(patch, mask);
  if (mask->GetPixelFormat() == PF_Grey8) return IP_MeanLevel24(patch, mask);
  const DIBHandle grey = IP_ConvertDIB(mask, PF_Grey8);
  return grey ? IP_MeanLevel24(patch, grey) : -1;
}

template <class Pixel>
void LevelPixels(ImageView<const Pixel> blurred, ImageView<Pixel> texture, int mean) {
  ForEachRow(texture.Height(), [&](int y) {
    std::ranges::transform(blurred.Row(y), texture.Row(y), texture.Row(y).begin(), [&](Pixel b, Pixel t) {
      const int delta = mean - (int{b.R} + b.G + b.B) / 3;
      return MapChannels(t, [&](int level) { return std::clamp(level + delta, 0, kMaxLevel<Pixel>); });
    });
  });
}

}  // namespace

CRepairBrush::CRepairBrush() : Effect({.Formats = {PF_BGR24, PF_RGBA64}}) {}

DIBHandle CRepairBrush::Render(const DIBHandle& source, const Params& params) {
  const DIBHandle work = params.m_bInPlace ? source : CopyDIB(source);
  return work && RepairArea(work, source, params) ? work : DIBHandle{};
}

bool CRepairBrush::RepairArea(const DIBHandle& work, const DIBHandle& source, const CRepairBrushParams& params) {
  if (!source || !work || work->GetSize() != source->GetSize()) return false;
  const PixelFormatCode format = source->GetPixelFormat();
  if ((format != PF_BGR24 && format != PF_RGBA64) || work->GetPixelFormat() != format) return false;
  if (!params.AffectedRect || !params.SourceOffset || !params.MaskImage) return false;
  // A stroke of no size repairs nothing; it is skipped rather than failing the strokes after it.
  if (params.DiameterPixels < 1 || params.FeatherPixels < 0) return true;

  const auto [t, s] =
      AlignAreas(*params.AffectedRect, *params.SourceOffset, source->GetSize(), params.MaskImage->GetSize());
  if (t.IsEmpty()) return false;
  const RECT target = t.ToRect();

  DIBHandle maskPatch = Crop(params.MaskImage, target);
  const DIBHandle sourcePatch = Crop(source, s.ToRect());
  if (!maskPatch || !sourcePatch) return false;

  DIBHandle fillPatch;
  {
    COutsideInParams outsideIn;
    outsideIn.BrushDiameter = params.DiameterPixels;
    outsideIn.FollowStroke = true;
    outsideIn.StrokePoints = params.StrokePoints;
    const DIBHandle fill = COutsideIn().Apply(source, outsideIn);
    if (!fill) return false;
    fillPatch = Crop(fill, target);
  }
  if (!fillPatch) return false;

  const DIBHandle softMask = params.FeatherPixels >= 1
                                 ? Blur(maskPatch, static_cast<float>(params.FeatherPixels), &params)
                                 : CopyDIB(maskPatch);
  if (!softMask) return false;

  const int mean = MeanLevel(sourcePatch, maskPatch);
  if (mean < 0) return false;
  maskPatch.Release();

  CExtractTextureParams extract;
  extract.MeanLevel = mean;
  DIBHandle texture = CExtractTexture().Apply(sourcePatch, extract);
  if (!texture) return false;
  // A texture left unlevelled would lay the source area's brightness over the fill: a wrong stroke, not a repair.
  if (!LevelTexture(sourcePatch, texture, mean, params.DiameterPixels)) return false;

  const DIBHandle smoothFill = Blur(fillPatch, static_cast<float>(params.DiameterPixels * 0.2), &params);
  if (!smoothFill) return false;

  CRepairParams repair;
  repair.Texture = texture;
  repair.Fill = smoothFill;
  texture.Release();
  const DIBHandle repaired = CRepair().Apply(sourcePatch, repair);
  if (!repaired) return false;

  const DIBHandle blendMask = IP_ConvertDIB(softMask, format == PF_RGBA64 ? PF_Grey16 : PF_Grey8);
  if (!blendMask) return false;
  CompositeParams place;
  place.X = target.left;
  place.Y = target.top;
  // The composite refuses only layers and masks that do not fit, which the steps above rule out.
  (void)IP_CompositeInPlace(work, {}, repaired, blendMask, place);
  return true;
}

bool CRepairBrush::LevelTexture(const DIBHandle& sourcePatch, const DIBHandle& texture, int mean, int diameter) {
  if (!sourcePatch || !texture) return false;
  const DIBHandle blurred = Blur(sourcePatch, static_cast<float>(diameter * 0.6), nullptr);
  if (!blurred || blurred->GetSize() != texture->GetSize()) return false;
  return TransformPixels<Bgr24, Rgba64>(*blurred, *texture, [&](auto in, auto out) {
    LevelPixels(in, out, mean);
    return true;
  });
}

}  // namespace qor
