// The last stage of every Develop render: crop, noise reduction, the blur of the detail brushes that ask for less
// sharpness, and sharpening. The stage runs CDevelopProcessor::RenderDetail; this header holds what it decides before
// any step runs, so that the decisions can be read and tested apart from the effects that carry them out.
#pragma once

#include <cstdint>

#include "develop/processor/develop_render_params.h"
#include "develop/settings/develop_params.h"
#include "image/progress.h"

namespace qor {

/// What RenderDetail will do after its crop, and with which strengths.
struct DetailStagePlan {
  /// NoiseReduction is active with an amount, or a noise switch of the render settings is set.
  bool NoiseNeeded = false;
  /// Sharpening or a detail list is active, with an amount, a record that sharpens or the sharpening mask shown.
  bool SharpenNeeded = false;
  /// The noise step runs: it is needed, or a detail record asks for it through the value after its Sharpness; and
  /// there is a luma or colour amount above 0 or a noise switch set.
  bool Noise = false;
  /// The blur step runs: the detail lists take part and one of their records has a negative Sharpness.
  bool Blur = false;
  /// The blur step tints the selected detail mask, since no sharpening step will.
  bool BlurOverlay = false;
  /// An active detail list shows the mask of one of its records.
  bool Shown = false;
  /// Some detail record has a Sharpness other than 0, which makes the sharpening filter drop its cache.
  bool SharpBrushes = false;
  /// SharpBrushes, and the detail lists take part.
  bool Brushes = false;
  /// The sharpening step runs only to draw the selected mask, since neither noise nor blur step does.
  bool DrawOverlay = false;
  /// The sharpening step runs.
  bool Sharpen = false;
  /// The shares of the progress: 10 for the noise step when it is needed, 1 for the sharpening when it is needed.
  double NoiseWeight = 0;
  double SharpenWeight = 0;
  /// The render scale that the step sizes follow: the detail scale, or 1.
  double Scale = 1;
  /// The sharpening radius in pixels, at least 1, and the amount in percent that keeps the strength per pixel of
  /// radius when the radius had to be raised to 1.
  float Radius = 1;
  int Amount = 0;
};

/// The sharpening radius and amount at a render scale: r = radius x scale, raised to 1 when it is not at least 1; the
/// amount is amount x scale / (r / radius) rounded half away from zero (0 for a radius of 0). Saturates.
struct DetailSharpening {
  float Radius = 1;
  int Amount = 0;
};
DetailSharpening DetailSharpeningAt(int radius, int amount, double scale);

/// The decisions of the stage for `settings` under `render`. `useDetailScale` lets the step sizes follow the render
/// settings' detail scale; `withDetailBrushes` lets the detail lists take part in the blur and the brush decisions.
DetailStagePlan PlanDetailStage(const CDevelopParams& settings, const DevelopRenderSettings& render,
                                bool useDetailScale, bool withDetailBrushes);

/// The progress slice of a step of `weight` after `done` of `total` has been used, within [start, end] of the whole
/// render: start + (end - start) x done / total to start + (end - start) x (done + weight) / total, or all of
/// [start, end] when the total is 0.
Progress DetailStepProgress(const Progress& whole, double done, double weight, double total);

/// A digest of what an image shows: its size, format, colour table and the used bytes of every row. Images that
/// agree in it hold the same picture whatever objects hold them. 0 for no image.
std::uint64_t DetailImageDigest(const DIBHandle& image);

}  // namespace qor
