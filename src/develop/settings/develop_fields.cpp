/*
 * Builds the tables that tie the keys of the settings text to the members of CDevelopParams, and
 * compares or copies single fields through them. Each table is a function-local static, made at
 * the first call and constant from then on, so the references handed out stay valid and calls from
 * several threads are possible. A table holds no pointer into a record: the At function of a field
 * takes a group and returns a FieldRef into it. FieldsEqual and CopyField then work on two such
 * references, usually the same field of two records, and choose what to do by the kind of
 * reference. Conditions, roles and flags in a table are data for its users and are not looked at
 * by these two functions.
 */
#include "develop/settings/develop_fields.h"

#include <concepts>
#include <type_traits>

namespace qor {
namespace {

// Turns a member into the kind of reference that fits it: a pointer for an int, a double or a
// string, and a span over the whole array for the rest. A member of another scalar type, such as
// bool, does not compile here, because no span can be made of it. The reference points into the
// record and must not outlive it.
template <class T>
FieldRef RefTo(T& value) {
  if constexpr (std::same_as<T, int> || std::same_as<T, double> || std::same_as<T, std::string>) {
    return &value;
  } else {
    return std::span(value);
  }
}

/// A field reached through a member pointer or through a function of the group.
template <class Group, class Access>
// NOLINTNEXTLINE(performance-unnecessary-value-param): moved into the field, through a member of a dependent type.
SettingsField<Group> F(std::string key, Access access) {
  SettingsField<Group> field;
  field.Key = std::move(key);
  // std::invoke lets a member pointer and a function be used alike. The accessor has to give a
  // reference, as RefTo does not bind to a temporary; this is why the functions in the tables
  // spell out a return type such as "-> int&".
  field.At = [access](Group& group) { return RefTo(std::invoke(access, group)); };
  return field;
}

// A node array together with the int that tells how many of its nodes are in use. The span covers
// the whole array, not only the used part, and the count is held by pointer, so a change of the
// count in the record is seen through a reference made before. Both accessors may be member
// pointers or functions, as for F.
template <class Group, class Values, class Count>
// NOLINTNEXTLINE(performance-unnecessary-value-param): moved into the field, through a member of a dependent type.
SettingsField<Group> Nodes(std::string key, Values values, Count count) {
  SettingsField<Group> field;
  field.Key = std::move(key);
  field.At = [values, count](Group& group) -> FieldRef {
    return CountedNodes{std::span(std::invoke(values, group)), &std::invoke(count, group)};
  };
  return field;
}

// Indexed by the channel number, so the order here decides which element of Channels a key belongs
// to. Reordering would attach stored values to other channels.
constexpr const char* kChannelPrefixes[] = {"RGB", "R", "G", "B"};

// The 24 channel keys, in the order of the settings text: counts, node arrays, gammas, black points, white points.
std::vector<SettingsField<ToneCurveGroup>> ChannelFields(const std::string& group) {
  using G = ToneCurveGroup;
  std::vector<SettingsField<G>> fields;
  // Four counts, eight node arrays, four gammas, four black points and four white points make 24.
  fields.reserve(24);
  // For the group "ToneCurves", channel 2 and the name "Gamma" this gives "ToneCurves.GGamma";
  // channel 0 gives "ToneCurves.RGBGamma".
  const auto key = [&](int channel, const char* name) { return group + "." + kChannelPrefixes[channel] + name; };
  for (int c = 0; c < 4; ++c) {
    // The channel number is captured by value, because the field is used long after the loop
    // variable is gone.
    fields.push_back(F<G>(key(c, "NodeCount"), [c](G& g) -> int& { return g.Channels[c].NodeCount; }).AsNodeCount());
  }
  for (int c = 0; c < 4; ++c) {
    // The X and Y arrays of a channel share this accessor and so one NodeCount; it is the same int
    // that the count field above refers to.
    const auto count = [c](G& g) -> int& { return g.Channels[c].NodeCount; };
    fields.push_back(Nodes<G>(
        key(c, "NodesX"), [c](G& g) -> CurveNodes& { return g.Channels[c].NodesX; }, count));
    fields.push_back(Nodes<G>(
        key(c, "NodesY"), [c](G& g) -> CurveNodes& { return g.Channels[c].NodesY; }, count));
  }
  for (int c = 0; c < 4; ++c)
    fields.push_back(F<G>(key(c, "Gamma"), [c](G& g) -> double& { return g.Channels[c].Gamma; }));
  for (int c = 0; c < 4; ++c) {
    fields.push_back(F<G>(key(c, "BlackPoint"), [c](G& g) -> int& { return g.Channels[c].BlackPoint; }));
  }
  for (int c = 0; c < 4; ++c) {
    fields.push_back(F<G>(key(c, "WhitePoint"), [c](G& g) -> int& { return g.Channels[c].WhitePoint; }));
  }
  return fields;
}

// Puts the group's own fields in front of the 24 channel fields: 26 in all, or 27 with the legacy
// key. The keys are all built from the name, so the name is part of the stored format and not just
// a label.
SettingsGroup<ToneCurveGroup> CurveGroup(const std::string& name, ToneCurveGroup CDevelopParams::*member,
                                         DevelopGroup flag, bool withLegacyKey) {
  using G = ToneCurveGroup;
  SettingsGroup<G> group{name, member, flag, {}};
  group.Fields.push_back(F<G>(name + ".Active", &G::Active));
  group.Fields.push_back(F<G>(name + ".Version", &G::Version).As(FieldRole::Version));
  if (withLegacyKey)
    group.Fields.push_back(F<G>(name + ".UseLegacyCameraCurve", &G::UseLegacyCameraCurve).NotCompared());
  // The vector returned by ChannelFields lives until the loop ends, so its fields can be moved out
  // instead of copied.
  for (SettingsField<G>& field : ChannelFields(name)) group.Fields.push_back(std::move(field));
  return group;
}

// A group's version: read only when the group is present.
template <class Group>
SettingsField<Group> Version(const std::string& key) {
  // Takes the complete key rather than a group name, since the version of a group need not be
  // stored under that name; see StyleFields.
  return F<Group>(key, &Group::Version).As(FieldRole::Version);
}

}  // namespace

// The one table here without a flag for the group as a whole. The fields from Treatment to
// ClarityStrength each carry a flag of their own instead, so they can be chosen one by one, while
// Active, Version and the three level values carry none. A new adjustable field needs its own flag
// here, or nothing in the table tells which choice it belongs to.
const SettingsGroup<ExposureGroup>& ExposureFields() {
  using G = ExposureGroup;
  using enum DevelopGroup;
  // Active has the role ReadOnly in this table, unlike the Active fields of the other groups.
  static const SettingsGroup<G> group{
      "Exposure",
      &CDevelopParams::Exposure,
      std::nullopt,
      {
          F<G>("Exposure.Active", &G::Active).As(FieldRole::ReadOnly),
          Version<G>("Exposure.Version"),
          F<G>("Exposure.Treatment", &G::Treatment).WithFlag(ExposureTreatment),
          F<G>("Exposure.Exposure", &G::Exposure).WithFlag(ExposureExposure),
          F<G>("Exposure.HighlightRecovery", &G::HighlightRecovery).WithFlag(ExposureHighlightRecovery),
          F<G>("Exposure.FillLight", &G::FillLight).WithFlag(ExposureFillLight),
          F<G>("Exposure.Contrast", &G::Contrast).WithFlag(ExposureContrast),
          F<G>("Exposure.Saturation", &G::Saturation).WithFlag(ExposureSaturation),
          F<G>("Exposure.Vibrance", &G::Vibrance).WithFlag(ExposureVibrance),
          F<G>("Exposure.ClarityStrength", &G::ClarityStrength).WithFlag(ExposureClarityStrength),
          F<G>("", &G::LowLevel),
          F<G>("", &G::HighLevel),
          F<G>("", &G::MidValue),
      }};
  return group;
}

const SettingsGroup<WhiteBalanceGroup>& WhiteBalanceFields() {
  using G = WhiteBalanceGroup;
  // Only the first record decides; the second is ignored. With AsShot at 1 in the first, the
  // condition is false for temperature and tint whatever the second holds, while AsShot itself and
  // Strength have no condition.
  constexpr auto notAsShot = [](const G& a, const G&) { return a.AsShot == 0; };
  static const SettingsGroup<G> group{"WhiteBalance",
                                      &CDevelopParams::WhiteBalance,
                                      DevelopGroup::WhiteBalance,
                                      {
                                          F<G>("WhiteBalance.Active", &G::Active),
                                          Version<G>("WhiteBalance.Version"),
                                          F<G>("WhiteBalance.AsShot", &G::AsShot),
                                          F<G>("WhiteBalance.Temperature", &G::Temperature).ComparedWhen(notAsShot),
                                          F<G>("WhiteBalance.Tint", &G::Tint).ComparedWhen(notAsShot),
                                          F<G>("WhiteBalance.Strength", &G::Strength),
                                      }};
  return group;
}

// The curves are built by the helper shared with BrightnessContrastCurveFields, so a change to
// CurveGroup or ChannelFields alters the keys of both groups.
const SettingsGroup<ToneCurveGroup>& ToneCurveFields() {
  static const auto group =
      CurveGroup("ToneCurves", &CDevelopParams::ToneCurves, DevelopGroup::ToneCurves, /*withLegacyKey=*/false);
  return group;
}

const SettingsGroup<ToneCurveGroup>& BrightnessContrastCurveFields() {
  // The only use of the legacy key: "BrightnessContrastCurves.UseLegacyCameraCurve" becomes the
  // third field, between the version and the channels, and is marked as not compared.
  static const auto group = CurveGroup("BrightnessContrastCurves", &CDevelopParams::BrightnessContrastCurves,
                                       DevelopGroup::BrightnessContrastCurves, /*withLegacyKey=*/true);
  return group;
}

// A second set of keys for the same data: "CameraCurves.RNodeCount" and
// "BrightnessContrastCurves.RNodeCount" lead to the same int, under the same flag. It has the
// channel fields only, without Active, Version or the legacy switch, so going through this table
// leaves those three members as they are. Values set through one of the two tables are replaced by
// values set later through the other.
const SettingsGroup<ToneCurveGroup>& CameraCurveFields() {
  static const SettingsGroup<ToneCurveGroup> group{"CameraCurves", &CDevelopParams::BrightnessContrastCurves,
                                                   DevelopGroup::BrightnessContrastCurves,
                                                   ChannelFields("CameraCurves")};
  return group;
}

const SettingsGroup<ColorProfileGroup>& ColorProfileFields() {
  using G = ColorProfileGroup;
  // Active and ProfileName both have the role Custom, which leaves the version as the only field
  // here with the common version role.
  static const SettingsGroup<G> group{"ColorProfile",
                                      &CDevelopParams::ColorProfile,
                                      DevelopGroup::ColorProfile,
                                      {
                                          F<G>("ColorProfile.Active", &G::Active).As(FieldRole::Custom),
                                          Version<G>("ColorProfile.Version"),
                                          F<G>("ColorProfile.ProfileName", &G::ProfileName).As(FieldRole::Custom),
                                      }};
  return group;
}

const SettingsGroup<AdvancedHSLGroup>& AdvancedHSLFields() {
  using G = AdvancedHSLGroup;
  // A mode of -1 in either record makes the condition false, so -1 against 1 does not count as a
  // difference of modes. The test is symmetric, unlike the one for the mode in LightingFields.
  constexpr auto bothModesChosen = [](const G& a, const G& b) { return a.Mode != -1 && b.Mode != -1; };
  // Three sets of nodes, each with its own count that the X and Y arrays of the set share. The
  // keys are the names in the stored text and are not uniform: the saturation count is
  // "NumSaturationNodes", but the other two begin with "iNum". They have to stay as they are, or
  // values stored under them are no longer found. The three curves are marked as not compared,
  // while the sliders, the nodes and their counts are.
  static const SettingsGroup<G> group{
      "AdvancedHSL",
      &CDevelopParams::AdvancedHSL,
      DevelopGroup::AdvancedHSL,
      {
          F<G>("AdvancedHSL.Active", &G::Active),
          Version<G>("AdvancedHSL.Version"),
          F<G>("AdvancedHSL.Mode", &G::Mode).ComparedWhen(bothModesChosen),
          F<G>("AdvancedHSL.SaturationCurve", &G::SaturationCurve).NotCompared(),
          F<G>("AdvancedHSL.BrightnessCurve", &G::BrightnessCurve).NotCompared(),
          F<G>("AdvancedHSL.HueCurve", &G::HueCurve).NotCompared(),
          F<G>("AdvancedHSL.SaturationSliders", &G::SaturationSliders),
          F<G>("AdvancedHSL.BrightnessSliders", &G::BrightnessSliders),
          F<G>("AdvancedHSL.HueSliders", &G::HueSliders),
          F<G>("AdvancedHSL.NumSaturationNodes", &G::NumSaturationNodes).AsNodeCount(),
          F<G>("AdvancedHSL.iNumBrightnessNodes", &G::NumBrightnessNodes).AsNodeCount(),
          F<G>("AdvancedHSL.iNumHueNodes", &G::NumHueNodes).AsNodeCount(),
          Nodes<G>("AdvancedHSL.SaturationNodesX", &G::SaturationNodesX, &G::NumSaturationNodes),
          Nodes<G>("AdvancedHSL.SaturationNodesY", &G::SaturationNodesY, &G::NumSaturationNodes),
          Nodes<G>("AdvancedHSL.BrightnessNodesX", &G::BrightnessNodesX, &G::NumBrightnessNodes),
          Nodes<G>("AdvancedHSL.BrightnessNodesY", &G::BrightnessNodesY, &G::NumBrightnessNodes),
          Nodes<G>("AdvancedHSL.HueNodesX", &G::HueNodesX, &G::NumHueNodes),
          Nodes<G>("AdvancedHSL.HueNodesY", &G::HueNodesY, &G::NumHueNodes),
          F<G>("AdvancedHSL.VerticalSaturation", &G::VerticalSaturation),
          F<G>("AdvancedHSL.VerticalBrightness", &G::VerticalBrightness),
          F<G>("AdvancedHSL.VerticalHue", &G::VerticalHue),
      }};
  return group;
}

const SettingsGroup<AdvancedBlackAndWhiteGroup>& AdvancedBlackAndWhiteFields() {
  using G = AdvancedBlackAndWhiteGroup;
  // The fields besides the version have neither a condition nor a special role, so the default
  // handling of a field applies to them.
  static const SettingsGroup<G> group{"AdvancedBlackAndWhite",
                                      &CDevelopParams::AdvancedBlackAndWhite,
                                      DevelopGroup::AdvancedBlackAndWhite,
                                      {
                                          F<G>("AdvancedBlackAndWhite.Active", &G::Active),
                                          Version<G>("AdvancedBlackAndWhite.Version"),
                                          F<G>("AdvancedBlackAndWhite.BrightnessBandValues", &G::BrightnessBandValues),
                                          F<G>("AdvancedBlackAndWhite.TintAmount", &G::TintAmount),
                                          F<G>("AdvancedBlackAndWhite.TintHue", &G::TintHue),
                                      }};
  return group;
}

const SettingsGroup<LightingGroup>& LightingFields() {
  using G = LightingGroup;
  // This and the next condition are exact opposites and look at the first record only, so for a
  // given record either the curves or the simple sliders take part, never both. HasCurves at 1
  // selects the curves; 0, or a value such as 2, selects the sliders.
  constexpr auto curvesCount = [](const G& a, const G&) { return a.HasCurves == 1; };
  constexpr auto slidersCount = [](const G& a, const G&) { return a.HasCurves != 1; };
  // Looks at the second record only, so swapping the two records can change the answer: modes -1
  // and 1 give true, 1 and -1 give false.
  constexpr auto modeChosen = [](const G&, const G& b) { return b.Mode != -1; };
  // Takes a single record, as it is meant for WrittenWhen. It accepts each value but 0, which is
  // wider than the comparison with 1 above.
  constexpr auto hasCurves = [](const G& g) { return g.HasCurves != 0; };
  // One accessor for the count field and for both point arrays, so that all three refer to the
  // same int.
  const auto eqCount = [](G& g) -> int& { return g.Vexlo.NumEQPoints; };
  // Members inside Simple, Vexlo and Advanced are reached through functions, because C++ has no
  // pointer to a member of a member. The chained calls add to one field: the two curves get a
  // condition for comparing, another for writing, and the role Custom. The number of EQ points has
  // the role Custom too, where the counts in other tables use AsNodeCount. Most of the Vexlo and
  // Advanced values are settings that are marked as not compared.
  static const SettingsGroup<G> group{
      "Lighting",
      &CDevelopParams::Lighting,
      DevelopGroup::Lighting,
      {
          F<G>("Lighting.Active", &G::Active),
          Version<G>("Lighting.Version"),
          F<G>("Lighting.Mode", &G::Mode).NotCompared(),
          F<G>("Lighting.Simple.Shadows", [](G& g) -> double& { return g.Simple.Shadows; }).ComparedWhen(slidersCount),
          F<G>("Lighting.Simple.Midtones", [](G& g) -> double& { return g.Simple.Midtones; })
              .ComparedWhen(slidersCount),
          F<G>("Lighting.Simple.Highlights", [](G& g) -> double& { return g.Simple.Highlights; })
              .ComparedWhen(slidersCount),
          F<G>("Lighting.Vexlo.Brightening", [](G& g) -> double& { return g.Vexlo.Brightening; }).NotCompared(),
          F<G>("Lighting.Vexlo.Darkening", [](G& g) -> double& { return g.Vexlo.Darkening; }).NotCompared(),
          F<G>("Lighting.Vexlo.NumEQPoints", eqCount).NotCompared().As(FieldRole::Custom),
          Nodes<G>(
              "Lighting.Vexlo.BrighteningEQPoints", [](G & g) -> auto& { return g.Vexlo.BrighteningEQPoints; }, eqCount)
              .NotCompared()
              .As(FieldRole::Custom),
          Nodes<G>(
              "Lighting.Vexlo.DarkeningEQPoints", [](G & g) -> auto& { return g.Vexlo.DarkeningEQPoints; }, eqCount)
              .NotCompared()
              .As(FieldRole::Custom),
          F<G>("Lighting.Vexlo.IsAutoBrightenCurve", [](G& g) -> int& { return g.Vexlo.IsAutoBrightenCurve; })
              .NotCompared(),
          F<G>("Lighting.Vexlo.IsAutoDarkenCurve", [](G& g) -> int& { return g.Vexlo.IsAutoDarkenCurve; })
              .NotCompared(),
          F<G>("Lighting.Advanced.IsAutoBrightenCurve", [](G& g) -> int& { return g.Advanced.IsAutoBrightenCurve; })
              .NotCompared(),
          F<G>("Lighting.Advanced.IsAutoDarkenCurve", [](G& g) -> int& { return g.Advanced.IsAutoDarkenCurve; })
              .NotCompared(),
          F<G>("Lighting.Advanced.BrighteningComp", [](G& g) -> double& { return g.Advanced.BrighteningComp; })
              .NotCompared(),
          F<G>("Lighting.Advanced.DarkeningComp", [](G& g) -> double& { return g.Advanced.DarkeningComp; })
              .NotCompared(),
          F<G>("Lighting.Advanced.BrighteningAmp", [](G& g) -> double& { return g.Advanced.BrighteningAmp; })
              .NotCompared(),
          F<G>("Lighting.Advanced.DarkeningAmp", [](G& g) -> double& { return g.Advanced.DarkeningAmp; }).NotCompared(),
          F<G>("Lighting.BrighteningCurve", &G::BrighteningCurve)
              .ComparedWhen(curvesCount)
              .WrittenWhen(hasCurves)
              .As(FieldRole::Custom),
          F<G>("Lighting.DarkeningCurve", &G::DarkeningCurve)
              .ComparedWhen(curvesCount)
              .WrittenWhen(hasCurves)
              .As(FieldRole::Custom),
          F<G>("", &G::HasCurves).ComparedWhen(modeChosen),
          F<G>("", &G::UseResponseCurves),
      }};
  return group;
}

const SettingsGroup<SplitToneGroup>& SplitToneFields() {
  using G = SplitToneGroup;
  // The keys repeat the member names after the group's name, and a mismatch would not be caught by
  // the compiler: the key is plain text, and only the member pointer is checked.
  static const SettingsGroup<G> group{"SplitTone",
                                      &CDevelopParams::SplitTone,
                                      DevelopGroup::SplitTone,
                                      {
                                          F<G>("SplitTone.Active", &G::Active),
                                          Version<G>("SplitTone.Version"),
                                          F<G>("SplitTone.HighlightsHue", &G::HighlightsHue),
                                          F<G>("SplitTone.HighlightsSaturation", &G::HighlightsSaturation),
                                          F<G>("SplitTone.ShadowsHue", &G::ShadowsHue),
                                          F<G>("SplitTone.ShadowsSaturation", &G::ShadowsSaturation),
                                          F<G>("SplitTone.Balance", &G::Balance),
                                      }};
  return group;
}

const SettingsGroup<SharpeningGroup>& SharpeningFields() {
  using G = SharpeningGroup;
  // The order of the fields is the order in which a walk over the table meets them, with Active
  // and the version in front as in the other groups.
  static const SettingsGroup<G> group{"Sharpening",
                                      &CDevelopParams::Sharpening,
                                      DevelopGroup::Sharpening,
                                      {
                                          F<G>("Sharpening.Active", &G::Active),
                                          Version<G>("Sharpening.Version"),
                                          F<G>("Sharpening.Amount", &G::Amount),
                                          F<G>("Sharpening.Radius", &G::Radius),
                                          F<G>("Sharpening.Threshold", &G::Threshold),
                                          F<G>("Sharpening.MaskAmount", &G::MaskAmount),
                                          F<G>("Sharpening.Detail", &G::Detail),
                                      }};
  return group;
}

const SettingsGroup<NoiseReductionGroup>& NoiseReductionFields() {
  using G = NoiseReductionGroup;
  // Each member pointer also fixes how its value is referred to: RefTo picks the int or the double
  // form from the member's type, so changing that type changes the kind of reference without an
  // edit here.
  static const SettingsGroup<G> group{"NoiseReduction",
                                      &CDevelopParams::NoiseReduction,
                                      DevelopGroup::NoiseReduction,
                                      {
                                          F<G>("NoiseReduction.Active", &G::Active),
                                          Version<G>("NoiseReduction.Version"),
                                          F<G>("NoiseReduction.Luma", &G::Luma),
                                          F<G>("NoiseReduction.LumaStrength", &G::LumaStrength),
                                          F<G>("NoiseReduction.Color", &G::Color),
                                      }};
  return group;
}

const SettingsGroup<ChromaticAberrationGroup>& ChromaticAberrationFields() {
  using G = ChromaticAberrationGroup;
  // The keys carry the same "b" and "n" prefixes as the members, so the switch is
  // "ChromaticAberration.bActive" and not "ChromaticAberration.Active". Code that builds a key
  // from the group's name and "Active" would miss it.
  static const SettingsGroup<G> group{"ChromaticAberration",
                                      &CDevelopParams::ChromaticAberration,
                                      DevelopGroup::ChromaticAberration,
                                      {
                                          F<G>("ChromaticAberration.bActive", &G::bActive),
                                          Version<G>("ChromaticAberration.Version"),
                                          F<G>("ChromaticAberration.nRedCyan", &G::nRedCyan),
                                          F<G>("ChromaticAberration.nBlueYellow", &G::nBlueYellow),
                                          F<G>("ChromaticAberration.nDefringeStrength", &G::nDefringeStrength),
                                          F<G>("ChromaticAberration.nDefringeRadius", &G::nDefringeRadius),
                                          F<G>("ChromaticAberration.nDefringeColor", &G::nDefringeColor),
                                      }};
  return group;
}

const SettingsGroup<LensDistortionGroup>& LensDistortionFields() {
  using G = LensDistortionGroup;
  // As in ChromaticAberrationFields, the switch is keyed "bActive". The scale calculation flag has
  // the role Custom, so the common handling of plain fields is not to be assumed for it.
  static const SettingsGroup<G> group{
      "LensDistortion",
      &CDevelopParams::LensDistortion,
      DevelopGroup::LensDistortion,
      {
          F<G>("LensDistortion.bActive", &G::bActive),
          Version<G>("LensDistortion.Version"),
          F<G>("LensDistortion.nCorrection", &G::nCorrection),
          F<G>("LensDistortion.bLegacyScaleCalculation", &G::bLegacyScaleCalculation).As(FieldRole::Custom),
      }};
  return group;
}

const SettingsGroup<RotationGroup>& RotationFields() {
  using G = RotationGroup;
  // Rotation by quarter turns and straightening are two separate fields under one group flag, so
  // they are chosen together.
  static const SettingsGroup<G> group{"Rotation",
                                      &CDevelopParams::Rotation,
                                      DevelopGroup::Rotation,
                                      {
                                          F<G>("Rotation.Active", &G::Active),
                                          Version<G>("Rotation.Version"),
                                          F<G>("Rotation.Rotate90", &G::Rotate90),
                                          F<G>("Rotation.StraightenAngle", &G::StraightenAngle),
                                      }};
  return group;
}

const SettingsGroup<PerspectiveGroup>& PerspectiveFields() {
  using G = PerspectiveGroup;
  // The four corrections share the group's flag and have no conditions; a difference in one of
  // them counts by itself.
  static const SettingsGroup<G> group{"Perspective",
                                      &CDevelopParams::Perspective,
                                      DevelopGroup::Perspective,
                                      {
                                          F<G>("Perspective.Active", &G::Active),
                                          Version<G>("Perspective.Version"),
                                          F<G>("Perspective.Vertical", &G::Vertical),
                                          F<G>("Perspective.Horizontal", &G::Horizontal),
                                          F<G>("Perspective.TrapezoidH", &G::TrapezoidH),
                                          F<G>("Perspective.TrapezoidV", &G::TrapezoidV),
                                      }};
  return group;
}

const SettingsGroup<VignetteGroup>& VignetteFields() {
  using G = VignetteGroup;
  // Separate from PostCropVignetteFields in member, flag and keys, although both have a Strength
  // and a Radius; the prefix of the key is what keeps the stored values apart.
  static const SettingsGroup<G> group{"Vignette",
                                      &CDevelopParams::Vignette,
                                      DevelopGroup::Vignette,
                                      {
                                          F<G>("Vignette.Active", &G::Active),
                                          Version<G>("Vignette.Version"),
                                          F<G>("Vignette.Radius", &G::Radius),
                                          F<G>("Vignette.Strength", &G::Strength),
                                      }};
  return group;
}

const SettingsGroup<PostCropVignetteGroup>& PostCropVignetteFields() {
  using G = PostCropVignetteGroup;
  // Has Feathering and Roundness on top of the two values that VignetteFields has, and lists
  // Strength before Radius, the other way round from there.
  static const SettingsGroup<G> group{"PostCropVignette",
                                      &CDevelopParams::PostCropVignette,
                                      DevelopGroup::PostCropVignette,
                                      {
                                          F<G>("PostCropVignette.Active", &G::Active),
                                          Version<G>("PostCropVignette.Version"),
                                          F<G>("PostCropVignette.Strength", &G::Strength),
                                          F<G>("PostCropVignette.Radius", &G::Radius),
                                          F<G>("PostCropVignette.Feathering", &G::Feathering),
                                          F<G>("PostCropVignette.Roundness", &G::Roundness),
                                      }};
  return group;
}

const SettingsGroup<SoftFocusGroup>& SoftFocusFields() {
  using G = SoftFocusGroup;
  // Brightness and Contrast here belong to this group alone; the contrast of the exposure group
  // has its own key and flag.
  static const SettingsGroup<G> group{"SoftFocus",
                                      &CDevelopParams::SoftFocus,
                                      DevelopGroup::SoftFocus,
                                      {
                                          F<G>("SoftFocus.Active", &G::Active),
                                          Version<G>("SoftFocus.Version"),
                                          F<G>("SoftFocus.Strength", &G::Strength),
                                          F<G>("SoftFocus.Brightness", &G::Brightness),
                                          F<G>("SoftFocus.Contrast", &G::Contrast),
                                          F<G>("SoftFocus.TonalWidth", &G::TonalWidth),
                                      }};
  return group;
}

const SettingsGroup<StyleGroup>& StyleFields() {
  using G = StyleGroup;
  // The version is stored as "CrossProcess.Version", while the other keys begin with "Style.". A
  // lookup of "Style.Version" therefore does not find the value this table names.
  static const SettingsGroup<G> group{"Style",
                                      &CDevelopParams::Style,
                                      DevelopGroup::Style,
                                      {
                                          F<G>("Style.Active", &G::Active),
                                          Version<G>("CrossProcess.Version"),
                                          F<G>("Style.CrossProcessStrength", &G::CrossProcessStrength),
                                      }};
  return group;
}

const SettingsGroup<CropGroup>& CropFields() {
  using G = CropGroup;
  // The numerator and the denominator have this condition, which is false when the first record
  // keeps the original proportion. With ProportionConstrainedOriginal at 1 there, 3:2 against 4:3
  // is no difference by these two fields.
  constexpr auto ownProportion = [](const G& a, const G&) { return a.ProportionConstrainedOriginal == 0; };
  // The orientation has the role Custom but no condition, so the test on the original proportion
  // does not extend to it.
  static const SettingsGroup<G> group{
      "Crop",
      &CDevelopParams::Crop,
      DevelopGroup::Crop,
      {
          F<G>("Crop.Active", &G::Active),
          Version<G>("Crop.Version"),
          F<G>("Crop.Automatic", &G::Automatic),
          F<G>("Crop.Left", &G::Left),
          F<G>("Crop.Top", &G::Top),
          F<G>("Crop.Right", &G::Right),
          F<G>("Crop.Bottom", &G::Bottom),
          F<G>("Crop.ProportionConstrained", &G::ProportionConstrained),
          F<G>("Crop.ProportionConstrainedOriginal", &G::ProportionConstrainedOriginal),
          F<G>("Crop.ProportionNum", &G::ProportionNum).ComparedWhen(ownProportion),
          F<G>("Crop.ProportionDen", &G::ProportionDen).ComparedWhen(ownProportion),
          F<G>("Crop.ProportionOrientation", &G::ProportionOrientation).As(FieldRole::Custom),
      }};
  return group;
}

// Describes the six lists of overlay records. They share one record type, and what sets them apart
// is the member, the flag, the Boolean that is false for the two brush lists and true for the four
// gradient lists, and the fields that apply. The span refers to a static array and stays valid.
std::span<const ListDescription> ListDescriptions() {
  using R = OverlayRecord;
  // Called only while the static array below is being made. Gives six fields, or seven for a
  // radial list, where Feathering comes second, right after Active.
  const auto tuning = [](bool radial) {
    // The keys of the list fields are bare names such as "Active", without the name of the list,
    // since the same field set serves more than one list.
    std::vector<SettingsField<R>> fields{F<R>("Active", &R::Active)};
    if (radial) fields.push_back(F<R>("Feathering", &R::Feathering));
    for (auto& field :
         {F<R>("Exposure", &R::Exposure), F<R>("Saturation", &R::Saturation), F<R>("Contrast", &R::Contrast),
          F<R>("FillLight", &R::FillLight), F<R>("Clarity", &R::Clarity)}) {
      // Copied, because the elements of a braced list are constant and cannot be moved from.
      fields.push_back(field);
    }
    return fields;
  };
  // The counterpart for the detail lists: Active and Sharpness, with Feathering between them for a
  // radial list.
  const auto detail = [](bool radial) {
    std::vector<SettingsField<R>> fields{F<R>("Active", &R::Active)};
    if (radial) fields.push_back(F<R>("Feathering", &R::Feathering));
    fields.push_back(F<R>("Sharpness", &R::Sharpness));
    return fields;
  };
  using enum DevelopGroup;
  static const ListDescription lists[] = {
      {"TuningBrushes", &CDevelopParams::TuningBrushes, TuningBrushes, false, tuning(false)},
      {"TuningGradients", &CDevelopParams::TuningGradients, TuningGradients, true, tuning(false)},
      {"TuningRadialGradients", &CDevelopParams::TuningRadialGradients, TuningRadialGradients, true, tuning(true)},
      {"DetailBrushes", &CDevelopParams::DetailBrushes, DetailBrushes, false, detail(false)},
      {"DetailGradients", &CDevelopParams::DetailGradients, DetailGradients, true, detail(false)},
      {"DetailRadialGradients", &CDevelopParams::DetailRadialGradients, DetailRadialGradients, true, detail(true)},
  };
  return lists;
}

// Both references must be of the same kind, as two references made by the same field are. The
// comparison follows the kind: exact for integers and strings, through IsNearlyEqual for doubles.
bool FieldsEqual(const FieldRef& a, const FieldRef& b) {
  return std::visit(
      [&](const auto& left) {
        using Ref = std::decay_t<decltype(left)>;
        // Throws std::bad_variant_access when the second reference is of another kind, instead of
        // calling the fields different.
        const Ref& right = std::get<Ref>(b);
        if constexpr (std::same_as<Ref, int*> || std::same_as<Ref, std::string*>) {
          return *left == *right;
        } else if constexpr (std::same_as<Ref, double*>) {
          return IsNearlyEqual(*left, *right);
        } else if constexpr (std::same_as<Ref, std::span<int>>) {
          // Spans of different lengths are unequal, here and in the branch for doubles below.
          return std::ranges::equal(left, right);
        } else if constexpr (std::same_as<Ref, std::span<double>>) {
          return std::ranges::equal(left, right, [](double x, double y) { return IsNearlyEqual(x, y); });
        } else {
          // Only the nodes in use on the left are compared, so leftovers behind them do not
          // matter. The counts are not compared: with 2 nodes used on the left and 5 on the right,
          // equal first two nodes give true. The tables list each count as a field of its own for
          // that.
          const std::size_t used = left.Used();
          // Limiting the right side to its own size keeps first() within range; a right array
          // shorter than the used part then gives unequal lengths and so false.
          return std::ranges::equal(left.Values.first(used), right.Values.first(std::min(used, right.Values.size())),
                                    [](double x, double y) { return IsNearlyEqual(x, y); });
        }
      },
      a);
}

// Writes into the record that `to` points into; the reference itself is constant, not what it
// refers to. Both must be of the same kind, or std::get throws before anything is written. For
// array fields they must belong to different records, since copying a range onto its own start is
// not allowed.
void CopyField(const FieldRef& from, const FieldRef& to) {
  std::visit(
      [&](const auto& source) {
        using Ref = std::decay_t<decltype(source)>;
        const Ref& target = std::get<Ref>(to);
        if constexpr (std::same_as<Ref, std::span<int>> || std::same_as<Ref, std::span<double>>) {
          // The target has to be at least as long as the source, which holds for the same
          // fixed-size member of two records.
          std::ranges::copy(source, target.begin());
        } else if constexpr (std::same_as<Ref, CountedNodes>) {
          // Copies the whole array, with the nodes behind the used ones, and the count as well.
          // Copying the X and then the Y array of a channel sets the shared count twice to the
          // same value, and the target never pairs new nodes with an old count.
          std::ranges::copy(source.Values, target.Values.begin());
          *target.Count = *source.Count;
        } else {
          *target = *source;
        }
      },
      from);
}

}  // namespace qor
