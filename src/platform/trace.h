// The engine's only diagnostic channel: the debugger output.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

/// Formats like printf, cuts the text at 4095 characters and sends it to the debugger output.
[[gnu::format(gnu_printf, 1, 2)]] void DebugTrace(const char* format, ...);

/// Sends traces to `sink` instead, one at a time; an empty sink restores the default, which is the debugger on Windows
/// and silence elsewhere. The sink must not trace.
void SetTraceSink(std::function<void(std::string_view)> sink);

/// A stopwatch. With a label it traces its total time when it goes out of scope.
class DeltaTimer {
 public:
  explicit DeltaTimer(const char* label = nullptr);
  DeltaTimer(const DeltaTimer&) = delete;
  DeltaTimer& operator=(const DeltaTimer&) = delete;
  ~DeltaTimer();

  /// Traces "label (subLabel): total ms (since the mark ms)", leaving out what is not asked for.
  void Print(const char* subLabel = nullptr, bool withSinceMark = false, bool resetMark = false);
  /// Moves the start and the mark to now.
  void Reset();

  float GetSecondsSinceMark() const;
  float GetSecondsSinceStart() const;

 private:
  using Clock = std::chrono::steady_clock;

  std::optional<std::string> m_Label;
  Clock::time_point m_Start = Clock::now();
  Clock::time_point m_Mark = m_Start;
};

}  // namespace qor
