/*
 * Stores and reads typed values in the XML tree of a command, as children of its "parameters"
 * element: the element name is the type, the "id" attribute the key and the text the value.
 * Setters format the value, find or create its element through FindValue and replace its text.
 * Getters find the element and read its text leniently, so a malformed number becomes 0 instead of
 * an error. A tree with "parameters" has to exist first, from NewDocument for instance, or the
 * setters return false. Lookups can share an index that is brought up to date under a lock.
 */
#include "develop/settings/command_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/rounding.h"

namespace qor {
namespace {

constexpr auto npos = std::string_view::npos;
/// What the C library's number readers skip before a number.
constexpr std::string_view kLeadingSpace = " \t\n\v\f\r";

std::string_view SkipLeadingSpace(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kLeadingSpace);
  return start == npos ? std::string_view() : text.substr(start);
}

bool IsDigit(char character) { return character >= '0' && character <= '9'; }

/// The leading decimal integer, 0 without digits. Its magnitude stops growing at 2^40, far beyond every 32-bit
/// value, so the callers' saturation sees which side it overflowed to.
std::int64_t LeadingInteger(std::string_view text) {
  text = SkipLeadingSpace(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  constexpr std::int64_t kCap = std::int64_t{1} << 40;
  std::int64_t magnitude = 0;
  for (const char character : text) {
    // Reading ends at the first other character, so "12.7" gives 12 and "-" gives 0.
    if (!IsDigit(character)) break;
    // The cap also keeps the next multiplication by 10 far inside 64 bits, however many digits
    // follow.
    magnitude = std::min(magnitude * 10 + (character - '0'), kCap);
  }
  return negative ? -magnitude : magnitude;
}

int LeadingInt(std::string_view text) { return Saturate<int>(LeadingInteger(text)); }

/// The leading decimal number in the C locale's form; 0 without one, and for one that is not finite.
double LeadingReal(std::string_view text) {
  text = SkipLeadingSpace(text);
  bool negative = false;
  // The sign is taken off here because from_chars does not accept a leading plus.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Keeps from_chars from reading a second sign or the words "inf" and "nan".
  if (text.empty() || !(IsDigit(text.front()) || text.front() == '.')) return 0.0;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // A number out of range, such as "1e999", and a lone "." report an error and give 0. Text after
  // a valid number is ignored: "1.5x" gives 1.5.
  if (error != std::errc() || !std::isfinite(value)) return 0.0;
  return negative ? -value : value;
}

/// The text of a value element; an absent one reads as "0".
std::string_view NumberText(const CXMLNode& node) { return node.Text ? std::string_view(*node.Text) : "0"; }

void AppendInt(std::string& out, std::int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign.
  char digits[24];
  out.append(digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr);
}

/// Six decimals; the largest double has 309 digits before the point.
void AppendFixed(std::string& out, double value) {
  // A sign, 309 digits, the point and six decimals make 317 characters. An infinity or NaN is
  // written as a word, which LeadingReal reads back as 0.
  char digits[400];
  out.append(digits, std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::fixed, 6).ptr);
}

/// Six significant digits, trailing zeros dropped, an exponent where it is shorter.
void AppendShort(std::string& out, double value) {
  // 0.1234567 becomes "0.123457" and 1234567 becomes "1.23457e+06", so array values keep no more
  // than six digits through a write and a read.
  char digits[32];
  out.append(digits, std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::general, 6).ptr);
}

/// The items of an array text: its count, then numbers, each followed by a blank.
class ArrayText {
 public:
  // For "3 10 20 30 " this leaves Announced at 3 and the cursor behind the "3", so that NextItem
  // gives "10". A negative count is taken as 0.
  explicit ArrayText(std::string_view text) : m_Text(text) {
    std::string_view count = NextItem();
    m_Announced = Saturate<int>(std::max<std::int64_t>(LeadingInteger(count), 0));
    m_Start = m_Cursor;
  }

  /// The announced count, at least 0.
  int Announced() const { return m_Announced; }

  /// The number of items really there, up to the announced count.
  int Present() {
    // Counts by walking the items, then rewinds to the first one so that the caller can read them.
    // "3 10 20 " gives 2 and "2 10 20 30 " gives 2 as well.
    int present = 0;
    while (present < m_Announced && !NextItem().empty()) ++present;
    m_Cursor = m_Start;
    return present;
  }

