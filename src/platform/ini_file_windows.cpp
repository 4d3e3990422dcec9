#include <string>

#include "platform/ini_file.h"

namespace qor {

UINT ReadIniInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int defaultValue) {
  std::string path;
  try {
    path = file.string();
  } catch (...) {
    return static_cast<UINT>(defaultValue);  // not expressible in the ANSI code page, so not readable by name
  }
  return GetPrivateProfileIntA(std::string(section).c_str(), std::string(key).c_str(), defaultValue, path.c_str());
}

std::filesystem::path GetDefaultDebugSettingsFile() { return "C:\\tmp\\Qorvis.ini"; }

}  // namespace qor
