/*
 * Turns a settings record into a keyed text and back. Writing and reading share the field tables:
 * SettingsWriter and SettingsReader visit the same field references, and the reference's type
 * picks the element type, so a key is looked up under the type it was stored with. Red eye, the
 * color profile, clone/heal and the overlay lists have code of their own on one or both sides. On
 * reading, a group goes through its fields, its own rules, its version and its conversion, in that
 * order, and is marked in a mask when the text holds it. Once the groups are read, those marked
 * get the current version number. Texts of the oldest layout are handed to a separate import.
 */
#include "develop/settings/develop_settings_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <unordered_map>

#include "develop/settings/command_document.h"
#include "develop/settings/develop_fields.h"
#include "develop/settings/old_settings_import.h"

namespace qor {
namespace {

constexpr std::string_view kCommandName = "Develop";
// Its mere presence marks a text of the older generation, whatever its value; both the
// brightness/contrast curves and the lens rule test for it.
constexpr std::string_view kCameraCurvesActive = "CameraCurves.Active";

// For list "A", record 2 and field "Enabled" the key is "A.[2].Enabled". Writer and reader both
// build their keys here, which keeps them in step.
std::string RecordKey(const std::string& list, std::size_t record, std::string_view field) {
  return list + ".[" + std::to_string(record) + "]." + std::string(field);
}

// Adds no dot, so the prefix must bring one if it is wanted: "CloneHealBrushes." gives
// "CloneHealBrushes.[0]", and the record prefix "A.[2]" gives "A.[2][0]".
std::string StrokeKey(const std::string& prefix, std::size_t stroke) {
  return prefix + "[" + std::to_string(stroke) + "]";
}

// ---- Writing

class SettingsWriter {
 public:
  SettingsWriter() { m_Document.NewDocument(kCommandName); }

  // The branch is chosen at compile time for each type a field reference can hold. The last branch
  // takes whatever is left as a pointer to a string, so a new kind of reference needs a branch
  // before it.
  void Write(std::string_view key, const FieldRef& ref) {
    std::visit(
        [&](const auto& field) {
          using Ref = std::decay_t<decltype(field)>;
          if constexpr (std::same_as<Ref, int*>) {
            m_Document.SetInt(key, *field);
          } else if constexpr (std::same_as<Ref, double*>) {
            m_Document.SetFloat(key, *field);
          } else if constexpr (std::same_as<Ref, std::span<int>>) {
            m_Document.SetIntArray(key, field);
          } else if constexpr (std::same_as<Ref, std::span<double>>) {
            m_Document.SetFloatArray(key, field);
          } else if constexpr (std::same_as<Ref, CountedNodes>) {
            // Only the nodes in use are stored: a curve with 2 nodes writes 2 numbers, not its
            // whole array of 256.
            m_Document.SetFloatArray(key, field.Values.first(field.Used()));
          } else {
            m_Document.SetString(key, *field);
          }
        },
        ref);
  }

  template <class Group>
  void WriteGroup(const SettingsGroup<Group>& group, const CDevelopParams& params, const DevelopGroupMask& mask) {
    if (!group.IsChosen(mask)) return;
    // The table's accessors hand out references that can be written through, because the reader
    // uses them too. Write only reads from them, so params stays unchanged despite the cast.
    auto& values = const_cast<Group&>(params.*group.Member);
    for (const SettingsField<Group>& field : group.Fields) {
      // Fields without a key take part in comparisons but have no place in the text. A field can
      // also be held back by the mask or by its own WriteWhen condition.
      if (!field.Key.empty() && group.IsChosen(field, mask) && (!field.WriteWhen || field.WriteWhen(values))) {
        Write(field.Key, field.At(values));
      }
    }
  }

  void WriteRedEye(const RedEyeGroup& redEye) {
    // The three vectors have one length; should code have made them differ, only complete eyes are written.
    const std::size_t count =
        std::min({redEye.EyePositions.size(), redEye.EyeSizes.size(), redEye.EyeDarkeningAmounts.size()});
    // The points are split into two parallel arrays: eyes at (0.2, 0.3) and (0.6, 0.4) become X
    // 0.2, 0.6 and Y 0.3, 0.4.
    std::vector<double> x;
    std::vector<double> y;
    for (std::size_t i = 0; i < count; ++i) {
      x.push_back(redEye.EyePositions[i].X);
      y.push_back(redEye.EyePositions[i].Y);
    }
    m_Document.SetInt("RedEye.Active", redEye.Active);
    m_Document.SetInt("RedEye.Version", redEye.Version);
    m_Document.SetInt("RedEye.EyeCount", static_cast<int>(count));
    m_Document.SetFloatArray("RedEye.EyePositionsX", x);
    m_Document.SetFloatArray("RedEye.EyePositionsY", y);
    // Cut to the common count, so the four arrays and EyeCount agree in the text.
    m_Document.SetFloatArray("RedEye.EyeSizes", std::span(redEye.EyeSizes).first(count));
    m_Document.SetFloatArray("RedEye.EyeDarkeningAmounts", std::span(redEye.EyeDarkeningAmounts).first(count));
  }

