// A long run of QorFX.ax between the system's own filters: settings changed from another thread every few frames
// (effect steps, resize, rotation, border, a time stamp in named fonts) and seeks now and then. Once warm, the
// process's memory, handles and drawing objects stay flat. QORFX_SOAK_FRAMES says how many frames (scripts/soak runs
// 10,000); without it the soak is skipped.
#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "system_graph.h"

namespace qor::testing_graph {
namespace {

// What the process holds at one moment.
struct Holdings {
  std::uint64_t PrivateBytes = 0;
  std::uint64_t WorkingSet = 0;
  DWORD Handles = 0;
  int DrawingObjects = 0;
  int Threads = 0;
};

// The handles that the process holds: the system's count where it keeps one, else those that the handle table
// answers for. Handle values are multiples of 4.
DWORD LiveHandles() {
  DWORD counted = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &counted) && counted != 0) return counted;
  DWORD live = 0;
  for (ULONG_PTR value = 4; value < (ULONG_PTR{1} << 18); value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++live;
  }
  return live;
}

// What the process holds once the threads of the last run have ended: the image engine's worker threads belong to
// the streaming thread that used them, and leave some time after it, taking their stacks with them.
Holdings Measure() {
  int threads = LiveThreads();
  for (int wait = 0; wait < 40; ++wait) {
    Sleep(50);
    const int now = LiveThreads();
    if (now == threads && wait >= 4) break;
    threads = now;
  }
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  Holdings held;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
    // The commit charge is the private bytes; some systems fill only the older field.
    held.PrivateBytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
    held.WorkingSet = memory.WorkingSetSize;
  }
  held.Handles = LiveHandles();
  held.DrawingObjects = LiveDrawingObjects();
  held.Threads = threads;
  return held;
}

// The frames of the run: QORFX_SOAK_FRAMES when it names at least 100, else none.
int SoakFrames() {
  int frames = 0;
  if (const char* text = std::getenv("QORFX_SOAK_FRAMES")) {
    int asked = 0;
    const auto [end, error] = std::from_chars(text, text + std::strlen(text), asked);
    if (error == std::errc{} && *end == '\0' && asked >= 100) frames = asked;
  }
  return frames;
}

// The slack allowed between the warm sample and the last. A frame here is 121 x 41 pixels (15 KB): a frame's
// picture kept per frame would pass the memory slack within 70 frames, and an object of 256 bytes kept per frame
// within 9,000. Handles and drawing objects may vary by what the system keeps for a moment (an event, a cached
// font); one kept per frame or per change passes theirs at once.
constexpr std::uint64_t kMemorySlack = 1 << 20;
constexpr int kHandleSlack = 4;
constexpr int kDrawingObjectSlack = 2;

constexpr int kChangeEvery = 3;  // frames between two settings changes
constexpr int kSoakClipFrames = 1500;

AutoLevelsBlock kLevels = {2.0, 3.0};
ToneAdjustBlock kTone = {12, 230, 10, 5, 1.6};
AmountBlock kAmount = {70};
FlipBlock kFlip = {1, 1};
StainedGlassBlock kGlass = {400};
HSLBlock kHSL = {30, -25, 10};
EffectStep kNegativeSteps[] = {{kEffectNegative, nullptr}};
EffectStep kToneSteps[] = {{kEffectAutoLevels, &kLevels}, {kEffectToneAdjust, &kTone}, {kEffectHSL, &kHSL}};
EffectStep kKernelSteps[] = {{kEffectSoften, &kAmount}, {kEffectSharpen, &kAmount}, {kEffectEdgeDetect, nullptr}};
EffectStep kDrawnSteps[] = {{kEffectFlip, &kFlip}, {kEffectCrosshatch, nullptr}, {kEffectPencil, nullptr}};
EffectStep kGlassSteps[] = {{kEffectStainedGlass, &kGlass}};

struct Controls {
  IQorFX* Effects;
  IResize* Resize;
  IQorRotateTransform* Rotate;
  IQorBorder* Border;
  IQorTimeStamp* Stamp;
};

