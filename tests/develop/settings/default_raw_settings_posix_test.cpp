/*
 * Proves that saved defaults reach the store and not just the memory of the process that saved
 * them, by saving in a forked child and loading in the parent.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "develop/settings/default_raw_settings.h"
#include "develop/settings/no_stored_raw_defaults.h"

namespace qor {
namespace {

using DefaultRawSettingsAcrossProcesses = NoStoredRawDefaults;

// A child process stores the defaults and ends; this process, which has read nothing yet, must find them.
TEST_F(DefaultRawSettingsAcrossProcesses, WhatOneProcessStoresTheNextReads) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    CDevelopParams source(false);
    source.Sharpening.Active = 1;
    source.Sharpening.Amount = 137;
    DevelopGroupMask groups;
    groups.Set(DevelopGroup::Sharpening);
    // _exit skips the exit handlers and buffered output the child inherited from the test runner.
    // The exit status carries the result of the save.
    _exit(SaveDefaultRawSettings("Camera Y", groups, source) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  DevelopGroupMask groups;
  // Asks for everything; the load reduces the mask to what is stored.
  groups.SetAll();
  CDevelopParams read(false);
  LoadDefaultRawSettings("Camera Y", groups, read);
  EXPECT_EQ(read.Sharpening.Amount, 137);
  EXPECT_EQ(read.Sharpening.Active, 1);
  EXPECT_EQ(groups.Pack(), [] {
    DevelopGroupMask only;
    only.Set(DevelopGroup::Sharpening);
    return only.Pack();
  }());
}

}  // namespace
}  // namespace qor