  void WriteList(const ListDescription& description, const OverlayList& list) {
    const std::string& name = description.Name;
    m_Document.SetInt(name + ".Version", list.Version);
    m_Document.SetInt(name + ".Active", list.Active);
    const std::size_t records = std::min<std::size_t>(list.Records.size(), OverlayList::kRecordCount);
    for (std::size_t i = 0; i < records; ++i) {
      // A copy, because Active may be changed below and the caller's list must not see that. It
      // also gives the accessors something they may take a mutable reference to.
      OverlayRecord record = list.Records[i];
      // A disabled record consists of this key alone. ReadList stops at the same point, so what
      // the record still held is not stored.
      m_Document.SetInt(RecordKey(name, i, "Enabled"), record.Enabled);
      if (record.Enabled == 0) continue;
      // A gradient whose adjustments are all zero is stored as inactive, even if it is active in
      // memory. Brush lists keep their flag as it is.
      if (description.IsGradient && !HasAnyAdjustment(record)) record.Active = 0;
      for (const SettingsField<OverlayRecord>& field : description.RecordFields) {
        Write(RecordKey(name, i, field.Key), field.At(record));
      }
      WriteStrokes(RecordKey(name, i, "NumStrokes"), name + ".[" + std::to_string(i) + "]", record.Strokes);
    }
  }

  // The strokes have another prefix than the group's own keys, "CloneHealBrushes." instead of
  // "CloneHeal.". The pending stroke, its image and its offsets are not written.
  void WriteCloneHeal(const CloneHealSettings& cloneHeal) {
    m_Document.SetInt("CloneHeal.Version", cloneHeal.Version);
    m_Document.SetInt("CloneHeal.Active", cloneHeal.Active);
    WriteStrokes("CloneHealBrushes.NumStrokes", "CloneHealBrushes.", cloneHeal.Strokes);
  }

  // For what belongs to no group, such as the platform, and for the final conversion to text.
  CVARNOXMLParser& Document() { return m_Document; }

 private:
  // Compares with exact zero, so the smallest nonzero slider counts. An adjustment added to the
  // record must be added here too, or a gradient using just that one would be written as inactive.
  static bool HasAnyAdjustment(const OverlayRecord& record) {
    return record.Exposure != 0.0 || record.FillLight != 0.0 || record.Contrast != 0 || record.Saturation != 0 ||
           record.Clarity != 0 || record.Sharpness != 0 || record.ExtraAmount != 0;
  }

  // The count matters on reading: ReadStrokes takes only strokes whose number lies below it.
  void WriteStrokes(const std::string& countKey, const std::string& prefix, const std::vector<std::string>& strokes) {
    m_Document.SetInt(countKey, static_cast<int>(std::min<std::size_t>(strokes.size(), INT32_MAX)));
    for (std::size_t j = 0; j < strokes.size(); ++j) m_Document.SetString(StrokeKey(prefix, j), strokes[j]);
  }

  CVARNOXMLParser m_Document;
};

// ReadDevelopSettings compares with these same two names, so they must be changed together. A
// number outside the enum falls through to the last return.
const char* PlatformName(int platform) {
  switch (static_cast<SettingsPlatform>(platform)) {
    case SettingsPlatform::Mac: return "Mac";
    case SettingsPlatform::Windows: return "Windows";
  }
  return "";
}

// ---- Reading

/// The value elements of a document, looked up by key. Reads follow the typed getters of the document; the strings
/// are indexed once, since the stroke lists can be long.
class SettingsReader {
 public:
  // The index keeps pointers into the document's text, so the document must outlive the reader and
  // stay unchanged meanwhile. When a key occurs twice, try_emplace keeps the first. Elements
  // without text are left out.
  explicit SettingsReader(const CVARNOXMLParser& document) : m_Document(document) {
    if (const CXMLNode* parameters = FindParameters()) {
      for (const CXMLNode* value : parameters->FindChildren(ValueType::kString)) {
        for (const CXMLAttribute* id : value->FindAttributes("id")) {
          if (value->Text) m_Strings.try_emplace(id->Value, &*value->Text);
        }
      }
    }
  }