LOGFONTA Font(const char* face, int height, int weight) {
  LOGFONTA font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return font;
}

HRESULT SetSteps(IQorFX* effects, std::span<EffectStep> steps, int unprocessedPercent) {
  const EffectSettings list = {static_cast<int32_t>(steps.size()), steps.data(), unprocessedPercent};
  return effects->SetEffects(&list);
}

// The changes, made one after another in a cycle. Each one changes what frames look like, or how the filter draws
// them; the kept turn stays off, since a turn that keeps its size would need a new connection.
using Change = HRESULT (*)(const Controls&);
const Change kChanges[] = {
    [](const Controls& c) { return SetSteps(c.Effects, kNegativeSteps, 0); },
    [](const Controls& c) { return c.Resize->put_Size(30, 91, kResizeLetterbox); },
    [](const Controls& c) { return c.Stamp->SetEnabled(1); },
    [](const Controls& c) {
      const LOGFONTA font = Font("Liberation Sans", 12, FW_NORMAL);
      return c.Stamp->SetFont(&font);
    },
    [](const Controls& c) { return c.Rotate->SetAngle(90); },
    [](const Controls& c) { return SetSteps(c.Effects, kToneSteps, 30); },
    [](const Controls& c) { return c.Border->SetBorderSize(0.1, 0.2); },
    [](const Controls& c) { return c.Stamp->SetPosition(4); },
    [](const Controls& c) { return c.Resize->put_Size(53, 61, kResizeFill); },
    [](const Controls& c) { return SetSteps(c.Effects, kKernelSteps, 0); },
    [](const Controls& c) { return c.Rotate->SetAngle(180); },
    [](const Controls& c) {
      const LOGFONTA font = Font("Liberation Serif", -15, FW_BOLD);
      return c.Stamp->SetFont(&font);
    },
    [](const Controls& c) { return c.Stamp->SetTransparent(1); },
    [](const Controls& c) { return c.Border->SetBorderColor(kBorderColour); },
    [](const Controls& c) { return SetSteps(c.Effects, kDrawnSteps, 50); },
    [](const Controls& c) { return c.Resize->put_Size(17, 140, kResizeCropOrPad); },
    [](const Controls& c) { return c.Rotate->SetAngle(270); },
    [](const Controls& c) { return c.Stamp->SetPosition(9); },  // Tiled over the frame.
    [](const Controls& c) { return SetSteps(c.Effects, kGlassSteps, 0); },
    [](const Controls& c) { return c.Border->SetBorderSize(0, 0); },
    [](const Controls& c) {
      const LOGFONTA font = Font("", 0, FW_NORMAL);  // The system's font again.
      return c.Stamp->SetFont(&font);
    },
    [](const Controls& c) { return c.Stamp->SetTransparent(0); },
    [](const Controls& c) { return c.Rotate->SetAngle(0); },
    [](const Controls& c) { return c.Resize->put_Size(41, 121, kResizeStretch); },
    [](const Controls& c) { return SetSteps(c.Effects, {}, 0); },
    [](const Controls& c) { return c.Stamp->SetEnabled(0); },
};

class Soak : public SystemGraph {
 protected:
  Soak() : SystemGraph(kSoakClipFrames, 60 + SoakFrames() / 20) {}

