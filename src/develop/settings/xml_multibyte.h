// How the XML scans step through text in the process's multibyte code page.
#pragma once

#include <cstddef>
#include <string_view>

namespace qor {

/// Whether the byte starts a two-byte character in the process's code page.
bool IsXMLLeadByte(char byte);

/// The byte length of the character at `position`, which must lie inside the text: 2 for a lead byte that has its
/// trail byte, else 1, so a scan never steps past the end.
inline std::size_t XMLCharLength(std::string_view text, std::size_t position) {
  return position + 1 < text.size() && IsXMLLeadByte(text[position]) ? 2 : 1;
}

/// The position of the first character from `from` (a character boundary) that is one of `set`, or npos.
inline std::size_t FindXMLChar(std::string_view text, std::size_t from, std::string_view set) {
  for (std::size_t position = from; position < text.size(); position += XMLCharLength(text, position)) {
    if (set.find(text[position]) != std::string_view::npos) return position;
  }
  return std::string_view::npos;
}

}  // namespace qor
