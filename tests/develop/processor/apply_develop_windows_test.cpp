/*
 * Looks up curve texts by id in the host's string resources.
 */
#include <gtest/gtest.h>

#include "develop/processor/apply_develop.h"

namespace qor {
namespace {

TEST(LoadCurveTextResource, LoadsTheHostsStringAndNothingForAnIdItLacks) {
  EXPECT_EQ(LoadCurveTextResource(9201),
            "<?xml version=\"1.0\"?><command><name>Curves</name><parameters><int "
            "id=\"CurveControlWidthEx\">200</int></parameters></command>");
  EXPECT_EQ(LoadCurveTextResource(9202), std::nullopt);
  // Its low sixteen bits are 9201, so an id cut short would find the string above.
  EXPECT_EQ(LoadCurveTextResource(0x10000 + 9201), std::nullopt) << "string ids have sixteen bits";
}

}  // namespace
}  // namespace qor
