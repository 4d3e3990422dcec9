#include "platform/mapped_file.h"
#include "platform/win32_types.h"

namespace qor {

std::optional<MappedFile> MappedFile::Open(const std::filesystem::path& file) {
  const HANDLE handle =
      CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<MappedFile> mapped;
  LARGE_INTEGER size{};
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) && size.QuadPart >= 0) {
    if (size.QuadPart == 0) {
      mapped = MappedFile(nullptr, 0);  // an empty file cannot be mapped, and needs not be
    } else if (const HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
      if (void* address = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
        mapped = MappedFile(address, static_cast<std::size_t>(size.QuadPart));
      }
      CloseHandle(mapping);  // the view keeps the mapping, and the mapping the file
    }
  }
  CloseHandle(handle);
  return mapped;
}

MappedFile::~MappedFile() {
  if (m_Address) UnmapViewOfFile(m_Address);
}

}  // namespace qor
