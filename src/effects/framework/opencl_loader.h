// Binds the OpenCL runtime when the engine runs. The runtime may be missing: then nothing is bound and the effects
// run on the processor.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "effects/framework/opencl_api.h"
#include "platform/shared_library.h"

namespace qor {

/// The entry points of one loaded runtime, each null when the runtime does not export it. The object holds the
/// library, so the pointers stay valid for as long as it lives: whatever calls them keeps a handle to it.
struct OpenCLLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): a type, a name and a parameter list; parentheses would break them.
#define QORFX_DECLARE_ENTRY_POINT(name, result, parameters) result(*name) parameters = nullptr;
  QORFX_OPENCL_ENTRY_POINTS(QORFX_DECLARE_ENTRY_POINT)
#undef QORFX_DECLARE_ENTRY_POINT

  /// Whether every entry point that the shared context and the effects call was found; a runtime that lacks one is
  /// treated as not there.
  bool HasWhatEffectsCall() const;

  std::optional<SharedLibrary> Library;
};

using OpenCLLibraryHandle = std::shared_ptr<const OpenCLLibrary>;

/// The number of entry points the loader looks up.
inline constexpr int kOpenCLEntryPointCount = 73;

enum class OpenCLLoadResult {
  Loaded = 0,
  /// The library could not be found or loaded.
  LibraryMissing = -1,
  /// Unloading it at process exit could not be arranged, so it was not kept.
  ExitHookFailed = -2,
};

/// Loads the runtime `name` (a file name searched for as the system searches, or a path) and binds its entry points
/// by name, unless a runtime is loaded already: then it does nothing and gives Loaded, whatever the name.
OpenCLLoadResult LoadOpenCLLibrary(const char* name);

/// Drops the process's reference to the runtime. The library itself is freed when the last context or handle that
/// uses it has gone. Runs by itself at process exit once a runtime was loaded.
void UnloadOpenCLLibrary();

/// The loaded runtime; empty when none is loaded.
OpenCLLibraryHandle GetOpenCLLibrary();

/// Where the shared context loads the runtime from: the system folder's "OpenCL.dll" on Windows (never a copy that
/// the library search would find elsewhere first), "libOpenCL.so.1" elsewhere. Empty when the system folder is
/// unknown.
std::string SystemOpenCLLibrary();

/// The standard name of an OpenCL 1.1 error code: "CL_SUCCESS" for 0 through "CL_INVALID_GLOBAL_WORK_SIZE" for -63;
/// the empty text for the unassigned codes -13 to -29 and for any code outside 0 to -63.
const char* GetOpenCLErrorName(int code);

}  // namespace qor
