// A lock that processes share through a file, for read-modify-write cycles on files of our own.
#pragma once

#include <filesystem>

namespace qor {

/// Holds an exclusive lock on `file` (made when missing) while it lives, waiting for other holders in this or other
/// processes. When the file cannot be made or locked the object holds nothing and IsLocked is false.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool IsLocked() const { return m_Locked; }

 private:
  void* m_Handle = nullptr;  // the descriptor or handle of the open file
  bool m_Locked = false;
};

}  // namespace qor
