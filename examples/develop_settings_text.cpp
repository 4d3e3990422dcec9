// Writes the settings text of a few Develop groups, reads it back into a new record and checks that the two agree.
//
//   develop_settings_text
//
// Prints the text, then "reads back: yes" (exit 0) or "reads back: no" (exit 1).
#include <cstdio>
#include <string>

#include "develop/settings/develop_group_mask.h"
#include "develop/settings/develop_params.h"
#include "develop/settings/develop_settings_text.h"

int main() {
  using namespace qor;

  // A warmer, brighter picture, straightened and cropped.
  CDevelopParams params;
  params.Exposure.Active = 1;
  params.Exposure.Exposure = 0.5;
  params.Exposure.Vibrance = 20;
  params.WhiteBalance.Active = 1;
  params.WhiteBalance.AsShot = 0;
  params.WhiteBalance.Temperature = 5600;
  params.WhiteBalance.Tint = 8;
  params.Rotation.Active = 1;
  params.Rotation.StraightenAngle = -1.25;
  params.Crop.Active = 1;
  params.Crop.Automatic = 0;
  params.Crop.Left = 0.05;
  params.Crop.Right = 0.95;

  // Only the groups chosen in the mask are written.
  DevelopGroupMask groups;
  for (DevelopGroup group : {DevelopGroup::ExposureExposure, DevelopGroup::ExposureVibrance, DevelopGroup::WhiteBalance,
                             DevelopGroup::Rotation, DevelopGroup::Crop}) {
    groups.Set(group);
  }
  const std::string text = WriteDevelopSettings(params, groups);
  std::fputs(text.c_str(), stdout);

  CDevelopParams readBack;
  DevelopGroupMask present;
  const bool same = ReadDevelopSettings(text, readBack, present) && readBack == params &&
                    present.Has(DevelopGroup::WhiteBalance) && present.Has(DevelopGroup::Crop);
  std::printf("\nreads back: %s\n", same ? "yes" : "no");
  return same ? 0 : 1;
}
