/*
 * Checks on Windows that a module without the kernel resource yields no source, and that the
 * runtime is named by its full path.
 */
#include <gtest/gtest.h>

#include <string>

#include "effects/framework/opencl_context.h"
#include "effects/framework/opencl_loader.h"
#include "platform/win32_types.h"

namespace qor {
namespace {

TEST(KernelSourceOf, GivesNothingForAModuleWithoutTheResource) {
  EXPECT_EQ(KernelSourceOf(GetModuleHandleA("kernel32.dll"))(), std::nullopt);
}

TEST(SystemOpenCLLibrary, NamesTheRuntimeInTheSystemFolderByFullPath) {
  char folder[MAX_PATH];
  // On success the length leaves out the terminator; 0 means failure.
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(SystemOpenCLLibrary(), std::string(folder, length) + "\\OpenCL.dll");
}

}  // namespace
}  // namespace qor
