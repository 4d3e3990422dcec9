#include "develop/processor/clone_heal_stage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "develop/processor/brush_stamps.h"
#include "develop/processor/coordinate_mapper.h"
#include "develop/processor/develop_processor.h"
#include "develop/processor/repair_brush.h"
#include "develop/processor/stroke_instructions.h"
#include "develop/settings/develop_params.h"
#include "effects/filters/warp/crop.h"
#include "image/dib_factory.h"
#include "image/image_view.h"
#include "image/pixel.h"
#include "image/row_driver.h"
#include "imaging/composite.h"
#include "imaging/points.h"
#include "platform/rounding.h"
#include "platform/trace.h"

namespace qor {
namespace {

constexpr int kLevels = 65536;
constexpr double kWhite = 65535.0;
// The power that takes linear RAW levels to the encoded form in which the strokes are painted, and its way back.
constexpr double kEncodePower = 5.0 / 9.0;
constexpr double kDecodePower = 1.8;

// Sets each word w of `out` to level(c, w), c its place in the pixel (0 to 3, memory order); `in` and `out` may be one
// picture. A picture of more words than a table of 65536 levels per place has entries works the levels out once.
template <class Level>
void MapWords(ImageView<const Rgba64> in, ImageView<Rgba64> out, const Level& level) {
  const auto from = in.Samples();
  const auto to = out.Samples();
  if (std::int64_t{in.Width()} * in.Height() < kLevels) {
    ForEachRow(from.Height(), [&](int y) {
      const std::span<const std::uint16_t> source = from.Row(y);
      const std::span<std::uint16_t> target = to.Row(y);
      for (std::size_t i = 0; i < source.size(); ++i) target[i] = level(static_cast<int>(i % 4), source[i]);
    });
    return;
  }
  std::vector<std::uint16_t> tables(std::size_t{4} * kLevels);
  for (int c = 0; c < 4; ++c) {
    for (int w = 0; w < kLevels; ++w) tables[std::size_t(c) * kLevels + std::size_t(w)] = level(c, w);
  }
  ForEachRow(from.Height(), [&](int y) {
    const std::span<const std::uint16_t> source = from.Row(y);
    const std::span<std::uint16_t> target = to.Row(y);
    for (std::size_t i = 0; i < source.size(); ++i) target[i] = tables[(i % 4) * kLevels + source[i]];
  });
}

// White-balance gains that take the largest of red, green and blue to 1, and their reciprocals. A multiplier that is
// not a positive number counts as 1, so that no gain is 0 or unbounded.
struct RawGains {
  std::array<double, 4> In{};
  std::array<double, 4> Out{};
};

RawGains GainsOf(const std::array<double, 4>& multipliers) {
  std::array<double, 4> usable{};
  std::ranges::transform(multipliers, usable.begin(), [](double m) { return std::isfinite(m) && m > 0.0 ? m : 1.0; });
  const double largest = std::max({usable[0], usable[1], usable[2]});
  RawGains gains;
  for (int c = 0; c < 4; ++c) {
    gains.In[c] = usable[c] / largest;
    gains.Out[c] = 1.0 / gains.In[c];
  }
  return gains;
}

std::int64_t Clamp64(std::int64_t value, std::int64_t low, std::int64_t high) { return std::clamp(value, low, high); }

int SaturatedInt(std::int64_t value) { return Saturate<int>(value); }

// Whether a rectangle moved by `offset` keeps any pixel of a picture of `size`.
bool MovedAreaMeetsPicture(const RECT& area, std::int64_t dx, std::int64_t dy, SIZE size) {
  return area.left + dx < size.cx && area.right + dx > 0 && area.top + dy < size.cy && area.bottom + dy > 0;
}

enum class StrokeResult { Painted, Skipped, Failed };

// What one render of the stage works with.
class StrokePainter {
 public:
  StrokePainter(const DevelopRenderSettings& render, const CDevelopParams& settings,
                const CDevelopCoordinateMapper& mapper, SIZE sourceSize, DIBHandle source)
      : m_Render(render),
        m_Settings(settings),
        m_Mapper(mapper),
        m_SourceSize(sourceSize),
        m_Source(std::move(source)),
        m_Gains(GainsOf(render.Raw.WhiteBalance)) {}