  void SeekTo(int frame) {
    LONGLONG position = frame * kFrameTime;
    ASSERT_EQ(m_Seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
  }
};

TEST_F(Soak, ManyFramesWithChangesAndSeeksLeaveMemoryHandlesAndDrawingObjectsFlat) {
  const int frames = SoakFrames();
  // Threads, and the memory that goes with them, still grow with the seeks under Wine (177 threads after 10,000
  // frames), so the soak is run on purpose through scripts/soak rather than in the everyday suite.
  if (frames == 0) GTEST_SKIP() << "set QORFX_SOAK_FRAMES (scripts/soak) to run the soak";
  const int warm = frames / 10;
  const int seekEvery = std::max(frames / 24, 40);  // frames between two seeks
  // A frame large enough for the time stamp's text.
  FramePipeline unused;
  Apply(Resized(121, 41, kResizeStretch), unused);
  ASSERT_EQ(m_Stamp->SetDuration(kSoakClipFrames * kFrameTime), S_OK);
  Connect();
  if (HasFatalFailure()) return;
  ASSERT_EQ(m_OutputHeader.biWidth, 121);

  std::atomic<int> delivered{0};
  m_Collector.Keep = false;
  m_Collector.OnSample = [&] { delivered.fetch_add(1); };
  std::atomic<bool> done{false};
  std::atomic<int> failedChanges{0};
  const Controls controls = {m_Effects.Get(), m_Resize.Get(), m_Rotate.Get(), m_Border.Get(), m_Stamp.Get()};
  std::thread changer([&] {
    for (int made = 0; !done;) {
      if (delivered.load() / kChangeEvery <= made) {
        Sleep(1);
        continue;
      }
      if (FAILED(kChanges[made % std::size(kChanges)](controls))) failedChanges.fetch_add(1);
      ++made;
    }
  });

  Holdings atWarm{};
  bool warmed = false;
  int seeks = 0;
  int nextSeek = seekEvery;
  int lastCount = -1;
  ULONGLONG lastProgress = GetTickCount64();
  const auto stepOn = [&] {
    ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
    for (;;) {
      const int now = delivered.load();
      if (now >= frames) return;
      long code = 0;
      if (m_Events->WaitForCompletion(5, &code) == S_OK) {
        ASSERT_EQ(code, EC_COMPLETE);
        // At the clip's end: from its start again.
        ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
        SeekTo(0);
        ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
      }
      if (!warmed && now >= warm) {
        // Sampled with the graph stopped, as at the end, so that no frame is half made.
        ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
        atWarm = Measure();
        warmed = true;
        ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
      }
      if (now >= nextSeek) {
        SeekTo(++seeks * 733 % (kSoakClipFrames - 100));
        nextSeek += seekEvery;
      }
      if (now != lastCount) {
        lastCount = now;
        lastProgress = GetTickCount64();
      }
      ASSERT_LT(GetTickCount64() - lastProgress, 10000u) << "no frame for 10 s after frame " << now;
    }
  };
  stepOn();
  if (m_Control) m_Control->Stop();
  done = true;
  changer.join();
  m_Collector.OnSample = nullptr;
  if (HasFatalFailure()) return;
  const Holdings atEnd = Measure();
  const int made = delivered.load();

  std::printf(
      "soak: %d frames, %d seeks; at frame %d / at the end: private bytes %llu / %llu, working set %llu / "
      "%llu, handles %lu / %lu, drawing objects %d / %d, threads %d / %d\n",
      made, seeks, warm, static_cast<unsigned long long>(atWarm.PrivateBytes),
      static_cast<unsigned long long>(atEnd.PrivateBytes), static_cast<unsigned long long>(atWarm.WorkingSet),
      static_cast<unsigned long long>(atEnd.WorkingSet), static_cast<unsigned long>(atWarm.Handles),
      static_cast<unsigned long>(atEnd.Handles), atWarm.DrawingObjects, atEnd.DrawingObjects, atWarm.Threads,
      atEnd.Threads);
  std::fflush(stdout);
  EXPECT_EQ(failedChanges.load(), 0);
  EXPECT_GE(seeks, frames / seekEvery - 1);
  ASSERT_GT(atWarm.PrivateBytes, 0u) << "the system gives no memory counts";
  ASSERT_GT(atWarm.Handles, 0u) << "the system gives no handle count";
  EXPECT_LE(atEnd.PrivateBytes, atWarm.PrivateBytes + kMemorySlack);
  EXPECT_LE(atEnd.WorkingSet, atWarm.WorkingSet + kMemorySlack);
  EXPECT_LE(atEnd.Handles, atWarm.Handles + kHandleSlack);
  EXPECT_GT(atWarm.DrawingObjects, 0);
  EXPECT_LE(atEnd.DrawingObjects, atWarm.DrawingObjects + kDrawingObjectSlack);
  EXPECT_LE(atEnd.Threads, atWarm.Threads);
}

}  // namespace
}  // namespace qor::testing_graph
