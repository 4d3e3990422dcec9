#include "effects/framework/opencl_access.h"

#include <mutex>
#include <utility>

namespace qor {
namespace {

std::mutex g_OpenCLAccessLock;
OpenCLAccessHandle g_OpenCLAccess;

}  // namespace

OpenCLAccessHandle GetOpenCLAccess() {
  const std::lock_guard lock(g_OpenCLAccessLock);
  return g_OpenCLAccess;
}

void SetOpenCLAccess(OpenCLAccessHandle context) {
  OpenCLAccessHandle old;  // Dropped after the lock is released, since its destructor may take a while.
  const std::lock_guard lock(g_OpenCLAccessLock);
  old = std::exchange(g_OpenCLAccess, std::move(context));
}

}  // namespace qor
