#include "platform/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace qor {
namespace {

TEST(WorkerPool, EachShareRunsOnceAndTheCallOutlastsEveryShareBegun) {
  for (const int helpers : {0, 1, 3, 20}) {
    SCOPED_TRACE(helpers);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::multiset<int> shares;
    std::atomic<bool> zeroOnCaller = false;
    std::atomic<int> next = 0;
    std::atomic<int> done = 0;
    std::atomic<int> ended = 0;
    int begun = 0;
    ShareWithHelpers(helpers, [&](int share) {
      {
        const std::lock_guard lock(mutex);
        shares.insert(share);
        ++begun;
      }
      if (share == 0) zeroOnCaller = std::this_thread::get_id() == caller;
      for (int item = next++; item < 2000; item = next++) {
        if (item % 100 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++done;
      }
      // A helper that took the last item is still under way when the calling thread runs out of work.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ++ended;
    });
    EXPECT_EQ(done, 2000);
    EXPECT_EQ(ended, begun);
    EXPECT_TRUE(zeroOnCaller);
    EXPECT_EQ(shares.count(0), 1U);
    EXPECT_LE(*shares.rbegin(), helpers);
    for (const int share : shares) EXPECT_EQ(shares.count(share), 1U) << share;
  }
}

TEST(WorkerPool, EachShareRunsInTheCallersRoundingWhateverTheLastCallersWas) {
  // 1 / 3 rounds up or down in its last bit by the rounding mode of the thread that divides.
  const auto third = [] {
    volatile double one = 1.0, three = 3.0;
    return one / three;
  };
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TONEAREST}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(std::fesetround(mode), 0);
    const double expected = third();
    std::atomic<int> wrong = 0;
    std::atomic<int> onHelpers = 0;
    std::atomic<int> next = 0;
    ShareWithHelpers(8, [&](int share) {
      for (int item = next++; item < 200; item = next++) {
        if (std::fegetround() != mode || third() != expected) ++wrong;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      onHelpers += share != 0;
    });
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(onHelpers, 0) << "no helper came";
  }
}

TEST(WorkerPool, CallsFromManyThreadsAtOnceAndFromInsideAShareAllEnd) {
  // Callers contend for fewer helpers than they ask for, and a share may itself share its work: none waits for a
  // helper that went to another call.
  std::atomic<long> done = 0;
  std::vector<std::thread> callers;
  callers.reserve(6);
  for (int c = 0; c < 6; ++c) {
    callers.emplace_back([&] {
      for (int call = 0; call < 200; ++call) {
        std::atomic<int> next = 0;
        ShareWithHelpers(4, [&](int share) {
          for (int item = next++; item < 64; item = next++) ++done;
          if (share == 1 && call % 10 == 0) ShareWithHelpers(2, [&](int) { ++done; });
        });
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_GE(done, 6L * 200 * 64);
  EXPECT_LE(done, 6L * 200 * 64 + 6 * 20 * 3);
}

}  // namespace
}  // namespace qor
