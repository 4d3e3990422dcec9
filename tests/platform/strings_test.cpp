/*
 * Pins down the text helpers: ordering and equality that ignore ASCII case, with null standing for
 * empty text, and buffers that are copied or grown.
 */
#include "platform/strings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace qor {
namespace {

TEST(Strings, CompareIgnoringAsciiCase) {
  const char* names[] = {"beta", "Alpha", "GAMMA", "alphabet", nullptr};
  // The comparison takes pointers to the elements and answers "greater", so the sort runs
  // downwards: "alphabet" comes before "Alpha", its own beginning, and null comes last.
  std::stable_sort(std::begin(names), std::end(names),
                   [](const char* a, const char* b) { return CompareNoCaseGreater(&a, &b); });
  EXPECT_THAT(std::vector<std::string>(names, names + 4), testing::ElementsAre("GAMMA", "beta", "alphabet", "Alpha"));
  EXPECT_EQ(names[4], nullptr) << "null sorts as the empty text";

  const char* upper = "Generic";
  const char* lower = "gENERIC";
  const char* other = "Generics";
  EXPECT_TRUE(EqualsNoCase(&upper, &lower));
  EXPECT_FALSE(EqualsNoCase(&upper, &other));
  EXPECT_LT(CompareNoCase("a[", "A_"), 0) << "letters fold to lower case, as a C library does";
  EXPECT_FALSE(EqualsNoCase("\xC4", "\xE4")) << "only ASCII letters fold";
}

TEST(Strings, DuplicateAndGrowBuffers) {
  EXPECT_STREQ(DuplicateString("abc").get(), "abc");
  EXPECT_STREQ(DuplicateString(nullptr).get(), "");

  std::string text = "ab";
  char* buffer = GetStringBuffer(text, 5);
  EXPECT_EQ(text, std::string("ab\0\0\0", 5));
  // Four letters and the terminating null fill exactly the five characters that the call above
  // made room for.
  std::strcpy(buffer, "wxyz");
  EXPECT_EQ(text.substr(0, 4), "wxyz");
  GetStringBuffer(text, 2);
  GetStringBuffer(text, -3);
  EXPECT_EQ(text.size(), 5u) << "never shrinks";
}

}  // namespace
}  // namespace qor
