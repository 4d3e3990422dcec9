/*
 * Converts a group mask between its array of flags and a packed 64-bit word, and copies the chosen
 * groups between settings records. One position table drives both directions, so packing and
 * unpacking stay in step. The round trip loses detail: nonzero flags come back as 1, and a single
 * chosen list comes back as all six.
 */
#include "develop/settings/develop_group_mask.h"

#include <algorithm>

#include "develop/settings/develop_fields.h"
#include "develop/settings/develop_params.h"

namespace qor {
namespace {

// The bit of each flag in the packed word.
constexpr std::array<int, DevelopGroupMask::kFlagCount> kBitOfFlag = {
    0,  1,  2,  3,  4,           // Exposure Treatment .. FillLight
    7,  8,  9,  10, 11, 12,      // Exposure Saturation, Vibrance, WhiteBalance .. BrightnessContrastCurves
    14, 15, 16, 17, 18, 19, 20,  // Lighting .. Perspective
    24,                          // Vignette
    21, 22, 23,                  // Crop, AdvancedHSL, AdvancedBlackAndWhite
    25, 26, 27,                  // SplitTone, RedEye, Exposure ClarityStrength
    28, 28, 28, 28, 28, 28,      // the six lists
    29, 30, 31, 32,              // PostCropVignette, SoftFocus, Style, CloneHeal
};

// ExposureClarityStrength is 24, apart from the others at 0 to 6, so a range test over the enum
// would not do.
constexpr DevelopGroup kExposureFlags[] = {
    DevelopGroup::ExposureTreatment, DevelopGroup::ExposureExposure,       DevelopGroup::ExposureHighlightRecovery,
    DevelopGroup::ExposureContrast,  DevelopGroup::ExposureFillLight,      DevelopGroup::ExposureSaturation,
    DevelopGroup::ExposureVibrance,  DevelopGroup::ExposureClarityStrength};

}  // namespace

bool DevelopGroupMask::HasExposure() const {
  return std::ranges::any_of(kExposureFlags, [&](DevelopGroup flag) { return Has(flag); });
}

std::uint64_t DevelopGroupMask::Pack() const {
  std::uint64_t word = 0;
  for (int flag = 0; flag < kFlagCount; ++flag) {
    // The one must be 64 bits wide because CloneHeal goes to bit 32.
    if (Flags[flag] != 0) word |= std::uint64_t{1} << kBitOfFlag[flag];
  }
  return word;
}

void DevelopGroupMask::Unpack(std::uint64_t word) {
  // The shift binds tighter than the &. With only bit 28 set, flags 25 to 30 become 1 and all
  // others 0.
  for (int flag = 0; flag < kFlagCount; ++flag) Flags[flag] = word >> kBitOfFlag[flag] & 1;
}

void DevelopGroupMask::ClearLocalEdits() {
  Set(DevelopGroup::RedEye, false);
  // Relies on the six list flags having consecutive values, 25 to 30.
  for (int list = static_cast<int>(DevelopGroup::TuningBrushes);
       list <= static_cast<int>(DevelopGroup::DetailRadialGradients); ++list) {
    Flags[list] = 0;
  }
}

void DevelopGroupMask::SetGeometry() {
  for (const DevelopGroup group :
       {DevelopGroup::LensDistortion, DevelopGroup::Rotation, DevelopGroup::Perspective, DevelopGroup::Crop}) {
    Set(group);
  }
}

void CopyDevelopGroups(const CDevelopParams* from, CDevelopParams* to, const DevelopGroupMask* groups) {
  // A null mask also copies nothing.
  if (from == nullptr || to == nullptr || groups == nullptr) return;
  ForEachTableGroup([&](const auto& group) { CopyGroup(group, *from, *to, *groups); });
  // RedEye, the lists and CloneHeal have no field table, so the walk above does not reach them.
  if (groups->Has(DevelopGroup::RedEye)) to->RedEye = from->RedEye;
  for (const ListDescription& list : ListDescriptions()) {
    // Tests each list's own flag, so a mask filled through Set can copy one list alone.
    if (groups->Has(list.Flag)) to->*list.Member = from->*list.Member;
  }
  if (groups->Has(DevelopGroup::CloneHeal)) to->CloneHeal = from->CloneHeal;
}

}  // namespace qor
