#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "image/dib_factory.h"
#include "platform/ini_file.h"
#include "platform/registry.h"

namespace {

// Every test is also a test for leaked images.
class LeakWatch : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { m_Before = ImageCount(); }
  void OnTestEnd(const testing::TestInfo&) override { EXPECT_LE(ImageCount(), m_Before) << "images were leaked"; }

  static std::size_t ImageCount() { return qor::CDIBFactory::GetInstance()->GetImageCount(); }

  std::size_t m_Before = 0;
};

// Keeps the registry and the debug settings of every test away from the user's own: a store in a folder of the
// program's own, removed at the end, and a settings file that does not exist. A test that sets either of them must
// restore these.
class PrivateSettings {
 public:
  PrivateSettings() {
    const auto stamp = std::filesystem::file_time_type::clock::now().time_since_epoch().count();
    m_Folder = std::filesystem::temp_directory_path() / ("qorfx-tests-" + std::to_string(stamp));
    std::filesystem::create_directories(m_Folder);
    qor::SetRegistryFolder(m_Folder);
    qor::SetDebugSettingsFile(m_Folder / "Qorvis.ini");
  }
  ~PrivateSettings() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
  }

 private:
  std::filesystem::path m_Folder;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  const PrivateSettings settings;
  testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<LeakWatch>().release());
  return RUN_ALL_TESTS();
}
