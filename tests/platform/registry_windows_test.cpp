/*
 * Checks that the registry functions reach the live system registry when no folder is set: one key
 * is opened for reading, then queried and listed through that one handle. The folder setting
 * outlives the test, so it is noted first and put back at the end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/registry.h"

namespace qor {
namespace {

// Only reads, and only a key that every installation has: the system's registry is not the tests' to change.
TEST(SystemRegistry, OpensQueriesAndListsWithoutAFolderSet) {
  const std::filesystem::path before = GetRegistryStoreFile();
  SetRegistryFolder({});
  ASSERT_TRUE(GetRegistryStoreFile().empty());

  HKEY key = nullptr;
  ASSERT_EQ(RegistryOpenKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion", KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0;
  DWORD size = 0;
  EXPECT_EQ(RegistryQueryValue(key, "CurrentVersion", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The size of a REG_SZ value counts its terminating null, so only more than one byte means that
  // there is text.
  EXPECT_GT(size, 1u);
  EXPECT_EQ(RegistryQueryValue(key, "NoSuchValueAnywhere", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  const std::vector<std::string> names = RegistryValueNames(key);
  EXPECT_NE(std::ranges::find(names, "CurrentVersion"), names.end());
  EXPECT_FALSE(RegistrySubkeyNames(key).empty());
  EXPECT_EQ(RegistrySetValue(key, "Refused", REG_SZ, {}), ERROR_ACCESS_DENIED) << "opened for reading";
  EXPECT_EQ(RegistryCloseKey(key), ERROR_SUCCESS);

  SetRegistryFolder(before.parent_path());
}

}  // namespace
}  // namespace qor
