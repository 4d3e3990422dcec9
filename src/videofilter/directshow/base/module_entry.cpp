#include "videofilter/directshow/base/module_entry.h"

#include "image/dib_factory.h"
#include "videofilter/directshow/base/class_factory.h"

namespace qor {

BOOL ModuleMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) CDIBFactory::CreateInstance();
  if (reason == DLL_PROCESS_DETACH) CDIBFactory::ReleaseInstance();
  return DllEntryPoint(instance, reason, reserved);
}

}  // namespace qor
