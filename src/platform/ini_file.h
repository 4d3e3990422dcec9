// Integer settings from ini files, with the rules of GetPrivateProfileInt: the system's reader on Windows, ours
// elsewhere. The engine reads its debug tuning constants this way; a missing file or key gives the built-in default.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/win32_types.h"

namespace qor {

/// The integer of `key` in `[section]` of `file`. Section and key names ignore case and the blanks around them; the
/// value is read as an optional sign and the decimal digits that follow, up to the first other character (so
/// "12 px" gives 12 and "none" 0), and a negative number comes back as its 32-bit two's complement. A missing file,
/// section or key, or an empty value, gives `defaultValue` (as UINT). Lines starting with ';' are comments; when a
/// key or section is there twice, the first one counts.
UINT ReadIniInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int defaultValue);

/// The debug settings file: on Windows C:\tmp\Qorvis.ini, elsewhere Qorvis.ini in the user's configuration folder
/// (platform/user_folders.h); the environment variable QORFX_DEBUG_SETTINGS names another file.
std::filesystem::path GetDefaultDebugSettingsFile();

/// Reads the debug settings from `file` from now on, for the whole process; an empty path restores the default.
/// Tests point it at a file of their own.
void SetDebugSettingsFile(const std::filesystem::path& file);
std::filesystem::path GetDebugSettingsFile();

/// ReadIniInt on the debug settings file.
UINT ReadDebugSetting(std::string_view section, std::string_view key, int defaultValue);

}  // namespace qor
