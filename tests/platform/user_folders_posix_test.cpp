/*
 * Checks how the user's configuration folder is derived from the environment: an absolute
 * XDG_CONFIG_HOME wins, else HOME is used, else the result is empty. Scoped objects set the
 * variables and undo it in reverse order.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qor {
namespace {

// Sets an environment variable for as long as it lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_Name(name) {
    // The old value is copied before the change, since setenv may invalidate getenv's pointer. An
    // empty m_Old means that the variable was not set, which differs from being set to "".
    if (const char* old = std::getenv(name)) m_Old = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedVariable() { m_Old ? ::setenv(m_Name, m_Old->c_str(), 1) : ::unsetenv(m_Name); }

 private:
  const char* m_Name;
  std::optional<std::string> m_Old;
};

TEST(UserFolders, FollowTheConfigurationVariablesAndIgnoreRelativeOnes) {
  {
    const ScopedVariable config("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ(GetUserConfigFolder(), std::filesystem::path("/srv/config/QorFX"));
  }
  const ScopedVariable home("HOME", "/home/someone");
  {
    const ScopedVariable config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(GetUserConfigFolder(), std::filesystem::path("/home/someone/.config/QorFX"));
  }
  const ScopedVariable config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(GetUserConfigFolder(), std::filesystem::path("/home/someone/.config/QorFX"));
  // This one ends before `home`, so HOME goes back to "/home/someone" first and then to its
  // original value.
  const ScopedVariable noHome("HOME", "");
  EXPECT_TRUE(GetUserConfigFolder().empty());
}

}  // namespace
}  // namespace qor
