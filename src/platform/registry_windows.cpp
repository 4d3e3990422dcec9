/*
 * Sends registry calls either to the store in a file or to the Windows registry, depending on the
 * key handle they are given. InStore makes that choice: it settles the store's folder once per
 * process, then asks the store whether the key is its own. Both paths report Windows error codes,
 * and the two listing calls share the enumeration loop in Names on the system's side.
 */
#include <mutex>
#include <string>

#include "platform/registry.h"
#include "platform/registry_store.h"
#include "platform/user_folders.h"

namespace qor {
namespace {

// QORFX_REGISTRY_DIR set before the first call replaces the system's registry by a store in that folder.
void SettleFolder() {
  // Later callers wait until the first has finished, so no thread can pick a side before the
  // folder is settled. A folder that is already set wins over the variable.
  static std::once_flag settled;
  std::call_once(settled, [] {
    if (!registry_store::IsActive()) registry_store::SetFolder(GetEnvironmentPath("QORFX_REGISTRY_DIR"), false);
  });
}

// Keys of the store, and the predefined roots while a store is set, go to the store; all else to the system.
bool InStore(HKEY key) {
  SettleFolder();
  return registry_store::Owns(key);
}

// The system calls need a terminating zero, which a string_view does not promise.
std::string Text(std::string_view text) { return std::string(text); }

// Asks for index 0, 1, 2 and so on until the system refuses. With two names, index 2 gives
// ERROR_NO_MORE_ITEMS, which counts as success; another error drops the names gathered so far.
template <class Enumerate>
std::vector<std::string> Names(HKEY key, LONG* error, const Enumerate& enumerate) {
  std::vector<std::string> names;
  // Value names may be 16383 characters long, key names 255.
  std::string buffer(16384, '\0');
  LONG result = ERROR_SUCCESS;
  for (DWORD index = 0;; ++index) {
    // The call replaces the capacity by the length of the name found, so it must be set anew for
    // each round.
    DWORD length = static_cast<DWORD>(buffer.size());
    result = enumerate(key, index, buffer.data(), &length);
    if (result != ERROR_SUCCESS) break;
    names.emplace_back(buffer.data(), length);
  }
  if (result == ERROR_NO_MORE_ITEMS) result = ERROR_SUCCESS;
  if (result != ERROR_SUCCESS) names.clear();
  if (error) *error = result;
  return names;
}

}  // namespace

// Settling first uses up the one-time step, so a later call cannot choose the folder again. An
// empty folder goes back to the variable's, and readOnly is then ignored.
void SetRegistryFolder(const std::filesystem::path& folder, bool readOnly) {
  SettleFolder();
  registry_store::SetFolder(folder.empty() ? GetEnvironmentPath("QORFX_REGISTRY_DIR") : folder,
                            !folder.empty() && readOnly);
}

std::filesystem::path GetRegistryStoreFile() {
  SettleFolder();
  return registry_store::GetFile();
}

LONG RegistryCreateKey(HKEY parent, std::string_view subkey, HKEY* key) {
  if (InStore(parent)) return registry_store::CreateKey(parent, subkey, key);
  if (!key) return ERROR_INVALID_PARAMETER;
  *key = nullptr;
  return RegCreateKeyExA(parent, Text(subkey).c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, key, nullptr);
}

LONG RegistryOpenKey(HKEY parent, std::string_view subkey, REGSAM access, HKEY* key) {
  if (InStore(parent)) return registry_store::OpenKey(parent, subkey, access, key);
  if (!key) return ERROR_INVALID_PARAMETER;
  *key = nullptr;
  return RegOpenKeyExA(parent, Text(subkey).c_str(), 0, access, key);
}

LONG RegistryCloseKey(HKEY key) {
  // Creating and opening leave a null key when the system refuses, so callers may close it without
  // a check.
  if (!key) return ERROR_SUCCESS;
  if (InStore(key)) return registry_store::CloseKey(key);
  return RegCloseKey(key);
}

LONG RegistryQueryValue(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size) {
  if (InStore(key)) return registry_store::QueryValue(key, name, type, data, size);
  if (data && !size) return ERROR_INVALID_PARAMETER;
  return RegQueryValueExA(key, Text(name).c_str(), nullptr, type, data, size);
}

LONG RegistrySetValue(HKEY key, std::string_view name, DWORD type, std::span<const BYTE> data) {
  if (InStore(key)) return registry_store::SetValue(key, name, type, data);
  // The system takes a 32-bit size: 0x100000001 bytes would be cut to 1 by the cast.
  if (data.size() > 0xFFFFFFFFu) return ERROR_INVALID_PARAMETER;
  return RegSetValueExA(key, Text(name).c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
}

LONG RegistryDeleteValue(HKEY key, std::string_view name) {
  if (InStore(key)) return registry_store::DeleteValue(key, name);
  return RegDeleteValueA(key, Text(name).c_str());
}

LONG RegistryDeleteTree(HKEY key, std::string_view subkey) {
  if (InStore(key)) return registry_store::DeleteTree(key, subkey);
  if (subkey.empty()) {
    // RegDeleteTree leaves the key's own values, which this call promises to remove as well.
    const LONG result = RegDeleteTreeA(key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    // The names are gathered before the first deletion, because removing values during an
    // enumeration shifts the indexes.
    for (const std::string& name : RegistryValueNames(key)) RegDeleteValueA(key, name.c_str());
    return ERROR_SUCCESS;
  }
  return RegDeleteTreeA(key, Text(subkey).c_str());
}

std::vector<std::string> RegistryValueNames(HKEY key, LONG* error) {
  if (InStore(key)) {
    std::vector<std::string> names;
    const LONG result = registry_store::ValueNames(key, names);
    // A failed listing gives an empty list here too, as Names does.
    if (result != ERROR_SUCCESS) names.clear();
    if (error) *error = result;
    return names;
  }
  return Names(key, error, [](HKEY key, DWORD index, char* name, DWORD* length) {
    return RegEnumValueA(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
  });
}

std::vector<std::string> RegistrySubkeyNames(HKEY key, LONG* error) {
  if (InStore(key)) {
    std::vector<std::string> names;
    const LONG result = registry_store::SubkeyNames(key, names);
    if (result != ERROR_SUCCESS) names.clear();
    if (error) *error = result;
    return names;
  }
  return Names(key, error, [](HKEY key, DWORD index, char* name, DWORD* length) {
    return RegEnumKeyExA(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
  });
}

}  // namespace qor
