/*
 * Carries the public registry calls over to the file store, after making sure that the store has a
 * folder. SettleFolder chooses that folder once per process, and SetRegistryFolder may replace it
 * later. The keys, handles and locks all live in registry_store; nothing but the settled flag is
 * kept here.
 */
#include <mutex>

#include "platform/registry.h"
#include "platform/registry_store.h"
#include "platform/user_folders.h"

namespace qor {
namespace {

// The store's folder is settled on the first call, so that QORFX_REGISTRY_DIR set before that call counts.
void SettleFolder() {
  // Threads that arrive during the first call wait until the folder is set, so none of them works
  // without a store.
  static std::once_flag settled;
  std::call_once(settled, [] {
    // A folder that was given to the store directly is left in place.
    if (registry_store::IsActive()) return;
    std::filesystem::path folder = GetEnvironmentPath("QORFX_REGISTRY_DIR");
    // If there is no configuration folder either, the store stays inactive, and the predefined
    // roots give ERROR_INVALID_HANDLE.
    registry_store::SetFolder(folder.empty() ? GetUserConfigFolder() : folder, false);
  });
}

}  // namespace

void SetRegistryFolder(const std::filesystem::path& folder, bool readOnly) {
  // The one-time choice is made first, so that the folder set below is the one that lasts.
  SettleFolder();
  if (!folder.empty()) {
    registry_store::SetFolder(folder, readOnly);
    return;
  }
  // The variable is read again here, so a change made since the first call counts. `readOnly` has
  // no effect on this path.
  const std::filesystem::path environment = GetEnvironmentPath("QORFX_REGISTRY_DIR");
  registry_store::SetFolder(environment.empty() ? GetUserConfigFolder() : environment, false);
}

std::filesystem::path GetRegistryStoreFile() {
  SettleFolder();
  return registry_store::GetFile();
}

LONG RegistryCreateKey(HKEY parent, std::string_view subkey, HKEY* key) {
  // A predefined root has meaning only in the active store, so the folder must be settled before
  // the parent is looked up.
  SettleFolder();
  return registry_store::CreateKey(parent, subkey, key);
}

LONG RegistryOpenKey(HKEY parent, std::string_view subkey, REGSAM access, HKEY* key) {
  SettleFolder();
  return registry_store::OpenKey(parent, subkey, access, key);
}

// Null is answered here, because the store would report it as an unknown handle. An open handle
// implies that an earlier call settled the folder.
LONG RegistryCloseKey(HKEY key) { return key ? registry_store::CloseKey(key) : ERROR_SUCCESS; }

LONG RegistryQueryValue(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size) {
  SettleFolder();
  return registry_store::QueryValue(key, name, type, data, size);
}

LONG RegistrySetValue(HKEY key, std::string_view name, DWORD type, std::span<const BYTE> data) {
  SettleFolder();
  return registry_store::SetValue(key, name, type, data);
}

LONG RegistryDeleteValue(HKEY key, std::string_view name) {
  SettleFolder();
  return registry_store::DeleteValue(key, name);
}

LONG RegistryDeleteTree(HKEY key, std::string_view subkey) {
  SettleFolder();
  return registry_store::DeleteTree(key, subkey);
}

std::vector<std::string> RegistryValueNames(HKEY key, LONG* error) {
  SettleFolder();
  std::vector<std::string> names;
  const LONG result = registry_store::ValueNames(key, names);
  // The code is written on success too, so the caller need not set it beforehand.
  if (error) *error = result;
  if (result != ERROR_SUCCESS) names.clear();
  return names;
}

std::vector<std::string> RegistrySubkeyNames(HKEY key, LONG* error) {
  SettleFolder();
  std::vector<std::string> names;
  const LONG result = registry_store::SubkeyNames(key, names);
  if (error) *error = result;
  if (result != ERROR_SUCCESS) names.clear();
  return names;
}

}  // namespace qor
