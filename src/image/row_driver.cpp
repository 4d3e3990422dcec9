#include "image/row_driver.h"

#include <omp.h>

#include <atomic>
#include <cstdint>
#include <exception>

namespace qor {
namespace {

// Keeps the first exception of a team until the calling thread can throw it: none may leave an OpenMP region.
class ExceptionRelay {
 public:
  void Run(FunctionRef<void()> work) noexcept {
    try {
      work();
    } catch (...) {
      if (!m_Caught.exchange(true)) m_Exception = std::current_exception();
    }
  }

  void Rethrow() const {
    if (m_Exception) std::rethrow_exception(m_Exception);
  }

 private:
  std::atomic<bool> m_Caught = false;
  std::exception_ptr m_Exception;
};

RowRange ShareOf(RowRange rows, int share, int shares) {
  const auto cut = [&](int at) { return rows.First + static_cast<int>(std::int64_t{rows.Count()} * at / shares); };
  return {cut(share), cut(share + 1)};
}

}  // namespace

RowReporter::RowReporter(const Progress& progress) {
  if (progress.Callback) m_Rule = [progress](RowsDone done) { return progress.Report(done.Count - 1, done.Total); };
}

RowReporter ByCount(const Progress& progress) {
  return [progress](RowsDone done) { return progress.Report(done.Count, done.Total); };
}

RowReporter ByRow(const Progress& progress, int height) {
  return [progress, height](RowsDone done) { return progress.Report(done.Row, height); };
}

RowReporter ByPercent(const Progress& progress) {
  return [progress](RowsDone done) { return progress.ReportFraction(static_cast<double>(done.Count) / done.Total); };
}

int GetOmpMaxThreads() { return omp_get_max_threads(); }

int GetOmpThreadNum() { return omp_get_thread_num(); }

void SetOmpMaxThreads(int threads) { omp_set_num_threads(std::max(threads, 1)); }

int GetProcessorCount() { return omp_get_num_procs(); }

void RunInParallel(int count, FunctionRef<void(int)> task) {
  if (count <= 1 || omp_in_parallel()) {
    for (int i = 0; i < count; ++i) task(i);
    return;
  }
  // Always the full team, even for fewer tasks: the runtime ends the pooled threads that a smaller team leaves out.
  ExceptionRelay relay;
#pragma omp parallel for schedule(static, 1)
  for (int i = 0; i < count; ++i) relay.Run([&] { task(i); });
  relay.Rethrow();
}

bool ForEachBlock(RowRange rows, const RowReporter& report, FunctionRef<void(RowRange, RowFinished)> body) {
  const int blocks = std::min(rows.Count(), omp_in_parallel() ? 1 : GetOmpMaxThreads());
  std::atomic<bool> stopped = false;
  std::atomic<int> count = 0;
  RunInParallel(blocks, [&](int block) {
    const auto finished = [&](int y) {
      const int done = count.fetch_add(1, std::memory_order_relaxed) + 1;
      if (block == 0 && !stopped && !report({y, done, rows.Count()})) stopped = true;
      return !stopped;
    };
    try {
      body(ShareOf(rows, block, blocks), finished);
    } catch (...) {
      stopped = true;
      throw;
    }
  });
  return !stopped;
}

bool ForEachRow(RowRange rows, const RowReporter& report, FunctionRef<void(int)> body) {
  return ForEachBlock(rows, report, [&](RowRange block, RowFinished finished) {
    for (int y = block.First; y < block.End; ++y) {
      body(y);
      if (!finished(y)) return;
    }
  });
}

void ForEachRow(RowRange rows, FunctionRef<void(int)> body) {
  [[maybe_unused]] const bool complete = ForEachRow(rows, RowReporter(), body);
}

bool ForEachRowInOrder(RowRange rows, const RowReporter& report, FunctionRef<void(int)> body) {
  for (int y = rows.First; y < rows.End; ++y) {
    body(y);
    if (!report({y, y - rows.First + 1, rows.Count()})) return false;
  }
  return true;
}

}  // namespace qor
