/*
 * Formats trace messages and hands them to the sink, or to the debugger on Windows when no sink is
 * set. DeltaTimer reports its times through the same path, and a labelled one also prints when it
 * is destroyed.
 */
#include "platform/trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/rounding.h"
#include "platform/win32_types.h"

namespace qor {
namespace {

std::mutex g_SinkLock;
std::function<void(std::string_view)> g_Sink;

void WriteToDebugger([[maybe_unused]] const char* text) {
#ifdef _WIN32
  OutputDebugStringA(text);
#endif
}

}  // namespace

void DebugTrace(const char* format, ...) {
  char text[4096];
  va_list arguments;
  va_start(arguments, format);
  // Longer messages are cut to 4095 characters and stay terminated.
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);

  // The lock is held while the sink runs, so messages arrive one at a time; a sink must not call
  // DebugTrace or SetTraceSink itself.
  const std::lock_guard lock(g_SinkLock);
  g_Sink ? g_Sink(text) : WriteToDebugger(text);
}

void SetTraceSink(std::function<void(std::string_view)> sink) {
  const std::lock_guard lock(g_SinkLock);
  g_Sink = std::move(sink);
}

DeltaTimer::DeltaTimer(const char* label) {
  if (label) m_Label = label;
}

DeltaTimer::~DeltaTimer() {
  if (m_Label) Print();
}

void DeltaTimer::Print(const char* subLabel, bool withSinceMark, bool resetMark) {
  char sinceMark[32] = "";
  if (withSinceMark) std::snprintf(sinceMark, sizeof sinceMark, " (%5d ms)", RoundHalfUp(GetSecondsSinceMark() * 1000));

  const char* label = m_Label ? m_Label->c_str() : "DeltaTimer";
  const int total = RoundHalfUp(GetSecondsSinceStart() * 1000);
  char line[256];
  if (subLabel) {
    std::snprintf(line, sizeof line, "%s (%s): %5d ms%s\n", label, subLabel, total, sinceMark);
  } else {
    std::snprintf(line, sizeof line, "%s: %5d ms%s\n", label, total, sinceMark);
  }
  // Passed as an argument, so a percent sign in a label is not read as a format.
  DebugTrace("%s", line);
  if (resetMark) m_Mark = Clock::now();
}

void DeltaTimer::Reset() { m_Start = m_Mark = Clock::now(); }

float DeltaTimer::GetSecondsSinceMark() const { return std::chrono::duration<float>(Clock::now() - m_Mark).count(); }

float DeltaTimer::GetSecondsSinceStart() const { return std::chrono::duration<float>(Clock::now() - m_Start).count(); }

}  // namespace qor
