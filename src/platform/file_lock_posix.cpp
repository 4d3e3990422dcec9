/*
 * Holds an exclusive flock on a descriptor that stays open as long as the object lives.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/file_lock.h"

namespace qor {

FileLock::FileLock(const std::filesystem::path& file) {
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) return;
  int result;
  // A signal can interrupt the wait, so EINTR tries again; other errors give up.
  do {
    result = ::flock(descriptor, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(descriptor);
    return;
  }
  // Descriptor 0 would be stored as null, so the destructor tests m_Locked instead.
  m_Handle = reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor));
  m_Locked = true;
}

FileLock::~FileLock() {
  if (m_Locked) ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(m_Handle)));  // closing releases the lock
}

}  // namespace qor
