/*
 * Stands in where there is no Windows colour system: no transform is made, so deleting and
 * translating do nothing, while profile headers are still compared by reading the files.
 */
#include <array>
#include <fstream>

#include "display/windows_color_system.h"

namespace qor::detail {

void* CreateWindowsColorTransform(const std::string&, const std::string&, const std::string&, bool, int) {
  return nullptr;
}

void DeleteWindowsColorTransform(void*) {}

void TranslateWindowsColorRows(void*, std::uint8_t*, int, int, std::ptrdiff_t) {}

bool SameProfileFileHeader(const std::string& name1, const std::string& name2) {
  using Header = std::array<char, 128>;
  const auto read = [](const std::string& name, Header& header) {
    std::ifstream file(name, std::ios::binary);
    // A file shorter than 128 bytes counts as unreadable, so two such files are never the same.
    return file.read(header.data(), header.size()).gcount() == std::ssize(header);
  };
  Header header1{}, header2{};
  return !name1.empty() && !name2.empty() && read(name1, header1) && read(name2, header2) && header1 == header2;
}

}  // namespace qor::detail
