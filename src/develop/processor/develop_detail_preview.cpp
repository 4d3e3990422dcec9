// The detail preview renders one rectangle of the developed picture from the part of the full-resolution source that
// it needs, and keeps the developed rectangle so that a change of the detail settings alone re-runs only the detail
// stage.
#include "develop/processor/develop_detail_preview.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "develop/processor/colour_tone_render.h"
#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/develop_processor.h"
#include "develop/processor/local_adjustments.h"
#include "develop/processor/render_terms.h"
#include "develop/processor/stroke_instructions.h"
#include "develop/processor/view_regions.h"
#include "effects/filters/warp/crop.h"
#include "image/depth_conversion.h"
#include "image/dib_factory.h"
#include "imaging/points.h"
#include "platform/rect.h"
#include "platform/rounding.h"

namespace qor {

namespace {

// How far (pixels) the demosaic's chain of estimates reaches beyond the 3-pixel border it fills: a region cut with
// this much room on each side demosaics to the same pixels as the whole mosaic (4 suffices at quality 1; the rest is
// slack).
constexpr int kDemosaicReach = 6;

double EffectiveExposure(const CDevelopParams& s) { return s.Exposure.Active != 0 ? s.Exposure.Exposure : 0.0; }

bool IsNegative(const RECT& rect) { return rect.left < 0 || rect.top < 0 || rect.right < 0 || rect.bottom < 0; }

// The part of a lens model that moves pixels; two models that agree here warp alike.
bool SameLensWarp(const dng_warp_params_rectilinear& a, const dng_warp_params_rectilinear& b) {
  return a.Planes == b.Planes && a.Center == b.Center && a.RadParams == b.RadParams && a.TanParams == b.TanParams;
}

// The settings with the groups that only the detail stage reads made equal to `detail`'s: a change of them keeps the
// developed rectangle.
CDevelopParams WithDetailOf(CDevelopParams settings, const CDevelopParams& detail) {
  settings.Sharpening = detail.Sharpening;
  settings.NoiseReduction = detail.NoiseReduction;
  settings.DetailBrushes = detail.DetailBrushes;
  settings.DetailGradients = detail.DetailGradients;
  settings.DetailRadialGradients = detail.DetailRadialGradients;
  return settings;
}

}  // namespace

RECT AlignMosaicRect(const DevelopRenderSettings& renderSettings, SIZE image, RECT& region) {
  if (!renderSettings.IsRaw) return {0, 0, region.right, region.bottom};
  const std::int64_t twiceDown = 2 * std::int64_t{std::max(renderSettings.Raw.SubImagesDown, 1)};
  const std::int64_t twiceAcross = 2 * std::int64_t{std::max(renderSettings.Raw.SubImagesAcross, 1)};
  std::int64_t left = region.left, top = region.top, right = region.right, bottom = region.bottom;
  std::int64_t a = 0, b = 0, c = 0, d = 0;
  if (left - 3 >= 0) left -= 3, a = 3;
  if (top - 3 >= 0) top -= 3, b = 3;
  if (right + 3 <= image.cx) right += 3, c = -3;
  if (bottom + 3 <= image.cy) bottom += 3, d = -3;
  // The pattern is laid from the bottom row of the mosaic, so the bottom edge keeps its distance from the picture's
  // bottom in whole pattern cells; moving down never passes the picture's bottom, as the distance is at least m.
  const std::int64_t fromBottom = std::int64_t{image.cy} - bottom;
  const std::int64_t m = fromBottom > 0 ? fromBottom % twiceDown : 0;
  if (m != 0) d -= m, bottom += m;
  const std::int64_t n = left > 0 ? left % twiceAcross : 0;
  if (n != 0) a += n, left -= n;
  region = {Saturate<LONG>(left), Saturate<LONG>(top), Saturate<LONG>(right), Saturate<LONG>(bottom)};
  return {Saturate<LONG>(a), Saturate<LONG>(b), Saturate<LONG>(right - left + c), Saturate<LONG>(bottom - top + d)};
}

CDevelopProcessor::DetailPreviewKey CDevelopProcessor::MakeDetailPreviewKey(const CDevelopParams& settings,
                                                                            const CDIB& source) const {
  const DevelopRenderSettings& r = m_RenderSettings;
  DetailPreviewKey key{.Settings = settings,
                       .Source = r.FirstSource,
                       .SourceSize = source.GetSize(),
                       .SourceFormat = source.GetPixelFormat(),
                       .SourceFlags = source.GetFlags(),
                       .Render = r};
  // The images are not inputs of the rectangle beyond the source held above; the key must not keep them alive. The
  // handles are let go one by one: emptying the images would empty the clone/heal cache that the copy shares.
  key.Render.FirstSource.Release();
  key.Render.LightingReference.Release();
  key.Render.ViewImage.Release();
  key.Render.CloneHealCache = {};
  return key;
}

bool CDevelopProcessor::SameDetailPreviewInputs(const DetailPreviewKey& key, const CDevelopParams& settings,
                                                const CDIB& source) const {
  const DevelopRenderSettings& a = key.Render;
  const DevelopRenderSettings& b = m_RenderSettings;
  const RawImageInfo& ra = a.Raw;
  const RawImageInfo& rb = b.Raw;
  const bool sameRaw =
      ra.SampleScale == rb.SampleScale && ra.BlackLevel == rb.BlackLevel && ra.ColourCount == rb.ColourCount &&
      ra.MaxSampleValue == rb.MaxSampleValue && ra.CfaPattern == rb.CfaPattern &&
      ra.SubImagesDown == rb.SubImagesDown && ra.SubImagesAcross == rb.SubImagesAcross && ra.Camera == rb.Camera &&
      ra.OrientationAngle == rb.OrientationAngle && ra.Mirror == rb.Mirror && ra.WhiteBalance == rb.WhiteBalance &&
      CRAWRenderParams::IsEqual(ra.RenderProfile, rb.RenderProfile) &&
      SameLensWarp(ra.RenderProfile.LensWarp, rb.RenderProfile.LensWarp);
  const bool sameRender =
      a.Mode == b.Mode && a.AllowFullRender == b.AllowFullRender && a.ShowClipping == b.ShowClipping &&
      a.ShowOverlay == b.ShowOverlay && a.DetailScale == b.DetailScale && a.FillColour == b.FillColour &&
      a.IsRaw == b.IsRaw && a.AsShotWhiteBalance == b.AsShotWhiteBalance && a.Demosaic == b.Demosaic &&
      a.CfaLayout == b.CfaLayout && a.UseCurves == b.UseCurves && a.Curves == b.Curves && (!b.IsRaw || sameRaw);
  return sameRender && key.Source.Get() == &source && key.SourceSize == source.GetSize() &&
         key.SourceFormat == source.GetPixelFormat() && key.SourceFlags == source.GetFlags() &&
         WithDetailOf(key.Settings, settings) == settings;
}

DIBHandle CDevelopProcessor::RenderDetailPreview(const RECT& rect, const CDevelopParams& settings) {
  const DevelopRenderSettings& r = m_RenderSettings;
  // A negative rectangle names no part of the picture: it is refused rather than read as an empty one.
  if (IsEmpty(rect) || IsNegative(rect)) return {};
  const DIBHandle source = r.FirstSource;
  if (!source) return {};
  // A RAW source is four 16-bit words a pixel, as the full render requires.
  if (r.IsRaw && source->GetPixelFormat() != PF_RGBA64) return {};

  if (EffectiveExposure(settings) != EffectiveExposure(m_LightHistogramSettings)) m_LightHistogramsValid = false;
  InvalidateCaches(settings, source);

  const SIZE full = source->GetSize();
  // The rectangle must lie in the developed picture, so that the result has its size and matches the full render.
  const bool geometry = IsGeometryActive(settings, r);
  const SIZE developed = geometry ? PlanDevelopGeometry(settings, RegionPlanInputs(r, full)).Sizes.Final : full;
  if (!Contains(RectOf(developed), rect)) return {};

  const RECT wanted = IsCloneHealActive(settings) ? WidenRectForCloneSources(rect, settings, full) : rect;
  const RECT q = MapViewRectToSource(settings, full, wanted);
  if (IsEmpty(q)) return {};

  if (!(m_PreviewRect == rect) || !m_DetailPreviewKey ||
      !SameDetailPreviewInputs(*m_DetailPreviewKey, settings, *source)) {
    m_DetailPreview.Release();
    m_DetailPreviewKey.reset();
    m_SharpeningFilter.ClearCache();
  }
  if (!m_DetailPreview) {
    m_PreviewRect = rect;
    // Only a whole build becomes the cache: a failure or cancel leaves it empty.
    DIBHandle built = BuildDetailPreview(rect, q, developed, settings);
    if (!built) return {};
    m_DetailPreview = std::move(built);
    m_DetailPreviewKey = MakeDetailPreviewKey(settings, *source);
  }

  const RECT whole = m_DetailPreview->GetRect();
  DIBHandle out = RenderDetail(m_DetailPreview, &whole, settings, false, false, false);
  if (!out) return {};
  // With no detail step the result would be the cache itself, which the caller must not be able to change.
  if (out == m_DetailPreview) {
    out = CopyDIB(out);
    if (!out) return {};
  }
  m_LastSettings = settings;
  out->SetName("DevelopMode.DetailPreview");
  return out;
}

DIBHandle CDevelopProcessor::BuildDetailPreview(const RECT& rect, const RECT& q, SIZE developed,
                                                const CDevelopParams& settings) {
  const DevelopRenderSettings& r = m_RenderSettings;
  DIBHandle image = r.FirstSource;
  const SIZE full = image->GetSize();
  // The lens correction reads around the region, so the cut grows to what it needs; it is given the full size so
  // that it measures from the same optical centre as on the whole picture.
  const RegionLensWarp lens = PlanRegionLensWarp(r, *image, full, q);
  const RECT cut = lens.Cut;
  if (lens.Runs && IsEmpty(cut)) return {};

  if (r.IsRaw && r.Demosaic && r.Raw.CfaPattern != 0) {
    // The demosaic needs the pattern's phase, a border and the reach of its estimates; its result is cut back to the
    // region asked for. Stacked sub-images are demosaiced on every down-th row, so the border and the reach count in
    // groups of that many rows there; the alignment adds 3 rows of its own.
    const std::int64_t down = std::max(r.Raw.SubImagesDown, 1);
    const std::int64_t across = kDemosaicReach;
    const std::int64_t rows = (kDemosaicReach + 3) * down - 3;
    const RECT room =
        Intersection(RectOf(full), {Saturate<LONG>(cut.left - across), Saturate<LONG>(cut.top - rows),
                                    Saturate<LONG>(cut.right + across), Saturate<LONG>(cut.bottom + rows)});
    RECT aligned = room;
    const RECT inner = AlignMosaicRect(r, full, aligned);
    image = RenderDemosaic(image, aligned, settings, 1, false);
    if (!image) return {};
    // Where the cut lies in the demosaiced image.
    const LONG x = inner.left + (cut.left - room.left);
    const LONG y = inner.top + (cut.top - room.top);
    image = CropDIB(image, {x, y, x + Width(cut), y + Height(cut)});
  } else {
    image = CropDIB(image, cut);
  }
  if (!image) return {};

  // The image covers `cut` now, whatever the demosaic needed around it.
  image = ApplyRegionLensWarp(m_LensFilter, std::move(image), lens, q, settings);
  if (!image) return {};

  if (IsGeometryActive(settings, r) || IsCloneHealActive(settings)) {
    RECT region = q;
    image = RenderGeometryRegion(image, settings, full, region, rect, true, false);
    if (!image) return {};
  }
  // The geometry places the region exactly; anything else means the source could not give the whole rectangle.
  if (image->GetSize() != SizeOf(rect)) return {};

  // The local contrast maps of the rectangle itself, with the radii that its size gives.
  DIBHandle minimumMap, maximumMap;
  if (HasLightingEffect(settings)) {
    DIBHandle levels = image;
    if (r.IsRaw) {
      ColourToneCall call;
      call.PassOn = false;
      call.HistogramsOff = true;
      call.FirstSet = true;
      call.Final = false;
      RECT whole = levels->GetRect();
      CDevelopParams neutral(false);
      neutral.SetProgress(settings.GetProgress());
      levels = RenderColorTone(levels, whole, neutral, call);
      if (!levels) return {};
    } else {
      levels = CopyDIB(levels);
      if (!levels) return {};
    }
    if (!IP_ReduceTo8BitsPerChannel(levels)) return {};
    const int m = std::min(levels->GetWidth(), levels->GetHeight());
    CLocalContrastEnhancement maps;
    maps.SetKeepCache(true);
    maps.SetCreateMinMaxHistograms(false);
    maps.SetCreateResultHistogram(false);
    if (!maps.PrecomputeMinMaxDIBs(levels, m / 2, (m / 2) / 5, 1, 2, false, Progress{}.Slice(0.0, 1.0))) return {};
    if (!maps.TakeMinMaxDIBs(minimumMap, maximumMap)) return {};
  }

  // The colour stages place masks, vignettes and gradients on the developed picture, of which this is `rect`.
  const ViewSizeRecord size{image->GetSize() != developed, developed.cx, developed.cy};
  RECT region = rect;
  if (!r.IsRaw) {
    if (IsColourToneActive(settings, r)) {
      LocalAdjustmentsCall call;
      call.PassOn = false;
      call.HistogramsOff = true;
      call.MinimumMap = minimumMap;
      call.MaximumMap = maximumMap;
      call.FirstSet = true;
      call.Final = true;
      call.Size = size;
      call.Offset = {};
      image = RenderLocalAdjustments(image, region, settings, call);
      if (!image) return {};
    }
  } else {
    DIBHandle camera = std::move(image);
    image = RunColourPassPair(
        settings, r, {},
        [&](const ColourPassCall& pass) {
          ColourToneCall call;
          call.PassOn = pass.Pass != 0;
          call.HistogramsOff = true;
          call.FirstSet = pass.FirstSet;
          call.Final = pass.Final;
          call.Size = size;
          call.MinimumMap = minimumMap;
          call.MaximumMap = maximumMap;
          call.WorkingImage = pass.WorkingImage;
          call.EdgeMask = pass.EdgeMask;
          DIBHandle from = pass.Pass == 0 ? std::exchange(camera, {}) : pass.WorkingImage;
          return RenderColorTone(from, region, settings, call);
        },
        [&](const DIBHandle& first) { return GetEdgeMask(first, settings, static_cast<float>(r.DetailScale), false); });
    if (!image) return {};
  }

  // The preview is always shown at 8 bits a channel, whatever the output depth of a full render.
  if (image == r.FirstSource) {
    image = CopyDIB(image);
    if (!image) return {};
  }
  const std::uint32_t flags = image->GetFlags();
  if (!IP_ReduceTo8BitsPerChannel(image)) return {};
  image->AddFlags(flags);

  if (IsRedEyeActive(settings)) {
    image = RunRedEyeStep(image, rect, full, SIZE{0, 0}, settings, true, settings.GetProgress());
    if (!image) return {};
  }
  return image;
}

RECT CDevelopProcessor::WidenRectForCloneSources(const RECT& in, const CDevelopParams& settings, SIZE full) const {
  RECT out = in;
  if (!IsCloneHealActive(settings)) return out;
  // A geometry preview places strokes on the picture as it is, without geometry.
  CDevelopParams placed;
  if (!(m_RenderSettings.Mode == DevelopMode::Geometry && !m_RenderSettings.AllowFullRender)) placed = settings;
  const bool raw = m_RenderSettings.IsRaw;
  CDevelopCoordinateMapper mapper(placed, full, raw ? m_RenderSettings.Raw.OrientationAngle : 0,
                                  raw && m_RenderSettings.Raw.Mirror);
  mapper.ComputeStageSizes();
  const auto toPixels = [&](StrokePoint p) {
    return mapper.MapPointForward({Truncate<LONG>(p.x * static_cast<float>(full.cx) + 0.5f),
                                   Truncate<LONG>(p.y * static_cast<float>(full.cy) + 0.5f)});
  };
  for (const std::string& text : settings.CloneHeal.Strokes) {
    CRepairToolInstructions stroke;
    // A stroke that cannot be read is not drawn, so it needs no room.
    if (!stroke.Parse(text)) continue;
    const float sides = static_cast<float>(std::int64_t{full.cx} + full.cy);
    const std::int64_t diameter = Truncate<int>(sides * stroke.Size + 0.5f);
    const std::int64_t reach = Truncate<int>(static_cast<float>(diameter) * stroke.Feather + 0.5f) + diameter / 2;
    const int k = Saturate<int>(reach);
    const POINT source = toPixels(stroke.SourcePoint);
    const POINT target = toPixels(stroke.TargetPoint);
    const std::int64_t dx = std::int64_t{source.x} - target.x;
    const std::int64_t dy = std::int64_t{source.y} - target.y;
    for (const StrokePoint point : stroke.Points) {
      const POINT p = toPixels(point);
      if (!IP_IsPointNearRect(p, in, k)) continue;
      out.left = Saturate<LONG>(std::min<std::int64_t>({out.left, p.x + dx - k, std::int64_t{p.x} - k}));
      out.right = Saturate<LONG>(std::max<std::int64_t>({out.right, p.x + dx + k, std::int64_t{p.x} + k}));
      out.top = Saturate<LONG>(std::min<std::int64_t>({out.top, p.y + dy - k, std::int64_t{p.y} - k}));
      out.bottom = Saturate<LONG>(std::max<std::int64_t>({out.bottom, p.y + dy + k, std::int64_t{p.y} + k}));
    }
  }
  return out;
}

}  // namespace qor
