#include <sched.h>

#include <algorithm>
#include <thread>

#include "platform/threads.h"

namespace qor {

bool StartDetachedThread(void (*entry)(void*), void* context) noexcept try {
  std::thread([entry, context] { entry(context); }).detach();
  return true;
} catch (...) {  // std::system_error when the system has no thread to give, std::bad_alloc for its state
  return false;
}

int CountProcessors() noexcept {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(CPU_COUNT(&allowed), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace qor
