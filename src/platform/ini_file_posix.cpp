/*
 * Looks up one whole number in an INI text file, scanning the file afresh on every call, so no
 * state is kept and an edit shows at the next read. ReadIniInt has FindValue fetch the text of the
 * key and then turns it into a number. A file that cannot be opened, a missing section or key and
 * an empty value all end in the caller's default.
 */
#include <fstream>
#include <optional>
#include <string>

#include "platform/ini_file.h"
#include "platform/strings.h"
#include "platform/user_folders.h"

namespace qor {
namespace {

// The result is a view into `text` and lives only as long as the caller's buffer; text of blanks
// alone gives an empty view.
std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::optional<std::string> FindValue(const std::filesystem::path& file, std::string_view section,
                                     std::string_view key) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  section = Trim(section);
  key = Trim(key);
  bool inSection = false;
  bool seenSection = false;
  std::string line;
  for (bool first = true; std::getline(in, line); first = false) {
    std::string_view text = line;
    // A UTF-8 byte order mark would otherwise stand before the first '[' and hide that section.
    if (first && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    text = Trim(text);
    if (text.empty() || text.front() == ';') continue;
    if (text.front() == '[') {
      const std::size_t close = text.find(']');
      // "[ Video ]" has its ']' at 8, so 7 characters are taken and trimmed to "Video". Without a
      // ']' the rest of the line is the name.
      const std::string_view name = Trim(text.substr(1, close == std::string_view::npos ? text.npos : close - 1));
      // Only the first section of a name is read.
      if (inSection) return std::nullopt;
      inSection = !seenSection && EqualsNoCase(name, section);
      seenSection = seenSection || inSection;
      continue;
    }
    if (!inSection) continue;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || !EqualsNoCase(Trim(text.substr(0, equals)), key)) continue;
    std::string_view value = Trim(text.substr(equals + 1));
    // The size check keeps a lone quote from counting as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

UINT ReadIniInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int defaultValue) {
  const std::optional<std::string> value = FindValue(file, section, key);
  if (!value || value->empty()) return static_cast<UINT>(defaultValue);
  std::string_view text = *value;
  const bool negative = text.front() == '-';
  if (negative || text.front() == '+') text.remove_prefix(1);
  // Digits past 32 bits wrap, as the system's reader does: the arithmetic is unsigned, so nothing overflows.
  UINT number = 0;
  // Reading stops at the first character that is no digit: "12px" gives 12, and "abc" gives 0, not
  // the default.
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    number = number * 10u + static_cast<UINT>(c - '0');
  }
  // "-5" gives 4294967291, which is -5 again once cast to int.
  return negative ? 0u - number : number;
}

std::filesystem::path GetDefaultDebugSettingsFile() {
  const std::filesystem::path folder = GetUserConfigFolder();
  // An empty folder is passed on as it is, since appending to it would name a file in the current
  // directory.
  return folder.empty() ? folder : folder / "Qorvis.ini";
}

}  // namespace qor