  const CVARNOXMLParser& Document() const { return m_Document; }

  // Asks for the key under one type: a float stored with the same key does not count as an
  // integer.
  bool HasInt(std::string_view key) const { return m_Document.FindValue(key, ValueType::kInt) != nullptr; }
  bool HasFloat(std::string_view key) const { return m_Document.FindValue(key, ValueType::kFloat) != nullptr; }

  bool ReadInt(std::string_view key, int& value) const { return m_Document.GetInt(key, value); }

  /// The number of items read into `out`, also when the text announced more; none when the array is missing or
  /// has more items than `out` holds.
  template <class T>
  std::optional<int> ReadArray(std::string_view key, std::span<T> out) const {
    // Starts at -1 so that an array with no items, count 0, can be told from one that could not be
    // read.
    int count = -1;
    if constexpr (std::same_as<T, double>) {
      m_Document.GetFloatArray(key, out, count);
    } else {
      m_Document.GetIntArray(key, out, count);
    }
    return count >= 0 ? std::optional(count) : std::nullopt;
  }

  /// A float array of any length, read by the items really there.
  std::optional<std::vector<double>> ReadDoubles(std::string_view key) const {
    const CXMLNode* node = m_Document.FindValue(key, ValueType::kFloatArray);
    if (node == nullptr) return std::nullopt;
    // Every item follows a blank, so the text bounds the items; the buffer grows with the items really there.
    const std::size_t bound = node->Text ? std::ranges::count_if(*node->Text, [](char c) { return c <= ' '; }) : 0;
    std::vector<double> values;
    // Tries 64 items first and doubles up to the bound. With a bound of 200 the attempts are 64,
    // 128 and 200; with a bound of 10 there is a single attempt at 10.
    for (std::size_t capacity = std::min<std::size_t>(bound, 64);; capacity = std::min(2 * capacity, bound)) {
      values.resize(capacity);
      if (const std::optional<int> count = ReadArray<double>(key, values)) {
        // Drops the unused rest of the buffer, so the vector's size is the number of items read.
        values.resize(static_cast<std::size_t>(*count));
        return values;
      }
      // The buffer already had room for as many items as the text can hold, so a larger one would
      // not help.
      if (capacity == bound) return std::nullopt;
    }
  }

  /// At most kMaxProfileName characters; `text` keeps its value when the element has none.
  bool ReadString(std::string_view key, std::string& text) const {
    // One byte more than the longest name, and filled with zeros, so the copy below ends in a
    // terminator even at full length.
    std::array<char, kMaxProfileName + 1> buffer{};
    // The present value goes in first, so that an element without text hands it back unchanged.
    text.copy(buffer.data(), kMaxProfileName);
    if (!m_Document.GetString(key, buffer)) return false;
    text = buffer.data();
    return true;
  }

  /// The strings keyed "prefix[j]" for j from 0 to count - 1, in the order of j. A walk over the strings the text
  /// really holds, so that a count of any size costs nothing.
  std::vector<const std::string*> FindStrokes(std::string_view prefix, int count) const {
    std::vector<std::pair<int, const std::string*>> found;
    for (const auto& [key, text] : m_Strings) {
      // The shortest possible key is the prefix plus "[", one digit and "]", hence the 3. Testing
      // the size first also keeps the index prefix.size() inside the key.
      if (key.size() < prefix.size() + 3 || !key.starts_with(prefix) || key[prefix.size()] != '[' ||
          key.back() != ']') {
        continue;
      }
      // With the prefix "CloneHealBrushes." of 17 characters, the key "CloneHealBrushes.[12]" has
      // 21: the digits start at 18 and are 21 - 17 - 2 = 2 long.
      const std::string_view digits = std::string_view(key).substr(prefix.size() + 1, key.size() - prefix.size() - 2);
      int stroke = -1;
      // A number too large for an int comes back as an error and the key is skipped. Text left
      // over after the digits is noticed by comparing end.
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), stroke);
      // Only the keys that the writer would make: plain decimal, no sign, no leading zeros.
      if (error == std::errc() && end == digits.data() + digits.size() && stroke >= 0 && stroke < count &&
          std::to_string(stroke) == digits) {
        found.emplace_back(stroke, text);
      }
    }
    // The map has no order of its own. Sorting by number puts stroke 10 after stroke 9, where
    // sorting the keys as text would not. Each number occurs once, so the pointers never decide.
    std::ranges::sort(found);
    std::vector<const std::string*> strokes;
    strokes.reserve(found.size());
    for (const auto& [stroke, text] : found) strokes.push_back(text);
    return strokes;
  }

