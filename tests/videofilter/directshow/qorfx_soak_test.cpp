// Long runs of QorFX.ax between the system's own filters. The soak: settings changed from another thread every few
// frames (effect steps, an external filter server among them, resize, rotation, border, a time stamp in named fonts)
// and seeks now and then; once warm, the process's memory, handles, drawing objects and threads stay flat.
// QORFX_SOAK_FRAMES says how many frames (10,000 unless set; scripts/soak takes a number). And frames large enough that
// the engine shares out every loop, through seeks that each start a new streaming thread: the engine's helper threads
// serve them all, and no thread stays behind any of them.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "image/row_driver.h"
#include "inverting_server.h"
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

// Where an address lies: "module+offset", which the module's symbols turn into a routine.
std::string ModuleOffset(DWORD64 address, HMODULE* module) {
  char text[MAX_PATH + 24] = "?";
  *module = nullptr;
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCSTR>(address), module)) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(*module, path, MAX_PATH);
    const char* name = std::strrchr(path, '\\');
    std::snprintf(text, sizeof text, "%s+%llx", name != nullptr ? name + 1 : path,
                  static_cast<unsigned long long>(address - reinterpret_cast<DWORD64>(*module)));
  }
  return text;
}

// The routine that a thread runs for this program or the module: the two outermost frames of its stack that lie in
// either, as "routine from wrapper" (the start address of a thread made through the C runtime lies in the runtime's
// own trampoline, and its first frame of ours is the threads library's wrapper). Empty for a thread of the system's.
// Nothing is allocated while the thread is held, as it may hold the heap's lock.
std::string OwnRoutine(HANDLE thread) {
  std::array<DWORD64, 64> frames{};
  std::size_t depth = 0;
  if (SuspendThread(thread) == static_cast<DWORD>(-1)) return {};
  CONTEXT context{};
  context.ContextFlags = CONTEXT_FULL;
  if (GetThreadContext(thread, &context)) {
    while (depth < frames.size() && context.Rip != 0) {
      frames[depth++] = context.Rip;
      DWORD64 base = 0;
      if (RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip, &base, nullptr)) {
        void* handlerData = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, function, &context, &handlerData, &establisher, nullptr);
      } else {  // A leaf: its return address is on top of the stack.
        context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
        context.Rsp += 8;
      }
    }
  }
  ResumeThread(thread);
  const HMODULE program = GetModuleHandleA(nullptr);
  const HMODULE filter = GetModuleHandleA("QorFX.ax");
  std::string routine;
  for (int own = 0; depth > 0 && own < 2;) {
    HMODULE module = nullptr;
    const std::string place = ModuleOffset(frames[--depth], &module);
    if (module == nullptr || (module != program && module != filter)) continue;
    if (own++ > 0) routine.insert(0, " from ");
    routine.insert(0, place);
  }
  return routine;
}

// Calls visit(thread, start address) for each other thread of the process that can be opened.
template <class Visit>
void ForEachOtherThread(const Visit& visit) {
  using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  constexpr int kStartAddress = 9;  // ThreadQuerySetWin32StartAddress
  const auto query = reinterpret_cast<QueryThread>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
  if (query == nullptr) return;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId()) continue;
    HANDLE thread =
        OpenThread(THREAD_QUERY_INFORMATION | THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    void* start = nullptr;
    query(thread, kStartAddress, &start, sizeof start, nullptr);
    visit(thread, reinterpret_cast<DWORD64>(start));
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
}

// The other threads of the process counted by origin, one line each: their start address, and the routine of this
// program or the module that they run. Tells the engine's helpers from the system's own pools when threads grow.
std::string ThreadOrigins() {
  std::map<std::string, int> counts;
  ForEachOtherThread([&](HANDLE thread, DWORD64 start) {
    HMODULE module = nullptr;
    std::string origin = "start " + ModuleOffset(start, &module);
    if (const std::string routine = OwnRoutine(thread); !routine.empty()) origin += ", runs " + routine;
    ++counts[origin];
  });
  std::string text = "the other threads by origin:";
  for (const auto& [origin, count] : counts) text += "\n  " + std::to_string(count) + " x " + origin;
  return text;
}

