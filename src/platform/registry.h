// The registry: on Windows the system's own; elsewhere a store kept in one file under the user's configuration folder
// ($XDG_CONFIG_HOME/QorFX/registry.txt, else ~/.config/QorFX/registry.txt). The folder can be moved by the environment
// variable QORFX_REGISTRY_DIR or by SetRegistryFolder; on Windows either of them replaces the system's registry by such
// a store too, which is how tests keep away from the real one. Writers in several processes take turns on the store. A
// store that cannot be read whole gives what can be read, and is kept as "registry.damaged" when it is first replaced.
//
// The calls follow the Win32 registry's rules and return its error codes (ERROR_SUCCESS is 0). Key and value names
// compare without regard to ASCII case and keep the case they were made with; they are never used as file names.
// A key path is a list of names joined by '\'; an empty path means the key itself. Most code wants CRegistryKey
// (platform/registry_key.h) instead of these calls.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_types.h"

namespace qor {

/// Keeps the registry in `folder` from now on, for this whole process (the file "registry.txt" in it is made when
/// first written). With readOnly set every key opens for reading only, as for a user who may not write the store.
/// An empty folder restores the default: QORFX_REGISTRY_DIR when it is set, else the user's configuration folder on
/// Linux and the system's registry on Windows. Keys that are open keep working with the store they came from.
void SetRegistryFolder(const std::filesystem::path& folder, bool readOnly = false);

/// The store file now in use; empty when the system's registry is in use.
std::filesystem::path GetRegistryStoreFile();

/// Opens parent\subkey for reading and writing, making the keys of the path that are missing. `key` gets the new
/// handle, or null on failure: ERROR_ACCESS_DENIED when the store or the parent may not be written,
/// ERROR_BAD_PATHNAME for an empty name inside the path, ERROR_INVALID_HANDLE for an unknown parent.
LONG RegistryCreateKey(HKEY parent, std::string_view subkey, HKEY* key);

/// Opens an existing parent\subkey with the given access (KEY_READ, KEY_WRITE, KEY_ALL_ACCESS...); writing needs
/// KEY_SET_VALUE. ERROR_FILE_NOT_FOUND when the key does not exist; the other failures as for RegistryCreateKey.
LONG RegistryOpenKey(HKEY parent, std::string_view subkey, REGSAM access, HKEY* key);

/// Closes a handle made by the calls above. Predefined roots and null are left alone.
LONG RegistryCloseKey(HKEY key);

/// Reads a value (an empty name is the key's default value). `type` and `size` may be null; `data` needs `size`.
/// *size holds the buffer's bytes on entry and the value's bytes on return. With null data only the type and size are
/// reported (ERROR_SUCCESS); a buffer that is too small gives ERROR_MORE_DATA with the needed size, its contents
/// undefined. A missing value gives ERROR_FILE_NOT_FOUND, a key deleted since it was opened ERROR_KEY_DELETED.
LONG RegistryQueryValue(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size);

/// Stores a value of any type, bytes as given (a REG_SZ includes its terminating zero). ERROR_ACCESS_DENIED on a key
/// that was opened for reading.
LONG RegistrySetValue(HKEY key, std::string_view name, DWORD type, std::span<const BYTE> data);

/// Removes a value; ERROR_FILE_NOT_FOUND when there is none.
LONG RegistryDeleteValue(HKEY key, std::string_view name);

/// Removes key\subkey with everything below it; with an empty subkey, everything below the key and its values.
LONG RegistryDeleteTree(HKEY key, std::string_view subkey);

/// The names of the key's values, in the order they were made, and of its subkeys, in ASCII order ignoring case.
/// Empty on failure, with the error code in `error` when it is given.
std::vector<std::string> RegistryValueNames(HKEY key, LONG* error = nullptr);
std::vector<std::string> RegistrySubkeyNames(HKEY key, LONG* error = nullptr);

}  // namespace qor
