#include "image/row_driver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(RowDriver, VisitsEveryRowOnceWhateverTheThreads) {
  for (const int threads : {1, 2, 3, 8}) {
    for (const RowRange rows : {RowRange(0), RowRange(1), RowRange(5, 6), RowRange(3, 40)}) {
      std::vector<std::atomic<int>> visits(40);
      EXPECT_TRUE(WithThreads(threads, [&] { return ForEachRow(rows, {}, [&](int y) { ++visits.at(y); }); }));
      for (int y = 0; y < 40; ++y) EXPECT_EQ(visits[y], y >= rows.First && y < rows.End) << threads << " " << y;
    }
  }
}

TEST(RowDriver, SharesRowsThatAreDearEnoughAndCoversThemInAdjacentRuns) {
  // Rows of 5 ms each are worth waking the team for, however long teams have lately taken to come: the calling thread
  // runs the first alone, the others share the rest, and the runs still cover every row once.
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> elsewhere = 0;
  std::vector<std::atomic<int>> visits(9);
  std::vector<RowRange> runs;
  std::mutex mutex;
  EXPECT_TRUE(WithThreads(3, [&] {
    return ForEachBlock(RowRange(2, 9), {}, [&](RowRange block, RowFinished finished) {
      {
        const std::lock_guard lock(mutex);
        runs.push_back(block);
      }
      for (int y = block.First; y < block.End; ++y) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        elsewhere += std::this_thread::get_id() != caller;
        ++visits.at(y);
        if (!finished(y)) return;
      }
    });
  }));
  EXPECT_GT(elsewhere, 0);
  for (int y = 0; y < 9; ++y) EXPECT_EQ(visits[y], y >= 2) << y;
  std::ranges::sort(runs, {}, &RowRange::First);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front(), RowRange(2, 3));
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i].First, runs[i - 1].End);
  EXPECT_EQ(runs.back().End, 9);
}

TEST(RowDriver, TakesTheHostsThreadLimitFromTheEnvironment) {
  const char* limit = std::getenv("OMP_NUM_THREADS");
  if (limit == nullptr) GTEST_SKIP() << "run by its own test entry, with OMP_NUM_THREADS set";
  std::thread([&] { EXPECT_EQ(GetOmpMaxThreads(), std::atoi(limit)); }).join();
}

TEST(RowDriver, OnlyTheCallingThreadReportsAndItsCancelStopsTheRest) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> visits = 0;
  bool othersReported = false;
  const RowReporter report = [&](RowsDone done) {
    othersReported |= std::this_thread::get_id() != caller;
    return done.Count < 3;
  };
  EXPECT_FALSE(WithThreads(4, [&] {
    return ForEachRow(4000, report, [&](int) {
      ++visits;
      std::this_thread::yield();
    });
  }));
  EXPECT_FALSE(othersReported);
  EXPECT_LT(visits, 4000);

  ProgressLog log;
  EXPECT_TRUE(ForEachRowInOrder(RowRange(2, 5), ByRow(log.Get(), 9), [](int) {}));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{2, 9}, {3, 9}, {4, 9}}));
  ProgressLog percent;
  EXPECT_TRUE(WithThreads(1, [&] { return ForEachRow(4, ByPercent(percent.Get(0.5, 1)), [](int) {}); }));
  EXPECT_EQ(percent.Calls(), (std::vector<ProgressLog::Call>{{62, 100}, {75, 100}, {87, 100}, {100, 100}}));
}

// Rows dear enough to be shared, so that the workers join in.
constexpr auto DearRow = [](int = 0) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };

TEST(RowDriver, ReportsEachRowInOrderHoweverTheRowsAreShared) {
  using Calls = std::vector<ProgressLog::Call>;
  const Calls inOrder{{2, 9}, {3, 9}, {4, 9}, {5, 9}, {6, 9}, {7, 9}, {8, 9}};
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    ProgressLog whole;
    EXPECT_TRUE(WithThreads(threads, [&] { return ForEachRow(RowRange(2, 9), ByRow(whole.Get(), 9), DearRow); }));
    EXPECT_EQ(whole.Calls(), inOrder);
    ProgressLog counts;
    EXPECT_TRUE(WithThreads(threads, [&] {
      return ForEachBlock(RowRange(2, 9), ByCount(counts.Get()), [](RowRange block, RowFinished finished) {
        for (int y = block.First; y < block.End; ++y) {
          DearRow();
          if (!finished(y)) return;
        }
      });
    }));
    EXPECT_EQ(counts.Calls(), (Calls{{1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}, {7, 7}}));
    // A cancel at a report is the last report, whichever rows the others had done by then.
    ProgressLog cancelled(3);
    EXPECT_FALSE(WithThreads(threads, [&] { return ForEachRow(RowRange(2, 9), ByRow(cancelled.Get(), 9), DearRow); }));
    EXPECT_EQ(cancelled.Calls(), Calls(inOrder.begin(), inOrder.begin() + 4));
  }
}

