/*
 * Chooses the debug settings file and reads integers from it: a path set by the process wins, then
 * the environment variable, then the default.
 */
#include "platform/ini_file.h"

#include <mutex>

#include "platform/user_folders.h"

namespace qor {
namespace {

std::mutex g_Lock;
std::filesystem::path g_DebugSettingsFile;

}  // namespace

void SetDebugSettingsFile(const std::filesystem::path& file) {
  const std::lock_guard lock(g_Lock);
  g_DebugSettingsFile = file;
}

std::filesystem::path GetDebugSettingsFile() {
  {
    // The lock covers only the copy of the path, not the lookups below.
    const std::lock_guard lock(g_Lock);
    if (!g_DebugSettingsFile.empty()) return g_DebugSettingsFile;
  }
  if (std::filesystem::path named = GetEnvironmentPath("QORFX_DEBUG_SETTINGS"); !named.empty()) return named;
  return GetDefaultDebugSettingsFile();
}

UINT ReadDebugSetting(std::string_view section, std::string_view key, int defaultValue) {
  const std::filesystem::path file = GetDebugSettingsFile();
  // Without a path the default is returned directly; -1 becomes 4294967295.
  return file.empty() ? static_cast<UINT>(defaultValue) : ReadIniInt(file, section, key, defaultValue);
}

}  // namespace qor
