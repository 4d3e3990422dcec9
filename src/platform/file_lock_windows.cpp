/*
 * Locks the widest byte range through an open handle and unlocks that same range before closing
 * it.
 */
#include "platform/file_lock.h"
#include "platform/win32_types.h"

namespace qor {

FileLock::FileLock(const std::filesystem::path& file) {
  // Sharing read and write lets other holders open the file too and wait in LockFileEx.
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  OVERLAPPED whole{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    CloseHandle(handle);
    return;
  }
  m_Handle = handle;
  m_Locked = true;
}

FileLock::~FileLock() {
  if (!m_Locked) return;
  OVERLAPPED whole{};
  UnlockFileEx(m_Handle, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(m_Handle);
}

}  // namespace qor
