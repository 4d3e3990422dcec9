#include "develop/settings/resource_string.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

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
