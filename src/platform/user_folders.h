// Where this user's files of ours live.
#pragma once

#include <filesystem>

namespace qor {

/// The folder for this user's settings of ours: %APPDATA%\QorFX on Windows, $XDG_CONFIG_HOME/QorFX or
/// ~/.config/QorFX elsewhere. Empty when the system names no such place. The folder may not exist yet.
std::filesystem::path GetUserConfigFolder();

/// The value of an environment variable as a path; empty when it is not set or empty.
std::filesystem::path GetEnvironmentPath(const char* name);

}  // namespace qor
