#include <bit>
#include <new>

#include "platform/threads.h"
#include "platform/win32_types.h"

namespace qor {
namespace {

struct ThreadStart {
  void (*Entry)(void*);
  void* Context;
  HMODULE Module;  // The module that holds Entry, loaded once more for the thread.
};

DWORD WINAPI RunThread(LPVOID parameter) {
  const ThreadStart start = *static_cast<ThreadStart*>(parameter);
  delete static_cast<ThreadStart*>(parameter);
  start.Entry(start.Context);
  // Returns to the system, not into the module, which this may unload when the host has already let it go.
  FreeLibraryAndExitThread(start.Module, 0);
}

}  // namespace

bool StartDetachedThread(void (*entry)(void*), void* context) noexcept {
  HMODULE module = nullptr;
  // Counts one more load of the module that holds this code (the filter's DLL, or the program it is linked into).
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&RunThread), &module)) {
    return false;
  }
  auto* start = new (std::nothrow) ThreadStart{entry, context, module};
  const HANDLE thread = start ? CreateThread(nullptr, 0, RunThread, start, 0, nullptr) : nullptr;
  if (!thread) {
    delete start;
    FreeLibrary(module);
    return false;
  }
  CloseHandle(thread);
  return true;
}

int CountProcessors() noexcept {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return std::popcount(static_cast<unsigned long long>(process));
  }
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

}  // namespace qor
