// Develop settings that a user stores as the defaults for the RAW images of a camera. They are kept per camera key as
// settings text in the current user's registry, under HKEY_CURRENT_USER\Software\Qor Labs\Develop Mode\Default Raw
// Settings, one REG_SZ value per key ("Generic" is the key for every camera), and applied group by group: only the
// groups that were stored replace the built-in defaults. CDevelopParams::Reset applies those of "Generic" to every
// record made for a RAW source.
//
// The values are read once per key and process; later changes made through these calls update the cache and the
// registry together, while changes made to the registry by anything else are seen only by the next process. Every
// call may be made from any thread.
#pragma once

#include <string_view>

#include "develop/settings/develop_group_mask.h"
#include "develop/settings/develop_params.h"

namespace qor {

/// The key of the defaults for every camera.
inline constexpr std::string_view kGenericCameraKey = "Generic";
/// Below HKEY_CURRENT_USER.
inline constexpr const char* kDefaultRawSettingsRegistryPath = "Software\\Qor Labs\\Develop Mode\\Default Raw Settings";

/// What the cache holds for one camera key: the groups that its stored text held, and the built-in defaults of a
/// record for a non-RAW source with those groups laid over them.
struct DefaultRawSettingsEntry {
  DevelopGroupMask Groups;
  CDevelopParams Params{false};
};

/// Copies the stored groups of the camera key (compared bytewise, case-sensitive) that `groups` asks for into
/// `dest`, and leaves in `groups` those that were copied. A key without a stored value, or whose value does not read,
/// copies nothing and leaves `groups` empty. A load of a key that starts while the same key is being read from the
/// registry (an old-format text resets a RAW record, which loads "Generic" again) copies nothing.
void LoadDefaultRawSettings(std::string_view cameraKey, DevelopGroupMask& groups, CDevelopParams& dest);
void LoadDefaultRawSettings(DevelopGroupMask& groups, CDevelopParams& dest);

/// Stores the chosen groups of `src` as defaults of the camera key, keeping its other stored groups. True when the
/// text was written and stored; on false the cache holds the new defaults all the same.
bool SaveDefaultRawSettings(std::string_view cameraKey, const DevelopGroupMask& groups, const CDevelopParams& src);
bool SaveDefaultRawSettings(const DevelopGroupMask& groups, const CDevelopParams& src);

/// Drops the chosen groups from the stored defaults of the camera key. True when the text of the remaining groups
/// was written and stored; on false the cache holds them all the same.
bool RemoveDefaultRawSettings(std::string_view cameraKey, const DevelopGroupMask& groups);
bool RemoveDefaultRawSettings(const DevelopGroupMask& groups);

/// Forgets what was read and stored, as a new process would: the next load of each key reads the registry again.
void DropDefaultRawSettingsCache();

}  // namespace qor
