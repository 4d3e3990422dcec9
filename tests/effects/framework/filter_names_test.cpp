#include "effects/framework/filter_names.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(FilterNames, AreEmptyForAnIDThatNamesNoEffect) {
  // 8137 lies in the effects' range but names none; 8133 is a kernel preset's; 8204 the kernel program's resource.
  for (const std::uint32_t id : {0u, 8133u, 8137u, 8204u, 8207u, 0x10000u + 8150u}) {
    EXPECT_EQ(FindNameString(id), "") << id;
  }
  EXPECT_EQ(FindNameString(8134), GetEnglishFilterName(8134));
  EXPECT_NE(FindNameString(8134), "");
}

}  // namespace
}  // namespace qor
