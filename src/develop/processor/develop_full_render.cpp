// The dispatch of a Develop render by its mode, and the full render that runs every stage on the source.
#include <algorithm>
#include <array>
#include <utility>

#include "develop/processor/colour_tone_render.h"
#include "develop/processor/develop_processor.h"
#include "develop/processor/develop_redeye.h"
#include "develop/processor/local_adjustments.h"
#include "develop/processor/render_terms.h"
#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/row_driver.h"
#include "platform/rounding.h"

namespace qor {

namespace {

double EffectiveExposure(const CDevelopParams& s) { return s.Exposure.Active != 0 ? s.Exposure.Exposure : 0.0; }

// The full render shares the settings' progress slice [S, E] among its stages by weight: a stage of weight w that
// starts when the weights before it add up to D reports over S + (E - S) [D, D + w] / T.
class StageProgress {
 public:
  StageProgress(const Progress& whole, double total) : m_Whole(whole), m_Total(total) {}

  /// The slice of the next stage, of weight `weight`, which then counts as done.
  Progress Next(double weight) {
    const Progress slice = m_Total == 0.0
                               ? m_Whole
                               : m_Whole.Between(m_Whole.At(m_Done / m_Total), m_Whole.At((m_Done + weight) / m_Total));
    m_Done += weight;
    return slice;
  }
  /// Counts a stage that reports over the slice given last.
  void Skip(double weight) { m_Done += weight; }