TEST(RowDriver, NumbersTheThreadsOfATeamFromZeroOnTheCallingThread) {
  // Per-thread scratch is picked by the thread's number, so within a loop each thread has its own below the team size.
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::pair<std::thread::id, int>> seen;
  EXPECT_TRUE(WithThreads(4, [&] {
    return ForEachBlock(40, {}, [&](RowRange block, RowFinished finished) {
      for (int y = block.First; y < block.End; ++y) {
        DearRow();
        {
          const std::lock_guard lock(mutex);
          seen.emplace_back(std::this_thread::get_id(), GetOmpThreadNum());
        }
        if (!finished(y)) return;
      }
    });
  }));
  EXPECT_EQ(GetOmpThreadNum(), 0);
  for (const auto& [thread, number] : seen) {
    ASSERT_GE(number, 0);
    ASSERT_LT(number, 4);
    EXPECT_EQ(number == 0, thread == caller);
    for (const auto& [other, otherNumber] : seen) EXPECT_EQ(thread == other, number == otherNumber);
  }

  // The limit is the calling thread's own.
  const auto elsewhere = [] {
    int threads = 0;
    std::thread([&] { threads = GetOmpMaxThreads(); }).join();
    return threads;
  };
  const int processDefault = elsewhere();
  EXPECT_GE(processDefault, 1);
  const ScopedThreads limited(processDefault + 1);
  EXPECT_EQ(GetOmpMaxThreads(), processDefault + 1);
  EXPECT_EQ(elsewhere(), processDefault);
}

TEST(RowDriver, WorkInsideAShareKeepsItsThreadsNumberAndTheCallersLimit) {
  // Scratch sized by GetOmpMaxThreads() and picked by GetOmpThreadNum() inside a share, or inside a task or loop run
  // there, finds a slot of its own on every thread of the team: a limit above the helpers' own default and a task run
  // in place on a helper both break that if the share does not carry the caller's numbers.
  int processDefault = 0;
  std::thread([&] { processDefault = GetOmpMaxThreads(); }).join();
  const int limit = std::min(processDefault + 2, 257);
  const std::thread::id caller = std::this_thread::get_id();
  struct Seen {
    std::thread::id Thread;
    int Number, Limit, InTask, InLoop;
  };
  std::mutex mutex;
  std::vector<Seen> seen;
  EXPECT_TRUE(WithThreads(limit, [&] {
    return ForEachBlock(24, {}, [&](RowRange block, RowFinished finished) {
      for (int y = block.First; y < block.End; ++y) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Seen row{std::this_thread::get_id(), GetOmpThreadNum(), GetOmpMaxThreads(), -1, -1};
        RunInParallel(3, [&](int task) {
          if (task == 1) row.InTask = GetOmpThreadNum();
        });
        ForEachRow(RowRange(0, 1), [&](int) { row.InLoop = GetOmpThreadNum(); });
        {
          const std::lock_guard lock(mutex);
          seen.push_back(row);
        }
        if (!finished(y)) return;
      }
    });
  }));
  EXPECT_TRUE(std::ranges::any_of(seen, [&](const Seen& row) { return row.Thread != caller; })) << "no helper came";
  for (const Seen& row : seen) {
    EXPECT_EQ(row.Limit, limit) << row.Number;
    EXPECT_LT(row.Number, limit);
    EXPECT_EQ(row.InTask, row.Number);
    EXPECT_EQ(row.InLoop, row.Number);
  }
  EXPECT_EQ(GetOmpMaxThreads(), processDefault);

  // No limit goes past the most threads that a team can have, however much is asked.
  const ScopedThreads huge(1 << 30);
  EXPECT_EQ(GetOmpMaxThreads(), 257);
}

