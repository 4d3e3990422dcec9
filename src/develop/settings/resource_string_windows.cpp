#include "develop/settings/resource_string.h"

namespace qor {
namespace {

// RT_STRING, spelt out because the macro follows the character set of the build.
const char* const kStringTable = MAKEINTRESOURCEA(6);

}  // namespace

bool LoadResourceString(std::string& out, UINT id, HMODULE module) {
  static const HMODULE kHost = GetModuleHandleA(nullptr);
  out.clear();
  if (module == nullptr) module = kHost;
  // String ids have sixteen bits; a larger one would name a block that wraps onto another string's.
  if (id > 0xFFFF) return false;
  // Strings live in blocks of sixteen; a block's size in bytes bounds the length of each of its strings.
  const HRSRC block = FindResourceA(module, MAKEINTRESOURCEA(id / 16 + 1), kStringTable);
  const DWORD size = block != nullptr ? SizeofResource(module, block) : 0;
  if (size == 0) return false;
  out.resize(size + 1);
  const int length = LoadStringA(module, id, out.data(), static_cast<int>(out.size()));
  out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return length > 0;
}

}  // namespace qor
