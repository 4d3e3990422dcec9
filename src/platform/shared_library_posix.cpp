/*
 * Wraps a dlopen handle in an object that looks up symbols through it and closes it at the end,
 * unless a move has emptied it.
 */
#include <dlfcn.h>

#include "platform/shared_library.h"

namespace qor {

std::optional<SharedLibrary> SharedLibrary::Load(const char* name) {
  if (!name || !*name) return std::nullopt;  // an empty name would give the program itself
  void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return std::nullopt;
  return SharedLibrary(handle);
}

SharedLibrary::~SharedLibrary() {
  if (m_Handle) ::dlclose(m_Handle);
}

void* SharedLibrary::FindSymbol(const char* name) const { return m_Handle && name ? ::dlsym(m_Handle, name) : nullptr; }

}  // namespace qor
