/*
 * Keeps the stored RAW defaults in one process-wide cache in front of the registry. A load fills a
 * missing cache entry from the registry, then copies the groups that were both asked for and
 * stored. Save and remove load the present entry first, change its groups, and write cache and
 * registry together. Each call holds one recursive lock from start to end, and a set of the keys
 * being read stops a load from entering the read of its own key again.
 */
#include "develop/settings/default_raw_settings.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "develop/settings/develop_settings_text.h"
#include "platform/registry_key.h"

namespace qor {
namespace {

class DefaultRawSettingsCache {
 public:
  static DefaultRawSettingsCache& Get() {
    static DefaultRawSettingsCache cache;
    return cache;
  }

  // Held through a whole load, save or remove, so that each sees the cache and the registry as one. It is recursive
  // because reading a stored text may reset a RAW record, which loads "Generic" on the same thread.
  std::recursive_mutex Lock;
  // An entry without groups stands for a key that has no readable value, so a failed read is not
  // repeated at each load.
  std::map<std::string, DefaultRawSettingsEntry, std::less<>> Entries;
  /// The keys whose stored text is being read, under the lock.
  std::set<std::string, std::less<>> Reading;
};

/// The stored value of the key, bounded by the size the registry reports whether or not it ends in a zero.
std::optional<std::string> ReadStoredText(const std::string& cameraKey) {
  const CRegistryKey key(HKEY_CURRENT_USER, kDefaultRawSettingsRegistryPath);
  DWORD size = 0;
  if (key.QueryValueEx(cameraKey.c_str(), nullptr, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::vector<char> data(size);
  DWORD read = size;
  if (size == 0 || key.QueryValueEx(cameraKey.c_str(), nullptr, data.data(), &read) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The text ends at the first zero or, without one, at the last byte read: "ab" with a zero (3
  // bytes) and "ab" alone (2 bytes) both give "ab".
  const auto end = data.begin() + std::min<std::size_t>(read, data.size());
  return std::string(data.begin(), std::find(data.begin(), end, '\0'));
}

DefaultRawSettingsEntry ReadEntry(const std::string& cameraKey) {
  DefaultRawSettingsEntry entry;
  if (const std::optional<std::string> text = ReadStoredText(cameraKey)) {
    // With the groups emptied, a load copies nothing, whatever the failed read left in Params.
    if (!ReadDevelopSettings(*text, entry.Params, entry.Groups)) entry.Groups = {};
  }
  return entry;
}

/// Caches the entry and stores its groups' text under the key.
bool StoreEntry(DefaultRawSettingsCache& cache, std::string_view cameraKey, const DefaultRawSettingsEntry& entry) {
  const std::string key(cameraKey);
  cache.Entries.insert_or_assign(key, entry);
  const std::string text = WriteDevelopSettings(entry.Params, entry.Groups);
  CRegistryKey registry(HKEY_CURRENT_USER, kDefaultRawSettingsRegistryPath);
  return registry.SetString(key.c_str(), text.c_str()) == ERROR_SUCCESS;
}

}  // namespace

void LoadDefaultRawSettings(std::string_view cameraKey, DevelopGroupMask& groups, CDevelopParams& dest) {
  DefaultRawSettingsCache& cache = DefaultRawSettingsCache::Get();
  const std::lock_guard lock(cache.Lock);
  auto found = cache.Entries.find(cameraKey);
  if (found == cache.Entries.end()) {
    // Only the thread that is reading this key can get here, since others wait for the lock; going
    // on would start the same read again.
    if (cache.Reading.contains(cameraKey)) {
      groups = {};
      return;
    }
    const std::string key(cameraKey);
    // The scope object below takes the key out again even when the read throws; a key left behind
    // would make later loads copy nothing.
    cache.Reading.insert(key);
    struct ReadingScope {
      std::set<std::string, std::less<>>& Reading;
      const std::string& Key;
      ~ReadingScope() { Reading.erase(Key); }
    } const scope{cache.Reading, key};
    found = cache.Entries.insert_or_assign(key, ReadEntry(key)).first;
  }
  const DefaultRawSettingsEntry& entry = found->second;
  // Asking for Crop and Vignette when Vignette and Style are stored leaves Vignette, and only that
  // is copied.
  groups.And(entry.Groups);
  CopyDevelopGroups(&entry.Params, &dest, &groups);
}

void LoadDefaultRawSettings(DevelopGroupMask& groups, CDevelopParams& dest) {
  LoadDefaultRawSettings(kGenericCameraKey, groups, dest);
}

bool SaveDefaultRawSettings(std::string_view cameraKey, const DevelopGroupMask& groups, const CDevelopParams& src) {
  DefaultRawSettingsCache& cache = DefaultRawSettingsCache::Get();
  const std::lock_guard lock(cache.Lock);
  DefaultRawSettingsEntry entry;
  entry.Groups.SetAll();
  // Groups goes in full and comes back as the stored ones; the others stay at their built-in
  // values in Params.
  LoadDefaultRawSettings(cameraKey, entry.Groups, entry.Params);
  CopyDevelopGroups(&src, &entry.Params, &groups);
  entry.Groups.Or(groups);
  return StoreEntry(cache, cameraKey, entry);
}

bool SaveDefaultRawSettings(const DevelopGroupMask& groups, const CDevelopParams& src) {
  return SaveDefaultRawSettings(kGenericCameraKey, groups, src);
}

bool RemoveDefaultRawSettings(std::string_view cameraKey, const DevelopGroupMask& groups) {
  DefaultRawSettingsCache& cache = DefaultRawSettingsCache::Get();
  const std::lock_guard lock(cache.Lock);
  DefaultRawSettingsEntry entry;
  DevelopGroupMask kept = groups;
  kept.Not();
  entry.Groups.SetAll();
  // Not asking for the dropped groups leaves them at their built-in values in Params.
  entry.Groups.And(kept);
  LoadDefaultRawSettings(cameraKey, entry.Groups, entry.Params);
  return StoreEntry(cache, cameraKey, entry);
}

bool RemoveDefaultRawSettings(const DevelopGroupMask& groups) {
  return RemoveDefaultRawSettings(kGenericCameraKey, groups);
}

void ApplyStoredRawDefaults(CDevelopParams& params) {
  DevelopGroupMask groups;
  groups.SetAll();
  LoadDefaultRawSettings(groups, params);
}

void DropDefaultRawSettingsCache() {
  DefaultRawSettingsCache& cache = DefaultRawSettingsCache::Get();
  const std::lock_guard lock(cache.Lock);
  cache.Entries.clear();
}

}  // namespace qor