  /// Reads one field; whether it was there.
  bool Read(const std::string& key, const FieldRef& ref, bool isNodeCount = false) const {
    return std::visit(
        [&](const auto& field) -> bool {
          using Ref = std::decay_t<decltype(field)>;
          if constexpr (std::same_as<Ref, int*>) {
            // Read into a local first, so that a refused count leaves the field alone. For a node
            // count 300 keeps the previous value, -5 becomes 0 and 12 is taken; other integers are
            // stored as they are. A refused count still reports the key as found.
            int value = *field;
            if (!m_Document.GetInt(key, value)) return false;
            // A count beyond the node arrays would leave the curve without its nodes: keep the previous one.
            if (isNodeCount && value > kCurveSize) return true;
            *field = isNodeCount ? std::max(value, 0) : value;
            return true;
          } else if constexpr (std::same_as<Ref, double*>) {
            return m_Document.GetFloat(key, *field);
          } else if constexpr (std::same_as<Ref, std::span<int>> || std::same_as<Ref, std::span<double>>) {
            return ReadArray(key, field).has_value();
          } else if constexpr (std::same_as<Ref, CountedNodes>) {
            const std::optional<int> count = ReadArray(key, field.Values);
            // The length of the array becomes the node count: 5 items set it to 5, whatever it was
            // before. A missing array leaves it as it is.
            if (count) *field.Count = *count;
            return count.has_value();
          } else {
            return ReadString(key, *field);
          }
        },
        ref);
  }

  /// Reads the group's fields of one role; whether any was there. Found fields with flags of their own set them.
  template <class Group>
  bool ReadFields(const SettingsGroup<Group>& group, Group& values, FieldRole role, DevelopGroupMask* present) const {
    // Runs through the whole table even after a hit, because the point is to read the fields, not
    // just to find one.
    bool found = false;
    for (const SettingsField<Group>& field : group.Fields) {
      if (field.Key.empty() || field.Role != role) continue;
      if (Read(field.Key, field.At(values), field.IsNodeCount)) {
        found = true;
        // Lets a single field be reported on its own, besides the flag of its group, which
        // ReadGroup sets.
        if (present != nullptr && field.Flag) present->Set(*field.Flag);
      }
    }
    return found;
  }

 private:
  // The command element may be the root itself or a child of it. Without a parameters element the
  // result is null and the string index stays empty.
  const CXMLNode* FindParameters() const {
    const CXMLNode* root = m_Document.GetRoot();
    if (root != nullptr && root->Name != "command") root = root->FindChild("command");
    return root != nullptr ? root->FindChild("parameters") : nullptr;
  }

  const CVARNOXMLParser& m_Document;
  std::unordered_map<std::string, const std::string*> m_Strings;
};

/// What a group does beyond its table: reads a field the table leaves to it (before the version is read) and converts
/// older versions (after). `present` says whether the group was found so far.
struct NoRules {
  // Empty defaults. A specialization that declares a function of the same name hides the one here;
  // ReadGroup calls through GroupRules<Group>, so the right one is chosen at compile time.
  template <class Group>
  static void ReadOwnFields(const SettingsReader&, Group&, bool&) {}
  template <class Group>
  static void Convert(const SettingsReader&, Group&) {}
};

// Groups without a specialization below end up here and have no rules beyond their table.
template <class Group>
struct GroupRules : NoRules {};

