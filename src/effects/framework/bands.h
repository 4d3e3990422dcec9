// How Apply spreads one run of an effect over threads.
#pragma once

#include <memory>

#include "effects/framework/image_filter.h"

namespace qor {

/// How one run is cut into horizontal bands.
struct BandPlan {
  /// 1 when the run is not banded.
  int Bands = 1;
  /// Rows of context that each piece gets on its inner sides; 0 or more.
  int Overlap = 0;
  /// Whether every band reads the whole source and writes its rows of one shared output.
  bool WholeSource = false;
};

/// The bands for a run of `filter` on `source`. Asks the filter for its thread count and its overlap every time. A
/// run is banded only when the record, the effect and the thread count allow it, the source has at least 20 rows and
/// the context rows of the inner edges leave at least a fifth of them. Pieces are never shorter than their overlap,
/// and a source in strips, which cannot be viewed in pieces, is then not banded.
BandPlan PlanBands(const CImageFilter& filter, const CDIB& source, const CFilterParams& params);

/// One band that a worker runs.
struct FilterThreadRecord {
  /// The whole source, or a view of the band's rows with their context.
  DIBHandle Source;
  /// What the worker's run gave; empty when the band failed, was cancelled or threw.
  DIBHandle Result;
  /// The worker's own copy of the record, with its rows and its progress callback.
  std::unique_ptr<CFilterParams> Params;
  /// The class of the calling filter.
  int FilterID = -1;
};

/// The progress callback of the workers: ignores the position and answers whether their run goes on. The context is
/// the run's own `std::atomic<int>` flag, so that a cancel stops the bands of that run and of no other.
int ThreadProgressCallback(void* runFlag, int current, int total);

/// Runs the record's band on a fresh object of the filter's class, without conversion, device or further bands.
/// The result is empty when the record has no source or no copy of the record, no object can be made, or its run
/// fails or throws.
void RunFilterThread(const CImageFilter& filter, FilterThreadRecord& record) noexcept;

/// Runs the top band on `filter` and the calling thread, which reports through the caller's callback, and the others
/// on workers, all in one parallel region. When a band fails, throws or is cancelled, the others of this run stop at
/// their next report, and the result is empty. Every band has ended when this returns, and nothing of the run is
/// kept.
DIBHandle RunInBands(CImageFilter& filter, const DIBHandle& source, const CFilterParams& params, const BandPlan& plan);

}  // namespace qor
