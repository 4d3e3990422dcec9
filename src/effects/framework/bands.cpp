#include "effects/framework/bands.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "image/dib_factory.h"
#include "image/row_driver.h"

namespace qor {
namespace {

constexpr int kMinBandedHeight = 20;
// The share of the height that must be left when the overlap is taken from both sides.
constexpr double kMinShareBeyondOverlap = 0.2;

// The calling thread's band, which runs on the filter itself with the record that it is given.
struct CallerBand {
  DIBHandle Source;
  const CFilterParams* Params = nullptr;
  DIBHandle Result = {};
};

DIBHandle RunCallerBand(CImageFilter& filter, const CallerBand& band) noexcept try {
  return filter.Run(band.Source, *band.Params);
} catch (...) {
  return {};
}

// Runs every band of one run side by side, the caller's on the calling thread. The flag is this run's alone: it goes
// to 0 when any band comes back empty, and the workers that have not finished see it at their next report.
bool RunAll(CImageFilter& filter, CallerBand& caller, std::vector<FilterThreadRecord>& workers) {
  std::atomic<int> keepGoing = 1;
  for (FilterThreadRecord& record : workers) {
    record.Params->m_pfnProgress = ThreadProgressCallback;
    record.Params->m_pProgressContext = &keepGoing;
  }
  RunInParallel(static_cast<int>(workers.size()) + 1, [&](int task) {
    DIBHandle& result = task == 0 ? caller.Result : workers[task - 1].Result;
    if (task == 0) {
      result = RunCallerBand(filter, caller);
    } else if (keepGoing.load()) {
      RunFilterThread(filter, workers[task - 1]);
    }
    if (!result) keepGoing.store(0);
  });
  return keepGoing.load() != 0;
}

// Every band gets the whole source and writes its own rows of one output. The rows are cut so that no two bands share
// one: the top band, which stands for the whole run in the caller's progress, keeps its full height, and the workers
// share what lies below it.
DIBHandle RunOnWholeSource(CImageFilter& filter, const DIBHandle& source, const CFilterParams& params, int bands) {
  const SIZE size = filter.GetOutputSize(source, params);
  const DIBHandle output = NewDIBLike(*source, size.cx, size.cy);
  if (!output) return {};

  const int height = output->GetHeight();
  const int rowsPerBand = height / bands + 1;
  const int topBandStart = std::max(height - rowsPerBand, 0);

  std::unique_ptr<CFilterParams> callerParams = params.Clone();
  if (!callerParams) return {};
  callerParams->m_Destination = output;
  callerParams->m_nFirstRow = topBandStart;
  callerParams->m_nEndRow = height;

  std::vector<FilterThreadRecord> workers;
  for (int first = 0; first < topBandStart; first += rowsPerBand) {
    workers.push_back(
        {.Source = source, .Result = {}, .Params = callerParams->Clone(), .FilterID = filter.GetFilterID()});
    if (!workers.back().Params) return {};
    workers.back().Params->m_nFirstRow = first;
    workers.back().Params->m_nEndRow = std::min(first + rowsPerBand, topBandStart);
  }
  CallerBand caller{source, callerParams.get()};
  return RunAll(filter, caller, workers) ? caller.Result : DIBHandle();
}

DIBHandle ViewRows(const DIBHandle& source, RowRange rows) {
  DIBLayout layout = source->GetLayout();  // Its grey marker is that of the source: set for 16-bit grey alone.
  layout.Height = rows.Count();
  return CDIBFactory::GetInstance()->GetViewDIB(layout, source, std::size_t{1} * rows.First * source->GetStride());
}

// Every band gets a view of its own rows with the context rows of its neighbours, and its result is copied into the
// output without the context. The caller's band is the top one and runs with the caller's own record.
DIBHandle RunOnPieces(CImageFilter& filter, const DIBHandle& source, const CFilterParams& params, int bands,
                      int overlap) {
  const int height = source->GetHeight();
  const int rowsPerBand = height / bands;
  const auto ownRows = [&](int band) {
    return RowRange(band * rowsPerBand, band == bands - 1 ? height : (band + 1) * rowsPerBand);
  };
  const auto rowsWithContext = [&](int band) {
    return RowRange(std::max(ownRows(band).First - overlap, 0), std::min(ownRows(band).End + overlap, height));
  };

  std::vector<FilterThreadRecord> workers;
  for (int band = 0; band < bands - 1; ++band) {
    workers.push_back({.Source = ViewRows(source, rowsWithContext(band)),
                       .Result = {},
                       .Params = params.Clone(),
                       .FilterID = filter.GetFilterID()});
    if (!workers.back().Source || !workers.back().Params) return {};
  }
  CallerBand caller{ViewRows(source, rowsWithContext(bands - 1)), &params};
  if (!caller.Source) return {};
  if (!RunAll(filter, caller, workers)) return {};

  const auto resultOf = [&](int band) -> const CDIB& {
    return band == bands - 1 ? *caller.Result : *workers[band].Result;
  };
  return Filled(NewDIBLike(*caller.Result, source->GetWidth(), height), [&](CDIB& output) {
    const auto fits = [&](int band) {
      const CDIB& result = resultOf(band);
      return result.GetPixelFormat() == output.GetPixelFormat() && result.GetBitCount() == output.GetBitCount() &&
             result.GetSize() == SIZE{output.GetWidth(), rowsWithContext(band).Count()};
    };
    for (int band = 0; band < bands; ++band) {
      if (!fits(band)) return false;
    }
    for (int band = 0; band < bands; ++band) output.AddFlags(resultOf(band).GetFlags());
    // Row by row on all threads: one copy of the whole picture on the calling thread costs as much as a light effect.
    const auto out = WriteBytes(output);
    ForEachRow(height, [&](int y) {
      const int band = std::min(y / rowsPerBand, bands - 1);
      const int context = ownRows(band).First - rowsWithContext(band).First;
      const int from = y - ownRows(band).First + context;
      CopyPixels(ReadBytes(resultOf(band)).Window(0, from, out.Width(), 1), out.Window(0, y, out.Width(), 1));
    });
    return true;
  });
}

}  // namespace

BandPlan PlanBands(const CImageFilter& filter, const CDIB& source, const CFilterParams& params) {
  const int height = source.GetHeight();
  const int threads = filter.GetThreadCount();
  const int overlap = filter.GetOverlapRows(height, params);
  const BandPlan unbanded{.Overlap = std::max(overlap, 0)};
  if (!params.m_bAllowMultithreading || !filter.SupportsMultithreading() || threads < 2) return unbanded;
  if (height < kMinBandedHeight || height * kMinShareBeyondOverlap > height - 2.0 * overlap) return unbanded;
  if (filter.NeedsWholeSource()) return {.Bands = threads, .Overlap = unbanded.Overlap, .WholeSource = true};
  // A piece is a view of one block, and its context must come from its direct neighbours, so that no view reaches
  // outside the source.
  if (source.IsInStrips()) return unbanded;
  const int pieces = std::min(threads, height / std::max(overlap, 1));
  return {.Bands = pieces, .Overlap = unbanded.Overlap};
}

int ThreadProgressCallback(void* runFlag, int, int) {
  return runFlag ? static_cast<const std::atomic<int>*>(runFlag)->load() : 1;
}

void RunFilterThread(const CImageFilter& filter, FilterThreadRecord& record) noexcept try {
  record.Result.Release();
  if (!record.Source || !record.Params) return;
  const std::unique_ptr<CImageFilter> worker = filter.CreateWorker();
  if (worker) record.Result = worker->Run(record.Source, *record.Params);
} catch (...) {
  record.Result.Release();
}

DIBHandle RunInBands(CImageFilter& filter, const DIBHandle& source, const CFilterParams& params, const BandPlan& plan) {
  return plan.WholeSource ? RunOnWholeSource(filter, source, params, plan.Bands)
                          : RunOnPieces(filter, source, params, plan.Bands, plan.Overlap);
}

}  // namespace qor