template <>
struct GroupRules<LightingGroup> : NoRules {
  // The curves stay out of the table because they count only as a pair, and only with all 256
  // levels: 256 and 255 items give HasCurves 0. One whole pair is enough to make the group
  // present, even without any other lighting key.
  static void ReadOwnFields(const SettingsReader& reader, LightingGroup& lighting, bool& present) {
    const std::optional<int> brightening =
        reader.ReadArray<double>("Lighting.BrighteningCurve", lighting.BrighteningCurve);
    const std::optional<int> darkening = reader.ReadArray<double>("Lighting.DarkeningCurve", lighting.DarkeningCurve);
    lighting.HasCurves = brightening == kCurveSize && darkening == kCurveSize ? 1 : 0;
    present = present || lighting.HasCurves == 1;

    LightingGroup::VexloValues& vexlo = lighting.Vexlo;
    if (reader.ReadInt("Lighting.Vexlo.NumEQPoints", vexlo.NumEQPoints)) {
      // The count is limited to the 16 entries the arrays have, so 40 is taken as 16 and -1 as 0.
      const int points = vexlo.NumEQPoints = std::clamp<int>(vexlo.NumEQPoints, 0, vexlo.BrighteningEQPoints.size());
      const std::optional<int> bright =
          reader.ReadArray<double>("Lighting.Vexlo.BrighteningEQPoints", vexlo.BrighteningEQPoints);
      const std::optional<int> dark =
          reader.ReadArray<double>("Lighting.Vexlo.DarkeningEQPoints", vexlo.DarkeningEQPoints);
      // The two arrays speak for the group only if both hold exactly the limited count. A missing
      // array gives no count and so matches no number, not even 0.
      present = present || (bright == points && dark == points);
    }
  }
};

template <>
struct GroupRules<NoiseReductionGroup> : NoRules {
  // Runs after the version was read, which is -1 if the text has none, so such a text is treated
  // as old too.
  static void Convert(const SettingsReader& reader, NoiseReductionGroup& noise) {
    // A stored luma strength shows that the values are already on the newer scales, whatever the
    // version says, so they must not be scaled again.
    if (noise.Version < 6 && reader.HasFloat("NoiseReduction.LumaStrength")) noise.Version = 6;
    // Luma 40 and Color 40 become 20 and 30. This must happen once per read, since a second pass
    // would scale them again.
    if (noise.Version < 6) {
      // Before version 6 there was no luma strength, and the amounts were on other scales.
      noise.LumaStrength = 0.5;
      noise.Luma *= 0.5;
      noise.Color *= 0.75;
    }
  }
};

template <>
struct GroupRules<AdvancedHSLGroup> : NoRules {
  // A text without a version counts as older than 6 as well, because Version is -1 then. A mode
  // that was given is kept.
  static void Convert(const SettingsReader&, AdvancedHSLGroup& hsl) {
    // Before version 6 a text without a mode meant the first one.
    if (hsl.Version < 6 && hsl.Mode == -1) hsl.Mode = 0;
  }
};

template <>
struct GroupRules<LensDistortionGroup> : NoRules {
  // Looks at bActive as it stands after the table's fields were read, so it depends on ReadGroup
  // calling it after them.
  static void ReadOwnFields(const SettingsReader& reader, LensDistortionGroup& lens, bool& present) {
    // Texts of the camera-curve generation computed the lens scale the old way.
    if (reader.HasInt(kCameraCurvesActive) && lens.bActive != 0) {
      lens.bLegacyScaleCalculation = 1;
    } else if (reader.ReadInt("LensDistortion.bLegacyScaleCalculation", lens.bLegacyScaleCalculation)) {
      present = true;
    }
  }
};

template <>
struct GroupRules<CropGroup> : NoRules {
  // At this point present tells whether the table found other crop keys. The -1 is set before the
  // orientation is read, so a stored orientation replaces it; a text with no crop at all keeps the
  // record's value.
  static void ReadOwnFields(const SettingsReader& reader, CropGroup& crop, bool& present) {
    // Texts older than the orientation key read as "no orientation".
    if (present) crop.ProportionOrientation = -1;
    if (reader.ReadInt("Crop.ProportionOrientation", crop.ProportionOrientation)) present = true;
  }
};

// The common path of a table group. The order matters: the group's own rules look at fields the
// table has filled, and the conversion needs the version, which is read just before it.
template <class Group>
void ReadGroup(const SettingsReader& reader, const SettingsGroup<Group>& group, CDevelopParams& params,
               DevelopGroupMask& present) {
  Group& values = params.*group.Member;
  // These fields are read, but finding them does not make the group present, so the result is
  // dropped.
  reader.ReadFields(group, values, FieldRole::ReadOnly, nullptr);
  bool found = reader.ReadFields(group, values, FieldRole::Presence, &present);
  GroupRules<Group>::ReadOwnFields(reader, values, found);
  // Without a sign of the group its flag stays unset and its version untouched, and no conversion
  // runs.
  if (!found) return;
  if (group.Flag) present.Set(*group.Flag);
  // The default of 7 would make a text without a version look current and skip its conversion; -1
  // lies below any version the rules test for.
  values.Version = -1;
  reader.ReadFields(group, values, FieldRole::Version, nullptr);
  GroupRules<Group>::Convert(reader, values);
}

