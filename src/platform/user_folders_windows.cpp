#include <cstdlib>

#include "platform/user_folders.h"
#include "platform/win32_types.h"

namespace qor {

std::filesystem::path GetEnvironmentPath(const char* name) {
  // The wide form, so that a path outside the ANSI code page survives.
  const std::wstring wide(name, name + std::char_traits<char>::length(name));
  const DWORD length = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (length <= 1) return {};
  std::wstring value(length, L'\0');
  const DWORD written = GetEnvironmentVariableW(wide.c_str(), value.data(), length);
  if (written == 0 || written >= length) return {};
  value.resize(written);
  return std::filesystem::path(value);
}

std::filesystem::path GetUserConfigFolder() {
  const std::filesystem::path appData = GetEnvironmentPath("APPDATA");
  return appData.is_absolute() ? appData / "QorFX" : std::filesystem::path();
}

}  // namespace qor
