// The small XML that every settings text is read and written in: nested elements, attributes whose values hold no
// blanks, element text, one leading processing instruction and the entities "&amp;", "&lt;" and "&gt;". It checks
// nothing beyond the failures that Parse lists, so texts that older versions wrote keep reading as they did.
//
// Text is bytes in the process's multibyte code page: every scan steps over whole characters, so a trail byte is never
// taken for a "<" or an "=", and every comparison of names is bytewise and case-sensitive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

/// The three characters that count as blanks between the parts of a tag and around element text.
inline constexpr std::string_view kXMLBlanks = " \r\n";

struct CXMLAttribute {
  std::string Name;
  /// As written between the quotes; entities in it are not replaced.
  std::string Value;
};

/// One element with its attributes and children, which it owns. Trees of any depth, 100,000 levels and more, are
/// destroyed and written without recursion.
class CXMLNode {
 public:
  explicit CXMLNode(std::string_view name) : Name(name) {}
  ~CXMLNode();
  CXMLNode(const CXMLNode&) = delete;
  CXMLNode& operator=(const CXMLNode&) = delete;

  std::string Name;
  /// Absent while the element has none. An empty text is written like an absent one.
  std::optional<std::string> Text;
  /// Written "<?name ...?>" and never closed.
  bool IsProcessingInstruction = false;
  /// In document order.
  std::vector<CXMLAttribute> Attributes;

  void AddAttribute(CXMLAttribute attribute) { Attributes.push_back(std::move(attribute)); }
  /// Appends a child, which must not be null, and returns it.
  CXMLNode& AddChild(std::unique_ptr<CXMLNode> child);
  /// In document order.
  std::span<const std::unique_ptr<CXMLNode>> GetChildren() const { return m_Children; }

  /// The first child of exactly that name, or null.
  CXMLNode* FindChild(std::string_view name) const;
  /// All children of that name, in document order. Valid until the children change.
  std::vector<CXMLNode*> FindChildren(std::string_view name) const;
  /// All attributes of that name, in document order. Valid until the attributes change.
  std::vector<const CXMLAttribute*> FindAttributes(std::string_view name) const;

  void SetText(std::string_view text) { Text = std::string(text); }
  /// The text with every "&" written "&amp;", "<" "&lt;" and ">" "&gt;"; empty when the text is absent or empty.
  std::string GetEscapedText() const;

 private:
  std::vector<std::unique_ptr<CXMLNode>> m_Children;
};

/// A document: the tree below one root element, which the parser owns.
class CXMLParser {
 public:
  CXMLParser() = default;
  virtual ~CXMLParser() = default;
  CXMLParser(const CXMLParser&) = delete;
  CXMLParser& operator=(const CXMLParser&) = delete;
  CXMLParser(CXMLParser&&) = default;
  CXMLParser& operator=(CXMLParser&&) = default;

  /// Builds a tree from the text, which ends at its first zero byte if it has one, and makes it the document.
  /// Open elements that are never closed are accepted, and closing tags are not compared with what they close.
  /// The first element of the text becomes the root; a later element outside it is read and dropped. Text after the
  /// last tag is dropped. Fails, keeping the previous tree, when text other than blanks stands where no element is
  /// open, a "<" has no ">" after it, a tag is empty ("<>", "<?>"), begins with "!" (comments, CDATA, document types)
  /// or has no name ("< a>", "<a=1>"), or a closing tag comes while no element is open.
  bool Parse(std::string_view text);

  /// The subtree of `start`, or of the root when it is null, as compact text on one line; empty without a tree.
  /// Attribute values are written as stored, text escaped; an element with neither children nor text ends in " />".
  std::string Write(const CXMLNode* start = nullptr) const;

  /// Null when the parser holds no tree.
  CXMLNode* GetRoot() const { return m_Root.get(); }
  /// Replaces the tree (null leaves none).
  void SetRoot(std::unique_ptr<CXMLNode> root) {
    m_Root = std::move(root);
    ++m_TreeVersion;
  }
  /// Grows by one whenever the tree is replaced (SetRoot, a successful Parse), so that what was worked out from one
  /// tree is never taken for another that came to lie at the same address.
  std::uint64_t GetTreeVersion() const { return m_TreeVersion; }

  /// Replaces, from left to right, every "&amp;" by "&", "&lt;" by "<" and "&gt;" by ">". A replaced entity is not
  /// read again, so "&amp;lt;" gives "&lt;". Any other "&" stays.
  static void UnescapeText(std::string& text);

 protected:
  /// Offered every element text that Parse reads, after unescaping. Return true to store `replacement` instead.
  /// This class keeps every text.
  virtual bool FilterText(std::string_view text, std::string& replacement);

 private:
  std::unique_ptr<CXMLNode> m_Root;
  std::uint64_t m_TreeVersion = 0;
};

/// The writer's output: a growable buffer that starts with 1024 bytes reserved and is zero-terminated at all times.
class CXMLBuffer {
 public:
  CXMLBuffer() { m_Bytes.reserve(1024); }
  void Append(std::string_view text) { m_Bytes.append(text); }
  void Append(char character) { m_Bytes.push_back(character); }
  std::size_t GetLength() const { return m_Bytes.size(); }
  /// Zero-terminated.
  const char* GetData() const { return m_Bytes.c_str(); }
  std::string Take() && { return std::move(m_Bytes); }

 private:
  std::string m_Bytes;
};

/// Removes every character of `set` from the end of the text and then from its beginning.
void TrimString(std::string& text, std::string_view set);
void TrimString(std::string& text, char character);
/// The text without the characters of `set` at either end.
std::string_view TrimmedView(std::string_view text, std::string_view set);

/// Whether the text holds an "=".
bool HasEquals(std::string_view text);

/// Splits a copy of a string into tokens at delimiter characters, from left to right.
class CStringTokenizer {
 public:
  explicit CStringTokenizer(std::string_view text) : m_Text(text) {}

  /// The text from the cursor to the next delimiter, which the cursor then passes. When no delimiter is left, none,
  /// and the cursor stays. The view lives as long as the tokenizer.
  std::optional<std::string_view> NextToken(std::string_view delimiters);
  std::optional<std::string_view> NextToken(char delimiter) { return NextToken(std::string_view(&delimiter, 1)); }
  /// The text from the cursor to the end, which the cursor then moves to.
  std::string_view Rest();

 private:
  std::string m_Text;
  std::size_t m_Cursor = 0;
};

}  // namespace qor