  StrokeResult Paint(const std::string& text) {
    CRepairToolInstructions instruction;
    if (!instruction.Parse(text)) return StrokeResult::Skipped;

    const SIZE canvas = m_Source->GetSize();
    const RasterisedStroke stroke =
        RasteriseStroke(instruction, m_SourceSize, m_Mapper, canvas, m_Source->Is16BitPerChannel());
    if (stroke.Outcome != StrokeOutcome::Drawn) {
      return stroke.Outcome == StrokeOutcome::Skipped ? StrokeResult::Skipped : StrokeResult::Failed;
    }
    return instruction.ToolCode == kHealToolCode ? Heal(stroke) : Clone(stroke);
  }

  // The painted picture, taken back to its linear form for RAW; when no stroke painted anything, a copy of the
  // source, which spares a RAW picture the rounding of the way there and back.
  DIBHandle Finish() {
    if (!m_Working) return CopyDIB(m_Source);
    if (m_Render.IsRaw && !GammaGain64InPlace(m_Working, m_Gains.Out, kDecodePower)) return {};
    return std::move(m_Working);
  }

 private:
  // The picture that strokes are painted on, made when the first one needs it.
  bool EnsureWorking() {
    if (!m_Working) m_Working = m_Render.IsRaw ? GainGamma64(m_Source, m_Gains.In, kEncodePower) : CopyDIB(m_Source);
    return static_cast<bool>(m_Working);
  }

  StrokeResult Clone(const RasterisedStroke& stroke) {
    const RECT& target = stroke.Affected;
    // Without a source on the picture the target would be blended with itself.
    const std::optional<CloneSourceClip> clip =
        ClipCloneSourceRect(target, stroke.Source, stroke.Target, m_Source->GetSize());
    if (!clip) return StrokeResult::Skipped;
    if (!EnsureWorking()) return StrokeResult::Failed;

    // The patch starts as the target itself, so that target pixels whose source lies off the picture keep their own
    // values, and takes the source area at the shift.
    const DIBHandle patch = CropDIB(m_Working, target);
    if (!patch) return StrokeResult::Failed;
    const DIBHandle source = CropDIB(m_Working, clip->Source);
    if (!source) return StrokeResult::Failed;
    CompositeParams paste;
    paste.X = clip->Shift.x;
    paste.Y = clip->Shift.y;
    if (!IP_CompositeInPlace(patch, {}, source, {}, paste)) return StrokeResult::Failed;

    CompositeParams blend;
    blend.X = target.left;
    blend.Y = target.top;
    return IP_CompositeInPlace(m_Working, stroke.Mask, patch, {}, blend) ? StrokeResult::Painted : StrokeResult::Failed;
  }

