// The loops that all pixel work runs in. Threads, progress, cancellation and exceptions are handled here, once:
//  - only the calling thread reports progress, one report for each row in the order of the rows, whichever thread
//    did them, so that the reports of a loop are the same however it is shared; its cancel stops the others before
//    their next row;
//  - an exception in any thread stops the others and is thrown again on the calling thread;
//  - a loop inside another loop, or inside a band, runs on the thread that it is called from;
//  - the calling thread times the first row alone, and the rest gets a thread for each 100 microseconds that it
//    would take the calling thread alone, up to the threads allowed: a loop worth less than 200 microseconds stays
//    on the calling thread, as waking the others would cost more than they save. So does a loop that would gain less
//    than the calling thread has lately waited at the ends of shared loops for their helpers' last runs (on a busy
//    machine, where a helper loses its core), but never one worth more than 20 ms, and each sixteenth such loop is
//    shared anyway, to measure the wait again;
//  - the helpers are the module's own pooled threads (platform/worker_pool.h): the calling thread starts at once and
//    the helpers join as they come, taking the rows in runs, one after another, so that a helper that waits for a
//    core holds up nothing; the loop waits only for the runs under way.
// Waking helpers costs tens of microseconds, so never start a parallel loop for each row.
#pragma once

#include <algorithm>
#include <functional>

#include "image/image_view.h"
#include "image/progress.h"
#include "platform/function_ref.h"

namespace qor {

/// The rows First <= y < End. A plain height converts to all the rows of that height.
struct RowRange {
  constexpr RowRange(int height) : RowRange(0, height) {}
  constexpr RowRange(int first, int end) : First(first), End(std::max(first, end)) {}
  constexpr int Count() const { return End - First; }
  bool operator==(const RowRange&) const = default;

  int First;
  int End;
};

/// What a loop knows after a row.
struct RowsDone {
  int Row;    ///< First + Count - 1: the row that a loop in order would have just finished.
  int Count;  ///< Rows finished, 1 at the first report and Total at the last; at least so many rows are done.
  int Total;  ///< Rows in the loop.
};

/// Turns a finished row into a report, and answers whether to go on.
class RowReporter {
 public:
  RowReporter() = default;
  /// Reports (rows finished - 1, rows in the loop): the row's index, when the loop runs in order from 0.
  RowReporter(const Progress& progress);
  /// Any other rule.
  template <std::predicate<RowsDone> Rule>
  RowReporter(Rule rule) : m_Rule(std::move(rule)) {}

  bool operator()(RowsDone done) const { return !m_Rule || m_Rule(done); }

 private:
  std::function<bool(RowsDone)> m_Rule;
};

/// Reports (rows finished, rows in the loop).
RowReporter ByCount(const Progress& progress);
/// Reports (the row just finished, height), for loops over a part of an image.
RowReporter ByRow(const Progress& progress, int height);
/// Reports the finished share of the rows as a percentage within the progress slice.
RowReporter ByPercent(const Progress& progress);

/// The threads that a parallel loop may use: every processor of the process unless OMP_NUM_THREADS in the
/// environment, or SetOmpMaxThreads on the calling thread, says otherwise; 1 to 257 (the pool's most helpers and the
/// calling thread). Within a share of a loop or task, the limit of the thread that started it, on every thread of the
/// team: scratch sized by it holds a slot for each GetOmpThreadNum() of the team.
int GetOmpMaxThreads();
/// The number of the calling thread in the team of the loop or task that it runs a share of, below the team's size
/// and no other thread's in it: 0 for the thread that started it, and outside any. Loops and tasks inside a share run
/// on its thread under its number.
int GetOmpThreadNum();
/// Sets the threads of the parallel loops that the calling thread starts from now on (clamped to 1 to 257).
void SetOmpMaxThreads(int threads);
/// The processors that the process may run on.
int GetProcessorCount();

/// Runs task(0) to task(count - 1), each once, side by side, task 0 on the calling thread. They must not wait for each
/// other: they may run one after another, in any order after task 0, and the threads take them as they come free.
/// Loops inside a task run on its thread. An exception of any task is thrown again on the
/// calling thread once every task has ended.
void RunInParallel(int count, FunctionRef<void(int task)> task);

/// Called by a block after each of its rows. False means that the loop is cancelled and the block should return.
using RowFinished = FunctionRef<bool(int y)>;

/// Cuts the rows into runs of adjacent rows, for work that carries sums or buffers from row to row, and hands them to
/// the threads as they come free. The calling thread first runs the first row alone, as a run of its own; the others
/// are a few runs a thread, of at least 8 rows unless that leaves a thread of the team without one. The result must
/// not depend on where the runs are cut. False when cancelled.
[[nodiscard]] bool ForEachBlock(RowRange rows, const RowReporter& report,
                                FunctionRef<void(RowRange block, RowFinished finished)> body);

/// Calls body(y) for every row, in parallel, in small runs. False when cancelled.
[[nodiscard]] bool ForEachRow(RowRange rows, const RowReporter& report, FunctionRef<void(int y)> body);
/// The same for work that cannot be cancelled.
void ForEachRow(RowRange rows, FunctionRef<void(int y)> body);

/// Calls body(y) for every row in rising order on the calling thread. False when cancelled.
[[nodiscard]] bool ForEachRowInOrder(RowRange rows, const RowReporter& report, FunctionRef<void(int y)> body);

/// Calls body(y, scratch) for every row, in parallel, where each thread has its own `makeScratch()`.
template <class MakeScratch, class Body>
[[nodiscard]] bool ForEachRow(RowRange rows, const RowReporter& report, const MakeScratch& makeScratch,
                              const Body& body) {
  return ForEachBlock(rows, report, [&](RowRange block, RowFinished finished) {
    auto scratch = makeScratch();
    for (int y = block.First; y < block.End; ++y) {
      body(y, scratch);
      if (!finished(y)) return;
    }
  });
}

/// Sets each pixel of `out` to `map` of the same pixel of `in`, in parallel. The two may be one image.
/// False when cancelled or when the sizes differ.
template <class In, class Out, class Map>
[[nodiscard]] bool MapPixels(ImageView<In> in, ImageView<Out> out, const RowReporter& report, const Map& map) {
  return in.Size() == out.Size() &&
         ForEachRow(in.Height(), report, [&](int y) { std::ranges::transform(in.Row(y), out.Row(y).begin(), map); });
}

}  // namespace qor