// Chooses between two names of the same group. If the older key is there, the keys of the newer
// name are not looked at.
void ReadBrightnessContrastCurves(const SettingsReader& reader, CDevelopParams& params, DevelopGroupMask& present) {
  if (!reader.HasInt(kCameraCurvesActive)) {
    ReadGroup(reader, BrightnessContrastCurveFields(), params, present);
    return;
  }
  // The older name of the group: always on, with the camera's curve, and without a version.
  ToneCurveGroup& curves = params.BrightnessContrastCurves;
  curves.Active = 1;
  curves.UseLegacyCameraCurve = 1;
  present.Set(DevelopGroup::BrightnessContrastCurves);
  // The same group is filled through another table with the older keys. The result is not needed,
  // as the group is already marked present.
  reader.ReadFields(CameraCurveFields(), curves, FieldRole::Presence, nullptr);
}

// Takes name and active flag as a unit. "ProPhoto.icm" with Active 1 is accepted; the same name
// with Active 0, or an unlisted name, leaves the profile off and its name empty.
void ReadColorProfile(const SettingsReader& reader, ColorProfileGroup& profile, DevelopGroupMask& present) {
  bool found = reader.ReadString("ColorProfile.ProfileName", profile.ProfileName);
  // Read into a local for the decision, so profile.Active changes only once the name has been
  // checked too.
  int active = 0;
  reader.ReadInt("ColorProfile.Active", active);
  if (IsKnownColorSpaceProfile(profile.ProfileName) && active != 0) {
    found = reader.ReadInt("ColorProfile.Active", profile.Active) || found;
  } else {
    // Only the known profiles are taken, and only when active.
    profile.Active = 0;
    profile.ProfileName.clear();
    found = false;
  }
  // Passing found also lets the flag be cleared, unlike the other groups, which set theirs only
  // when something was found.
  present.Set(DevelopGroup::ColorProfile, found);
  if (found) {
    profile.Version = -1;
    reader.ReadInt("ColorProfile.Version", profile.Version);
  }
}

void ReadRedEye(const SettingsReader& reader, RedEyeGroup& redEye, DevelopGroupMask& present) {
  int announced = 0;
  bool found = reader.ReadInt("RedEye.Active", redEye.Active);
  // The read stands before the ||, since the other way round a found Active would skip it. The
  // count itself is not used further; the key just helps to show that the group is there.
  found = reader.ReadInt("RedEye.EyeCount", announced) || found;
  const std::optional<std::vector<double>> arrays[] = {
      reader.ReadDoubles("RedEye.EyePositionsX"), reader.ReadDoubles("RedEye.EyePositionsY"),
      reader.ReadDoubles("RedEye.EyeSizes"), reader.ReadDoubles("RedEye.EyeDarkeningAmounts")};
  // An eye counts only when all four arrays hold it, whatever the count says.
  std::size_t eyes = SIZE_MAX;
  for (const auto& values : arrays) {
    found = found || values.has_value();
    // A missing array counts as length 0, so no eye remains. Lengths 3, 3, 2 and 3 give 2 eyes.
    eyes = std::min(eyes, values ? values->size() : 0);
  }
  // Happens before the test of found, so eyes from before the read are gone even if the text has
  // no red eye keys.
  redEye.EyePositions.clear();
  redEye.EyeSizes.clear();
  redEye.EyeDarkeningAmounts.clear();
  // Fills the three vectors together, which keeps their lengths equal as the group requires.
  for (std::size_t i = 0; i < eyes; ++i) {
    redEye.EyePositions.push_back({(*arrays[0])[i], (*arrays[1])[i]});
    redEye.EyeSizes.push_back((*arrays[2])[i]);
    redEye.EyeDarkeningAmounts.push_back((*arrays[3])[i]);
  }
  if (!found) return;
  present.Set(DevelopGroup::RedEye);
  redEye.Version = -1;
  reader.ReadInt("RedEye.Version", redEye.Version);
}