  /// The next item; empty after the last.
  std::string_view NextItem() {
    // Only blanks separate items; a tab or line break stays inside one, and the number readers
    // then stop at it.
    const std::size_t start = m_Text.find_first_not_of(' ', m_Cursor);
    if (start == npos) {
      m_Cursor = m_Text.size();
      return {};
    }
    const std::size_t end = std::min(m_Text.find(' ', start), m_Text.size());
    m_Cursor = end;
    return m_Text.substr(start, end - start);
  }

 private:
  std::string_view m_Text;
  std::size_t m_Cursor = 0;
  std::size_t m_Start = 0;
  int m_Announced = 0;
};

template <class Value, class Read>
bool ReadArray(const CXMLNode* node, std::span<Value> out, int& count, const Read& read) {
  // A missing element, or more items than out can hold, returns false with out and count
  // untouched. A text with fewer items than announced also returns false, but only after count and
  // the items there have been stored.
  if (!node) return false;
  ArrayText text(NumberText(*node));
  const int present = text.Present();
  if (std::cmp_greater(present, out.size())) return false;
  count = present;
  for (int i = 0; i < present; ++i) out[i] = read(text.NextItem());
  return present == text.Announced();
}

template <class Value, class Append>
std::string ArrayString(std::span<const Value> values, const Append& append) {
  std::string text;
  // The values 1 and 2 become "2 1 2 " and an empty array "0 ", the form that ArrayText reads.
  AppendInt(text, static_cast<std::int64_t>(values.size()));
  text.push_back(' ');
  for (const Value& value : values) {
    append(text, value);
    text.push_back(' ');
  }
  return text;
}

}  // namespace

bool CVARNOXMLParser::NewDocument(std::string_view commandName) {
  // The XML declaration is the root node and "command" its child, which is why the lookups step
  // down from a root with another name.
  auto declaration = std::make_unique<CXMLNode>("xml");
  declaration->IsProcessingInstruction = true;
  declaration->AddAttribute({"version", "1.0"});
  CXMLNode& command = declaration->AddChild(std::make_unique<CXMLNode>("command"));
  command.AddChild(std::make_unique<CXMLNode>("name")).SetText(commandName);
  command.AddChild(std::make_unique<CXMLNode>("parameters"));
  SetRoot(std::move(declaration));
  return true;
}

// Accepts a tree whose root is "command" itself or has it as a child; null when either element is
// missing.
const CXMLNode* CVARNOXMLParser::FindParameters() const {
  const CXMLNode* command = GetRoot();
  if (command && command->Name != "command") command = command->FindChild("command");
  return command ? command->FindChild("parameters") : nullptr;
}

// Type and key must both match, so one key can exist once per type. Of several matching elements
// the first in document order is returned, with or without the index.
const CXMLNode* CVARNOXMLParser::FindValue(std::string_view key, std::string_view type) const {
  const auto matches = [&](const CXMLNode& value) {
    if (value.Name != type) return false;
    return std::ranges::any_of(value.Attributes,
                               [&](const CXMLAttribute& a) { return a.Name == "id" && a.Value == key; });
  };
  if (!m_Index) {
    const CXMLNode* parameters = FindParameters();
    if (!parameters) return nullptr;
    for (const std::unique_ptr<CXMLNode>& value : parameters->GetChildren()) {
      if (matches(*value)) return value.get();
    }
    return nullptr;
  }

  ValueIndex& index = *m_Index;
  // Needed even though the method is const, since a lookup may rebuild or extend the index.
  const std::scoped_lock lock(index.Lock);
  const CXMLNode* root = GetRoot();
  const auto childCount = [](const CXMLNode* node) { return node ? node->GetChildren().size() : std::size_t{0}; };
  // Elements are only ever appended, so a "parameters" once found stays the first of its tree, and one that was
  // missing can only have come with an element appended to the root or to "command".
  const bool current = index.Built && index.TreeVersion == GetTreeVersion() &&
                       (index.Parameters != nullptr ||
                        (index.RootChildren == childCount(root) && index.CommandChildren == childCount(index.Command)));
  // Starts over when nothing was built yet or the tree version has changed. While "parameters" is
  // missing, a new child of the root or of "command" also triggers it.
  if (!current) {
    const CXMLNode* command = root && root->Name != "command" ? root->FindChild("command") : root;
    index.TreeVersion = GetTreeVersion();
    index.Built = true;
    index.Command = command;
    index.Parameters = command ? command->FindChild("parameters") : nullptr;
    index.RootChildren = childCount(root);
    index.CommandChildren = childCount(command);
    // The position and the map are reset together; with either one left over, elements would be
    // missed or point into the old tree.
    index.Indexed = 0;
    index.ByType.clear();
  }
  if (!index.Parameters) return nullptr;
  const std::span<const std::unique_ptr<CXMLNode>> values = index.Parameters->GetChildren();
  // Continues where the last lookup stopped, so elements appended since then are added without
  // going through the earlier ones again.
  for (; index.Indexed < values.size(); ++index.Indexed) {
    const CXMLNode& value = *values[index.Indexed];
    auto byKey = index.ByType.find(value.Name);
    if (byKey == index.ByType.end()) byKey = index.ByType.try_emplace(value.Name).first;
    for (const CXMLAttribute& attribute : value.Attributes) {
      // try_emplace keeps an entry that is already there, so the first of several elements with
      // one key wins, as in the plain walk.
      if (attribute.Name == "id") byKey->second.try_emplace(attribute.Value, &value);
    }
  }
  const auto byKey = index.ByType.find(type);
  if (byKey == index.ByType.end()) return nullptr;
  const auto found = byKey->second.find(key);
  return found == byKey->second.end() ? nullptr : found->second;
}

