// QorFX.ax, made by COM from its registration, between the system's own filters: a file of raw 24-bit frames that
// the test writes, read by the system's file reader and AVI splitter, and the frames taken by the system's sample
// grabber in front of its null renderer. Every effect kind, resize mode and angle on a lopsided frame of odd width;
// seeks, pauses and stops while frames stream; settings changed meanwhile; the time stamp after a seek.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "system_graph.h"

namespace qor::testing_graph {
namespace {

AutoLevelsBlock kLevels = {2.0, 3.0};
ToneAdjustBlock kTone = {12, 230, 10, 5, 1.6};
AmountBlock kAmount = {70};
FlipBlock kFlip = {1, 0};
StainedGlassBlock kGlass = {400};
HSLBlock kHSL = {30, -25, 10};

// Byte c of output pixel (x, y from the bottom) of frame f, worked out by hand where that is short.
using ByHand = int (*)(int f, int x, int y, int c);

struct GraphCase {
  const char* Name;
  Settings Values;
  SIZE OutputSize;
  ByHand Independent = nullptr;
};

const GraphCase kCases[] = {
    {"NoSteps", {}, {7, 5}, [](int f, int x, int y, int c) { return int{ClipByte(f, x, y, c)}; }},
    {"AutoLevels", One(kEffectAutoLevels, &kLevels), {7, 5}},
    {"ToneAdjust", One(kEffectToneAdjust, &kTone), {7, 5}},
    {"Negative",
     One(kEffectNegative, nullptr),
     {7, 5},
     [](int f, int x, int y, int c) { return 255 - ClipByte(f, x, y, c); }},
    {"Soften", One(kEffectSoften, &kAmount), {7, 5}},
    {"Sharpen", One(kEffectSharpen, &kAmount), {7, 5}},
    {"Flip",
     One(kEffectFlip, &kFlip),
     {7, 5},
     [](int f, int x, int y, int c) { return int{ClipByte(f, kClipWidth - 1 - x, y, c)}; }},
    {"Crosshatch", One(kEffectCrosshatch, nullptr), {7, 5}},
    {"EdgeDetect", One(kEffectEdgeDetect, nullptr), {7, 5}},
    {"Pencil", One(kEffectPencil, nullptr), {7, 5}},
    {"StainedGlass", One(kEffectStainedGlass, &kGlass), {7, 5}},
    {"HSL", One(kEffectHSL, &kHSL), {7, 5}},
    {"Stretch", Resized(9, 4, kResizeStretch), {9, 4}},
    {"CropOrPad", Resized(5, 8, kResizeCropOrPad), {5, 8}},
    {"Letterbox", Resized(11, 3, kResizeLetterbox), {11, 3}},
    {"Fill", Resized(3, 5, kResizeFill), {3, 5}},
    {"Angle90", Turned(90, false), {7, 5}},
    {"Angle180",
     Turned(180, false),
     {7, 5},
     [](int f, int x, int y, int c) { return int{ClipByte(f, kClipWidth - 1 - x, kClipHeight - 1 - y, c)}; }},
    {"Angle270", Turned(270, false), {7, 5}},
    {"Angle90Kept", Turned(90, true), {5, 7}},
};

class SystemFilters : public SystemGraph, public testing::WithParamInterface<GraphCase> {};

TEST_P(SystemFilters, RunToTheEndWithThePipelinesPixels) {
  const GraphCase& c = GetParam();
  FramePipeline reference;
  Apply(c.Values, reference);
  Connect();
  if (HasFatalFailure()) return;
  // The splitter hands the clip's frames on as they are in the file.
  EXPECT_EQ(m_InputHeader.biWidth, kClipWidth);
  EXPECT_EQ(m_InputHeader.biHeight, kClipHeight);
  EXPECT_EQ(m_OutputHeader.biWidth, c.OutputSize.cx);
  EXPECT_EQ(m_OutputHeader.biHeight, c.OutputSize.cy);
  RunToCompletion();
  const std::vector<Grabbed> frames = m_Collector.Frames();
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kClipFrames));
  const FrameSettings settings = reference.CopySettings();
  for (int i = 0; i < kClipFrames; ++i) {
    EXPECT_EQ(frames[i].Start, i * kFrameTime);
    ASSERT_EQ(frames[i].Bytes, Expected(settings, i)) << "frame " << i;
    if (c.Independent == nullptr) continue;
    std::vector<BYTE> byHand(kClipBytes, 0);
    for (int y = 0; y < kClipHeight; ++y) {
      for (int x = 0; x < kClipWidth; ++x) {
        for (int k = 0; k < 3; ++k) byHand[y * kClipStride + 3 * x + k] = static_cast<BYTE>(c.Independent(i, x, y, k));
      }
    }
    ASSERT_EQ(frames[i].Bytes, byHand) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(QorFX, SystemFilters, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GraphCase>& info) { return std::string(info.param.Name); });

TEST_F(SystemGraph, SettingsChangedFromAnotherThreadNeverTearAFrame) {
  EffectStep negative[] = {{kEffectNegative, nullptr}};
  EffectStep flipped[] = {{kEffectFlip, &kFlip}, {kEffectNegative, nullptr}};
  const EffectSettings a = {1, negative, 0};
  const EffectSettings b = {2, flipped, 30};
  ASSERT_EQ(m_Effects->SetEffects(&a), S_OK);
  Connect();
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int i = 0; !done; ++i) {
      m_Effects->SetEffects(i % 2 == 0 ? &b : &a);
      if (i % 64 == 0) m_Stamp->SetPosition(i % 10);  // Settings that the frame does not show change as well.
      std::this_thread::yield();
    }
  });
  RunToCompletion();
  done = true;
  changer.join();
  FramePipeline withA, withB;
  withA.SetEffects(a);
  withB.SetEffects(b);
  const std::vector<Grabbed> frames = m_Collector.Frames();
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kClipFrames));
  for (int i = 0; i < kClipFrames; ++i) {
    const bool isA = frames[i].Bytes == Expected(withA.CopySettings(), i);
    EXPECT_TRUE(isA || frames[i].Bytes == Expected(withB.CopySettings(), i)) << "frame " << i << " is neither list's";
  }
}