/// Appends the strokes "prefix[j]" for j below the count, skipping missing ones.
template <class Append>
void ReadStrokes(const SettingsReader& reader, const std::string& countKey, const std::string& prefix,
                 const Append& append) {
  // Stays 0 without the count key, and then no stroke is taken, even if the text holds some.
  int count = 0;
  reader.ReadInt(countKey, count);
  for (const std::string* stroke : reader.FindStrokes(prefix, count)) append(*stroke);
}

void ReadList(const SettingsReader& reader, const ListDescription& description, OverlayList& list,
              DevelopGroupMask& present) {
  const std::string& name = description.Name;
  // This one key decides for the whole list: without it neither version, records nor strokes are
  // read.
  if (!reader.ReadInt(name + ".Active", list.Active)) return;
  present.Set(description.Flag);
  list.Version = -1;
  reader.ReadInt(name + ".Version", list.Version);
  // Fills records that exist already and creates none, so the list must have its records before
  // the read.
  const std::size_t records = std::min<std::size_t>(list.Records.size(), OverlayList::kRecordCount);
  for (std::size_t i = 0; i < records; ++i) {
    OverlayRecord& record = list.Records[i];
    // A missing key leaves Enabled as it was; the record's other fields are then read or skipped
    // by that value.
    reader.ReadInt(RecordKey(name, i, "Enabled"), record.Enabled);
    if (record.Enabled == 0) continue;
    for (const SettingsField<OverlayRecord>& field : description.RecordFields) {
      // Whether the field was found does not matter here: a missing one keeps the value the record
      // had.
      reader.Read(RecordKey(name, i, field.Key), field.At(record));
    }
    ReadStrokes(reader, RecordKey(name, i, "NumStrokes"), name + ".[" + std::to_string(i) + "]",
                [&](const std::string& stroke) { list.AddStroke(static_cast<int>(i), stroke); });
  }
}

// Strokes are added behind those the group already holds, so a record that is not empty keeps its
// earlier strokes in front.
void ReadCloneHeal(const SettingsReader& reader, CloneHealSettings& cloneHeal, DevelopGroupMask& present) {
  if (!reader.ReadInt("CloneHeal.Active", cloneHeal.Active)) return;
  present.Set(DevelopGroup::CloneHeal);
  cloneHeal.Version = -1;
  reader.ReadInt("CloneHeal.Version", cloneHeal.Version);
  ReadStrokes(reader, "CloneHealBrushes.NumStrokes", "CloneHealBrushes.",
              [&](const std::string& stroke) { cloneHeal.Strokes.push_back(stroke); });
}

// The result of the search is dereferenced without a test, so the flag must belong to a list.
// CloneHeal is no list, which is why the callers handle it separately.
const ListDescription& List(DevelopGroup flag) {
  return *std::ranges::find(ListDescriptions(), flag, &ListDescription::Flag);
}

}  // namespace

// The platform is written whatever the mask says; everything else is written only for chosen
// groups. params is not changed.
std::string WriteDevelopSettings(const CDevelopParams& params, const DevelopGroupMask& groups) {
  SettingsWriter writer;
  writer.Document().SetString("Platform", PlatformName(params.Platform));
  ForEachTableGroup([&](const auto& group) { writer.WriteGroup(group, params, groups); });
  if (groups.Has(DevelopGroup::RedEye)) writer.WriteRedEye(params.RedEye);
  // Fixes the order in the text, with CloneHeal between the tuning brushes and the gradients. The
  // reader goes by keys and does not depend on it.
  for (const DevelopGroup flag : {DevelopGroup::TuningBrushes, DevelopGroup::CloneHeal, DevelopGroup::TuningGradients,
                                  DevelopGroup::TuningRadialGradients, DevelopGroup::DetailBrushes,
                                  DevelopGroup::DetailGradients, DevelopGroup::DetailRadialGradients}) {
    if (!groups.Has(flag)) continue;
    if (flag == DevelopGroup::CloneHeal) {
      writer.WriteCloneHeal(params.CloneHeal);
    } else {
      const ListDescription& list = List(flag);
      writer.WriteList(list, params.*list.Member);
    }
  }
  return writer.Document().Write();
}

