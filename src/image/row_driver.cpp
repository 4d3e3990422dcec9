#include "image/row_driver.h"

#include <omp.h>

#include <atomic>
#include <chrono>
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

// Waking a team and waiting for its slowest thread costs tens of microseconds on an idle machine and milliseconds on
// a busy one, where a woken thread may wait for a core. A loop whose rows would take less than this on the calling
// thread alone is not shared.
constexpr std::chrono::microseconds kWorthSharing{1000};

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
  std::atomic<bool> stopped = false;
  std::atomic<int> count = 0;
  // A run reports the rows before `reportEnd`, on the calling thread alone.
  const auto run = [&](RowRange block, int reportEnd) {
    const auto finished = [&](int y) {
      const int done = count.fetch_add(1, std::memory_order_relaxed) + 1;
      if (y < reportEnd && !stopped && !report({y, done, rows.Count()})) stopped = true;
      return !stopped;
    };
    try {
      body(block, finished);
    } catch (...) {
      stopped = true;
      throw;
    }
  };

  const int threads = omp_in_parallel() ? 1 : GetOmpMaxThreads();
  if (std::min(rows.Count(), threads) <= 1) {
    run(rows, rows.End);
    return !stopped;
  }
  // The calling thread takes the first row alone, which tells what the rest would cost it; a block's own setup makes
  // that row look dearer, which only errs towards sharing. Cutting the runs there changes no result. Shared or not,
  // the calling thread reports the same rows, its own share's, so that the reports do not depend on the timing.
  const auto start = std::chrono::steady_clock::now();
  run({rows.First, rows.First + 1}, rows.First + 1);
  if (stopped) return false;
  const RowRange rest(rows.First + 1, rows.End);
  const int blocks = std::min(rest.Count(), threads);
  const int callerEnd = ShareOf(rest, 0, blocks).End;
  if (std::chrono::steady_clock::now() - start < std::chrono::nanoseconds(kWorthSharing) / rest.Count()) {
    run(rest, callerEnd);
    return !stopped;
  }
  RunInParallel(blocks, [&](int block) { run(ShareOf(rest, block, blocks), block == 0 ? callerEnd : rest.First); });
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
