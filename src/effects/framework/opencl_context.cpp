/*
 * Makes the process-wide OpenCL context, hands out the queue and the kernel program, and tears it
 * all down. Construction loads the runtime, lists platforms and devices, picks one pair and
 * creates context and queue; the kernels are built later, on the first GetProgram. The global
 * handle here and the one behind SetOpenCLAccess are changed together under one lock, so both name
 * the same object or none. A caller takes a handle, wins the queue with TryLock and returns it
 * with Unlock on the same thread.
 */
#include "effects/framework/opencl_context.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/feature_switches.h"
#include "platform/trace.h"

namespace qor {
namespace {

std::mutex g_OpenCLContextLock;
OpenCLContextHandle g_OpenCLContext;

// What the runtime tells of a platform, cut to the buffer and always ended.
std::string PlatformText(const OpenCLLibrary& api, cl_platform_id platform, cl_platform_info what) {
  // The size passed is 259, so the last byte stays zero and the text is always ended; a query that
  // writes nothing gives an empty string.
  char text[260] = {};
  api.clGetPlatformInfo(platform, what, sizeof(text) - 1, text, nullptr);
  return text;
}

// Asks twice, for the count and then for the handles. If the second answer is smaller, 2 after 3,
// the list shrinks to 2; if it is larger, the list stays at the 3 that had room.
std::vector<cl_device_id> DevicesOf(const OpenCLLibrary& api, cl_platform_id platform, OpenCLDeviceType type) {
  cl_uint count = 0;
  if (api.clGetDeviceIDs(platform, static_cast<cl_device_type>(type), 0, nullptr, &count) != kCLSuccess) return {};
  std::vector<cl_device_id> devices(count);
  if (count > 0 &&
      api.clGetDeviceIDs(platform, static_cast<cl_device_type>(type), count, devices.data(), &count) != kCLSuccess)
    return {};
  devices.resize(std::min<std::size_t>(count, devices.size()));
  return devices;
}

}  // namespace

// Both loops run to the end and a later hit replaces an earlier one, so the last device with a
// nonzero count wins, whatever its size: {{4, 0}, {8, 2}} gives platform 1, device 1.
OpenCLDeviceChoice ChooseOpenCLDevice(std::span<const std::vector<cl_uint>> computeUnits) {
  OpenCLDeviceChoice best;
  for (std::size_t i = 0; i < computeUnits.size(); ++i)
    for (std::size_t j = 0; j < computeUnits[i].size(); ++j)
      if (computeUnits[i][j] > 0) best = {static_cast<int>(i), static_cast<int>(j)};
  return best;
}

COpenCLContext::COpenCLContext(KernelSourceLoader source, OpenCLDeviceType type) : m_Source(std::move(source)) {
  const DeltaTimer timer("Setup Open CL");
  if (!GetFeatureSwitch(kFeatureOpenCL)) return;
  if (LoadOpenCLLibrary(SystemOpenCLLibrary().c_str()) != OpenCLLoadResult::Loaded) return;
  OpenCLLibraryHandle library = GetOpenCLLibrary();
  if (!library || !library->HasWhatEffectsCall()) return;
  // Set only after the library has passed the check. Until then the destructor finds no library
  // and returns, so each early return above leaves nothing to release.
  m_Library = std::move(library);
  DebugTrace("Open CL Library Loaded\n");
  SetUp(type);
}

void COpenCLContext::SetUp(OpenCLDeviceType type) {
  const OpenCLLibrary& api = *m_Library;
  cl_uint platformCount = 0;
  api.clGetPlatformIDs(0, nullptr, &platformCount);
  if (platformCount > 0) {
    m_Platforms.resize(platformCount);
    if (api.clGetPlatformIDs(platformCount, m_Platforms.data(), &platformCount) != kCLSuccess) platformCount = 0;
    m_Platforms.resize(std::min<std::size_t>(platformCount, m_Platforms.size()));
  }

  std::vector<std::vector<cl_device_id>> devices(m_Platforms.size());
  // Runs parallel to devices, with the same indices, so the pair chosen from the counts also finds
  // the handle.
  std::vector<std::vector<cl_uint>> computeUnits(m_Platforms.size());
  for (std::size_t i = 0; i < m_Platforms.size(); ++i) {
    devices[i] = DevicesOf(api, m_Platforms[i], type);
    DebugTrace("Platform Number =  %d: %s %s %s\n", static_cast<int>(i),
               PlatformText(api, m_Platforms[i], kCLPlatformVendor).c_str(),
               PlatformText(api, m_Platforms[i], kCLPlatformName).c_str(),
               PlatformText(api, m_Platforms[i], kCLPlatformVersion).c_str());
    for (const cl_device_id device : devices[i]) {
      cl_uint units = 0;
      api.clGetDeviceInfo(device, kCLDeviceMaxComputeUnits, sizeof(units), &units, nullptr);
      computeUnits[i].push_back(units);
    }
  }
  const OpenCLDeviceChoice best = ChooseOpenCLDevice(computeUnits);
  DebugTrace("Best Platform = %d, Best Device = %d\n", best.Platform, best.Device);
  // Has to come before the indexing below, which needs at least one platform.
  if (m_Platforms.empty()) return;
  std::vector<cl_device_id>& chosen = devices[static_cast<std::size_t>(best.Platform)];
  if (chosen.empty() || static_cast<std::size_t>(best.Device) >= chosen.size()) return;
  // Moving the list keeps its order, so best.Device still finds the same handle in m_Devices.
  m_Devices = std::move(chosen);

  cl_int error = kCLSuccess;
  m_Context =
      api.clCreateContext(nullptr, static_cast<cl_uint>(m_Devices.size()), m_Devices.data(), nullptr, nullptr, &error);
  if (error != kCLSuccess) DebugTrace("Error Creating the context = %d\n", error);
  if (m_Context == nullptr) return;
  m_Queue = api.clCreateCommandQueue(m_Context, m_Devices[static_cast<std::size_t>(best.Device)],
                                     kCLQueueProfilingEnable, &error);
  if (error != kCLSuccess) DebugTrace("Error Creating the command queue = %d\n", error);
  // Set last, once library, context and queue all exist; GetProgram gives null while it is false.
  m_bReady = m_Queue != nullptr;
}

COpenCLContext::~COpenCLContext() {
  // No run can hold the queue now, since each holds a handle; taking the locks still orders this after the last.
  const std::scoped_lock lock(m_QueueLock, m_ProgramLock);
  if (!m_Library) return;
  for (auto& [id, program] : m_Programs)
    if (program != nullptr) m_Library->clReleaseProgram(std::exchange(program, nullptr));
  // Programs go first, then the queue, then the context they were made from, while m_Library still
  // keeps the entry points loaded.
  m_Programs.clear();
  if (m_Queue != nullptr) m_Library->clReleaseCommandQueue(std::exchange(m_Queue, nullptr));
  if (m_Context != nullptr) m_Library->clReleaseContext(std::exchange(m_Context, nullptr));
}

// Does not wait: false means the queue was not obtained. Each true must be matched by one Unlock
// on the same thread, and the depth counts nested holds.
bool COpenCLContext::TryLock() {
  if (!m_QueueLock.try_lock()) return false;
  m_QueueOwner.store(std::this_thread::get_id());
  ++m_nQueueDepth;
  return true;
}

void COpenCLContext::Unlock() {
  // Releasing a lock that the thread does not hold would be undefined; such a call is ignored.
  if (m_QueueOwner.load() != std::this_thread::get_id() || m_nQueueDepth == 0) return;
  // The owner is cleared while the lock is still held; done afterwards, it could wipe the id of a
  // thread that had just taken the queue. After two locks, the first Unlock leaves depth 1 and the
  // owner in place.
  if (--m_nQueueDepth == 0) m_QueueOwner.store(std::thread::id());
  m_QueueLock.unlock();
}

// The lock is held through the build, so threads asking at once get one program. The context keeps
// ownership, and callers must not release the result. Only id 0 is ever built, and a failure is
// not stored, so the next call tries again.
cl_program COpenCLContext::GetProgram(int id) {
  const std::lock_guard lock(m_ProgramLock);
  if (!m_bReady || !m_Library) return nullptr;
  if (const auto found = m_Programs.find(id); found != m_Programs.end() && found->second != nullptr)
    return found->second;
  if (id != 0) return nullptr;

  const DeltaTimer timer("Build Programs & Kernels");
  const std::optional<std::string> source = m_Source ? m_Source() : std::nullopt;
  if (!source) {
    DebugTrace("No Open CL program source\n");
    return nullptr;
  }
  const OpenCLLibrary& api = *m_Library;
  const char* text = source->data();
  const std::size_t length = source->size();
  cl_int error = kCLSuccess;
  const cl_program program = api.clCreateProgramWithSource(m_Context, 1, &text, &length, &error);
  if (program == nullptr || error != kCLSuccess) {
    DebugTrace("Error Creating the program = %d\n", error);
    if (program != nullptr) api.clReleaseProgram(program);
    return nullptr;
  }
  // No device list means every device of the context, and without a callback the call returns only
  // when the build is done.
  error = api.clBuildProgram(program, 0, nullptr, kOpenCLBuildOptions, nullptr, nullptr);
  if (error != kCLSuccess) {
    DebugTrace("Error Building the program = %d %s\n", error, GetOpenCLErrorName(error));
    api.clReleaseProgram(program);
    return nullptr;
  }
  m_Programs[0] = program;
  return program;
}

// The preamble comes before the file's bytes, so its definitions apply to the whole source. An
// empty file gives the preamble alone; one that cannot be opened gives nullopt.
std::optional<std::string> COpenCLContext::LoadProgramSource(const std::filesystem::path& path,
                                                             std::string_view preamble) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text(preamble);
  text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return text;
}

