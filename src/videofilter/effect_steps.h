// The effect steps of the video filter: a copy of the host's list that a frame can keep, and the run of one step.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "image/dib.h"
#include "videofilter/qorfx_api.h"

namespace qor {

/// The copy of an external filter's block, which outlives the host's strings.
struct ExternalFilterCopy {
  std::string ServerName;
  std::string Arguments;
};

/// One step with a copy of its block; kinds without a block hold none.
struct StepCopy {
  int Kind = 0;
  std::variant<std::monostate, ExternalFilterCopy, AutoLevelsBlock, ToneAdjustBlock, AmountBlock, FlipBlock,
               StainedGlassBlock, HSLBlock>
      Block;
};

/// What the host's platform does for the steps that need it. Called on the thread that makes the frame.
class ExternalFilterRunner {
 public:
  virtual ~ExternalFilterRunner() = default;
  /// The frame as the external server returns it; empty when it fails. Must not throw.
  virtual DIBHandle ApplyExternalFilter(const DIBHandle& frame, const ExternalFilterCopy& block) = 0;
};

/// Copies the steps of `settings` and their blocks, in order. Steps whose kind takes a block but whose block is
/// null are left out, and so are all of them when the array is null.
std::vector<StepCopy> CopySteps(const EffectSettings& settings);

/// The frame after one step, or empty when the step does nothing or fails. The kinds that run an effect construct it
/// with its record for this step alone. Kind 0 asks `external`, and does nothing without one.
DIBHandle RunEffectStep(const DIBHandle& frame, const StepCopy& step, ExternalFilterRunner* external);

}  // namespace qor
