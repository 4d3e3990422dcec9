#include "effects/framework/opencl_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/feature_switches.h"
#include "platform/temp_folder.h"
#include "platform/trace.h"

namespace qor {
namespace {

using testing::HasSubstr;

// Linux builds are tested with a CPU device installed; Windows runs under an emulator that may have no runtime, and
// then the tests check the fallback instead and say so.
#ifdef _WIN32
constexpr bool kDeviceExpected = false;
#else
constexpr bool kDeviceExpected = true;
#endif

// Says which way a test went, for the log.
void ReportPath(const char* path) {
  testing::Test::RecordProperty("opencl_path", path);
  std::cout << "[ opencl   ] " << testing::UnitTest::GetInstance()->current_test_info()->name() << ": " << path << "\n";
}

// A context without a device must still be safe to use, and hand out nothing.
void ExpectCleanFallback(COpenCLContext& context) {
  EXPECT_FALSE(context.IsReady());
  EXPECT_EQ(context.GetProgram(0), nullptr);
  EXPECT_TRUE(context.TryLock());
  context.Unlock();
}

// True when the device is there; otherwise checks the fallback, reports it, and fails where a device is expected.
bool DeviceOrFallback(COpenCLContext& context) {
  if (context.IsReady()) {
    ReportPath("ran on the OpenCL device");
    return true;
  }
  ReportPath("no OpenCL device: checked the fallback");
  ExpectCleanFallback(context);
  EXPECT_FALSE(kDeviceExpected) << "a CPU OpenCL device is installed for the Linux builds";
  return false;
}

// What the probe kernel writes at (x, y).
std::uint32_t ProbeWord(int x, int y, std::uint32_t key) {
  return ((static_cast<std::uint32_t>(y) << 16) | static_cast<std::uint32_t>(x)) ^ key;
}

struct ProbeRun {
  std::vector<std::uint32_t> Cells;
  cl_ulong Start = 0, End = 0;
  std::size_t GlobalWidth = 0;
};

// Runs the probe kernel over width x height words as an effect would: a buffer filled with a marker, the kernel
// over a global width padded to whole work groups, a blocking read back. Empty when any call fails.
std::optional<ProbeRun> RunProbe(COpenCLContext& context, int width, int height, std::uint32_t key) {
  const OpenCLLibrary& api = *context.Api();
  const cl_program program = context.GetProgram(0);
  if (program == nullptr) return std::nullopt;
  cl_int error = kCLSuccess;
  const cl_kernel kernel = api.clCreateKernel(program, "WriteProbePattern", &error);
  if (kernel == nullptr) return std::nullopt;
  ProbeRun run;
  run.Cells.assign(static_cast<std::size_t>(width) * height, 0xDEADBEEF);
  const std::size_t bytes = run.Cells.size() * sizeof(std::uint32_t);
  const cl_mem buffer = api.clCreateBuffer(context.Context(), kCLMemReadWrite, bytes, nullptr, &error);
  cl_event event = nullptr;
  std::size_t group = 0;
  if (buffer != nullptr) {
    error |=
        api.clEnqueueWriteBuffer(context.Queue(), buffer, kCLTrue, 0, bytes, run.Cells.data(), 0, nullptr, nullptr);
    // NOLINTNEXTLINE(bugprone-sizeof-expression): a buffer argument is the handle itself, of sizeof(cl_mem) bytes.
    error |= api.clSetKernelArg(kernel, 0, sizeof(buffer), &buffer);
    error |= api.clSetKernelArg(kernel, 1, sizeof(width), &width);
    error |= api.clSetKernelArg(kernel, 2, sizeof(height), &height);
    error |= api.clSetKernelArg(kernel, 3, sizeof(key), &key);
    error |= api.clGetKernelWorkGroupInfo(kernel, context.Devices()[0], kCLKernelWorkGroupSize, sizeof(group), &group,
                                          nullptr);
    group = std::max<std::size_t>(1, std::min<std::size_t>(group, 4));
    run.GlobalWidth = (static_cast<std::size_t>(width) + group - 1) / group * group;
    const std::size_t global[2] = {run.GlobalWidth, static_cast<std::size_t>(height)};
    const std::size_t local[2] = {group, 1};
    if (error == kCLSuccess)
      error = api.clEnqueueNDRangeKernel(context.Queue(), kernel, 2, nullptr, global, local, 0, nullptr, &event);
    if (error == kCLSuccess) error = api.clFinish(context.Queue());
    if (error == kCLSuccess) error = api.clWaitForEvents(1, &event);
    if (error == kCLSuccess)
      error =
          api.clEnqueueReadBuffer(context.Queue(), buffer, kCLTrue, 0, bytes, run.Cells.data(), 0, nullptr, nullptr);
    if (error == kCLSuccess) {
      error |= api.clGetEventProfilingInfo(event, kCLProfilingCommandStart, sizeof(run.Start), &run.Start, nullptr);
      error |= api.clGetEventProfilingInfo(event, kCLProfilingCommandEnd, sizeof(run.End), &run.End, nullptr);
    }
    if (event != nullptr) api.clReleaseEvent(event);
    api.clReleaseMemObject(buffer);
  }
  api.clReleaseKernel(kernel);
  if (buffer == nullptr || error != kCLSuccess) return std::nullopt;
  return run;
}

cl_uint ContextReferences(const COpenCLContext& context) {
  cl_uint count = 0;
  context.Api()->clGetContextInfo(context.Context(), kCLContextReferenceCount, sizeof(count), &count, nullptr);
  return count;
}

KernelSourceLoader TextSource(const std::string& text) {
  return [text] { return std::optional<std::string>(text); };
}

// Collects the traces of one test.
class TraceLog {
 public:
  TraceLog() {
    SetTraceSink([this](std::string_view line) { m_Text += line; });
  }
  ~TraceLog() { SetTraceSink({}); }
  const std::string& Text() const { return m_Text; }

