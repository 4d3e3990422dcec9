#include "effects/framework/opencl_context.h"
#include "platform/win32_types.h"

namespace qor {

KernelSourceLoader KernelSourceOf(ResourceModule module) {
  const HMODULE owner = module != nullptr ? static_cast<HMODULE>(module) : GetModuleHandleA(nullptr);
  return [owner]() -> std::optional<std::string> {
    const HRSRC found = FindResourceA(owner, MAKEINTRESOURCEA(kOpenCLSourceResourceID), kOpenCLSourceResourceType);
    if (found == nullptr) return std::nullopt;
    const DWORD size = SizeofResource(owner, found);
    const HGLOBAL loaded = LoadResource(owner, found);
    const char* const text = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (text == nullptr) return std::nullopt;
    return std::string(text, size);
  };
}

}  // namespace qor
