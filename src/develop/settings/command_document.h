// A named command with typed values, each under a text key, held in an XML document. The Develop settings text, the
// older flat settings texts and the curve text of a RAW render are all documents of this kind:
//
//   <?xml version="1.0"?><command><name>Develop</name><parameters><int id="Exposure.Active">1</int>...</parameters>
//   </command>   (all on one line)
//
// A value element is named by its type and carries its key in the attribute "id":
//
// | type          | text                                                   | example                      |
// |---------------|--------------------------------------------------------|------------------------------|
// | "int"         | the value                                              | 7                            |
// | "dword"       | the value as a signed 32-bit number                    | 4294967295 gives -1          |
// | "float"       | the value with six decimals                            | 1.5 gives 1.500000           |
// | "string"      | the text, entities added by the writer                 | a &amp; b                    |
// | "float-array" | the count, then each value to six significant digits   | {0, 0.5, 1} gives "3 0 0.5 1 " |
// | "int-array"   | the count, then each value                             | {4, -2} gives "2 4 -2 "      |
// | "byte-array"  | the count, then each byte as a number                  | {1, 255} gives "2 1 255 "    |
// | "rect-array"  | 4 x the number of rectangles, then per rectangle its   | {a, b, c, d} gives "4 c a d b " |
// |               | Third, First, Fourth and Second member (six digits)    |                              |
//
// Every item of an array text is followed by one blank. Numbers are written and read without regard to the locale.
// The same key under two types is two values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "develop/settings/xml_parser.h"

namespace qor {

/// The element of a rect-array. The text order of its members is fixed by the table above.
struct DoubleRect {
  double First = 0.0;
  double Second = 0.0;
  double Third = 0.0;
  double Fourth = 0.0;
  bool operator==(const DoubleRect&) const = default;
};

/// Type names of the value elements.
namespace ValueType {
inline constexpr std::string_view kInt = "int";
inline constexpr std::string_view kDword = "dword";
inline constexpr std::string_view kFloat = "float";
inline constexpr std::string_view kString = "string";
inline constexpr std::string_view kFloatArray = "float-array";
inline constexpr std::string_view kIntArray = "int-array";
inline constexpr std::string_view kByteArray = "byte-array";
inline constexpr std::string_view kRectArray = "rect-array";
}  // namespace ValueType

/// Read a document with Parse, write it with Write(), both of the base class.
///
/// Keys are identifiers without blanks, double quotes, "<" or ">": they are written into the attribute as they are.
/// Reading is lenient: a malformed number reads as its longest leading decimal number (0 when there is none), a number
/// that is not finite as 0, and an integer beyond the range of its type as the nearest value in range. An element
/// without text reads as the number 0. An array is read by the items that are really in its text: a count above
/// them only makes the getter report false, and a negative count reads as 0.
///
/// Lookups go through an index of the value elements, so that reading many keys of a long document costs time in
/// proportion to the document and the keys, not to their product. The index follows the tree: it is rebuilt when the
/// tree is replaced and takes in value elements appended to "parameters". The name and "id" of an element already
/// in "parameters" must not be changed in place. Const lookups may run on several threads at once.
class CVARNOXMLParser : public CXMLParser {
 public:
  CVARNOXMLParser() : m_Index(std::make_unique<ValueIndex>()) {}

  /// Replaces the tree by an empty document: the processing instruction "xml" (version "1.0") holding "command",
  /// which holds "name" (text = the command's name) and an empty "parameters". Always true.
  bool NewDocument(std::string_view commandName);

  /// The value element of that type and key: the first child of "parameters" named `type` with an attribute "id"
  /// equal to the key. "parameters" is looked for in the root when the root is "command", else in the root's first
  /// child "command". With `create`, a missing element is appended to "parameters". Null when there is no
  /// "parameters" element, or when the element is missing and not created.
  CXMLNode* FindValue(std::string_view key, std::string_view type, bool create);
  const CXMLNode* FindValue(std::string_view key, std::string_view type) const;

  // Setters: find or create the value element and replace its text. False, writing nothing, without a "parameters"
  // element; true otherwise.

  bool SetInt(std::string_view key, int value);
  bool SetDword(std::string_view key, std::uint32_t value);
  /// A magnitude of any size is written in full; NaN and the infinities as "nan", "inf" and "-inf", which read as 0.
  bool SetFloat(std::string_view key, double value);
  bool SetString(std::string_view key, std::string_view text);
  bool SetFloatArray(std::string_view key, std::span<const double> values);
  bool SetIntArray(std::string_view key, std::span<const int> values);
  bool SetByteArray(std::string_view key, std::span<const std::uint8_t> values);
  bool SetRectArray(std::string_view key, std::span<const DoubleRect> rects);

  // Getters: true when a value element of that type and key exists and was read. On false the destination is left as
  // it was, unless said otherwise.

  /// Leading blanks are skipped and reading stops at the first character that is not a digit.
  bool GetInt(std::string_view key, int& out) const;
  /// Read like an int; negative values give their 32-bit pattern (-1 gives 4294967295), larger ones saturate.
  bool GetDword(std::string_view key, std::uint32_t& out) const;
  bool GetFloat(std::string_view key, double& out) const;
  /// Copies at most buffer.size() - 1 bytes of the text and a terminating zero. An element without text gives true
  /// and leaves the buffer untouched; so does an empty buffer.
  bool GetString(std::string_view key, std::span<char> buffer) const;
  /// The text; none when the element is missing or has no text.
  std::optional<std::string> GetStringCopy(std::string_view key) const;

  /// Reads the array into `out`. False, writing nothing, when the element is missing or holds more items than `out`
  /// can take. Otherwise `count` becomes the number of items read, and the result is false when the text announced
  /// more than it holds.
  bool GetFloatArray(std::string_view key, std::span<double> out, int& count) const;
  bool GetIntArray(std::string_view key, std::span<int> out, int& count) const;
  /// The same, each item kept to its low 8 bits.
  bool GetByteArray(std::string_view key, std::span<std::uint8_t> out, int& count) const;
  /// The number of items that GetByteArray would read, to size its buffer; none when the element is missing.
  std::optional<int> GetByteArrayCount(std::string_view key) const;
  /// Appends the complete rectangles of the text to `out`, one for each 4 of `count`: the announced count of numbers,
  /// limited to those really in the text. False when the element is missing (nothing written), or when the text
  /// announced more rectangles than it holds.
  bool GetRectArray(std::string_view key, std::vector<DoubleRect>& out, int& count) const;

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  template <class Value>
  using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

  /// The first value element of each type and key, in document order, of the "parameters" element found in the tree
  /// of version TreeVersion, of whose children the first Indexed are taken in.
  struct ValueIndex {
    std::mutex Lock;
    std::uint64_t TreeVersion = 0;
    bool Built = false;
    const CXMLNode* Command = nullptr;
    const CXMLNode* Parameters = nullptr;
    /// When no "parameters" was found: the child counts of the root and of "command" then, which only an appended
    /// element can change.
    std::size_t RootChildren = 0;
    std::size_t CommandChildren = 0;
    std::size_t Indexed = 0;
    TextMap<TextMap<const CXMLNode*>> ByType;
  };

  const CXMLNode* FindParameters() const;
  /// Null after a move from this document: lookups then walk the children.
  std::unique_ptr<ValueIndex> m_Index;
};

}  // namespace qor
