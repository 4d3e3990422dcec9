/*
 * Tests the debug trace, the timers that write to it and the table of feature switches. A capture
 * object installs itself as the trace sink, so whatever DebugTrace and DeltaTimer emit ends up as
 * lines that the tests can match. The sink and the switches are global state, which is why the
 * capture clears the one and the switch test resets the other.
 */
#include "platform/trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/feature_switches.h"

namespace qor {
namespace {

using testing::ElementsAre;

// Collects what is traced while it lives.
class TraceCapture {
 public:
  TraceCapture() {
    // The sink holds this object's address, so the capture must stay where it was made. Each text
    // is copied, because a string_view does not own its characters.
    SetTraceSink([this](std::string_view text) { m_Lines.emplace_back(text); });
  }
  // The destructor's body runs before the members are destroyed, so the sink is gone before
  // m_Lines is.
  ~TraceCapture() { SetTraceSink({}); }
  const std::vector<std::string>& Lines() const { return m_Lines; }

 private:
  std::vector<std::string> m_Lines;
};

// std::regex, since GoogleTest's own matcher knows no character classes on every platform.
testing::AssertionResult Matches(const std::string& text, const char* pattern) {
  // regex_match wants the whole text to fit, so the closing newline is checked too.
  if (std::regex_match(text, std::regex(pattern))) return testing::AssertionSuccess();
  return testing::AssertionFailure() << '"' << text << "\" does not match " << pattern;
}

int MillisecondsIn(const std::string& line, std::size_t from = 0) {
  // Parsing starts after the first colon at or past `from`; stoi skips the padding blanks and
  // stops at the unit, so "ReadDIBFromDisk:    23 ms" gives 23.
  return std::stoi(line.substr(line.find(':', from) + 1));
}

TEST(DebugTrace, FormatsAndCutsLongMessages) {
  const TraceCapture capture;
  DebugTrace("Scaled Param = %d\n", 42);
  DebugTrace("%s", std::string(5000, 'x').c_str());
  ASSERT_EQ(capture.Lines().size(), 2u);
  EXPECT_EQ(capture.Lines()[0], "Scaled Param = 42\n");
  EXPECT_EQ(capture.Lines()[1], std::string(4095, 'x'));
}

TEST(DeltaTimer, TracesItsTotalWhenALabelledTimerEnds) {
  const TraceCapture capture;
  {
    const DeltaTimer timer("ReadDIBFromDisk");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  { const DeltaTimer silent; }
  ASSERT_EQ(capture.Lines().size(), 1u) << "an unlabelled timer says nothing when it ends";
  // "%s: %5d ms\n": the milliseconds right-aligned in five places.
  EXPECT_TRUE(Matches(capture.Lines()[0], "ReadDIBFromDisk: [ 0-9]{5} ms\n"));
  EXPECT_GE(MillisecondsIn(capture.Lines()[0]), 20);
}

TEST(DeltaTimer, PrintsSubLabelsAndTheTimeSinceTheMark) {
  const TraceCapture capture;
  DeltaTimer timer;
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  // The first flag adds the time since the mark in brackets; the second then moves the mark to
  // now.
  timer.Print("demosaic", true, true);
  timer.Print("denoise", true);
  timer.Print();
  ASSERT_EQ(capture.Lines().size(), 3u);
  EXPECT_TRUE(Matches(capture.Lines()[0], "DeltaTimer \\(demosaic\\): [ 0-9]{5} ms \\([ 0-9]{5} ms\\)\n"));
  EXPECT_TRUE(Matches(capture.Lines()[1], "DeltaTimer \\(denoise\\): [ 0-9]{5} ms \\([ 0-9]{5} ms\\)\n"));
  EXPECT_TRUE(Matches(capture.Lines()[2], "DeltaTimer: [ 0-9]{5} ms\n"));
  const std::string& first = capture.Lines()[0];
  EXPECT_GE(std::stoi(first.substr(first.rfind('(') + 1)), 15) << "the mark starts at the start";
  const std::string& second = capture.Lines()[1];
  // The total still contains the 15 ms sleep, while the bracketed time counts only from the first
  // Print.
  EXPECT_LT(std::stoi(second.substr(second.rfind('(') + 1)), MillisecondsIn(second))
      << "the reset moved the mark past the start";

  timer.Reset();
  EXPECT_LT(timer.GetSecondsSinceStart(), 0.015f);
}

TEST(FeatureSwitches, StartAllOnButFourAndCanBeReset) {
  std::vector<int> off;
  for (int index = 0; index < kFeatureSwitchCount; ++index) {
    if (GetFeatureSwitch(index) == 0) off.push_back(index);
  }
  EXPECT_THAT(off, ElementsAre(50, 55, 63, 85));
  EXPECT_EQ(GetFeatureSwitch(kFeatureOpenCL), 1);
  // An index outside the table, on either side, reads as off.
  EXPECT_EQ(GetFeatureSwitch(-1), 0);
  EXPECT_EQ(GetFeatureSwitch(kFeatureSwitchCount), 0);

  g_FeatureSwitches[3] = 0;
  g_FeatureSwitches[55] = 1;
  ClearDefaultOffFeatureSwitches();
  EXPECT_EQ(GetFeatureSwitch(55), 0);
  EXPECT_EQ(GetFeatureSwitch(3), 0) << "only the four are touched";
  // Unlike the call above, this restores the whole table, so later tests find the defaults again.
  InitFeatureSwitches();
  EXPECT_EQ(GetFeatureSwitch(3), 1);
  EXPECT_EQ(GetFeatureSwitch(55), 0);
}

}  // namespace
}  // namespace qor