// The threads that the module started: the engine's helpers.
int ModuleThreads() {
  const HMODULE filter = GetModuleHandleW(L"QorFX.ax");
  int count = 0;
  ForEachOtherThread([&](HANDLE, DWORD64 start) {
    HMODULE module = nullptr;
    ModuleOffset(start, &module);
    count += filter != nullptr && module == filter;
  });
  return count;
}

// What the process holds once the threads of the last run have ended, taking their stacks with them.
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

// The frames of the run: QORFX_SOAK_FRAMES when it names at least 100, else 10,000.
int SoakFrames() {
  int frames = 10000;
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
ExternalFilterBlock kInvert = {"TestInvert", "invert"};
// Each frame handed to an automation server as a bitmap and taken back from the one it makes.
EffectStep kExternalSteps[] = {{kEffectExternalFilter, &kInvert}, {kEffectNegative, nullptr}};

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
    [](const Controls& c) { return SetSteps(c.Effects, kExternalSteps, 20); },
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

  void SetUp() override {
    SystemGraph::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_Server->Register());
  }
  void TearDown() override {
    ReleaseGraph();
    m_Server.reset();
    SystemGraph::TearDown();
  }

  void SeekTo(int frame) {
    LONGLONG position = frame * kFrameTime;
    ASSERT_EQ(m_Seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
  }

  std::optional<RegisteredInvertingServer> m_Server{std::in_place};
};

