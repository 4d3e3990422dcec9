// The registry kept in a file: what the registry calls use on Linux, and on Windows while a folder is set. Only
// registry_posix.cpp and registry_windows.cpp call this; everything else goes through platform/registry.h.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_types.h"

namespace qor::registry_store {

/// Moves the store; an empty folder turns the store off (IsActive becomes false).
void SetFolder(const std::filesystem::path& folder, bool readOnly);
/// Whether a folder is set.
bool IsActive();
std::filesystem::path GetFile();

/// Whether the handle is one of the store's open keys or, while the store is active, a predefined root.
bool Owns(HKEY key);

// The calls of platform/registry.h, with the same rules.
LONG CreateKey(HKEY parent, std::string_view subkey, HKEY* key);
LONG OpenKey(HKEY parent, std::string_view subkey, REGSAM access, HKEY* key);
LONG CloseKey(HKEY key);
LONG QueryValue(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size);
LONG SetValue(HKEY key, std::string_view name, DWORD type, std::span<const BYTE> data);
LONG DeleteValue(HKEY key, std::string_view name);
LONG DeleteTree(HKEY key, std::string_view subkey);
LONG ValueNames(HKEY key, std::vector<std::string>& names);
LONG SubkeyNames(HKEY key, std::vector<std::string>& names);

}  // namespace qor::registry_store
