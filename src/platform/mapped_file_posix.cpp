/*
 * Maps a regular file read-only with mmap and unmaps it when the object goes.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "platform/mapped_file.h"

namespace qor {

std::optional<MappedFile> MappedFile::Open(const std::filesystem::path& file) {
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  std::optional<MappedFile> mapped;
  // The open descriptor is examined, not the path, so the checks concern the very file that gets
  // mapped.
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
      static_cast<std::uintmax_t>(status.st_size) <= std::numeric_limits<std::size_t>::max()) {
    const auto size = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of zero, so an empty file succeeds with a null address, which the
    // destructor then skips.
    if (size == 0) {
      mapped = MappedFile(nullptr, 0);
    } else if (void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0); address != MAP_FAILED) {
      mapped = MappedFile(address, size);
    }
  }
  ::close(descriptor);  // the mapping keeps the file open
  return mapped;
}

MappedFile::~MappedFile() {
  if (m_Address) ::munmap(m_Address, m_Size);
}

}  // namespace qor
