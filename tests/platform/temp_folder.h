// A folder of its own for one test, removed with everything in it afterwards.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

namespace qor {

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> made = 0;
    const auto stamp = std::filesystem::file_time_type::clock::now().time_since_epoch().count();
    m_Path = std::filesystem::temp_directory_path() /
             ("qorfx-platform-" + std::to_string(stamp) + "-" + std::to_string(made++));
    std::filesystem::create_directories(m_Path);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
  }

  const std::filesystem::path& Path() const { return m_Path; }

 private:
  std::filesystem::path m_Path;
};

}  // namespace qor
