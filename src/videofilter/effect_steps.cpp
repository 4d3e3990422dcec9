#include "videofilter/effect_steps.h"

#include <optional>

#include "effects/filters/colour/hsl.h"
#include "effects/filters/colour/negative.h"
#include "effects/filters/stylise/crosshatch.h"
#include "effects/filters/stylise/edge_detect.h"
#include "effects/filters/stylise/pencil.h"
#include "effects/filters/stylise/stained_glass.h"
#include "imaging/flip.h"
#include "imaging/levels.h"
#include "imaging/soften_sharpen.h"
#include "imaging/tone_adjust.h"

namespace qor {
namespace {

/// An effect object and its record live for one step only, so no cache carries over to the next frame.
template <class Effect>
DIBHandle RunEffect(const DIBHandle& frame, const typename Effect::Params& params = {}) {
  return Effect().Apply(frame, params);
}

/// `run(block)` when the step holds a block of this type; empty otherwise.
template <class Block, class Run>
DIBHandle WithBlock(const StepCopy& step, const Run& run) {
  const Block* block = std::get_if<Block>(&step.Block);
  return block ? run(*block) : DIBHandle();
}

template <class Block>
std::optional<StepCopy> CopyBlock(int kind, const void* block) {
  if (!block) return std::nullopt;
  return StepCopy{kind, *static_cast<const Block*>(block)};
}

std::optional<StepCopy> CopyStep(const EffectStep& step) {
  const void* block = step.Parameters;
  switch (step.Kind) {
    case kEffectExternalFilter: {
      if (!block) return std::nullopt;
      const auto& external = *static_cast<const ExternalFilterBlock*>(block);
      const auto text = [](const char* string) { return std::string(string ? string : ""); };
      return StepCopy{step.Kind, ExternalFilterCopy{text(external.ServerName), text(external.Arguments)}};
    }
    case kEffectAutoLevels: return CopyBlock<AutoLevelsBlock>(step.Kind, block);
    case kEffectToneAdjust: return CopyBlock<ToneAdjustBlock>(step.Kind, block);
    case kEffectSoften:
    case kEffectSharpen: return CopyBlock<AmountBlock>(step.Kind, block);
    case kEffectFlip: return CopyBlock<FlipBlock>(step.Kind, block);
    case kEffectStainedGlass: return CopyBlock<StainedGlassBlock>(step.Kind, block);
    case kEffectHSL: return CopyBlock<HSLBlock>(step.Kind, block);
    case kEffectNegative:
    case kEffectCrosshatch:
    case kEffectEdgeDetect:
    case kEffectPencil: return StepCopy{step.Kind, std::monostate{}};
    default: return std::nullopt;  // Kinds that do nothing need no copy.
  }
}

}  // namespace

std::vector<StepCopy> CopySteps(const EffectSettings& settings) {
  std::vector<StepCopy> steps;
  if (!settings.Steps || settings.Count <= 0) return steps;
  for (int i = 0; i < settings.Count; ++i) {
    if (std::optional<StepCopy> step = CopyStep(settings.Steps[i])) steps.push_back(std::move(*step));
  }
  return steps;
}

DIBHandle RunEffectStep(const DIBHandle& frame, const StepCopy& step, ExternalFilterRunner* external) {
  if (!frame) return {};
  switch (step.Kind) {
    case kEffectExternalFilter:
      return WithBlock<ExternalFilterCopy>(step, [&](const ExternalFilterCopy& block) {
        return external ? external->ApplyExternalFilter(frame, block) : DIBHandle();
      });
    case kEffectAutoLevels:
      return WithBlock<AutoLevelsBlock>(step, [&](const AutoLevelsBlock& block) {
        return IP_AutoLevelsDIB(frame, block.LowClipPercent, block.HighClipPercent);
      });
    case kEffectToneAdjust:
      return WithBlock<ToneAdjustBlock>(step, [&](const ToneAdjustBlock& block) {
        const ToneAdjustParams params{.Black = block.Black,
                                      .White = block.White,
                                      .Midtone = block.Midtone,
                                      .Brightness = block.Brightness,
                                      .Exposure = 0,
                                      .Gamma = block.Gamma,
                                      .Contrast = 0};
        return IP_ToneAdjustDIB(frame, params);
      });
    case kEffectNegative: return RunEffect<CNegative>(frame);
    case kEffectSoften:
      return WithBlock<AmountBlock>(step, [&](const AmountBlock& block) { return IP_SoftenDIB(frame, block.Amount); });
    case kEffectSharpen:
      return WithBlock<AmountBlock>(step, [&](const AmountBlock& block) { return IP_SharpenDIB(frame, block.Amount); });
    case kEffectFlip:
      return WithBlock<FlipBlock>(
          step, [&](const FlipBlock& block) { return IP_FlipDIB(frame, block.Horizontal != 0, block.Vertical != 0); });
    case kEffectCrosshatch: return RunEffect<CCrosshatch>(frame);
    case kEffectEdgeDetect: return RunEffect<CEdgeDetect>(frame);
    case kEffectPencil: return RunEffect<CPencil>(frame);
    case kEffectStainedGlass:
      return WithBlock<StainedGlassBlock>(step, [&](const StainedGlassBlock& block) {
        CStainedGlassParams params;
        params.CellSize = block.CellSize;
        return RunEffect<CStainedGlass>(frame, params);
      });
    case kEffectHSL:
      return WithBlock<HSLBlock>(step, [&](const HSLBlock& block) {
        CHSLParams params;
        params.Hue = block.Hue;
        params.Saturation = block.Saturation;
        params.Lightness = block.Lightness;
        return RunEffect<CHSL>(frame, params);
      });
    default: return {};
  }
}

}  // namespace qor
