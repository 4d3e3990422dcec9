#include "effects/framework/opencl_loader.h"
#include "platform/win32_types.h"

namespace qor {

// By full path: a bare name would be searched for in the host's folder and the current folder first, where anyone
// could leave a library of that name.
std::string SystemOpenCLLibrary() {
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::string(folder, length) + "\\OpenCL.dll";
}

}  // namespace qor