TEST_F(Soak, ManyFramesWithChangesAndSeeksLeaveMemoryHandlesAndDrawingObjectsFlat) {
  const int frames = SoakFrames();
  const int warm = frames / 10;
  const int seekEvery = std::max(frames / 24, 40);  // frames between two seeks
  // A frame large enough for the time stamp's text.
  FramePipeline unused;
  Apply(Resized(121, 41, kResizeStretch), unused);
  ASSERT_EQ(m_Stamp->SetDuration(kSoakClipFrames * kFrameTime), S_OK);
  Connect();
  if (HasFatalFailure()) return;
  ASSERT_EQ(m_OutputHeader.biWidth, 121);

  const int serverRunsBefore = InvertingServer::s_Runs;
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
  int restarts = 0;
  int nextSeek = seekEvery;
  int lastCount = -1;
  ULONGLONG lastProgress = GetTickCount64();
  const auto stepOn = [&] {
    ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
    for (;;) {
      const int now = delivered.load();
      if (now >= frames) return;
      // At the clip's end, from its start again. The end is taken from the graph's queue of events, where each one
      // comes once: the graph's state of completion may stay set for a while after a new run, and reading that
      // would stop and run the graph again and again without a frame.
      long code = 0;
      LONG_PTR first = 0;
      LONG_PTR second = 0;
      if (m_Events->GetEvent(&code, &first, &second, 5) == S_OK) {
        m_Events->FreeEventParams(code, first, second);
        if (code == EC_COMPLETE) {
          ++restarts;
          ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
          SeekTo(0);
          ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
        }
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
  const int serverRuns = InvertingServer::s_Runs - serverRunsBefore;

  std::printf(
      "soak: %d frames, %d seeks, %d restarts, %d by the external server; at frame %d / at the end: private bytes %llu "
      "/ %llu, working set %llu / "
      "%llu, handles %lu / %lu, drawing objects %d / %d, threads %d / %d\n",
      made, seeks, restarts, serverRuns, warm, static_cast<unsigned long long>(atWarm.PrivateBytes),
      static_cast<unsigned long long>(atEnd.PrivateBytes), static_cast<unsigned long long>(atWarm.WorkingSet),
      static_cast<unsigned long long>(atEnd.WorkingSet), static_cast<unsigned long>(atWarm.Handles),
      static_cast<unsigned long>(atEnd.Handles), atWarm.DrawingObjects, atEnd.DrawingObjects, atWarm.Threads,
      atEnd.Threads);
  std::fflush(stdout);
  EXPECT_EQ(failedChanges.load(), 0);
  EXPECT_GT(serverRuns, 0) << "no frame went through the automation client";
  EXPECT_GE(seeks, frames / seekEvery - 1);
  ASSERT_GT(atWarm.PrivateBytes, 0u) << "the system gives no memory counts";
  ASSERT_GT(atWarm.Handles, 0u) << "the system gives no handle count";
  EXPECT_LE(atEnd.PrivateBytes, atWarm.PrivateBytes + kMemorySlack);
  EXPECT_LE(atEnd.WorkingSet, atWarm.WorkingSet + kMemorySlack);
  EXPECT_LE(atEnd.Handles, atWarm.Handles + kHandleSlack);
  EXPECT_GT(atWarm.DrawingObjects, 0);
  EXPECT_LE(atEnd.DrawingObjects, atWarm.DrawingObjects + kDrawingObjectSlack);
  EXPECT_LE(atEnd.Threads, atWarm.Threads) << ThreadOrigins();
  // The clip ends a few times in a run; a restart without frames would show here.
  EXPECT_LE(restarts, made / 100);
}

// Every seek ends the splitter's streaming thread and starts another. Softened frames of 1001 x 601 make every loop
// shared; the engine's helper threads come with the first and serve every later streaming thread, so that through a
// dozen seeks the threads of the process stay as they were once warm.
TEST_F(Soak, StreamingThreadsThatComeAndGoShareTheHelpersAndLeaveNoThread) {
  constexpr int kSeeks = 12;
  constexpr int kFramesPerSeek = 3;
  FramePipeline unused;
  Apply(Resized(1001, 601, kResizeStretch), unused);
  EffectStep soften[] = {{kEffectSoften, &kAmount}};
  ASSERT_EQ(SetSteps(m_Effects.Get(), soften, 0), S_OK);
  Connect();
  if (HasFatalFailure()) return;
  ASSERT_EQ(m_OutputHeader.biWidth, 1001);
  std::atomic<int> delivered{0};
  m_Collector.Keep = false;
  m_Collector.OnSample = [&] { delivered.fetch_add(1); };
  int busiest = 0;
  // Runs until `count` frames have come, noting the most threads seen meanwhile.
  const auto runTo = [&](int count) {
    const ULONGLONG start = GetTickCount64();
    while (delivered.load() < count && GetTickCount64() - start < 20000) {
      busiest = std::max(busiest, LiveThreads());
      Sleep(2);
    }
    ASSERT_GE(delivered.load(), count) << "no frame for 20 s";
  };

  // Warm: the frame buffers are made, the helpers started, and the first streaming thread has gone.
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  runTo(kFramesPerSeek);
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  if (HasFatalFailure()) return;
  const Holdings atWarm = Measure();
  const int helpers = ModuleThreads();
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  for (int seek = 1; seek <= kSeeks && !HasFatalFailure(); ++seek) {
    SeekTo(seek * 97 % (kSoakClipFrames - 10));
    runTo(delivered.load() + kFramesPerSeek);
  }
  m_Control->Stop();
  m_Collector.OnSample = nullptr;
  if (HasFatalFailure()) return;
  const Holdings atEnd = Measure();

  std::printf(
      "helpers: %d seeks; threads %d warm (%d helpers), %d at most while streaming, %d at the end; private bytes %llu "
      "/ "
      "%llu\n",
      kSeeks, atWarm.Threads, helpers, busiest, atEnd.Threads, static_cast<unsigned long long>(atWarm.PrivateBytes),
      static_cast<unsigned long long>(atEnd.PrivateBytes));
  std::fflush(stdout);
  // A helper for each other processor stayed from the warm run: else no loop was shared, and the test shows nothing.
  EXPECT_EQ(helpers, GetProcessorCount() - 1) << ThreadOrigins();
  EXPECT_LE(atEnd.Threads, atWarm.Threads) << ThreadOrigins();
  EXPECT_LE(atEnd.PrivateBytes, atWarm.PrivateBytes + kMemorySlack);
}

}  // namespace
}  // namespace qor::testing_graph
