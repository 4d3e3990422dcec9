#include "image/row_driver.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/threads.h"
#include "platform/worker_pool.h"

namespace qor {
namespace {

// Keeps the first exception of a team until the calling thread can throw it: none may leave a helper's share.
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

// Waking a helper costs tens of microseconds of some core, and on a busy machine a woken helper may wait milliseconds
// for one, while the loop goes on without it. A team gets one thread for each so much of the work, timed on the
// calling thread alone: a loop worth less than two runs on the calling thread.
constexpr std::chrono::microseconds kWorthAThread{100};

// How a loop is cut into runs that the threads take in turn, so that the threads that are awake take the share of one
// that waits for a core. More runs balance better; each run costs its body's setup again.
struct RunCut {
  int RunsPerThread;
  int MinRows;  // At least so many rows a run, unless that leaves a thread of the team without one.
};
constexpr RunCut kBlockCut{4, 8};
constexpr RunCut kRowCut{16, 1};

// How long the calling thread has lately waited at the end of a shared loop, from its last run to the loop's end, in
// nanoseconds: for the runs still under way on helpers. Small on an idle machine; on a busy one a helper that has
// taken a run may lose its core for milliseconds, and a loop that gains less than that is faster on the calling
// thread alone. One figure for the process, as it measures the machine.
std::atomic<std::int64_t> g_TeamWait = 0;
// A loop kept on the calling thread for the wait measures nothing, so the figure decays towards 0 with each of them,
// and each so many of them are shared anyway, to measure it again.
constexpr unsigned kProbeEvery = 16;
std::atomic<unsigned> g_KeptForWait = 0;
// A wait never keeps a loop of more than twice this on one thread.
constexpr std::int64_t kMostTeamWait = 10'000'000;  // 10 ms

// Whether sharing the work of `alone` nanoseconds among `team` threads is likely to gain more than the wait costs.
bool WorthTheWait(std::int64_t alone, int team) {
  const std::int64_t wait = std::min(g_TeamWait.load(std::memory_order_relaxed), kMostTeamWait);
  if (alone - alone / team > wait) return true;
  g_TeamWait.store(wait - wait / 16, std::memory_order_relaxed);
  return g_KeptForWait.fetch_add(1, std::memory_order_relaxed) % kProbeEvery == kProbeEvery - 1;
}

void NoteTeamWait(std::chrono::nanoseconds wait) {
  const std::int64_t before = g_TeamWait.load(std::memory_order_relaxed);
  g_TeamWait.store(before + (std::int64_t{wait.count()} - before) / 4, std::memory_order_relaxed);
}

// The most threads that a team can have: the calling thread and every helper that the pool keeps. A larger limit
// would gain nothing, and would only make scratch sized by GetOmpMaxThreads() larger.
constexpr int kMostTeam = kMostPooledHelpers + 1;
static_assert(kMostTeam == 257, "row_driver.h gives the most threads of a team");

// The loop or task that the calling thread runs a share of: its number in the team, 0 for the thread that started
// the loop. Loops and tasks inside it run on this thread alone, under the same number.
thread_local bool t_InParallel = false;
thread_local int t_ThreadNum = 0;
// The threads that a parallel loop may use, as SetOmpMaxThreads set them for this thread; 0 for the process default.
// Within a share it is the limit of the thread that started the loop, so that scratch sized by GetOmpMaxThreads() on
// any thread of the team holds a slot for every number of the team.
thread_local int t_MaxThreads = 0;

// Marks the calling thread as running share `thread` of a loop or task started under the limit `threads`, while it
// lives.
class ParallelScope {
 public:
  ParallelScope(int thread, int threads)
      : m_OuterInParallel(std::exchange(t_InParallel, true)),
        m_OuterThreadNum(std::exchange(t_ThreadNum, thread)),
        m_OuterMaxThreads(std::exchange(t_MaxThreads, threads)) {}
  ~ParallelScope() {
    t_InParallel = m_OuterInParallel;
    t_ThreadNum = m_OuterThreadNum;
    t_MaxThreads = m_OuterMaxThreads;
  }
  ParallelScope(const ParallelScope&) = delete;
  ParallelScope& operator=(const ParallelScope&) = delete;

