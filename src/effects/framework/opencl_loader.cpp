#include "effects/framework/opencl_loader.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

namespace qor {
namespace {

std::mutex g_OpenCLLibraryLock;
OpenCLLibraryHandle g_OpenCLLibrary;
bool g_bExitHookRegistered = false;

// The codes 0 to -12, then the "invalid" ones from -30 on; the codes between have no name.
constexpr std::array<std::string_view, 13> kErrorNames = {
    "CL_SUCCESS",
    "CL_DEVICE_NOT_FOUND",
    "CL_DEVICE_NOT_AVAILABLE",
    "CL_COMPILER_NOT_AVAILABLE",
    "CL_MEM_OBJECT_ALLOCATION_FAILURE",
    "CL_OUT_OF_RESOURCES",
    "CL_OUT_OF_HOST_MEMORY",
    "CL_PROFILING_INFO_NOT_AVAILABLE",
    "CL_MEM_COPY_OVERLAP",
    "CL_IMAGE_FORMAT_MISMATCH",
    "CL_IMAGE_FORMAT_NOT_SUPPORTED",
    "CL_BUILD_PROGRAM_FAILURE",
    "CL_MAP_FAILURE",
};
constexpr int kFirstInvalidCode = -30;
constexpr std::array<std::string_view, 34> kInvalidErrorNames = {
    "CL_INVALID_VALUE",           "CL_INVALID_DEVICE_TYPE",
    "CL_INVALID_PLATFORM",        "CL_INVALID_DEVICE",
    "CL_INVALID_CONTEXT",         "CL_INVALID_QUEUE_PROPERTIES",
    "CL_INVALID_COMMAND_QUEUE",   "CL_INVALID_HOST_PTR",
    "CL_INVALID_MEM_OBJECT",      "CL_INVALID_IMAGE_FORMAT_DESCRIPTOR",
    "CL_INVALID_IMAGE_SIZE",      "CL_INVALID_SAMPLER",
    "CL_INVALID_BINARY",          "CL_INVALID_BUILD_OPTIONS",
    "CL_INVALID_PROGRAM",         "CL_INVALID_PROGRAM_EXECUTABLE",
    "CL_INVALID_KERNEL_NAME",     "CL_INVALID_KERNEL_DEFINITION",
    "CL_INVALID_KERNEL",          "CL_INVALID_ARG_INDEX",
    "CL_INVALID_ARG_VALUE",       "CL_INVALID_ARG_SIZE",
    "CL_INVALID_KERNEL_ARGS",     "CL_INVALID_WORK_DIMENSION",
    "CL_INVALID_WORK_GROUP_SIZE", "CL_INVALID_WORK_ITEM_SIZE",
    "CL_INVALID_GLOBAL_OFFSET",   "CL_INVALID_EVENT_WAIT_LIST",
    "CL_INVALID_EVENT",           "CL_INVALID_OPERATION",
    "CL_INVALID_GL_OBJECT",       "CL_INVALID_BUFFER_SIZE",
    "CL_INVALID_MIP_LEVEL",       "CL_INVALID_GLOBAL_WORK_SIZE",
};

// NOLINTNEXTLINE(bugprone-macro-parentheses): each use is one "+1" term of a sum; "(+1)" would read as a call.
#define QORFX_COUNT_ENTRY_POINT(name, result, parameters) +1
static_assert(0 QORFX_OPENCL_ENTRY_POINTS(QORFX_COUNT_ENTRY_POINT) == kOpenCLEntryPointCount);
#undef QORFX_COUNT_ENTRY_POINT

std::atomic<bool> g_bExiting = false;
// Never destroyed, so that nothing unmaps it before the process is gone.
std::optional<SharedLibrary>* g_LibraryKeptAtExit = nullptr;

void UnloadAtExit() {
  g_bExiting = true;
  UnloadOpenCLLibrary();
}

// Frees the library with its last handle, except once the process is exiting: then the runtime stays mapped, since
// its own exit handlers and threads may still run in it, and the system unmaps it anyway.
void FreeOpenCLLibrary(OpenCLLibrary* library) {
  if (g_bExiting && library->Library && g_LibraryKeptAtExit == nullptr)
    g_LibraryKeptAtExit = new std::optional<SharedLibrary>(std::move(library->Library));
  delete library;
}

}  // namespace

bool OpenCLLibrary::HasWhatEffectsCall() const {
  // The context's own calls, then those of the effects that run kernels.
  const void* const needed[] = {
      reinterpret_cast<const void*>(clGetPlatformIDs),
      reinterpret_cast<const void*>(clGetPlatformInfo),
      reinterpret_cast<const void*>(clGetDeviceIDs),
      reinterpret_cast<const void*>(clGetDeviceInfo),
      reinterpret_cast<const void*>(clCreateContext),
      reinterpret_cast<const void*>(clReleaseContext),
      reinterpret_cast<const void*>(clCreateCommandQueue),
      reinterpret_cast<const void*>(clReleaseCommandQueue),
      reinterpret_cast<const void*>(clCreateProgramWithSource),
      reinterpret_cast<const void*>(clBuildProgram),
      reinterpret_cast<const void*>(clReleaseProgram),
      reinterpret_cast<const void*>(clCreateBuffer),
      reinterpret_cast<const void*>(clReleaseMemObject),
      reinterpret_cast<const void*>(clEnqueueWriteBuffer),
      reinterpret_cast<const void*>(clEnqueueReadBuffer),
      reinterpret_cast<const void*>(clEnqueueCopyBuffer),
      reinterpret_cast<const void*>(clCreateKernel),
      reinterpret_cast<const void*>(clReleaseKernel),
      reinterpret_cast<const void*>(clSetKernelArg),
      reinterpret_cast<const void*>(clGetKernelWorkGroupInfo),
      reinterpret_cast<const void*>(clEnqueueNDRangeKernel),
      reinterpret_cast<const void*>(clFinish),
      reinterpret_cast<const void*>(clWaitForEvents),
      reinterpret_cast<const void*>(clGetEventProfilingInfo),
      reinterpret_cast<const void*>(clReleaseEvent),
  };
  for (const void* entryPoint : needed)
    if (entryPoint == nullptr) return false;
  return true;
}

OpenCLLoadResult LoadOpenCLLibrary(const char* name) {
  const std::lock_guard lock(g_OpenCLLibraryLock);
  if (g_OpenCLLibrary) return OpenCLLoadResult::Loaded;
  std::optional<SharedLibrary> library = SharedLibrary::Load(name);
  if (!library) return OpenCLLoadResult::LibraryMissing;
  // Once for the process: a runtime loaded again after an unload is dropped by the same hook.
  if (!g_bExitHookRegistered) {
    if (std::atexit(UnloadAtExit) != 0) return OpenCLLoadResult::ExitHookFailed;
    g_bExitHookRegistered = true;
  }
  const std::shared_ptr<OpenCLLibrary> bound(new OpenCLLibrary, FreeOpenCLLibrary);
#define QORFX_BIND_ENTRY_POINT(name, result, parameters) bound->name = library->FindFunction<result parameters>(#name);
  QORFX_OPENCL_ENTRY_POINTS(QORFX_BIND_ENTRY_POINT)
#undef QORFX_BIND_ENTRY_POINT
  bound->Library = std::move(library);
  g_OpenCLLibrary = bound;
  return OpenCLLoadResult::Loaded;
}

void UnloadOpenCLLibrary() {
  OpenCLLibraryHandle old;  // Freed, when it is the last reference, after the lock is released.
  const std::lock_guard lock(g_OpenCLLibraryLock);
  old = std::exchange(g_OpenCLLibrary, nullptr);
}

OpenCLLibraryHandle GetOpenCLLibrary() {
  const std::lock_guard lock(g_OpenCLLibraryLock);
  return g_OpenCLLibrary;
}

const char* GetOpenCLErrorName(int code) {
  if (code <= 0 && code > -std::ssize(kErrorNames)) return kErrorNames[static_cast<std::size_t>(-code)].data();
  const std::int64_t invalid = std::int64_t{kFirstInvalidCode} - code;  // 64 bits: any int code fits
  if (invalid >= 0 && invalid < std::ssize(kInvalidErrorNames))
    return kInvalidErrorNames[static_cast<std::size_t>(invalid)].data();
  return "";
}

}  // namespace qor
