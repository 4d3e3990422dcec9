#include "develop/settings/resource_string.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/temp_folder.h"

namespace qor {
namespace {

// A copy of this program with one string block of its own, loaded as data: block 2 holds strings 16 to 31, of which
// only 21 is set.
class ModuleWithStrings : public testing::Test {
 protected:
  void SetUp() override {
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    const std::string copy = (m_Folder.Path() / "strings.exe").string();
    ASSERT_TRUE(CopyFileA(self, copy.c_str(), FALSE));

    // A block is sixteen counted UTF-16 strings; an empty one is a count of 0.
    std::vector<WORD> block;
    for (int i = 16; i < 32; ++i) {
      const std::wstring_view text = i == 21 ? L"Vivid" : L"";
      block.push_back(static_cast<WORD>(text.size()));
      block.insert(block.end(), text.begin(), text.end());
    }
    const HANDLE update = BeginUpdateResourceA(copy.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(6), MAKEINTRESOURCEA(2),
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), block.data(),
                                static_cast<DWORD>(block.size() * sizeof(WORD))));
    ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
    m_Module = LoadLibraryExA(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m_Module, nullptr);
  }
  void TearDown() override {
    if (m_Module != nullptr) FreeLibrary(m_Module);
  }

  TempFolder m_Folder;
  HMODULE m_Module = nullptr;
};

TEST_F(ModuleWithStrings, LoadsAStringOfTheGivenModule) {
  std::string text = "before";
  EXPECT_TRUE(LoadResourceString(text, 21, m_Module));
  EXPECT_EQ(text, "Vivid");
}

TEST_F(ModuleWithStrings, GivesAnEmptyTextForAnEmptyOrMissingStringAndForIdsBeyondSixteenBits) {
  // String 0x100015 would be in block 0x10002, which is block 2 again once cut to the sixteen bits of a resource name.
  for (const UINT id : {22u, 5u, 0x100015u, 0xFFFF5u}) {
    std::string text = "before";
    EXPECT_FALSE(LoadResourceString(text, id, m_Module)) << id;
    EXPECT_EQ(text, "") << id;
  }
}

TEST(LoadResourceString, GivesAnEmptyTextForAStringTheModuleDoesNotHave) {
  std::string text = "before";
  EXPECT_FALSE(LoadResourceString(text, 8159));
  EXPECT_EQ(text, "");
  text = "before";
  EXPECT_FALSE(LoadResourceString(text, 0xFFFF, GetModuleHandleA(nullptr)));
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace qor
