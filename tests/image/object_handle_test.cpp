/*
 * Checks shared ownership in ObjectHandle by counting the deaths of the objects behind it. Copies
 * and assignments raise the use count; Release, Reset, reassignment and the end of a scope lower
 * it, and the death counter shows when the last holder has let go.
 */
#include "platform/object_handle.h"

#include <atomic>
#include <thread>
#include <vector>

#include "support/images.h"

namespace qor {
namespace {

struct Transform {
  virtual ~Transform() = default;
};

// Counts its deaths, which must come through the base's virtual destructor.
struct CountedTransform : Transform {
  explicit CountedTransform(std::atomic<int>& deaths) : Deaths(deaths) {}
  ~CountedTransform() override { ++Deaths; }
  // A reference, so the counter must outlive the handles; each test declares it before them.
  std::atomic<int>& Deaths;
};

TEST(ObjectHandle, AssignmentSharesAndTheLastHandleDeletes) {
  std::atomic<int> deaths = 0;
  ObjectHandle<Transform> first = std::make_shared<CountedTransform>(deaths);
  ObjectHandle<Transform> second = first;
  EXPECT_EQ(first.GetUseCount(), 2);
  first = second;
  second = *&second;
  EXPECT_EQ(first.GetUseCount(), 2);
  EXPECT_EQ(first, second);

  ObjectHandle<Transform> other = std::make_shared<CountedTransform>(deaths);
  second = other;  // Lets go of the first object's second holder only.
  EXPECT_EQ(first.GetUseCount(), 1);
  EXPECT_EQ(other.GetUseCount(), 2);
  EXPECT_EQ(deaths, 0);
  // The first object had one holder left, so this assignment deletes it.
  first = other;
  EXPECT_EQ(deaths, 1);
  first.Release();
  second.Reset();
  other = ObjectHandle<Transform>();
  EXPECT_EQ(deaths, 2);
  EXPECT_TRUE(other.IsNull());
}

TEST(ObjectHandle, HandlesMayBeCopiedOnManyThreads) {
  std::atomic<int> deaths = 0;
  ObjectHandle<Transform> shared = std::make_shared<CountedTransform>(deaths);
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    // Capturing by value gives each thread its own holder, so the threads contend on the use count
    // and not on one handle.
    threads.emplace_back([shared] {
      ObjectHandle<Transform> local;
      for (int i = 0; i < 10000; ++i) {
        local = shared;
        ObjectHandle<Transform> copy = local;
        local.Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(shared.GetUseCount(), 1);
  shared.Release();
  EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace qor