 private:
  bool m_OuterInParallel;
  int m_OuterThreadNum;
  int m_OuterMaxThreads;
};

// Every processor that the process may use, unless the host limits its threads with the usual variable of parallel
// runtimes, OMP_NUM_THREADS (its first number, as for the outermost loops). At most kMostTeam.
int DefaultThreads() {
  static const int threads = [] {
    int limit = 0;
    if (const char* text = std::getenv("OMP_NUM_THREADS")) {
      while (*text == ' ' || *text == '\t') ++text;
      std::from_chars(text, text + std::strlen(text), limit);
    }
    return std::min(limit > 0 ? limit : CountProcessors(), kMostTeam);
  }();
  return threads;
}

// Runs one task of RunInParallel alone on the calling thread, as if it shared it: inside another loop's share, under
// that share's number, which no other thread of that team has.
void RunTaskAlone(ExceptionRelay& relay, FunctionRef<void(int)> task, int i) {
  const ParallelScope scope(t_ThreadNum, GetOmpMaxThreads());
  relay.Run([&] { task(i); });
}

// The number of threads that `alone` nanoseconds of work are worth, up to `most`.
int WorthThreads(std::int64_t alone, std::int64_t most) {
  return static_cast<int>(std::min(most, alone / std::chrono::nanoseconds(kWorthAThread).count()));
}

int RunRows(int rows, int team, RunCut cut) {
  const int fair = (rows + team - 1) / team;
  return std::max({1, rows / (team * cut.RunsPerThread), std::min(cut.MinRows, fair)});
}

bool ShareRows(RowRange rows, const RowReporter& report, RunCut cut, FunctionRef<void(RowRange, RowFinished)> body) {
  std::atomic<bool> stopped = false;
  std::atomic<int> count = 0;
  // The calling thread reports the rows in their order, one report for each row finished by any thread: the k-th
  // report (from 0) says row First + k and count k + 1, once k + 1 rows are done. So the reports are the same
  // whichever thread did which row, shared or not.
  int reported = 0;
  const auto catchUp = [&] {
    const int done = count.load(std::memory_order_relaxed);
    for (; reported < done && !stopped; ++reported) {
      if (!report({rows.First + reported, reported + 1, rows.Count()})) stopped = true;
    }
  };
  const auto run = [&](RowRange block, bool caller) {
    const auto finished = [&](int) {
      count.fetch_add(1, std::memory_order_relaxed);
      if (caller) catchUp();
      return !stopped;
    };
    try {
      body(block, finished);
    } catch (...) {
      stopped = true;
      throw;
    }
  };

  const int threads = t_InParallel ? 1 : GetOmpMaxThreads();
  if (std::min(rows.Count(), threads) <= 1) {
    run(rows, true);
    return !stopped;
  }
  StartHelpers(threads - 1);
  const int limit = GetOmpMaxThreads();
  // The calling thread takes the first row alone, which tells what the rest would cost it; a block's own setup makes
  // that row look dearer, which only errs towards sharing. Cutting the runs there changes no result. It is the
  // loop's work like any other, so loops inside it run on this thread.
  const auto start = std::chrono::steady_clock::now();
  {
    const ParallelScope scope(0, limit);
    run({rows.First, rows.First + 1}, true);
  }
  if (stopped) return false;
  const RowRange rest(rows.First + 1, rows.End);
  const std::chrono::nanoseconds firstRow = std::chrono::steady_clock::now() - start;
  const std::int64_t alone = std::int64_t{firstRow.count()} * rest.Count();
  const int team = WorthThreads(alone, std::min(threads, rest.Count()));
  if (team <= 1 || !WorthTheWait(alone, team)) {
    const ParallelScope scope(0, limit);
    run(rest, true);
    return !stopped;
  }

  const int runRows = RunRows(rest.Count(), team, cut);
  std::atomic<std::int64_t> next = rest.First;  // 64 bits: each thread takes one run past the end.
  ExceptionRelay relay;
  // Only the team that the work is worth: each helper woken costs a core for a while, and one that comes late only
  // takes a run that the others would have done.
  std::chrono::steady_clock::time_point callerDone;
  ShareWithHelpers(team - 1, [&](int thread) {
    const ParallelScope scope(thread, limit);
    const bool caller = thread == 0;
    relay.Run([&] {
      while (!stopped) {
        const std::int64_t first = next.fetch_add(runRows, std::memory_order_relaxed);
        if (first >= rest.End) break;
        run({static_cast<int>(first), static_cast<int>(std::min<std::int64_t>(first + runRows, rest.End))}, caller);
      }
    });
    if (caller) callerDone = std::chrono::steady_clock::now();
  });
  NoteTeamWait(std::chrono::steady_clock::now() - callerDone);
  relay.Rethrow();
  // The rows that the other threads finished after the calling thread's last.
  catchUp();
  return !stopped;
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

int GetOmpMaxThreads() { return t_MaxThreads > 0 ? t_MaxThreads : DefaultThreads(); }

int GetOmpThreadNum() { return t_ThreadNum; }

void SetOmpMaxThreads(int threads) { t_MaxThreads = std::clamp(threads, 1, kMostTeam); }

int GetProcessorCount() { return CountProcessors(); }

void RunInParallel(int count, FunctionRef<void(int)> task) {
  ExceptionRelay relay;
  const int threads = t_InParallel ? 1 : GetOmpMaxThreads();
  if (std::min(count, threads) <= 1) {
    for (int i = 0; i < count; ++i) RunTaskAlone(relay, task, i);
    relay.Rethrow();
    return;
  }
  StartHelpers(threads - 1);
  // Tasks, such as the bands of an effect, are shared at once, the calling thread starting on task 0: timing one
  // alone first would run a whole task before any other begins, and helpers that do not come cost the calling thread
  // nothing but its wake-up calls.
  const int team = std::min(count, threads);
  // The threads take the tasks as they come free, the calling thread first its own task 0, so that the threads that
  // are awake take the tasks of one that waits for a core.
  std::atomic<int> next = 1;  // Task 0 is the calling thread's.
  std::chrono::steady_clock::time_point callerDone;
  const int limit = GetOmpMaxThreads();
  ShareWithHelpers(team - 1, [&](int thread) {
    const ParallelScope scope(thread, limit);
    const bool caller = thread == 0;
    if (caller) relay.Run([&] { task(0); });
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) relay.Run([&] { task(i); });
    if (caller) callerDone = std::chrono::steady_clock::now();
  });
  NoteTeamWait(std::chrono::steady_clock::now() - callerDone);
  relay.Rethrow();
}

bool ForEachBlock(RowRange rows, const RowReporter& report, FunctionRef<void(RowRange, RowFinished)> body) {
  return ShareRows(rows, report, kBlockCut, body);
}

bool ForEachRow(RowRange rows, const RowReporter& report, FunctionRef<void(int)> body) {
  return ShareRows(rows, report, kRowCut, [&](RowRange block, RowFinished finished) {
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
