// The entry of the filter module: the process-wide image factory lives from the module's load to its unload.
#pragma once

#include <windows.h>

namespace qor {

/// What DllMain does: on process attach makes the image factory, on process detach lets go of it; then, for every
/// reason, passes the call to `DllEntryPoint` and returns its result.
BOOL ModuleMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

}  // namespace qor
