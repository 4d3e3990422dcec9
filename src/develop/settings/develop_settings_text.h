// The settings record as text: a typed command document named "Develop" whose values are keyed by the group name, a
// dot and the field name ("WhiteBalance.Temperature"). Hosts hand such texts to a render, and per-camera defaults are
// stored in the same form. A text of the older flat form is recognised by its int "ExposureCompensationAmount" and
// imported (old_settings_import.h).
//
// Integers are written with "%d", doubles with "%f" and array items with "%g", whatever the locale, so a double keeps
// six decimals or six significant digits through a text.
#pragma once

#include <string>
#include <string_view>

#include "develop/settings/develop_group_mask.h"
#include "develop/settings/develop_params.h"

namespace qor {

/// The settings text of the chosen groups of `params`: "Platform" always, then each chosen group's keys in a fixed
/// order. A list writes each record's "Enabled" and, for an Enabled record only, the rest; a gradient record without
/// any adjustment is written as inactive. The Lighting curves are written only while HasCurves is set.
std::string WriteDevelopSettings(const CDevelopParams& params, const DevelopGroupMask& groups);

/// Fills `params` from a settings text and sets in `present` the groups it held; all other flags are cleared. Fields
/// whose keys are missing keep their values: `params` is not reset first. Every present group ends at version 7, after
/// the conversions of older versions (NoiseReduction below 6, AdvancedHSL below 6). A few fields are assigned in
/// every case: Lighting's HasCurves (1 only when the text holds both curves whole), the red-eye vectors, and the
/// colour profile, which is cleared unless its name (the text's, or the record's where the text has none) is one of
/// the known profiles and the text makes it active.
///
/// Counts in the text are not trusted: arrays are read by the items really there, only eyes complete in all four
/// arrays are kept, a node count above 256 keeps the channel's previous curve, and a negative count is 0.
///
/// False, changing nothing, when the text is not a readable document or holds no element at all. An old-format text
/// gives the result of its import, which keeps `present` as the caller filled it but for the ColorProfile flag.
bool ReadDevelopSettings(std::string_view text, CDevelopParams& params, DevelopGroupMask& present);

/// Sets the version of every chosen group: Exposure's when any Exposure flag is chosen, each list's and CloneHeal's.
void SetGroupVersions(CDevelopParams& params, int version, const DevelopGroupMask& groups);

/// Whether the name is exactly, case included, one of the colour spaces that the settings accept:
/// "sRGB Color Space Profile.icm", "ProPhoto.icm", "ColorMatchRGB.icc" or "AdobeRGB1998.icc".
bool IsKnownColorSpaceProfile(std::string_view name);

}  // namespace qor
