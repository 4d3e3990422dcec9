#include "develop/processor/stroke_instructions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "effects/framework/filter_names.h"

namespace qor {
namespace {

// The host's string tables may name the tools; these are their ids there.
constexpr std::uint32_t kAirbrushNameID = 8211;
constexpr std::uint32_t kRepairToolNameID = 8828;

constexpr std::string_view kInvertMarker = "Invert";

void SetToolName(DrawingInstruction& instruction, std::uint32_t id) {
  std::string name = LoadHostString(id);
  if (!name.empty()) instruction.ToolName = std::move(name);
}

// The text, field by field.
class StrokeWriter {
 public:
  StrokeWriter& Integer(std::int64_t value) {
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    m_Text.append(digits.data(), end);
    return *this;
  }

  // Six decimals, as printf's %f gives them, but never with the locale's decimal mark.
  StrokeWriter& Real(float value) {
    // The widest finite float has 39 digits before the mark.
    std::array<char, 64> digits;
    const auto end =
        std::to_chars(digits.data(), digits.data() + digits.size(), double{value}, std::chars_format::fixed, 6).ptr;
    m_Text.append(digits.data(), end);
    return *this;
  }

  StrokeWriter& Point(StrokePoint point) { return Real(point.x).Text(",").Real(point.y); }
  StrokeWriter& Text(std::string_view text) {
    m_Text += text;
    return *this;
  }
  StrokeWriter& Next() { return Text(", "); }

  std::string Take() { return std::move(m_Text); }

 private:
  std::string m_Text;
};

// Reads fields from left to right as the runtime's string-to-number conversions would, but without the locale.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : m_Rest(text) {}

  bool Integer(int& out) {
    const std::optional<std::string_view> field = NextField();
    if (!field) return false;
    std::string_view digits = WithoutSign(*field);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits that overflow an int are no number that a stroke can hold.
    if (error == std::errc::result_out_of_range) return false;
    out = error == std::errc() ? value : 0;
    return true;
  }

  /// Only finite values that stay finite as a float.
  bool Real(float& out) {
    const std::optional<std::string_view> field = NextField();
    if (!field) return false;
    std::string_view digits = WithoutSign(*field);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) return false;
    if (error != std::errc()) value = 0;
    const float narrow = static_cast<float>(value);
    if (!std::isfinite(narrow)) return false;
    out = narrow;
    return true;
  }

  bool Point(StrokePoint& out) { return Real(out.x) && Real(out.y); }

 private:
  // The next run of characters between commas; an empty one, once, when the text has run out; then none.
  std::optional<std::string_view> NextField() {
    const std::size_t start = m_Rest.find_first_not_of(',');
    if (start == std::string_view::npos) {
      m_Rest = {};
      if (m_Exhausted) return std::nullopt;
      m_Exhausted = true;
      return std::string_view();
    }
    m_Rest.remove_prefix(start);
    const std::size_t end = std::min(m_Rest.find(','), m_Rest.size());
    const std::string_view field = m_Rest.substr(0, end);
    m_Rest.remove_prefix(end);
    return field;
  }

  // Leading blanks skipped, and a plus sign, which from_chars does not take; a minus stays for it.
  static std::string_view WithoutSign(std::string_view field) {
    const std::size_t start = field.find_first_not_of(" \t\n\v\f\r");
    field.remove_prefix(start == std::string_view::npos ? field.size() : start);
    if (field.starts_with('+') && !field.substr(1).starts_with('-')) field.remove_prefix(1);
    return field;
  }

  std::string_view m_Rest;
  bool m_Exhausted = false;
};

// The count, the points, the size and the feather, which both forms begin with.
bool ReadShape(FieldReader& reader, CAirbrushInstructions& stroke) {
  int count = 0;
  if (!reader.Integer(count) || count < 0) return false;
  for (int i = 0; i < count; ++i) {
    StrokePoint point;
    if (!reader.Point(point)) return false;
    stroke.Points.push_back(point);
  }
  // A brush without size, or with a negative feather, cannot be drawn, and a stroke of it is skipped; what was read
  // stays in the fields, as everything read before a failure does.
  return reader.Real(stroke.Size) && stroke.Size > 0 && reader.Real(stroke.Feather) && stroke.Feather >= 0;
}

void WriteShape(StrokeWriter& writer, const CAirbrushInstructions& stroke) {
  writer.Integer(static_cast<std::int64_t>(stroke.Points.size())).Next();
  for (const StrokePoint& point : stroke.Points) writer.Point(point).Next();
  writer.Real(stroke.Size).Next().Real(stroke.Feather).Next();
}

}  // namespace

std::string DrawingInstruction::Serialize() const { return {}; }

bool DrawingInstruction::Parse(std::string_view) { return false; }

CAirbrushInstructions::CAirbrushInstructions() { SetToolName(*this, kAirbrushNameID); }

std::string CAirbrushInstructions::Serialize() const {
  if (Invert) return std::string(kInvertMarker);
  StrokeWriter writer;
  WriteShape(writer, *this);
  for (const int field : {Extra1, Extra2, Extra3, ToolCode, Extra4}) writer.Integer(field).Next();
  return writer.Integer(Extra6).Take();
}

bool CAirbrushInstructions::Parse(std::string_view text) {
  if (text == kInvertMarker) {
    Invert = true;
    ToolCode = 0;
    return true;
  }
  FieldReader reader(text);
  return ReadShape(reader, *this) && reader.Integer(Extra1) && reader.Integer(Extra2) && reader.Integer(Extra3) &&
         reader.Integer(ToolCode) && reader.Integer(Extra4) && reader.Integer(Extra6);
}

CRepairToolInstructions::CRepairToolInstructions() {
  ToolName = "unknown tool name";
  SetToolName(*this, kRepairToolNameID);
  ToolCode = 9;
  Extra4 = 4;
  Extra5 = 2;
}

std::string CRepairToolInstructions::Serialize() const {
  StrokeWriter writer;
  WriteShape(writer, *this);
  writer.Integer(ToolCode).Next().Point(SourcePoint).Next().Point(TargetPoint);
  return writer.Take();
}

bool CRepairToolInstructions::Parse(std::string_view text) {
  FieldReader reader(text);
  return ReadShape(reader, *this) && reader.Integer(ToolCode) && reader.Point(SourcePoint) && reader.Point(TargetPoint);
}

}  // namespace qor
