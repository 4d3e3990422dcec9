// Gives a test a store of RAW defaults of its own that holds none, so that records for RAW sources take the built-in
// defaults whatever the machine has stored.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "develop/settings/default_raw_settings.h"
#include "platform/registry.h"
#include "platform/temp_folder.h"

namespace qor {

class NoStoredRawDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Previous = GetRegistryStoreFile().parent_path();
    SetRegistryFolder(m_Folder.Path());
    DropDefaultRawSettingsCache();
  }
  void TearDown() override {
    DropDefaultRawSettingsCache();
    SetRegistryFolder(m_Previous);
  }

 protected:
  /// The folder of the test's own store.
  const std::filesystem::path& StoreFolder() const { return m_Folder.Path(); }

 private:
  TempFolder m_Folder;
  std::filesystem::path m_Previous;
};

}  // namespace qor