 private:
  std::string m_Text;
};

TEST(GetOpenCLErrorName, NamesEveryAssignedCodeAndNothingElse) {
  const struct {
    int Code;
    const char* Name;
  } cases[] = {
      {0, "CL_SUCCESS"},
      {-1, "CL_DEVICE_NOT_FOUND"},
      {-4, "CL_MEM_OBJECT_ALLOCATION_FAILURE"},
      {-11, "CL_BUILD_PROGRAM_FAILURE"},
      {-12, "CL_MAP_FAILURE"},
      {-13, ""},
      {-29, ""},
      {-30, "CL_INVALID_VALUE"},
      {-46, "CL_INVALID_KERNEL_NAME"},
      {-54, "CL_INVALID_WORK_GROUP_SIZE"},
      {-63, "CL_INVALID_GLOBAL_WORK_SIZE"},
      {-64, ""},
      {1, ""},
      {INT_MIN, ""},
      {INT_MAX, ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(GetOpenCLErrorName(c.Code), c.Name) << c.Code;
}

TEST(ChooseOpenCLDevice, TakesTheLastDeviceThatHasComputeUnits) {
  const struct {
    std::vector<std::vector<cl_uint>> Units;
    OpenCLDeviceChoice Expected;
  } cases[] = {
      {{{8}, {4, 0}}, {1, 0}},  // the later platform wins, though its device is smaller
      {{{2, 3}, {}}, {0, 1}},
      {{{0}, {0, 0}}, {0, 0}},
      {{}, {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseOpenCLDevice(c.Units), c.Expected);
}

TEST(LoadProgramSource, PutsThePreambleBeforeTheFileBytes) {
  const TempFolder folder;
  const std::string bytes("kernel\r\nvoid\0tail", 17);
  std::ofstream(folder.Path() / "k.cl", std::ios::binary) << bytes;
  EXPECT_EQ(COpenCLContext::LoadProgramSource(folder.Path() / "k.cl", "#define N 3\n"), "#define N 3\n" + bytes);
  EXPECT_EQ(COpenCLContext::LoadProgramSource(folder.Path() / "k.cl", ""), bytes);
  EXPECT_EQ(COpenCLContext::LoadProgramSource(folder.Path() / "none.cl", "x"), std::nullopt);
}

TEST(KernelSourceOf, GivesTheProgramBuiltIntoTheModule) {
  const std::optional<std::string> text = KernelSourceOf(nullptr)();
  ASSERT_TRUE(text);
  EXPECT_THAT(*text, HasSubstr("__kernel void WriteProbePattern("));
}

TEST(LoadOpenCLLibrary, LoadsOnceAndBindsByName) {
  UnloadOpenCLLibrary();
  EXPECT_EQ(LoadOpenCLLibrary("qorfx-no-such-runtime"), OpenCLLoadResult::LibraryMissing);
  EXPECT_EQ(GetOpenCLLibrary(), nullptr);

  const std::string path = SystemOpenCLLibrary();
  if (LoadOpenCLLibrary(path.c_str()) != OpenCLLoadResult::Loaded) {
    ReportPath("no OpenCL runtime to load");
    EXPECT_FALSE(kDeviceExpected);
    return;
  }
  ReportPath("loaded the OpenCL runtime");
  const OpenCLLibraryHandle first = GetOpenCLLibrary();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LoadOpenCLLibrary("qorfx-no-such-runtime"), OpenCLLoadResult::Loaded);
  EXPECT_EQ(GetOpenCLLibrary(), first);
  EXPECT_TRUE(first->HasWhatEffectsCall());
  EXPECT_NE(first->clGetExtensionFunctionAddress, nullptr);
  UnloadOpenCLLibrary();
  EXPECT_EQ(GetOpenCLLibrary(), nullptr);
}

TEST(LoadOpenCLLibrary, TreatsALibraryWithoutTheEntryPointsAsNoRuntime) {
  // A system library that exports none of them: the loader binds what it finds, the context refuses it.
#ifdef _WIN32
  const char* const notARuntime = "kernel32.dll";
#else
  const char* const notARuntime = "libm.so.6";
#endif
  UnloadOpenCLLibrary();
  ASSERT_EQ(LoadOpenCLLibrary(notARuntime), OpenCLLoadResult::Loaded);
  const OpenCLLibraryHandle library = GetOpenCLLibrary();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->clGetPlatformIDs, nullptr);
  EXPECT_FALSE(library->HasWhatEffectsCall());
  COpenCLContext context(KernelSourceOf(nullptr), OpenCLDeviceType::CPU);
  EXPECT_FALSE(context.IsLibraryLoaded());
  ExpectCleanFallback(context);
  UnloadOpenCLLibrary();
}

TEST(COpenCLContext, RunsAKernelOfItsProgramOnTheDevice) {
  COpenCLContext context(KernelSourceOf(nullptr), OpenCLDeviceType::CPU);
  if (!DeviceOrFallback(context)) return;
  ASSERT_TRUE(context.IsLibraryLoaded());
  ASSERT_FALSE(context.Devices().empty());

  const cl_program program = context.GetProgram(0);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(context.GetProgram(0), program);
  EXPECT_EQ(context.GetProgram(1), nullptr);
  EXPECT_EQ(context.GetProgram(-1), nullptr);

  // Odd width 5 in groups of at most 4: the padded columns 5 to 7 must write nothing.
  const int width = 5, height = 3;
  const std::uint32_t key = 0xA5A50000;
  const std::optional<ProbeRun> run = RunProbe(context, width, height, key);
  ASSERT_TRUE(run);
  EXPECT_GE(run->GlobalWidth, 5u);
  std::vector<std::uint32_t> expected;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) expected.push_back(ProbeWord(x, y, key));
  EXPECT_EQ(run->Cells, expected);
  EXPECT_EQ(run->Cells[7], 0xA5A40002u);  // (2, 1) by hand
  // The queue records times, which the effects trace.
  EXPECT_GT(run->Start, 0u);
  EXPECT_GE(run->End, run->Start);
}

TEST(COpenCLContext, KeepsTheRuntimeLoadedWhileItLives) {
  COpenCLContext context(KernelSourceOf(nullptr), OpenCLDeviceType::CPU);
  if (!DeviceOrFallback(context)) return;
  UnloadOpenCLLibrary();
  EXPECT_EQ(GetOpenCLLibrary(), nullptr);
  const std::optional<ProbeRun> run = RunProbe(context, 3, 2, 0);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->Cells, (std::vector<std::uint32_t>{0x00000, 0x00001, 0x00002, 0x10000, 0x10001, 0x10002}));
  // Loaded again before the context goes, so that the runtime is not unmapped while the process runs: the leak
  // checker would count what only the runtime's own mapping still reaches.
  EXPECT_EQ(LoadOpenCLLibrary(SystemOpenCLLibrary().c_str()), OpenCLLoadResult::Loaded);
}

TEST(COpenCLContext, GivesNoProgramWithoutASourceThatBuilds) {
  COpenCLContext missing([] { return std::optional<std::string>(); }, OpenCLDeviceType::CPU);
  if (!DeviceOrFallback(missing)) return;
  EXPECT_EQ(missing.GetProgram(0), nullptr);

  TraceLog log;
  COpenCLContext broken(TextSource("__kernel void Broken(__global int* p) { p[0] = ; }"), OpenCLDeviceType::CPU);
  ASSERT_TRUE(broken.IsReady());
  // A program holds its context: a failed build that kept its program would leave one reference more.
  const cl_uint references = ContextReferences(broken);
  EXPECT_EQ(broken.GetProgram(0), nullptr);
  EXPECT_EQ(broken.GetProgram(0), nullptr);
  EXPECT_EQ(ContextReferences(broken), references);
  EXPECT_THAT(log.Text(), HasSubstr("CL_BUILD_PROGRAM_FAILURE"));
}

TEST(COpenCLContext, BuildsTheProgramOnceForThreadsThatAskTogether) {
  COpenCLContext context(KernelSourceOf(nullptr), OpenCLDeviceType::CPU);
  if (!DeviceOrFallback(context)) return;
  const cl_uint before = ContextReferences(context);
  std::vector<cl_program> programs(4);
  std::vector<std::thread> threads;
  threads.reserve(programs.size());
  for (cl_program& program : programs) threads.emplace_back([&context, &program] { program = context.GetProgram(0); });
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(programs[0], nullptr);
  EXPECT_THAT(programs, testing::Each(programs[0]));
  EXPECT_EQ(ContextReferences(context), before + 1);
}

TEST(COpenCLContext, LetsOneThreadAtATimeHoldTheQueue) {
  COpenCLContext context(KernelSourceOf(nullptr), OpenCLDeviceType::CPU);
  const auto otherThreadTakes = [&context] {
    bool taken = false;
    std::thread([&] {
      taken = context.TryLock();
      if (taken) context.Unlock();
    }).join();
    return taken;
  };
  ASSERT_TRUE(context.TryLock());
  EXPECT_FALSE(otherThreadTakes());
  // The holder may take it again, as a run on the thread that reserved the device does, and must give it back as
  // often; an Unlock from a thread that holds nothing is ignored.
  ASSERT_TRUE(context.TryLock());
  context.Unlock();
  EXPECT_FALSE(otherThreadTakes());
  std::thread([&] { context.Unlock(); }).join();
  EXPECT_FALSE(otherThreadTakes());
  context.Unlock();
  EXPECT_TRUE(otherThreadTakes());
  context.Unlock();  // one too many
  EXPECT_TRUE(otherThreadTakes());
}

TEST(COpenCLContext, WithoutADeviceOfTheTypeIsNotReady) {
  // No accelerator is installed on any machine these tests run on; the platform still reports itself.
  TraceLog log;
  COpenCLContext context(KernelSourceOf(nullptr), OpenCLDeviceType::Accelerator);
  ReportPath(context.IsLibraryLoaded() ? "runtime loaded, no accelerator" : "no OpenCL runtime");
  ExpectCleanFallback(context);
  EXPECT_EQ(context.Context(), nullptr);
  if (context.IsLibraryLoaded()) {
    EXPECT_THAT(log.Text(), HasSubstr("Open CL Library Loaded\n"));
    EXPECT_THAT(log.Text(), HasSubstr("Platform Number =  0: "));
    EXPECT_THAT(log.Text(), HasSubstr("Best Platform = 0, Best Device = 0\n"));
  }
  EXPECT_THAT(log.Text(), HasSubstr("Setup Open CL: "));
  EXPECT_THAT(log.Text(), testing::Not(HasSubstr("Error Creating")));
}

TEST(COpenCLContext, StaysOffWhileTheFeatureSwitchIsOff) {
  const OpenCLLibraryHandle before = GetOpenCLLibrary();
  g_FeatureSwitches[kFeatureOpenCL] = 0;
  COpenCLContext context(KernelSourceOf(nullptr), OpenCLDeviceType::CPU);
  InitFeatureSwitches();
  EXPECT_FALSE(context.IsLibraryLoaded());  // also when another user has the runtime loaded
  EXPECT_EQ(context.Api(), nullptr);
  EXPECT_EQ(GetOpenCLLibrary(), before);
  ExpectCleanFallback(context);
}

TEST(CreateOpenCLContext, InstallsOneContextForTheProcess) {
  ASSERT_EQ(GetOpenCLContext(), nullptr);
  EXPECT_TRUE(CreateOpenCLContext(KernelSourceOf(nullptr), OpenCLDeviceType::CPU));
  const OpenCLContextHandle context = GetOpenCLContext();
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(CreateOpenCLContext(nullptr));  // a second call keeps the first context
  EXPECT_EQ(GetOpenCLContext(), context);

  // Apply sees it, and runs effects on it only once it is enabled.
  ASSERT_EQ(GetOpenCLAccess(), context);
  EXPECT_FALSE(GetOpenCLAccess()->IsEnabled());
  context->SetEnabled(true);
  EXPECT_TRUE(GetOpenCLAccess()->IsEnabled());

  EXPECT_TRUE(ReleaseOpenCLContext());
  EXPECT_EQ(GetOpenCLContext(), nullptr);
  EXPECT_EQ(GetOpenCLAccess(), nullptr);
  // A handle taken before still works.
  if (!DeviceOrFallback(*context)) return;
  const std::optional<ProbeRun> run = RunProbe(*context, 1, 1, 7);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->Cells, std::vector<std::uint32_t>{7});
}

}  // namespace
}  // namespace qor
