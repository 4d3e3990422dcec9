/*
 * Compares and copies text without regard to locale. The pointer versions turn null into an empty
 * view through TextAt and then share the string_view comparison.
 */
#include "platform/strings.h"

#include <algorithm>
#include <cstring>

namespace qor {
namespace {

// Works on unsigned bytes, so bytes above 127 sort after ASCII whether or not char is signed.
constexpr unsigned char Lower(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

std::string_view TextAt(const char* const* text) {
  return text && *text ? std::string_view(*text) : std::string_view();
}

}  // namespace

// The first differing byte decides, else the shorter text comes first: "Ab" and "abc" agree over
// two bytes, which gives -1.
int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (Lower(a[i]) != Lower(b[i])) return Lower(a[i]) < Lower(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }

bool CompareNoCaseGreater(const char* const* a, const char* const* b) {
  return CompareNoCase(TextAt(a), TextAt(b)) > 0;
}

bool EqualsNoCase(const char* const* a, const char* const* b) { return EqualsNoCase(TextAt(a), TextAt(b)); }

std::unique_ptr<char[]> DuplicateString(const char* text) {
  const std::size_t length = text ? std::strlen(text) : 0;
  auto copy = std::make_unique<char[]>(length + 1);  // value-initialised, so the terminator is there already
  if (length > 0) std::memcpy(copy.get(), text, length);
  return copy;
}

// Never shortens the text. Growing may move the buffer, so pointers taken earlier must not be used
// afterwards.
char* GetStringBuffer(std::string& text, std::ptrdiff_t size) {
  if (size > 0 && static_cast<std::size_t>(size) > text.size()) text.resize(static_cast<std::size_t>(size), '\0');
  return text.data();
}

}  // namespace qor
