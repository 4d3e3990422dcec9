// Running code under a locale whose decimal separator is a comma, as many users have.
#pragma once

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

namespace qor {

/// Switches the C library's locale, and the C++ global one where the library knows the name, to German while it
/// lives. The test builds provide such a locale on every platform; IsActive says whether it took.
class ScopedDecimalCommaLocale {
 public:
  ScopedDecimalCommaLocale() : m_Previous(std::setlocale(LC_ALL, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German"}) {
      if (std::setlocale(LC_ALL, name)) {
        m_Name = name;
        break;
      }
    }
    try {
      if (!m_Name.empty()) m_PreviousGlobal = std::locale::global(std::locale(m_Name));
    } catch (const std::runtime_error&) {
    }
  }
  ScopedDecimalCommaLocale(const ScopedDecimalCommaLocale&) = delete;
  ScopedDecimalCommaLocale& operator=(const ScopedDecimalCommaLocale&) = delete;
  ~ScopedDecimalCommaLocale() {
    std::locale::global(m_PreviousGlobal);
    std::setlocale(LC_ALL, m_Previous.c_str());
  }

  /// Whether formatted output now writes 1.5 as "1,5".
  bool IsActive() const {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    return !m_Name.empty() && std::string(probe) == "1,5";
  }

 private:
  std::string m_Previous;
  std::string m_Name;
  std::locale m_PreviousGlobal;
};

}  // namespace qor
