// Any text as a typed command document: the parser, every getter on the keys the text names, the import of the older
// flat settings, and the writer. The parser is lenient by design (names may hold any byte but blanks, "=" and ">"), so
// a written tree need not read back the same; writing and reading it again must still be safe.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "develop/settings/command_document.h"
#include "develop/settings/old_settings_import.h"
#include "fuzz_input.h"

using namespace qor;

namespace {

void ReadEveryValue(const CVARNOXMLParser& document, const CXMLNode& node, int depth) {
  // The getters look no deeper than "command" / "parameters" / value.
  if (depth > 3) return;
  for (const auto& child : node.GetChildren()) {
    for (const CXMLAttribute* attribute : child->FindAttributes("id")) {
      const std::string_view key = attribute->Value;
      int value = 0;
      std::uint32_t word = 0;
      double real = 0;
      int count = 0;
      std::array<char, 16> buffer{};
      std::array<double, 300> reals{};
      std::array<int, 300> ints{};
      std::array<std::uint8_t, 300> bytes{};
      std::vector<DoubleRect> rects;
      document.GetInt(key, value);
      document.GetDword(key, word);
      document.GetFloat(key, real);
      document.GetString(key, buffer);
      document.GetStringCopy(key);
      document.GetFloatArray(key, reals, count);
      document.GetIntArray(key, ints, count);
      document.GetByteArray(key, bytes, count);
      document.GetByteArrayCount(key);
      document.GetRectArray(key, rects, count);
    }
    ReadEveryValue(document, *child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const bool importOld = input.Bool();
  const std::string text = input.RestAsText();

  CVARNOXMLParser document;
  if (!document.Parse(text)) {
    if (document.GetRoot()) std::abort();
    return 0;
  }
  if (const CXMLNode* root = document.GetRoot()) ReadEveryValue(document, *root, 0);
  if (importOld) {
    CDevelopParams params;
    DevelopGroupMask groups;
    ImportOldDevelopSettings(document, params, groups);
  }
  CVARNOXMLParser again;
  again.Parse(document.Write());
  return 0;
}
