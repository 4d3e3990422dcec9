#include "platform/shared_library.h"
#include "platform/win32_types.h"

namespace qor {

std::optional<SharedLibrary> SharedLibrary::Load(const char* name) {
  if (!name || !*name) return std::nullopt;
  // No error boxes for a missing or broken library: the caller decides what its absence means.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE module = LoadLibraryA(name);
  SetErrorMode(oldMode);
  if (!module) return std::nullopt;
  return SharedLibrary(module);
}

SharedLibrary::~SharedLibrary() {
  if (m_Handle) FreeLibrary(static_cast<HMODULE>(m_Handle));
}

void* SharedLibrary::FindSymbol(const char* name) const {
  return m_Handle && name ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_Handle), name)) : nullptr;
}

}  // namespace qor
