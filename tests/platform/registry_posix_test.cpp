#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_key.h"
#include "temp_folder.h"

namespace qor {
namespace {

constexpr const char* kSharedKey = "Software\\Qor Labs\\Shared";
constexpr int kWriters = 4;
constexpr int kValuesEach = 25;

std::string NameOf(int writer, int value) { return "W" + std::to_string(writer) + "-" + std::to_string(value); }

// Each write reads the whole store and replaces it, so writers that did not take turns would lose each other's values.
void WriteMany(int writer) {
  CRegistryKey key(HKEY_CURRENT_USER, kSharedKey);
  for (int value = 0; value < kValuesEach; ++value) key.SetDword(NameOf(writer, value).c_str(), value);
}

TEST(RegistryStore, WritersInOtherProcessesAndThreadsLoseNothing) {
  const TempFolder folder;
  const std::filesystem::path before = GetRegistryStoreFile();
  SetRegistryFolder(folder.Path());

  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      WriteMany(writer);
      ::_exit(0);
    }
    children.push_back(child);
  }
  // And two more writers here, on threads of this process, at the same time.
  std::thread first(WriteMany, kWriters);
  std::thread second(WriteMany, kWriters + 1);
  first.join();
  second.join();
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const CRegistryKey key(HKEY_CURRENT_USER, kSharedKey);
  EXPECT_EQ(key.GetValueNames().size(), std::size_t{kWriters + 2} * kValuesEach);
  for (int writer = 0; writer < kWriters + 2; ++writer) {
    for (int value = 0; value < kValuesEach; ++value) {
      ASSERT_EQ(key.GetDword(NameOf(writer, value).c_str()), static_cast<DWORD>(value)) << NameOf(writer, value);
    }
  }
  SetRegistryFolder(before.empty() ? before : before.parent_path());
}

}  // namespace
}  // namespace qor
