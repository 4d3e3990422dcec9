#include "effects/framework/opencl_loader.h"

namespace qor {

// The soname of the installable runtime, which dispatches to whatever drivers the system has registered.
std::string SystemOpenCLLibrary() { return "libOpenCL.so.1"; }

}  // namespace qor
