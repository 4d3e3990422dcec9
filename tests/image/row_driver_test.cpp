#include "image/row_driver.h"

#include <atomic>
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

TEST(RowDriver, ThrowsOnTheCallingThreadAndRunsNestedLoopsInPlace) {
  EXPECT_THROW(WithThreads(4,
                           [] {
                             return ForEachRow(100, {}, [](int y) {
                               if (y == 77) throw std::runtime_error("row");
                             });
                           }),
               std::runtime_error);

  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> inner = 0;
  std::atomic<int> elsewhere = 0;
  std::atomic<bool> firstOnCaller = false;
  WithThreads(3, [&] {
    RunInParallel(3, [&](int task) {
      const std::thread::id own = std::this_thread::get_id();
      if (task == 0) firstOnCaller = own == caller;
      ForEachRow(10, [&](int) {
        elsewhere += std::this_thread::get_id() != own;
        ++inner;
      });
    });
    return true;
  });
  EXPECT_TRUE(firstOnCaller);
  EXPECT_EQ(inner, 30);
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
}  // namespace qor
