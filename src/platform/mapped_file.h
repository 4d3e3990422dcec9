// Read-only views of whole files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

namespace qor {

/// The bytes of a file, mapped into memory for reading until the object goes. Another program that shortens the file
/// meanwhile makes the bytes beyond its new end unreadable, so map only files of our own.
class MappedFile {
 public:
  /// Maps the whole of a regular file; none when it cannot be opened or mapped. An empty file gives no bytes.
  static std::optional<MappedFile> Open(const std::filesystem::path& file);

  MappedFile(MappedFile&& other) noexcept
      : m_Address(std::exchange(other.m_Address, nullptr)), m_Size(std::exchange(other.m_Size, 0)) {}
  MappedFile& operator=(MappedFile&& other) noexcept {
    std::swap(m_Address, other.m_Address);
    std::swap(m_Size, other.m_Size);
    return *this;
  }
  ~MappedFile();

  std::span<const std::byte> Bytes() const { return {static_cast<const std::byte*>(m_Address), m_Size}; }

 private:
  MappedFile(void* address, std::size_t size) : m_Address(address), m_Size(size) {}

  void* m_Address = nullptr;
  std::size_t m_Size = 0;
};

}  // namespace qor