CXMLNode* CVARNOXMLParser::FindValue(std::string_view key, std::string_view type, bool create) {
  // The tree is ours to change; the const walk only saves writing it twice.
  if (auto* found = const_cast<CXMLNode*>(std::as_const(*this).FindValue(key, type))) return found;
  if (!create) return nullptr;
  CXMLNode* command = GetRoot();
  if (command && command->Name != "command") command = command->FindChild("command");
  CXMLNode* parameters = command ? command->FindChild("parameters") : nullptr;
  // Only the value element is created, not its parents: without "parameters" the result is null
  // and the setter fails.
  if (!parameters) return nullptr;
  auto value = std::make_unique<CXMLNode>(type);
  value->AddAttribute({"id", std::string(key)});
  // The index needs no update here, because the next lookup picks up appended children.
  return &parameters->AddChild(std::move(value));
}

namespace {

// A null node means that FindValue could not create the element; this is where the setters get
// their false.
bool Store(CXMLNode* node, std::string text) {
  if (!node) return false;
  node->Text = std::move(text);
  return true;
}

}  // namespace

bool CVARNOXMLParser::SetInt(std::string_view key, int value) {
  std::string text;
  AppendInt(text, value);
  return Store(FindValue(key, ValueType::kInt, true), std::move(text));
}

bool CVARNOXMLParser::SetDword(std::string_view key, std::uint32_t value) {
  std::string text;
  // 4294967295 is therefore written as "-1", which GetDword turns back into the same bits.
  AppendInt(text, static_cast<std::int32_t>(value));  // Older readers take the text as a signed number.
  return Store(FindValue(key, ValueType::kDword, true), std::move(text));
}

bool CVARNOXMLParser::SetFloat(std::string_view key, double value) {
  std::string text;
  // Six fixed decimals: a value such as 0.0000004 is stored as "0.000000" and comes back as 0.
  AppendFixed(text, value);
  return Store(FindValue(key, ValueType::kFloat, true), std::move(text));
}

bool CVARNOXMLParser::SetString(std::string_view key, std::string_view text) {
  return Store(FindValue(key, ValueType::kString, true), std::string(text));
}

bool CVARNOXMLParser::SetFloatArray(std::string_view key, std::span<const double> values) {
  return Store(FindValue(key, ValueType::kFloatArray, true), ArrayString(values, AppendShort));
}

bool CVARNOXMLParser::SetIntArray(std::string_view key, std::span<const int> values) {
  return Store(FindValue(key, ValueType::kIntArray, true),
               ArrayString(values, [](std::string& out, int value) { AppendInt(out, value); }));
}

bool CVARNOXMLParser::SetByteArray(std::string_view key, std::span<const std::uint8_t> values) {
  // Passing the byte on as an integer writes 65 as "65" and not as a character.
  return Store(FindValue(key, ValueType::kByteArray, true),
               ArrayString(values, [](std::string& out, std::uint8_t value) { AppendInt(out, value); }));
}

