#pragma once

namespace qor {

/// A module of the process that carries resources: an HMODULE on Windows. Null stands for the host's executable.
using ResourceModule = void*;

}  // namespace qor
