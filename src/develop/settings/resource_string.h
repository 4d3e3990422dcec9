// Texts from the string tables of a module's resources. Windows only: elsewhere there are no such tables.
#pragma once

#ifdef _WIN32

#include <string>

#include "platform/win32_types.h"

namespace qor {

/// Loads string resource `id` of `module` (null: the host executable) into `out`. False, with `out` empty, when the
/// module has no such string, it is empty, or `id` is above 0xFFFF (string ids have sixteen bits).
bool LoadResourceString(std::string& out, UINT id, HMODULE module = nullptr);

}  // namespace qor

#endif