bool CVARNOXMLParser::SetRectArray(std::string_view key, std::span<const DoubleRect> rects) {
  std::string text;
  // The count is that of the numbers, four per rectangle: two rectangles start with "8 ".
  AppendInt(text, 4 * static_cast<std::int64_t>(rects.size()));
  text.push_back(' ');
  for (const DoubleRect& rect : rects) {
    // GetRectArray reads the members in this same order; a change in one of them has to be made in
    // the other.
    for (const double member : {rect.Third, rect.First, rect.Fourth, rect.Second}) {
      AppendShort(text, member);
      text.push_back(' ');
    }
  }
  return Store(FindValue(key, ValueType::kRectArray, true), std::move(text));
}

// A missing element leaves out as it was, so a default set by the caller survives. An element
// without digits gives 0 and true.
bool CVARNOXMLParser::GetInt(std::string_view key, int& out) const {
  const CXMLNode* node = FindValue(key, ValueType::kInt);
  if (!node) return false;
  out = LeadingInt(NumberText(*node));
  return true;
}

bool CVARNOXMLParser::GetDword(std::string_view key, std::uint32_t& out) const {
  const CXMLNode* node = FindValue(key, ValueType::kDword);
  if (!node) return false;
  const std::int64_t value = LeadingInteger(NumberText(*node));
  // Texts written as signed numbers come back as the same bits; hand-written large values are taken as they read.
  out = value < 0 ? static_cast<std::uint32_t>(Saturate<std::int32_t>(value)) : Saturate<std::uint32_t>(value);
  return true;
}

bool CVARNOXMLParser::GetFloat(std::string_view key, double& out) const {
  const CXMLNode* node = FindValue(key, ValueType::kFloat);
  if (!node) return false;
  out = LeadingReal(NumberText(*node));
  return true;
}

// The text is cut to leave room for the terminator: a buffer of 8 takes 7 characters. When the
// element has no text the result is true but the buffer is not written, so the caller has to set
// it beforehand.
bool CVARNOXMLParser::GetString(std::string_view key, std::span<char> buffer) const {
  const CXMLNode* node = FindValue(key, ValueType::kString);
  if (!node) return false;
  if (node->Text && !buffer.empty()) {
    const std::size_t length = std::min(node->Text->size(), buffer.size() - 1);
    node->Text->copy(buffer.data(), length);
    buffer[length] = '\0';
  }
  return true;
}

std::optional<std::string> CVARNOXMLParser::GetStringCopy(std::string_view key) const {
  const CXMLNode* node = FindValue(key, ValueType::kString);
  if (!node) return std::nullopt;
  // Empty for an element without text too, so here it looks the same as a missing one.
  return node->Text;
}

bool CVARNOXMLParser::GetFloatArray(std::string_view key, std::span<double> out, int& count) const {
  return ReadArray(FindValue(key, ValueType::kFloatArray), out, count, LeadingReal);
}

bool CVARNOXMLParser::GetIntArray(std::string_view key, std::span<int> out, int& count) const {
  return ReadArray(FindValue(key, ValueType::kIntArray), out, count, LeadingInt);
}

bool CVARNOXMLParser::GetByteArray(std::string_view key, std::span<std::uint8_t> out, int& count) const {
  // Only the low eight bits are kept: 300 becomes 44 and -1 becomes 255.
  return ReadArray(FindValue(key, ValueType::kByteArray), out, count,
                   [](std::string_view item) { return static_cast<std::uint8_t>(LeadingInt(item) & 0xFF); });
}

std::optional<int> CVARNOXMLParser::GetByteArrayCount(std::string_view key) const {
  const CXMLNode* node = FindValue(key, ValueType::kByteArray);
  if (!node) return std::nullopt;
  // Counts the items really there, as ReadArray does, so a buffer of this size is large enough for
  // GetByteArray.
  return ArrayText(NumberText(*node)).Present();
}

// Rectangles are appended to what out already holds, while count receives the number of numbers,
// not of rectangles.
bool CVARNOXMLParser::GetRectArray(std::string_view key, std::vector<DoubleRect>& out, int& count) const {
  const CXMLNode* node = FindValue(key, ValueType::kRectArray);
  if (!node) return false;
  ArrayText text(NumberText(*node));
  count = text.Present();
  for (int i = 0; i < count / 4; ++i) {
    DoubleRect& rect = out.emplace_back();
    for (double* member : {&rect.Third, &rect.First, &rect.Fourth, &rect.Second})
      *member = LeadingReal(text.NextItem());
  }
  // Whole rectangles are compared: 8 numbers where 9 were announced still succeed, but 7 of 8
  // store one rectangle and return false.
  return count / 4 == text.Announced() / 4;
}

}  // namespace qor
