// The rows of the benchmark, one function for each folder of the engine that they measure. Each times our public call
// and its peer on the same picture and adds its rows to the table, in the order of the table in docs/performance.md.
#pragma once

#include <string>

#include "support/harness.h"

namespace qor::bench {

/// What every row may need: the BMP to work on (empty: the generated scene) and the counts of timed calls.
struct BenchSetup {
  std::string BmpPath;
  /// Calls for the rows on a 1080p picture, and for those on 24 MP and more.
  int SmallRepeats = 21;
  int LargeRepeats = 5;
};

/// resize, soften, sharpen, edge, pencil, crosshatch, glass, tone: the frame's effect steps (videofilter/).
void AddFrameStepRows(const BenchSetup& setup, Table& table);
/// rotate (imaging/).
void AddRotateRows(const BenchSetup& setup, Table& table);
/// hsl and frame, the whole frame pipeline (videofilter/).
void AddFramePipelineRows(const BenchSetup& setup, Table& table);
/// blur and blur-growth (effects/detail/).
void AddBlurRows(const BenchSetup& setup, Table& table);
/// straighten (effects/filters/warp/).
void AddStraightenRows(const BenchSetup& setup, Table& table);
/// denoise (effects/detail/).
void AddDenoiseRows(const BenchSetup& setup, Table& table);
/// demosaic (develop/stages/).
void AddDemosaicRows(const BenchSetup& setup, Table& table);
/// develop, redraw, the peak memory and the time growth of the RAW render (develop/processor/).
void AddDevelopRows(const BenchSetup& setup, Table& table);

}  // namespace qor::bench
