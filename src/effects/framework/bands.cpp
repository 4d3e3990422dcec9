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

// One band of a run: what the effect is given, and what it returned.
struct FilterThreadRecord {
  DIBHandle Source;
  std::unique_ptr<CFilterParams> Params;
  DIBHandle Result = {};
};

int ThreadProgressCallback(void* keepGoing, int, int) { return *static_cast<std::atomic<bool>*>(keepGoing); }

bool RunRecords(CImageFilter& filter, std::vector<FilterThreadRecord>& records) {
  const int count = static_cast<int>(records.size());
  std::atomic<bool> keepGoing = true;
  RunInParallel(count, [&](int task) {
    FilterThreadRecord& record = records[count - 1 - task];
    try {
      if (task == 0) {
        record.Result = filter.Run(record.Source, *record.Params);
      } else if (keepGoing) {
        record.Params->m_pfnProgress = ThreadProgressCallback;
        record.Params->m_pProgressContext = &keepGoing;
        record.Result = filter.CreateWorker()->Run(record.Source, *record.Params);
      }
    } catch (...) {
      record.Result.Release();
    }
    if (!record.Result) keepGoing = false;
  });
  return keepGoing;
}

DIBHandle RunOnWholeSource(CImageFilter& filter, const DIBHandle& source, const CFilterParams& params, int bands) {
  const SIZE size = filter.GetOutputSize(source, params);
  DIBHandle output = NewDIBLike(*source, size.cx, size.cy);
  if (!output) return {};

  // The top band keeps its full height, since it stands for the whole run in the progress; those below give way.
  const int height = output->GetHeight();
  const int rowsPerBand = height / bands + 1;
  const int topBandStart = std::max(height - rowsPerBand, 0);
  std::vector<FilterThreadRecord> records;
  const auto addBand = [&](int first, int end) {
    records.push_back({source, params.Clone()});
    records.back().Params->m_Destination = output;
    records.back().Params->m_nFirstRow = first;
    records.back().Params->m_nEndRow = end;
  };
  for (int first = 0; first < topBandStart; first += rowsPerBand) {
    addBand(first, std::min(first + rowsPerBand, topBandStart));
  }
  addBand(topBandStart, height);
  return RunRecords(filter, records) ? output : DIBHandle();
}

DIBHandle ViewRows(const DIBHandle& source, RowRange rows) {
  DIBLayout layout = source->GetLayout();
  layout.Height = rows.Count();
  return CDIBFactory::GetInstance()->BorrowBits(layout, source->GetRowBits(rows.First));
}

DIBHandle RunOnPieces(CImageFilter& filter, const DIBHandle& source, const CFilterParams& params, int bands) {
  const int height = source->GetHeight();
  const int overlap = std::max(filter.GetOverlapRows(height, params), 0);
  const int rowsPerBand = height / bands;
  const auto ownRows = [&](int band) {
    return RowRange(band * rowsPerBand, band == bands - 1 ? height : (band + 1) * rowsPerBand);
  };
  const auto rowsWithContext = [&](int band) {
    return RowRange(std::max(ownRows(band).First - overlap, 0), std::min(ownRows(band).End + overlap, height));
  };

  std::vector<FilterThreadRecord> records;
  for (int band = 0; band < bands; ++band) {
    records.push_back({ViewRows(source, rowsWithContext(band)), params.Clone()});
    if (!records.back().Source) return {};
  }
  if (!RunRecords(filter, records)) return {};

  return Filled(NewDIBLike(*records.back().Result, source->GetWidth(), height), [&](CDIB& output) {
    const auto out = WriteBytes(output);
    const auto fits = [&](int band) {
      return ReadBytes(*records[band].Result).Size() == SIZE{out.Width(), rowsWithContext(band).Count()};
    };
    for (int band = 0; band < bands; ++band) {
      if (!fits(band)) return false;
    }
    RunInParallel(bands, [&](int band) {
      const RowRange own = ownRows(band);
      const int context = own.First - rowsWithContext(band).First;
      CopyPixels(ReadBytes(*records[band].Result).Window(0, context, out.Width(), own.Count()),
                 out.Window(0, own.First, out.Width(), own.Count()));
    });
    return true;
  });
}

}  // namespace

int CountBands(const CImageFilter& filter, const CDIB& source, const CFilterParams& params) {
  const int height = source.GetHeight();
  const int threads = filter.GetThreadCount();
  const int overlap = filter.GetOverlapRows(height, params);
  if (!params.m_bAllowMultithreading || !filter.SupportsMultithreading() || threads < 2) return 1;
  if (height < kMinBandedHeight || height * kMinShareBeyondOverlap > height - 2.0 * overlap) return 1;
  if (filter.NeedsWholeSource()) return threads;
  // A piece is a view of one block, and its context must come from its direct neighbours.
  return source.IsInStrips() ? 1 : std::min(threads, height / std::max(overlap, 1));
}

DIBHandle RunInBands(CImageFilter& filter, const DIBHandle& source, const CFilterParams& params, int bands) {
  return filter.NeedsWholeSource() ? RunOnWholeSource(filter, source, params, bands)
                                   : RunOnPieces(filter, source, params, bands);
}

}  // namespace qor
