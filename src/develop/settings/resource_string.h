// Texts from the string tables of a module's resources. Windows only: elsewhere there are no such tables.
#pragma once

#ifdef _WIN32

#include <string>

#include "platform/win32_types.h"

namespace qor {

/// Loads string resource `id` of `module` (null: the host executable) into `out`. False, with `out` empty, when the
/// module has no such string or it is empty.
bool LoadResourceString(std::string& out, UINT id, HMODULE module = nullptr);

}  // namespace qor

#endif