bool CreateOpenCLContext(ResourceModule module, OpenCLDeviceType type) {
  return CreateOpenCLContext(KernelSourceOf(module), type);
}

bool CreateOpenCLContext(KernelSourceLoader source, OpenCLDeviceType type) {
  const std::lock_guard lock(g_OpenCLContextLock);
  // A second call keeps the existing context and ignores its own source and type. True means that
  // a context object is installed, not that its device set-up succeeded.
  if (g_OpenCLContext) return true;
  g_OpenCLContext = std::make_shared<COpenCLContext>(std::move(source), type);
  SetOpenCLAccess(g_OpenCLContext);
  return true;
}

OpenCLContextHandle GetOpenCLContext() {
  const std::lock_guard lock(g_OpenCLContextLock);
  return g_OpenCLContext;
}

bool ReleaseOpenCLContext() {
  OpenCLContextHandle old;  // Destroyed, when it is the last reference, after the lock is released.
  {
    const std::lock_guard lock(g_OpenCLContextLock);
    old = std::exchange(g_OpenCLContext, nullptr);
    // Dropping the other handle here destroys nothing, since old still holds a reference; the
    // locks are taken in the same order as in CreateOpenCLContext.
    if (old) SetOpenCLAccess(nullptr);
  }
  return true;
}

}  // namespace qor
