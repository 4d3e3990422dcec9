#include "effects/framework/filter_names.h"

#include <gtest/gtest.h>

#include "effects/framework/params/convolution_kernel.h"
#include "platform/win32_types.h"

namespace qor {
namespace {

// The test program's own resources hold the strings 8150, 8133 and 8102.
class HostModules : public testing::Test {
 protected:
  ~HostModules() override {
    RemoveResourceModule(m_System);
    RemoveResourceModule(nullptr);
  }

  ResourceModule m_System = GetModuleHandleA("kernel32.dll");
};

TEST_F(HostModules, ComeFirstInTheirOrderThenTheEnglishNames) {
  EXPECT_EQ(LoadHostString(8150), "");
  EXPECT_EQ(FindNameString(8150), "Emboss");

  AddResourceModule(m_System);  // Holds none of these strings, so it is passed over.
  AddResourceModule(nullptr);
  AddResourceModule(m_System);  // Already listed: stays first.
  EXPECT_EQ(LoadHostString(8150), "Relief (host)");
  EXPECT_EQ(FindNameString(8150), "Relief (host)");
  EXPECT_EQ(FindNameString(8179), "Negative");    // No module has it.
  EXPECT_EQ(FindNameString(8150 + 0x10000), "");  // String IDs have sixteen bits.

  RemoveResourceModule(nullptr);
  EXPECT_EQ(FindNameString(8150), "Emboss");
}

TEST_F(HostModules, NameTheKernelPresetsUpToTheirLength) {
  AddResourceModule(nullptr);
  EXPECT_EQ(GetKernelPreset(32)->Name, "Relief kernel (host)");
  EXPECT_EQ(GetKernelPreset(0)->Name, std::string(259, 'n'));  // As much as a preset's name holds.
  EXPECT_EQ(GetKernelPreset(1)->Name, "Blur 5x5");
  RemoveResourceModule(nullptr);
  EXPECT_EQ(GetKernelPreset(32)->Name, "Relief 3x3");
}

}  // namespace
}  // namespace qor
