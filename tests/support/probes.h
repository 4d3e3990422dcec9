// Watching and disturbing an operation from outside: its progress, threads, allocations and traces.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "image/dib_factory.h"
#include "image/progress.h"
#include "image/row_driver.h"
#include "platform/trace.h"

namespace qor {

/// Records every report, and cancels at one of them (counted from 0), and at that one only.
class ProgressLog {
 public:
  using Call = std::pair<int, int>;

  explicit ProgressLog(int cancelAt = INT_MAX) : m_CancelAt(cancelAt) {}

  Progress Get(double start = 0, double end = 1) { return {&Record, this, start, end}; }
  const std::vector<Call>& Calls() const { return m_Calls; }
  bool Cancelled() const { return std::ssize(m_Calls) > m_CancelAt; }

 private:
  static int Record(void* context, int current, int total) {
    auto& log = *static_cast<ProgressLog*>(context);
    log.m_Calls.emplace_back(current, total);
    return std::ssize(log.m_Calls) - 1 != log.m_CancelAt;
  }

  int m_CancelAt;
  std::vector<Call> m_Calls;
};

/// Cancels at the first report.
inline Progress CancelAtOnce() {
  return {[](void*, int, int) { return 0; }};
}

/// Runs the parallel loops of this thread with so many threads while it lives.
class ScopedThreads {
 public:
  explicit ScopedThreads(int threads) { SetOmpMaxThreads(threads); }
  ~ScopedThreads() { SetOmpMaxThreads(m_Before); }

 private:
  int m_Before = GetOmpMaxThreads();
};

/// The result of `operation()` with so many threads.
template <class Operation>
auto WithThreads(int threads, const Operation& operation) {
  const ScopedThreads scope(threads);
  return operation();
}

/// Makes one allocation of pixels fail, counted from 0, while it lives.
class FailingAllocation {
 public:
  explicit FailingAllocation(int which = 0) : m_Left(which) {
    CDIBFactory::GetInstance()->SetAllocationGate([this](std::size_t) { return m_Left-- != 0; });
  }
  ~FailingAllocation() { CDIBFactory::GetInstance()->SetAllocationGate({}); }

  bool Happened() const { return m_Left < 0; }

 private:
  int m_Left;
};

/// Collects the debugger output while it lives.
class TraceLog {
 public:
  TraceLog() {
    SetTraceSink([this](std::string_view text) { m_Text += text; });
  }
  ~TraceLog() { SetTraceSink({}); }

  const std::string& Text() const { return m_Text; }

 private:
  std::string m_Text;
};

/// Runs `run(progress)` again for each report of a whole run, cancelling at the first report of each distinct
/// position: a run cancelled anywhere must give nothing.
template <class Run>
testing::AssertionResult NothingWhenCancelledAtAnyReport(const std::vector<ProgressLog::Call>& calls, const Run& run) {
  for (int cancelAt = 0; cancelAt < std::ssize(calls); ++cancelAt) {
    if (cancelAt > 0 && calls[cancelAt] == calls[cancelAt - 1]) continue;
    ProgressLog log(cancelAt);
    if (run(log.Get()))
      return testing::AssertionFailure() << "a run cancelled at report " << cancelAt << " gave a result";
  }
  return testing::AssertionSuccess();
}

/// Makes each allocation of pixels of `run()` fail in turn, until a run needs no more: every failed run must give
/// nothing, and the run without a failure must succeed.
template <class Run>
testing::AssertionResult NothingWhenAnyAllocationFails(const Run& run) {
  for (int which = 0;; ++which) {
    const FailingAllocation failing(which);
    const bool gave = static_cast<bool>(run());
    if (!failing.Happened()) {
      return gave ? testing::AssertionSuccess() : testing::AssertionFailure() << "the run without a failure failed";
    }
    if (gave) return testing::AssertionFailure() << "a run whose allocation " << which << " failed gave a result";
  }
}

}  // namespace qor
