#include <cstdlib>

#include "platform/user_folders.h"

namespace qor {

std::filesystem::path GetEnvironmentPath(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path GetUserConfigFolder() {
  // A relative XDG_CONFIG_HOME is to be ignored, so that the folder never depends on the working directory.
  if (const std::filesystem::path config = GetEnvironmentPath("XDG_CONFIG_HOME"); config.is_absolute()) {
    return config / "QorFX";
  }
  if (const std::filesystem::path home = GetEnvironmentPath("HOME"); home.is_absolute()) {
    return home / ".config" / "QorFX";
  }
  return {};
}

}  // namespace qor