TEST(RowDriver, AwakeThreadsTakeOverTheShareOfAThreadThatIsHeld) {
  // The first worker to come is held before its first run until every row outside that run is done, which can only
  // happen when the rows are handed out as threads come free rather than cut into one fixed share a thread.
  constexpr int kRows = 60;
  const std::thread::id caller = std::this_thread::get_id();
  for (const bool blocks : {false, true}) {
    SCOPED_TRACE(blocks ? "blocks" : "rows");
    std::atomic<int> visited = 0;
    std::atomic<bool> holding = false;
    std::atomic<bool> othersFinished = false;
    const auto holdFirstWorker = [&](RowRange run) {
      if (std::this_thread::get_id() == caller || holding.exchange(true)) return;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (visited < kRows - run.Count() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      othersFinished = visited == kRows - run.Count();
    };
    const auto row = [&](int) {
      DearRow();
      ++visited;
    };
    EXPECT_TRUE(WithThreads(3, [&] {
      if (!blocks) {
        return ForEachRow(kRows, {}, [&](int y) {
          holdFirstWorker(RowRange(y, y + 1));
          row(y);
        });
      }
      return ForEachBlock(kRows, {}, [&](RowRange block, RowFinished finished) {
        holdFirstWorker(block);
        for (int y = block.First; y < block.End; ++y) {
          row(y);
          if (!finished(y)) return;
        }
      });
    }));
    EXPECT_TRUE(holding);
    EXPECT_TRUE(othersFinished);
    EXPECT_EQ(visited, kRows);
  }
}

TEST(RowDriver, ThrowsOnTheCallingThreadAndRunsNestedLoopsInPlace) {
  EXPECT_THROW(WithThreads(4,
                           [] {
                             return ForEachRow(100, {}, [](int y) {
                               if (y == 77) throw std::runtime_error("row");
                             });
                           }),
               std::runtime_error);

  // Dear rows inside a task stay on its thread too, for three tasks as for two.
  const std::thread::id caller = std::this_thread::get_id();
  for (const int tasks : {2, 3}) {
    SCOPED_TRACE(tasks);
    std::atomic<int> inner = 0;
    std::atomic<int> elsewhere = 0;
    std::atomic<bool> firstOnCaller = false;
    WithThreads(3, [&] {
      RunInParallel(tasks, [&](int task) {
        const std::thread::id own = std::this_thread::get_id();
        if (task == 0) firstOnCaller = own == caller;
        ForEachRow(10, [&](int) {
          DearRow();
          elsewhere += std::this_thread::get_id() != own;
          ++inner;
        });
      });
      return true;
    });
    EXPECT_TRUE(firstOnCaller);
    EXPECT_EQ(inner, 10 * tasks);
    EXPECT_EQ(elsewhere, 0);
  }
}

TEST(RowDriver, TasksGoToTheThreadsAsTheyComeFree) {
  // Tasks of 5 ms are worth a team. The first worker to take one is held until every other task is done, which can only
  // happen when the tasks are handed out as threads come free rather than dealt out one fixed share a thread.
  constexpr int kTasks = 12;
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::atomic<int>> runs(kTasks);
  std::atomic<int> done = 0;
  std::atomic<bool> holding = false;
  std::atomic<bool> othersFinished = false;
  std::atomic<bool> firstOnCaller = false;
  WithThreads(3, [&] {
    RunInParallel(kTasks, [&](int task) {
      if (task == 0) firstOnCaller = std::this_thread::get_id() == caller;
      if (std::this_thread::get_id() != caller && !holding.exchange(true)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (done < kTasks - 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        othersFinished = done == kTasks - 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++runs[task];
      ++done;
    });
    return true;
  });
  EXPECT_TRUE(firstOnCaller);
  EXPECT_TRUE(holding);
  EXPECT_TRUE(othersFinished);
  for (int task = 0; task < kTasks; ++task) EXPECT_EQ(runs[task], 1) << task;
}

TEST(RowDriver, ATaskThatThrowsLetsTheOthersRunAndIsThrownOnTheCallingThread) {
  // Light tasks and dear ones; task 0 throwing as well as a later one.
  for (const int dearMs : {0, 3}) {
    for (const int thrower : {0, 5}) {
      SCOPED_TRACE(testing::Message() << dearMs << " ms, task " << thrower << " throws");
      std::vector<std::atomic<int>> runs(8);
      EXPECT_THROW(WithThreads(3,
                               [&] {
                                 RunInParallel(8, [&](int task) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(dearMs));
                                   ++runs[task];
                                   if (task == thrower) throw std::runtime_error("task");
                                 });
                                 return true;
                               }),
                   std::runtime_error);
      for (int task = 0; task < 8; ++task) EXPECT_EQ(runs[task], 1) << task;
    }
  }
}

}  // namespace
}  // namespace qor