// A false return for a text that does not parse, or has no root, comes before params or present is
// touched. Keys missing from a valid text mostly leave the record's values standing, so the caller
// decides what they start from.
bool ReadDevelopSettings(std::string_view text, CDevelopParams& params, DevelopGroupMask& present) {
  CVARNOXMLParser document;
  // A text without any element parses, but is no settings text: reading it would only reset what it should hold.
  if (!document.Parse(text) || document.GetRoot() == nullptr) return false;
  // This integer key marks the oldest layout. The import gets params and present as the caller
  // passed them and supplies the return value itself.
  if (document.FindValue("ExposureCompensationAmount", ValueType::kInt) != nullptr) {
    return ImportOldDevelopSettings(document, params, present);
  }
  // The groups below mostly just set their flags, so flags left from an earlier read would
  // otherwise survive.
  present.Fill(0);
  // Built after parsing, because its constructor indexes the strings the document holds by then.
  const SettingsReader reader(document);

  std::string platform;
  // Names other than these two leave params.Platform as it was.
  if (reader.ReadString("Platform", platform)) {
    if (platform == "Mac") params.Platform = static_cast<int>(SettingsPlatform::Mac);
    if (platform == "Windows") params.Platform = static_cast<int>(SettingsPlatform::Windows);
  }
  // None of the group reads from here on uses what another one stored; where a rule depends on a
  // foreign key, it asks the document itself.
  ReadGroup(reader, ExposureFields(), params, present);
  ReadGroup(reader, WhiteBalanceFields(), params, present);
  ReadGroup(reader, ToneCurveFields(), params, present);
  ReadBrightnessContrastCurves(reader, params, present);
  ReadColorProfile(reader, params.ColorProfile, present);
  ReadGroup(reader, AdvancedHSLFields(), params, present);
  ReadGroup(reader, AdvancedBlackAndWhiteFields(), params, present);
  ReadGroup(reader, LightingFields(), params, present);
  ReadGroup(reader, SplitToneFields(), params, present);
  ReadGroup(reader, SharpeningFields(), params, present);
  ReadGroup(reader, NoiseReductionFields(), params, present);
  ReadGroup(reader, ChromaticAberrationFields(), params, present);
  ReadGroup(reader, LensDistortionFields(), params, present);
  ReadGroup(reader, RotationFields(), params, present);
  ReadGroup(reader, PerspectiveFields(), params, present);
  ReadGroup(reader, VignetteFields(), params, present);
  ReadGroup(reader, PostCropVignetteFields(), params, present);
  ReadGroup(reader, SoftFocusFields(), params, present);
  ReadGroup(reader, StyleFields(), params, present);
  ReadGroup(reader, CropFields(), params, present);
  ReadRedEye(reader, params.RedEye, present);
  for (const DevelopGroup flag :
       {DevelopGroup::TuningBrushes, DevelopGroup::TuningGradients, DevelopGroup::TuningRadialGradients}) {
    const ListDescription& list = List(flag);
    ReadList(reader, list, params.*list.Member, present);
  }
  ReadCloneHeal(reader, params.CloneHeal, present);
  for (const DevelopGroup flag :
       {DevelopGroup::DetailBrushes, DevelopGroup::DetailGradients, DevelopGroup::DetailRadialGradients}) {
    const ListDescription& list = List(flag);
    ReadList(reader, list, params.*list.Member, present);
  }
  // Must follow the conversions, which still need the version from the text. Afterwards the values
  // are on the current scales, and 7 is also the default of a new record, so a differing version
  // does not keep the two from being equal.
  SetGroupVersions(params, 7, present);
  return true;
}

// Changes the numbers only and converts no values, so it is meant for groups whose values already
// fit the given version.
void SetGroupVersions(CDevelopParams& params, int version, const DevelopGroupMask& groups) {
  ForEachTableGroup([&](const auto& group) {
    if (group.IsChosen(groups)) (params.*group.Member).Version = version;
  });
  if (groups.Has(DevelopGroup::RedEye)) params.RedEye.Version = version;
  for (const ListDescription& list : ListDescriptions()) {
    if (groups.Has(list.Flag)) (params.*list.Member).Version = version;
  }
  if (groups.Has(DevelopGroup::CloneHeal)) params.CloneHeal.Version = version;
}

// The whole name is compared exactly, including upper and lower case: "prophoto.icm" is not known.
bool IsKnownColorSpaceProfile(std::string_view name) {
  constexpr std::string_view kKnown[] = {"sRGB Color Space Profile.icm", "ProPhoto.icm", "ColorMatchRGB.icc",
                                         "AdobeRGB1998.icc"};
  return std::ranges::find(kKnown, name) != std::end(kKnown);
}

}  // namespace qor