  StrokeResult Heal(const RasterisedStroke& stroke) {
    const std::int64_t dx = std::int64_t{stroke.Source.x} - stroke.Target.x;
    const std::int64_t dy = std::int64_t{stroke.Source.y} - stroke.Target.y;
    // A source area wholly off the picture has no texture to give; the repair would refuse it.
    if (!MovedAreaMeetsPicture(stroke.Affected, dx, dy, m_Source->GetSize())) return StrokeResult::Skipped;
    std::vector<POINT> points = stroke.Points;
    // Beyond the densifier's limit a stroke would take hours; it is not painted.
    if (!IP_DensifyPolyline(points)) return StrokeResult::Skipped;
    if (!EnsureWorking()) return StrokeResult::Failed;

    // A brush wider than the picture's width plus height reaches no further than one of that width, so the sizes are
    // held there; the repair's blurs and fill then stay bounded whatever the text says.
    const SIZE canvas = m_Working->GetSize();
    const std::int64_t span = std::int64_t{canvas.cx} + canvas.cy;
    const POINT offset{SaturatedInt(dx), SaturatedInt(dy)};
    CRepairBrushParams repair;
    repair.FeatherPixels = SaturatedInt(Clamp64(stroke.Feather, 0, span));
    repair.DiameterPixels = SaturatedInt(Clamp64(stroke.Diameter, 0, span));
    repair.MaskImage = stroke.Mask;
    repair.AffectedRect = &stroke.Affected;
    repair.SourceOffset = &offset;
    repair.StrokePoints = std::move(points);
    repair.m_pfnProgress = m_Settings.m_pfnProgress;
    repair.m_pProgressContext = m_Settings.m_pProgressContext;
    repair.m_bConvertFormat = true;
    repair.m_bInPlace = true;
    DIBHandle healed = CRepairBrush().Apply(m_Working, repair);
    if (!healed) return StrokeResult::Failed;
    m_Working = std::move(healed);
    return StrokeResult::Painted;
  }

