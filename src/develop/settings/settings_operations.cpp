/*
 * Turns settings and replaces their colour profile, either in a record or in a whole settings
 * text. The text functions share one pattern: an empty text is answered from the caller's record
 * alone, an unreadable one is copied to the output with false, and anything else is read, changed
 * and written again. Group masks decide what is written: all groups after a turn, the groups found
 * plus the colour profile after a merge.
 */
#include "develop/settings/settings_operations.h"

#include <algorithm>
#include <cstdint>

#include "develop/settings/develop_group_mask.h"
#include "develop/settings/develop_settings_text.h"

namespace qor {
namespace {

DevelopGroupMask AllGroups() {
  DevelopGroupMask mask;
  mask.SetAll();
  return mask;
}

DevelopGroupMask ColorProfileOnly() {
  DevelopGroupMask mask;
  mask.Set(DevelopGroup::ColorProfile);
  return mask;
}

CDevelopParams WithProfile(std::string_view profileName) {
  CDevelopParams params;
  params.ColorProfile.Active = 1;
  params.ColorProfile.ProfileName = profileName.substr(0, kMaxProfileName);
  return params;
}

}  // namespace

std::string WriteAllDevelopSettings(const CDevelopParams& params) { return WriteDevelopSettings(params, AllGroups()); }

bool ReadAllDevelopSettings(std::string_view text, CDevelopParams& params) {
  // The mask takes the request in and brings the groups found back; that answer is not needed
  // here.
  DevelopGroupMask present = AllGroups();
  return ReadDevelopSettings(text, params, present);
}

bool TurnDevelopSettings(const CDevelopParams& turn, CDevelopParams& params) {
  const int quarterTurns = turn.Rotation.Rotate90;
  RotationGroup& rotation = params.Rotation;
  rotation.Active = 1;
  // Into -1..2: a sum of -2 gives 2, 3 gives -1, 4 gives 0.
  const int turned = static_cast<int>(((std::int64_t{rotation.Rotate90} + quarterTurns) % 4 + 4) % 4);

  bool result = true;
  CropGroup& crop = params.Crop;
  if (params.Perspective.Active != 0) {
    result = false;
    params.Perspective = {0, params.Perspective.Version, 0, 0, 0, 0};
    // With Active at 0 the switch below is passed over, so the full frame set here stays as it is.
    crop.Active = 0;
    crop.Left = crop.Top = 0.0;
    crop.Right = crop.Bottom = 1.0;
  }
  if (crop.Active != 0) {
    // Each edge is computed from the old ones, hence the copy. Clockwise, left 0.1, top 0.2, right
    // 0.5, bottom 0.9 becomes 0.1, 0.1, 0.8, 0.5: width and height change places.
    const CropGroup was = crop;
    switch (quarterTurns) {
      case 1:  // 90 degrees clockwise
        crop.Left = 1.0 - was.Bottom, crop.Top = was.Left, crop.Right = 1.0 - was.Top, crop.Bottom = was.Right;
        break;
      case -1:
        crop.Left = was.Top, crop.Top = 1.0 - was.Right, crop.Right = was.Bottom, crop.Bottom = 1.0 - was.Left;
        break;
      case 2:
        crop.Left = 1.0 - was.Right, crop.Top = 1.0 - was.Bottom, crop.Right = 1.0 - was.Left,
        crop.Bottom = 1.0 - was.Top;
        break;
      default: break;
    }
  }
  // The modulo above leaves 0..3, so 3 is the one value that has to be folded.
  rotation.Rotate90 = turned == 3 ? -1 : turned;
  return result;
}

bool TurnDevelopSettingsText(std::string_view text, std::string& out, const CDevelopParams& turn) {
  if (text.empty()) {
    out = WriteAllDevelopSettings(turn);
    return true;
  }
  CDevelopParams params;
  if (!ReadAllDevelopSettings(text, params)) {
    out = text;
    return false;
  }
  const bool result = TurnDevelopSettings(turn, params);
  out = WriteAllDevelopSettings(params);
  return result;
}

std::string WriteColorProfileSettings(std::string_view profileName) {
  return WriteDevelopSettings(WithProfile(profileName), ColorProfileOnly());
}

bool MergeColorProfileSettings(std::string_view text, std::string& out, const CDevelopParams& source) {
  if (text.empty()) {
    out = WriteDevelopSettings(source, ColorProfileOnly());
    return true;
  }
  CDevelopParams params;
  DevelopGroupMask present = AllGroups();
  if (!ReadDevelopSettings(text, params, present)) {
    out = text;
    return false;
  }
  // Set after the read, which has left the groups found in the mask, so the profile is written
  // even if the text had none.
  present.Set(DevelopGroup::ColorProfile);
  params.ColorProfile = source.ColorProfile;
  out = WriteDevelopSettings(params, present);
  return true;
}

bool MergeColorProfileName(std::string_view text, std::string& out, std::string_view profileName) {
  return MergeColorProfileSettings(text, out, WithProfile(profileName));
}

}  // namespace qor
