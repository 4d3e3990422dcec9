// Operations on whole settings texts, for hosts that store and change settings without building records.
#pragma once

#include <string>
#include <string_view>

#include "develop/settings/develop_params.h"

namespace qor {

/// The settings text of every group.
std::string WriteAllDevelopSettings(const CDevelopParams& params);
/// ReadDevelopSettings with every group asked for; false, changing nothing, for a text that is not a document.
bool ReadAllDevelopSettings(std::string_view text, CDevelopParams& params);

/// Adds the quarter turns of `turn`'s Rotation.Rotate90 to `params`, keeping the count in -1..2, and turns an active
/// crop with the image. A perspective correction cannot be turned: it is removed with the crop, and the result is
/// false; otherwise true. The rotation is on afterwards.
bool TurnDevelopSettings(const CDevelopParams& turn, CDevelopParams& params);

/// Reads a settings text into a new record, turns it (TurnDevelopSettings) and writes all its groups into `out`,
/// returning the turn's result. An empty text gives the settings text of `turn` itself, and true. A text that cannot
/// be read is given back unchanged in `out`, and the result is false.
bool TurnDevelopSettingsText(std::string_view text, std::string& out, const CDevelopParams& turn);

/// The text of a new record with only its colour profile: active, with the name cut to 259 characters.
std::string WriteColorProfileSettings(std::string_view profileName);

/// Replaces the colour profile of a settings text by `source`'s (Active, Version and name) and writes the groups the
/// text held, and the profile, into `out`; an old-format text gives all groups. An empty text gives the profile of
/// `source` alone. A text that cannot be read is given back unchanged in `out`, and the result is false.
bool MergeColorProfileSettings(std::string_view text, std::string& out, const CDevelopParams& source);
/// The same with an active profile of that name.
bool MergeColorProfileName(std::string_view text, std::string& out, std::string_view profileName);

}  // namespace qor
