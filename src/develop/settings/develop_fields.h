// The one description of the settings groups' fields: key, place, comparison and mask flag. Reading and writing the
// settings text, comparing records and copying chosen groups all walk it. Internal to the settings code.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "develop/settings/develop_group_mask.h"
#include "develop/settings/develop_params.h"

namespace qor {

/// Node arrays: the first *Count entries of Values count. A count outside 0..size means its bound.
struct CountedNodes {
  std::span<double> Values;
  int* Count;

  std::size_t Used() const {
    return static_cast<std::size_t>(std::clamp<int>(*Count, 0, static_cast<int>(Values.size())));
  }
};

/// Where a field lives. Fixed arrays are written and compared whole.
using FieldRef = std::variant<int*, double*, std::span<int>, std::span<double>, CountedNodes, std::string*>;

/// How the reader treats a field.
enum class FieldRole {
  /// Read; finding it shows that the group is in the text.
  Presence,
  /// Read, but not a sign of the group.
  ReadOnly,
  /// The group's version: read only when the group is present.
  Version,
  /// Written by the table; the group's own code reads it.
  Custom,
};

template <class Group>
struct SettingsField {
  /// The settings key; empty for a field that only copies and comparisons see.
  std::string Key;
  std::function<FieldRef(Group&)> At;
  bool Compared = true;
  /// Compared only when this holds (null: always).
  bool (*CompareWhen)(const Group& a, const Group& b) = nullptr;
  /// Written only when this holds (null: always).
  bool (*WriteWhen)(const Group& group) = nullptr;
  FieldRole Role = FieldRole::Presence;
  /// A flag of its own (the Exposure fields); otherwise the group's.
  std::optional<DevelopGroup> Flag;
  /// Counts the nodes of a node array: the reader takes 0 for a negative value and refuses one above the arrays.
  bool IsNodeCount = false;

  SettingsField NotCompared() && {
    Compared = false;
    return std::move(*this);
  }
  SettingsField ComparedWhen(bool (*when)(const Group&, const Group&)) && {
    CompareWhen = when;
    return std::move(*this);
  }
  SettingsField WrittenWhen(bool (*when)(const Group&)) && {
    WriteWhen = when;
    return std::move(*this);
  }
  SettingsField As(FieldRole role) && {
    Role = role;
    return std::move(*this);
  }
  SettingsField AsNodeCount() && {
    IsNodeCount = true;
    return std::move(*this);
  }
  SettingsField WithFlag(DevelopGroup flag) && {
    Flag = flag;
    return std::move(*this);
  }
};

template <class Group>
struct SettingsGroup {
  /// The key prefix.
  std::string Name;
  Group CDevelopParams::*Member;
  /// The group's flag; none for Exposure, whose fields carry their own.
  std::optional<DevelopGroup> Flag;
  std::vector<SettingsField<Group>> Fields;

  bool IsChosen(const DevelopGroupMask& mask) const { return Flag ? mask.Has(*Flag) : mask.HasExposure(); }
  /// Whether a field is to be written or copied under the mask.
  bool IsChosen(const SettingsField<Group>& field, const DevelopGroupMask& mask) const {
    return field.Flag ? mask.Has(*field.Flag) : IsChosen(mask);
  }
};

const SettingsGroup<ExposureGroup>& ExposureFields();
const SettingsGroup<WhiteBalanceGroup>& WhiteBalanceFields();
const SettingsGroup<ToneCurveGroup>& ToneCurveFields();
const SettingsGroup<ToneCurveGroup>& BrightnessContrastCurveFields();
/// The older keys of the BrightnessContrastCurves channels, which only the reader knows.
const SettingsGroup<ToneCurveGroup>& CameraCurveFields();
const SettingsGroup<ColorProfileGroup>& ColorProfileFields();
const SettingsGroup<AdvancedHSLGroup>& AdvancedHSLFields();
const SettingsGroup<AdvancedBlackAndWhiteGroup>& AdvancedBlackAndWhiteFields();
const SettingsGroup<LightingGroup>& LightingFields();
const SettingsGroup<SplitToneGroup>& SplitToneFields();
const SettingsGroup<SharpeningGroup>& SharpeningFields();
const SettingsGroup<NoiseReductionGroup>& NoiseReductionFields();
const SettingsGroup<ChromaticAberrationGroup>& ChromaticAberrationFields();
const SettingsGroup<LensDistortionGroup>& LensDistortionFields();
const SettingsGroup<RotationGroup>& RotationFields();
const SettingsGroup<PerspectiveGroup>& PerspectiveFields();
const SettingsGroup<VignetteGroup>& VignetteFields();
const SettingsGroup<PostCropVignetteGroup>& PostCropVignetteFields();
const SettingsGroup<SoftFocusGroup>& SoftFocusFields();
const SettingsGroup<StyleGroup>& StyleFields();
const SettingsGroup<CropGroup>& CropFields();

/// Calls `visit` with each described group, in the order of the settings text.
template <class Visit>
void ForEachTableGroup(Visit&& visit) {
  visit(ExposureFields());
  visit(WhiteBalanceFields());
  visit(ToneCurveFields());
  visit(BrightnessContrastCurveFields());
  visit(ColorProfileFields());
  visit(AdvancedHSLFields());
  visit(AdvancedBlackAndWhiteFields());
  visit(LightingFields());
  visit(SplitToneFields());
  visit(SharpeningFields());
  visit(NoiseReductionFields());
  visit(ChromaticAberrationFields());
  visit(LensDistortionFields());
  visit(RotationFields());
  visit(PerspectiveFields());
  visit(VignetteFields());
  visit(PostCropVignetteFields());
  visit(SoftFocusFields());
  visit(StyleFields());
  visit(CropFields());
}

/// One local-adjustment list: its key prefix and the keys of its records, by their suffixes.
struct ListDescription {
  std::string Name;
  OverlayList CDevelopParams::*Member;
  DevelopGroup Flag;
  /// Gradients write a record with no adjustment as inactive.
  bool IsGradient;
  /// The record keys after "Enabled", up to "NumStrokes": "Active", "Exposure", ...
  std::vector<SettingsField<OverlayRecord>> RecordFields;
};

/// The six lists in the order of the record.
std::span<const ListDescription> ListDescriptions();

bool FieldsEqual(const FieldRef& a, const FieldRef& b);
void CopyField(const FieldRef& from, const FieldRef& to);

/// The group's comparison: every compared field whose condition holds. The field tables only locate, so the records
/// are not changed.
template <class Group>
bool IsEqualGroup(const SettingsGroup<Group>& group, const Group& a, const Group& b) {
  auto& left = const_cast<Group&>(a);
  auto& right = const_cast<Group&>(b);
  return std::ranges::all_of(group.Fields, [&](const SettingsField<Group>& field) {
    return !field.Compared || (field.CompareWhen && !field.CompareWhen(a, b)) ||
           FieldsEqual(field.At(left), field.At(right));
  });
}

/// Copies the group whole when it has a flag; otherwise the fields that have keys and are chosen.
template <class Group>
void CopyGroup(const SettingsGroup<Group>& group, const CDevelopParams& from, CDevelopParams& to,
               const DevelopGroupMask& mask) {
  const Group& source = from.*group.Member;
  Group& target = to.*group.Member;
  if (group.Flag) {
    if (mask.Has(*group.Flag)) target = source;
    return;
  }
  for (const SettingsField<Group>& field : group.Fields) {
    if (!field.Key.empty() && group.IsChosen(field, mask)) {
      CopyField(field.At(const_cast<Group&>(source)), field.At(target));
    }
  }
}

}  // namespace qor
