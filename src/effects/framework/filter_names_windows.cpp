#include "effects/framework/filter_names.h"
#include "platform/win32_types.h"

namespace qor {

std::string LoadModuleString(ResourceModule module, std::uint32_t id) {
  // String IDs have sixteen bits; a larger one would name a string of another block.
  if (id > 0xFFFF) return {};
  const HMODULE owner = module != nullptr ? static_cast<HMODULE>(module) : GetModuleHandleW(nullptr);
  // With no buffer, the call hands out the string where it lies in the module, which is not terminated.
  const wchar_t* text = nullptr;
  const int length = LoadStringW(owner, id, reinterpret_cast<wchar_t*>(&text), 0);
  if (length <= 0 || text == nullptr) return {};
  const int size = WideCharToMultiByte(CP_THREAD_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_THREAD_ACP, 0, text, length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

}  // namespace qor
