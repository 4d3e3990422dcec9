/*
 * Reads a small XML subset into a tree of owned nodes and writes such a tree back, with explicit
 * lists in place of recursion. Parse alternates between the text before the next "<" and the tag
 * up to its ">"; ElementOfTag makes a node of the tag, which goes below the innermost open
 * element. Write walks the tree the same way, and WriteOpening and WriteClosing must agree on
 * which elements get a closing tag. Searches for markup characters go through FindXMLChar, which
 * steps over whole characters of the code page.
 */
#include "develop/settings/xml_parser.h"

#include <utility>

#include "develop/settings/xml_multibyte.h"

namespace qor {
namespace {

constexpr auto npos = std::string_view::npos;

/// The tag's name and attributes: "name a=1 b=2", with "?" and the closing "/" already taken off.
/// Null when it has no name.
std::unique_ptr<CXMLNode> ElementOfTag(std::string_view tag) {
  // FindXMLChar gives npos for a tag that is only a name; the minimum turns that into the tag's
  // end.
  const std::size_t nameEnd = std::min(FindXMLChar(tag, 0, kXMLBlanks), tag.size());
  const std::size_t firstEquals = FindXMLChar(tag, 0, "=");
  // "<a=1>" and "< a>" would make elements that no lookup can find.
  if (nameEnd == 0 || firstEquals < nameEnd) return nullptr;

  auto node = std::make_unique<CXMLNode>(tag.substr(0, nameEnd));
  std::size_t cursor = nameEnd;
  for (;;) {
    // For "name a=1 b=2" the cursor starts at 4, the "=" is at 6 and the value ends at 8; the name
    // is the trimmed text from 4 to 6. The next round starts at 8. Words after the last "=" and
    // its value add no attribute.
    const std::size_t equals = FindXMLChar(tag, cursor, "=");
    if (equals == npos) break;
    const std::size_t valueEnd = std::min(FindXMLChar(tag, equals + 1, kXMLBlanks), tag.size());
    // Quotes are stripped as plain characters at both ends, so a=1 and a="1" give the same value.
    node->AddAttribute({std::string(TrimmedView(tag.substr(cursor, equals - cursor), kXMLBlanks)),
                        std::string(TrimmedView(tag.substr(equals + 1, valueEnd - equals - 1), "\""))});
    cursor = valueEnd;
  }
  return node;
}

void WriteOpening(const CXMLNode& node, CXMLBuffer& out) {
  out.Append('<');
  if (node.IsProcessingInstruction) out.Append('?');
  out.Append(node.Name);
  for (const CXMLAttribute& attribute : node.Attributes) {
    out.Append(' ');
    out.Append(attribute.Name);
    out.Append("=\"");
    out.Append(attribute.Value);
    out.Append('"');
  }
  if (node.IsProcessingInstruction) out.Append('?');
  const bool hasText = node.Text && !node.Text->empty();
  if (node.GetChildren().empty() && !hasText) out.Append(" /");
  out.Append('>');
  // The text always goes before the children, wherever it stood among them when it was read.
  if (hasText) out.Append(node.GetEscapedText());
}

void WriteClosing(const CXMLNode& node, CXMLBuffer& out) {
  const bool hasText = node.Text && !node.Text->empty();
  // The same test as in WriteOpening: an element that ended in " /" must not be closed again.
  if (node.IsProcessingInstruction || (node.GetChildren().empty() && !hasText)) return;
  out.Append("</");
  out.Append(node.Name);
  out.Append('>');
}

}  // namespace

CXMLNode::~CXMLNode() {
  // Takes the subtree apart from a list, so that the depth of the tree never reaches the stack.
  std::vector<std::unique_ptr<CXMLNode>> pending = std::exchange(m_Children, {});
  while (!pending.empty()) {
    std::unique_ptr<CXMLNode> node = std::move(pending.back());
    pending.pop_back();
    for (std::unique_ptr<CXMLNode>& child : node->m_Children) pending.push_back(std::move(child));
    // The pointers moved out above have left nulls behind. Without this, the node's own destructor
    // would put those nulls on its list and dereference them.
    node->m_Children.clear();
  }
}

CXMLNode& CXMLNode::AddChild(std::unique_ptr<CXMLNode> child) { return *m_Children.emplace_back(std::move(child)); }

CXMLNode* CXMLNode::FindChild(std::string_view name) const {
  for (const std::unique_ptr<CXMLNode>& child : m_Children) {
    if (child->Name == name) return child.get();
  }
  return nullptr;
}

std::vector<CXMLNode*> CXMLNode::FindChildren(std::string_view name) const {
  std::vector<CXMLNode*> found;
  for (const std::unique_ptr<CXMLNode>& child : m_Children) {
    if (child->Name == name) found.push_back(child.get());
  }
  return found;
}

std::vector<const CXMLAttribute*> CXMLNode::FindAttributes(std::string_view name) const {
  std::vector<const CXMLAttribute*> found;
  for (const CXMLAttribute& attribute : Attributes) {
    if (attribute.Name == name) found.push_back(&attribute);
  }
  return found;
}

std::string CXMLNode::GetEscapedText() const {
  if (!Text) return {};
  const std::string_view text = *Text;
  std::string escaped;
  escaped.reserve(text.size());
  std::size_t done = 0;
  // `done` is the first byte not yet copied, so plain stretches are appended whole: "a<b" gives
  // "a", "&lt;" and "b". Stepping by one is enough because a match is a single-byte character.
  for (std::size_t at = FindXMLChar(text, 0, "&<>"); at != npos; at = FindXMLChar(text, at + 1, "&<>")) {
    escaped.append(text.substr(done, at - done));
    escaped.append(text[at] == '&' ? "&amp;" : text[at] == '<' ? "&lt;" : "&gt;");
    done = at + 1;
  }
  escaped.append(text.substr(done));
  return escaped;
}

bool CXMLParser::Parse(std::string_view input) {
  const std::string_view text = input.substr(0, input.find('\0'));
  std::unique_ptr<CXMLNode> root;
  // An element that stands beside the root. It is read like any other, so that its tags keep their meaning, and
  // dropped when the next one comes or the parse ends.
  std::unique_ptr<CXMLNode> stray;
  // The path of open elements, innermost last. The pointers stay valid while nodes are moved
  // about, because each node lives on the heap and only its owner changes.
  std::vector<CXMLNode*> open;

  std::size_t position = 0;
  for (;;) {
    const std::size_t opening = FindXMLChar(text, position, "<");
    if (opening == npos) break;

    const std::string_view run = TrimmedView(text.substr(position, opening - position), kXMLBlanks);
    if (!run.empty()) {
      if (open.empty()) return false;
      std::string value(run);
      UnescapeText(value);
      std::string replacement;
      if (FilterText(value, replacement)) value = std::move(replacement);
      // A later run of text in the same element replaces an earlier one.
      open.back()->Text = std::move(value);
    }

    const std::size_t closing = FindXMLChar(text, opening + 1, ">");
    if (closing == npos) return false;
    std::string_view tag = text.substr(opening + 1, closing - opening - 1);
    position = closing + 1;

    // The emptiness test has to come first, since front() needs at least one character. It is
    // repeated below because taking off the "?" can leave nothing.
    if (tag.empty() || tag.front() == '!') return false;
    const bool instruction = tag.front() == '?';
    if (instruction) tag = TrimmedView(tag, "?");
    if (tag.empty()) return false;

    if (tag.front() == '/') {
      if (open.empty()) return false;
      open.pop_back();
      continue;
    }

    const bool empty = tag.back() == '/';
    // Something is left before the slash, because a tag that starts with "/" was handled as a
    // closing tag above.
    if (empty) tag.remove_suffix(1);
    std::unique_ptr<CXMLNode> node = ElementOfTag(tag);
    if (!node) return false;
    node->IsProcessingInstruction = instruction;

    // Taken before the node is moved into its owner; `node` is null afterwards.
    CXMLNode* const added = node.get();
    if (!open.empty()) {
      open.back()->AddChild(std::move(node));
    } else if (!root) {
      root = std::move(node);
    } else {
      stray = std::move(node);  // Nothing is open, so nothing points into the one it replaces.
    }
    // An instruction such as "<?name?>" does not end in "/", so it stays open and the elements
    // after it become its children.
    if (!empty) open.push_back(added);
  }
  // The parser's own tree is touched only here; every failure above just drops the local nodes. A
  // text without any "<" also arrives here, with a null root, and leaves the parser without a
  // tree.
  SetRoot(std::move(root));
  return true;
}

std::string CXMLParser::Write(const CXMLNode* start) const {
  if (!start) start = m_Root.get();
  if (!start) return {};
  CXMLBuffer out;
  // Each open element and the index of its next child to write.
  std::vector<std::pair<const CXMLNode*, std::size_t>> path;
  WriteOpening(*start, out);
  path.emplace_back(start, 0);
  while (!path.empty()) {
    auto& [node, next] = path.back();
    if (next < node->GetChildren().size()) {
      // The index is advanced and the child fetched before path grows, since emplace_back may move
      // the entries that `node` and `next` refer to.
      const CXMLNode& child = *node->GetChildren()[next++];
      WriteOpening(child, out);
      path.emplace_back(&child, 0);
    } else {
      WriteClosing(*node, out);
      path.pop_back();
    }
  }
  return std::move(out).Take();
}

void CXMLParser::UnescapeText(std::string& text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
  const std::string source = std::move(text);
  const std::string_view view = source;
  text.clear();
  std::size_t done = 0;
  std::size_t at = FindXMLChar(view, 0, "&");
  while (at != npos) {
    // When no entity matches, only the "&" is passed over and `done` stays, so it is copied with
    // the next plain stretch.
    std::size_t next = at + 1;
    for (const auto& [entity, character] : kEntities) {
      if (view.substr(at, entity.size()) == entity) {
        text.append(view.substr(done, at - done));
        text.push_back(character);
        done = next = at + entity.size();
        break;
      }
    }
    at = FindXMLChar(view, next, "&");
  }
  text.append(view.substr(done));
}

bool CXMLParser::FilterText(std::string_view, std::string&) { return false; }

std::string_view TrimmedView(std::string_view text, std::string_view set) {
  // Steps forward over whole characters, so that a trail byte at the end is never taken for one of the set.
  std::size_t begin = npos;
  std::size_t end = 0;
  for (std::size_t position = 0; position < text.size();) {
    const std::size_t length = XMLCharLength(text, position);
    // A two-byte character is kept whatever its bytes are. `end` moves with each kept character,
    // so blanks inside the text survive and only those after the last one are cut.
    if (length > 1 || set.find(text[position]) == npos) {
      if (begin == npos) begin = position;
      end = position + length;
    }
    position += length;
  }
  return begin == npos ? std::string_view() : text.substr(begin, end - begin);
}

void TrimString(std::string& text, std::string_view set) {
  const std::string_view kept = TrimmedView(text, set);
  if (kept.size() == text.size()) return;
  // `kept` points into `text`, so a separate string is built before the old one is replaced.
  text = std::string(kept);
}

void TrimString(std::string& text, char character) { TrimString(text, std::string_view(&character, 1)); }

bool HasEquals(std::string_view text) { return text.find('=') != npos; }

// Two delimiters in a row give an empty token between them. The piece after the last delimiter is
// never returned here: for "a,b" this gives "a" and then none, and Rest gives "b".
std::optional<std::string_view> CStringTokenizer::NextToken(std::string_view delimiters) {
  const std::string_view text = m_Text;
  const std::size_t at = FindXMLChar(text, m_Cursor, delimiters);
  if (at == npos) return std::nullopt;
  const std::string_view token = text.substr(m_Cursor, at - m_Cursor);
  m_Cursor = at + 1;
  return token;
}

std::string_view CStringTokenizer::Rest() {
  const std::string_view rest = std::string_view(m_Text).substr(m_Cursor);
  m_Cursor = m_Text.size();
  return rest;
}

}  // namespace qor