  const DevelopRenderSettings& m_Render;
  const CDevelopParams& m_Settings;
  const CDevelopCoordinateMapper& m_Mapper;
  SIZE m_SourceSize;
  DIBHandle m_Source;
  RawGains m_Gains;
  DIBHandle m_Working;
};

// The settings that place the strokes: without geometry in the geometry view that may not render fully, since that
// view shows the picture before its geometry; otherwise the settings with the crop replaced when asked.
CDevelopParams PlacingSettings(const DevelopRenderSettings& render, const CDevelopParams& settings,
                               const CropGroup* cropOverride) {
  if (render.Mode == DevelopMode::Geometry && !render.AllowFullRender) return CDevelopParams(false);
  CDevelopParams placing = settings;
  if (cropOverride != nullptr) {
    placing.Crop.Active = cropOverride->Active;
    placing.Crop.Left = cropOverride->Left;
    placing.Crop.Top = cropOverride->Top;
    placing.Crop.Right = cropOverride->Right;
    placing.Crop.Bottom = cropOverride->Bottom;
  }
  return placing;
}

}  // namespace

std::optional<CloneSourceClip> ClipCloneSourceRect(const RECT& target, POINT source, POINT targetPoint, SIZE image) {
  const std::int64_t dx = std::int64_t{source.x} - targetPoint.x;
  const std::int64_t dy = std::int64_t{source.y} - targetPoint.y;
  std::int64_t left = target.left + dx;
  std::int64_t top = target.top + dy;
  std::int64_t right = target.right + dx;
  std::int64_t bottom = target.bottom + dy;
  const std::int64_t lastColumn = std::int64_t{image.cx} - 1;
  const std::int64_t lastRow = std::int64_t{image.cy} - 1;
  if (bottom < 1 || top >= lastRow || right < 1 || left >= lastColumn) return std::nullopt;

  CloneSourceClip clip;
  if (left < 0) {
    clip.Shift.x = SaturatedInt(-left);
    left = 0;
  }
  if (top < 0) {
    clip.Shift.y = SaturatedInt(-top);
    top = 0;
  }
  right = std::min(right, lastColumn);
  bottom = std::min(bottom, lastRow);
  if (left >= right || top >= bottom) return std::nullopt;
  // Every edge now lies within 0..W - 1 or 0..H - 1.
  clip.Source = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
  return clip;
}

bool HasActiveTuningOverlays(const CDevelopParams& settings) {
  return settings.TuningBrushes.HasActiveOverlay() || settings.TuningGradients.HasActiveOverlay() ||
         settings.TuningRadialGradients.HasActiveOverlay();
}

DIBHandle GainGamma64(const DIBHandle& source, const std::array<double, 4>& gains, double exponent) {
  if (!source || !Holds<Rgba64>(*source)) return {};
  const auto level = [&](int c, int w) {
    const int gained = RoundToEven<int>(static_cast<float>(w * gains[c]));
    // The fourth gain may exceed 1, and a level beyond white is held to white.
    return RoundToEven<std::uint16_t>(static_cast<float>(kWhite * std::pow(gained / kWhite, exponent)));
  };
  DIBHandle result = Filled(NewDIBLike(*source), [&](CDIB& out) {
    MapWords(ReadView<Rgba64>(*source), WriteView<Rgba64>(out), level);
    return true;
  });
  if (result) result->AddFlags(source->GetFlags());
  return result;
}

bool GammaGain64InPlace(const DIBHandle& image, const std::array<double, 4>& gains, double exponent) {
  if (!image || !Holds<Rgba64>(*image)) return false;
  const auto level = [&](int c, int w) {
    return RoundToEven<std::uint16_t>(static_cast<float>(kWhite * std::pow(w / kWhite, exponent) * gains[c]));
  };
  const ImageView<Rgba64> view = WriteView<Rgba64>(*image);
  MapWords(view, view, level);
  return true;
}

DIBHandle RenderCloneHealStrokes(const DevelopRenderSettings& render, const CDevelopParams& settings,
                                 const CloneHealCacheHandle& cache, SIZE sourceSize, const CropGroup* cropOverride) {
  if (!cache) return {};
  DIBHandle source = cache->GetCachedDIB();
  if (!source) return {};
  if (IsCloneHealCacheCurrent(cache, &settings)) return source;
  const std::vector<std::string>& texts = settings.CloneHeal.Strokes;
  if (settings.CloneHeal.Active == 0 || texts.empty()) {
    // The whole cache goes, not only its picture: strokes listed without their picture would keep the caller from
    // handing in a new one.
    cache->Clear();
    return {};
  }
  if (render.IsRaw && !Holds<Rgba64>(*source)) return {};

  const CDevelopParams placing = PlacingSettings(render, settings, cropOverride);
  CDevelopCoordinateMapper mapper(placing, sourceSize, render.IsRaw ? render.Raw.OrientationAngle : 0,
                                  render.IsRaw && render.Raw.Mirror);
  mapper.ComputeStageSizes();
  // The label ends in a line break, so the time stands on a line of its own.
  const DeltaTimer timer("HHHHHHHHHHHHHHHHEAEEEEEEEEEEEEEEEEEEEEALING\n");

  // The list that the cache will hold on success: the strokes it holds already, then the settings' others. Every
  // stroke is listed at its own index, also one that paints nothing, so that the next render finds it there.
  const int recorded = cache->GetInstructionCount();
  std::vector<std::string> applied;
  applied.reserve(texts.size());
  StrokePainter painter(render, settings, mapper, sourceSize, source);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const int index = static_cast<int>(std::min<std::size_t>(i, std::numeric_limits<int>::max()));
    std::string held = index < recorded ? cache->GetInstruction(index) : std::string();
    if (index < recorded && IsSameStrokeText(held, texts[i])) {
      applied.push_back(std::move(held));
      continue;
    }
    if (painter.Paint(texts[i]) == StrokeResult::Failed) return {};
    applied.push_back(texts[i]);
  }

  DIBHandle result = painter.Finish();
  if (!result) return {};
  result->AddFlags(DevelopFlagCloneHealRendered);
  cache->Clear();
  for (std::string& text : applied) cache->AddInstruction(std::move(text));
  cache->SetCachedDIB(result);
  return result;
}

DIBHandle CDevelopProcessor::RenderCloneHeal(const CDevelopParams& settings, const CloneHealCacheHandle& cache,
                                             SIZE sourceSize, const CropGroup* cropOverride) {
  return RenderCloneHealStrokes(m_RenderSettings, settings, cache, sourceSize, cropOverride);
}

}  // namespace qor