 private:
  Progress m_Whole;
  double m_Total;
  double m_Done = 0.0;
};

// The six lists whose masks follow the picture through the geometry.
constexpr std::array kOverlayLists = {&CDevelopParams::TuningBrushes,         &CDevelopParams::TuningGradients,
                                      &CDevelopParams::TuningRadialGradients, &CDevelopParams::DetailBrushes,
                                      &CDevelopParams::DetailGradients,       &CDevelopParams::DetailRadialGradients};

}  // namespace

DIBHandle CDevelopProcessor::Render(const DIBHandle& source, const CDevelopParams& settings) {
  const DevelopRenderSettings& r = m_RenderSettings;
  const bool fallsBackInDetail =
      r.AllowFullRender && IsChromaticAberrationActive(settings) && HasLightingEffect(settings);
  DIBHandle working = source;
  if (r.Mode == DevelopMode::Detail && (fallsBackInDetail || IsGeometryActiveExceptColourFringe(settings, r))) {
    working = r.FirstSource;
  } else if (r.Mode == DevelopMode::Repair) {
    working = r.ViewImage;
  }

  // A RAW render works on four 16-bit words a pixel; the colour view renders the view image.
  const DIBHandle& rendered = r.Mode == DevelopMode::ColourTone ? r.ViewImage : working;
  const bool unfitRaw = r.IsRaw && rendered && rendered->GetPixelFormat() != PF_RGBA64;

  InvalidateCaches(settings, working);
  if (EffectiveExposure(settings) != EffectiveExposure(m_LightHistogramSettings)) m_LightHistogramsValid = false;

  m_RenderStatus = RenderStatus::Running;
  DIBHandle out;
  if (source && !unfitRaw) {
    switch (r.Mode) {
      case DevelopMode::Full: out = RenderFull(std::move(working), settings); break;
      case DevelopMode::ColourTone: out = RenderColorToneMode(std::move(working), settings); break;
      case DevelopMode::Detail:
        if (fallsBackInDetail) {
          m_RenderSettings.LightingReference.Release();
          out = RenderFull(std::move(working), settings);
        } else {
          out = RenderDetailView(std::move(working), settings);
        }
        break;
      case DevelopMode::Geometry:
        if ((IsChromaticAberrationActive(settings) || IsPostCropVignetteActive(settings) ||
             IsCloneHealActive(settings)) &&
            r.AllowFullRender) {
          m_RenderSettings.LightingReference.Release();
          out = RenderFull(std::move(working), settings);
        } else {
          out = RenderGeometryMode(std::move(working), settings);
        }
        break;
      case DevelopMode::Repair: out = RenderRepairMode(std::move(working), settings); break;
      default: break;
    }
  }
  m_LastSettings = settings;
  if (out) out->SetName("DevelopMode.Output");
  return out;
}

DIBHandle CDevelopProcessor::RenderFull(DIBHandle workingSource, const CDevelopParams& settings) {
  if (!workingSource) return {};
  const DevelopRenderSettings& r = m_RenderSettings;
  // A camera mosaic or a demosaiced RAW picture is four 16-bit words a pixel; anything else is not one.
  if (r.IsRaw && workingSource->GetPixelFormat() != PF_RGBA64) return {};

  // The stages get a copy whose progress slice is set before each of them. They never get the caller's destination:
  // the full render makes its own images, so no stage writes into one of another size.
  CDevelopParams p = settings;
  p.m_Destination.Release();
  const auto use = [&](const Progress& slice) {
    p.SetProgress(slice);
    return slice;
  };

  const double ct = IsColourToneActive(settings, r) ? 1.0 : 0.0;
  const double dem = r.Demosaic && r.Raw.CfaPattern != 0 ? 1.0 : 0.0;
  const double geo = IsGeometryActive(settings, r) ? 1.0 : 0.0;
  const double ld = IsLensDistortionActive(settings) ? 1.0 : 0.0;
  const double ps = IsPerspectiveActive(settings) || IsStraightenActive(settings) ? 1.0 : 0.0;
  const double lt = HasLightingEffect(settings) ? 1.0 : 0.0;
  const double sh = IsSharpeningNeeded(settings, r) ? 1.0 : 0.0;
  const double nz = IsNoiseReductionNeeded(settings, r) ? 1.0 : 0.0;
  const bool dt = IsDetailNeeded(settings, r);
  const bool re = settings.RedEye.Active != 0;
  const double lw = HasLensWarp(r) ? 1.0 : 0.0;
  const bool ch = IsCloneHealActive(settings);
  const double raw = r.IsRaw ? 1.0 : 0.0;

  const double wCT = 0.5 * ct;
  const double wDem = 3.0 * dem;
  const double wGeo = (5.0 * ld + 1.0 + 2.0 * ps) * geo;
  const double wLight = (raw * wGeo + 1.0) * lt;
  const double wDetail = 5.0 * nz + sh;
  const double wRed = re ? 1.0 : 0.0;
  const double wLens = 5.0 * lw;
  const double wClone = ch ? 3.0 : 0.0;
  // The lighting weight counts twice, on its own and inside wLight, as the progress always has.
  const double total = wGeo + wDem + lt + wLight + 2.0 * wCT + wDetail + wRed + wLens + wClone;
  StageProgress progress(settings.GetProgress(), total);

  bool inPlace = settings.m_bInPlace;
  DIBHandle working = std::move(workingSource);
  const CDIB* const given = working.Get();
  const SIZE startSize = working->GetSize();
  SIZE currentSize = startSize;

  const auto geometry = [&](bool rawRoad) {
    use(progress.Next(wGeo));
    if (geo == 0.0) return true;
    for (OverlayList CDevelopParams::*list : kOverlayLists) {
      if (!TransformOverlayMasks(p.*list, p, r, rawRoad)) return false;
    }
    working = RenderGeometry(std::exchange(working, {}), p, inPlace, false, false, false, CloneHealMode::Render, {});
    if (!working) return false;
    inPlace = true;
    currentSize = working->GetSize();
    return true;
  };
  const auto cloneHeal = [&] {
    // Reports over the slice that the stage before it was given.
    progress.Skip(wClone);
    if (!ch || (working->GetFlags() & DevelopFlagCloneHealRendered) != 0) return true;
    CloneHealCacheHandle cache(std::make_shared<CCloneHealCacheMgr>());
    cache->SetCachedDIB(std::exchange(working, {}));
    working = RenderCloneHeal(p, cache, startSize, nullptr);
    cache.Release();
    if (!working) return false;
    inPlace = true;
    return true;
  };
  const auto lighting = [&](const DIBHandle& image) {
    use(progress.Next(wLight));
    return lt == 0.0 || RenderLighting(image, p);
  };

  if (!r.IsRaw) {
    if (!geometry(false) || !cloneHeal() || !lighting(working)) return {};
    use(progress.Next(2.0 * wCT));
    if (ct != 0.0 || r.HistogramRequest) {
      RECT region = working->GetRect();
      working = RunRgbColourCall(std::exchange(working, {}), region, p, RgbColourCallOf(r));
      if (!working) return {};
      inPlace = true;
    }
    m_LocalContrast.ClearMinMaxCache();
  } else {
    use(progress.Next(wDem));
    if (dem != 0.0) {
      const RECT whole = working->GetRect();
      working = RenderDemosaic(std::exchange(working, {}), whole, p, 1, inPlace);
      if (!working) return {};
      inPlace = true;
    }

    const Progress lensSlice = use(progress.Next(wLens));
    if (lw != 0.0 && (working->GetFlags() & DevelopFlagLensCorrected) == 0) {
      CDNGLensCorrectionParams lens;
      lens.WarpParams = r.Raw.RenderProfile.LensWarp;
      lens.SetProgress(lensSlice);
      working = m_LensFilter.Apply(std::exchange(working, {}), lens);
      if (!working) return {};
      working->AddFlags(DevelopFlagLensCorrected);
      inPlace = true;
    }

    if (!geometry(true) || !cloneHeal() || !lighting(r.LightingReference ? r.LightingReference : working)) return {};

    // The colour passes may write into the working image once it is no longer the caller's: neither the source nor
    // an image of the render settings (the fallbacks of the editing views render the first source).
    RECT region = working->GetRect();
    const bool callers =
        working == m_Source || working == r.FirstSource || working == r.ViewImage || working == r.LightingReference;
    DIBHandle reusable = inPlace || !callers ? working : DIBHandle{};
    DIBHandle camera = std::move(working);
    const float edgeScale = static_cast<float>(r.DetailScale);
    working = RunColourPassPair(
        p, r, std::move(reusable),
        [&](const ColourPassCall& call) {
          use(progress.Next(wCT));
          DIBHandle from = call.Pass == 0 ? std::exchange(camera, {}) : call.WorkingImage;
          return RunRawColourPass(from, region, p, call, ViewSizeRecord{});
        },
        [&](const DIBHandle& image) { return GetEdgeMask(image, p, edgeScale, true); });
    camera.Release();
    if (!working) return {};
    inPlace = true;
    m_LocalContrast.ClearMinMaxCache();
  }

  const CDIB* const deep = working.Get();
  if (!RunEightBitStep(working, r)) return {};
  if (working.Get() != deep) inPlace = true;

  const Progress redEyeSlice = progress.Next(wRed);
  if (re) {
    const RECT whole = working->GetRect();
    working = RunRedEyeStep(std::exchange(working, {}), whole, startSize, currentSize, settings, inPlace, redEyeSlice);
    if (!working) return {};
    inPlace = true;
  }

  use(progress.Next(wDetail));
  if (dt) {
    const RECT whole = working->GetRect();
    working = RenderDetail(std::exchange(working, {}), &whole, p, r.DetailScale != 1.0, inPlace, true);
    if (!working) return {};
  }

  // Settings that change nothing leave the given image; without the in-place flag the caller gets a copy of it, so
  // that the result is never the source under another name.
  if (working.Get() == given && !settings.m_bInPlace) {
    working = CopyDIB(working);
    if (!working) return {};
  }
  m_RenderStatus = RenderStatus::Finished;
  return working;
}

DIBHandle CDevelopProcessor::RenderDemosaic(DIBHandle source, const RECT& region, const CDevelopParams& settings,
                                            int quality, bool inPlace) {
  const RawImageInfo& raw = m_RenderSettings.Raw;
  if (!source || source->GetPixelFormat() != PF_RGBA64 || raw.SubImagesDown <= 0 || raw.SubImagesAcross <= 0) {
    return {};
  }

  DIBHandle mosaic;
  if (inPlace) {
    mosaic = std::move(source);
  } else {
    const SIZE size = source->GetSize();
    if (region.left < 0 || region.top < 0 || region.right > size.cx || region.bottom > size.cy ||
        region.right <= region.left || region.bottom <= region.top) {
      return {};
    }
    const int width = region.right - region.left;
    const int height = region.bottom - region.top;
    mosaic = NewDIBLike(*source, width, height);
    if (!mosaic) return {};
    mosaic->AddFlags(source->GetFlags());
    // Rows in memory order: the region's bottom row is memory row (height of the source - region.bottom).
    const auto from = ReadView<Rgba64>(*source).Window(region.left, size.cy - region.bottom, width, height);
    const auto to = WriteView<Rgba64>(*mosaic);
    const int percent = RoundHalfAway(settings.m_dProgressStart * 100.0);
    const RowReporter report([&](RowsDone done) {
      return done.Row % 100 != 0 || settings.m_pfnProgress == nullptr ||
             settings.m_pfnProgress(settings.m_pProgressContext, percent, 100) != 0;
    });
    if (!ForEachRow(height, report, [&](int y) { std::ranges::copy(from.Row(y), to.Row(y).begin()); })) return {};
    source.Release();
  }

  CDemosaikParams params;
  params.SetProgress(settings.GetProgress());
  params.m_nFirstRow = 0;
  params.m_nEndRow = mosaic->GetHeight() / raw.SubImagesDown;
  params.m_bConvertFormat = false;
  params.CFAPattern = raw.CfaPattern;
  params.Layout = m_RenderSettings.CfaLayout;
  params.Quality = quality;
  params.SubImagesDown = raw.SubImagesDown;
  params.SubImagesAcross = raw.SubImagesAcross;
  params.Colours = static_cast<int>(std::min<std::uint32_t>(raw.ColourCount, 1u << 30));
  params.WhiteBalance = raw.WhiteBalance;
  params.ColourBalance = true;
  DIBHandle result = m_Demosaic->Apply(std::exchange(mosaic, {}), params);
  if (result) result->AddFlags(DevelopFlagDemosaiced);
  return result;
}

bool CDevelopProcessor::TransformOverlayMasks(OverlayList& list, const CDevelopParams& settings,
                                              const DevelopRenderSettings& renderSettings, bool rawRoad) {
  if (!list.HasActiveOverlay()) return true;
  // Masks already in the turned geometry are left; the RAW road also takes masks that are turned for the view.
  const int turned = list.TransformPending;
  if (rawRoad ? turned != 0 && turned != 1 : turned != 0) return true;
  const std::size_t count = std::min<std::size_t>(list.Records.size(), OverlayList::kRecordCount);
  for (std::size_t i = 0; i < count; ++i) {
    OverlayRecord& record = list.Records[i];
    if (record.Active == 0 || record.Enabled == 0 || !record.Mask) continue;
    CDevelopProcessor geometry;
    geometry.SetRenderSettings(renderSettings);
    record.Mask = geometry.RenderGeometry(std::exchange(record.Mask, {}), settings, false, true, true, false,
                                          CloneHealMode::None, {});
    // A mask that did not follow the picture would adjust the wrong pixels; a cancel must end the render.
    if (!record.Mask) return false;
  }
  return true;
}

DIBHandle CDevelopProcessor::RunRgbColourCall(const DIBHandle& image, RECT& region, const CDevelopParams& settings,
                                              const RgbColourCall& call) {
  LocalAdjustmentsCall local;
  local.PassOn = call.PassOn;
  local.HistogramsOff = call.HistogramsOff;
  local.FirstSet = call.FirstSet;
  local.Final = call.Final;
  local.Size = call.Size;
  local.Offset = call.Offset;
  return RenderLocalAdjustments(image, region, settings, local);
}

DIBHandle CDevelopProcessor::RunRawColourPass(const DIBHandle& source, RECT& region, const CDevelopParams& settings,
                                              const ColourPassCall& pass, const ViewSizeRecord& size) {
  return RenderColorTone(source, region, settings, ColourToneCallOf(pass, size));
}

DIBHandle CDevelopProcessor::RunRedEyeStep(const DIBHandle& image, const RECT& region, SIZE sourceSize, SIZE viewSize,
                                           const CDevelopParams& settings, bool inPlace, const Progress& progress) {
  CRedEyeParams params = RedEyeStepParams(settings, inPlace);
  params.SetProgress(progress);
  CDevelopRedEye redEye;
  redEye.Set(region, sourceSize, viewSize, m_RenderSettings.IsRaw ? &m_RenderSettings.Raw : nullptr, &settings);
  return redEye.Apply(image, params);
}

}  // namespace qor