TEST_F(SystemGraph, PausesSeeksAndStopsWhileFramesStream) {
  EffectStep negative[] = {{kEffectNegative, nullptr}};
  const EffectSettings list = {1, negative, 0};
  ASSERT_EQ(m_Effects->SetEffects(&list), S_OK);
  Connect(false);  // In real time, so that the frames are still coming when the graph changes state.
  FramePipeline reference;
  reference.SetEffects(list);
  const FrameSettings settings = reference.CopySettings();
  const auto waitForFrames = [&](std::size_t count) {
    for (int i = 0; i < 400 && m_Collector.Frames().size() < count; ++i) Sleep(10);
    return m_Collector.Frames().size() >= count;
  };

  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  ASSERT_TRUE(waitForFrames(3));
  ASSERT_TRUE(SUCCEEDED(m_Control->Pause()));
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  // Seeking while running flushes the frames on their way and starts a new segment at the new position.
  LONGLONG position = 40 * kFrameTime;
  ASSERT_EQ(m_Seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  m_Collector.Clear();
  long code = 0;
  ASSERT_EQ(m_Events->WaitForCompletion(20000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  const std::vector<Grabbed> frames = m_Collector.Frames();
  ASSERT_FALSE(frames.empty());
  // Times count from the segment's start.
  EXPECT_EQ(frames.back().Start, (kClipFrames - 1 - 40) * kFrameTime);
  for (const Grabbed& frame : frames) {
    const int number = 40 + static_cast<int>(frame.Start / kFrameTime);
    EXPECT_EQ(frame.Bytes, Expected(settings, number)) << "frame " << number;
  }

  // Stopped while frames stream, and run again from the start.
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  position = 0;
  ASSERT_EQ(m_Seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  m_Collector.Clear();
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  ASSERT_TRUE(waitForFrames(2));
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  for (const Grabbed& frame : m_Collector.Frames()) {
    const int number = static_cast<int>(frame.Start / kFrameTime);
    EXPECT_EQ(frame.Bytes, Expected(settings, number)) << "frame " << number;
  }
}

TEST_F(SystemGraph, AHostAsksForTheCurrentImageFromTheStreamingThreadWhileTheFilterStops) {
  // The grabber's callback runs inside the filter's delivery of a frame. Another thread stops the graph, and so the
  // filter, which then waits for that frame while it holds its state; the callback's question must be answered
  // meanwhile.
  ASSERT_EQ(m_Rotate->SetAngle(90), S_OK);
  Connect();
  std::thread stopper;
  std::atomic<int> asked{0};
  std::atomic<bool> answered{false};
  HRESULT answer = E_PENDING;
  int size = 0;
  m_Collector.OnSample = [&] {
    if (asked++ != 0) return;
    stopper = std::thread([&] { m_Control->Stop(); });
    Sleep(300);  // Time for the stop to take the filter's state and wait for this frame.
    answer = m_Rotate->GetCurrentImage(&size, nullptr);
    answered = true;
  };
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  for (int i = 0; i < 1000 && !answered; ++i) Sleep(10);
  if (!answered) {
    stopper.detach();  // Stuck with the stop; the watchdog ends the run.
    FAIL() << "the question waits for the stop, which waits for the frame";
  }
  stopper.join();
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  m_Collector.OnSample = nullptr;
  EXPECT_EQ(answer, S_OK);
  EXPECT_EQ(size, kClipBytes);
}

TEST_F(SystemGraph, TheTimeStampShowsThePositionInTheStreamAfterASeek) {
  // Large enough for the text: the clip stretched to 121 x 41.
  FramePipeline reference;
  Apply({.Resize = std::array{121, 41, int{kResizeStretch}}}, reference);
  ASSERT_EQ(m_Stamp->SetEnabled(1), S_OK);
  ASSERT_EQ(m_Stamp->SetPosition(8), S_OK);
  ASSERT_EQ(m_Stamp->SetDuration(kClipFrames * kFrameTime), S_OK);
  reference.EditTimeStamp([](TimeStampSettings& stamp) {
    stamp.Enabled = 1;
    stamp.Position = 8;
    stamp.Duration = kClipFrames * kFrameTime;
  });
  Connect();
  // From frame 50, 2 s into the clip: the samples' own times start at 0 again.
  LONGLONG position = 50 * kFrameTime;
  ASSERT_EQ(m_Seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  RunToCompletion();
  const std::vector<Grabbed> frames = m_Collector.Frames();
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kClipFrames - 50));
  const FrameSettings settings = reference.CopySettings();
  for (const Grabbed& frame : frames) {
    const int number = 50 + static_cast<int>(frame.Start / kFrameTime);
    // "00:00:02/00:00:02": the frame's place in the clip, then the clip's length.
    const std::vector<BYTE> expected = Expected(settings, number, number * kFrameTime);
    EXPECT_EQ(frame.Bytes, expected) << "frame " << number;
    EXPECT_NE(frame.Bytes, Expected(settings, number, frame.Start)) << "the stamp must not show the sample's own time";
  }
}

}  // namespace
}  // namespace qor::testing_graph
