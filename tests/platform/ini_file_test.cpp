/*
 * Writes small INI files into a temporary folder and reads integers back, first by naming the file
 * directly and then through the debug settings file that is set for the whole process. The
 * expected values cover number parsing, name matching and the cases in which the caller's default
 * is returned.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_folder.h"

namespace qor {
namespace {

// The same table runs against the system's reader on Windows, which makes it a check of ours on Linux.
TEST(IniFile, ReadsIntegersWithTheRulesOfTheSystemReader) {
  const TempFolder folder;
  const std::filesystem::path file = folder.Path() / "Qorvis.ini";
  // Binary mode keeps the line ends exactly as written. The unnamed stream closes at the end of
  // the statement, so the file is complete before the first read.
  std::ofstream(file, std::ios::binary) << "; tuning\r\n"
                                           "[Sigma]\r\n"
                                           "Radius=5\r\n"
                                           "  [ LCE ]  \r\n"
                                           "  Radius =  12  \r\n"
                                           "Negative=-5\r\n"
                                           "Plus=+7\r\n"
                                           "Text=none\r\n"
                                           "Units=12 px\r\n"
                                           "Empty=\r\n"
                                           "Quoted=\"34\"\r\n"
                                           "[GIWO]\r\n"
                                           "Units=99\r\n";
  struct Case {
    const char* Section;
    const char* Key;
    int Default;
    UINT Expected;
  };
  const Case cases[] = {
      {"LCE", "Radius", 1, 12},
      {"lce", "RADIUS", 1, 12},
      {"Sigma", "Radius", 1, 5},
      {"LCE", "Plus", 1, 7},
      {"LCE", "Negative", 1, 0xFFFFFFFBu},
      {"LCE", "Text", 1, 0},
      {"LCE", "Units", 1, 12},
      {"LCE", "Empty", 3, 3},
      {"LCE", "Quoted", 1, 34},
      {"LCE", "Missing", 4, 4},
      {"SUSAN", "Radius", -1, 0xFFFFFFFFu},
      {"GIWO", "Units", 1, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Section) + "/" + c.Key);
    EXPECT_EQ(ReadIniInt(file, c.Section, c.Key, c.Default), c.Expected);
  }
  EXPECT_EQ(ReadIniInt(folder.Path() / "absent.ini", "LCE", "Radius", 8), 8u);
}

TEST(IniFile, DebugSettingsComeFromTheFileThatIsSet) {
  const TempFolder folder;
  // The path is shared by the whole process, so it is saved here and put back at the end for later
  // tests.
  const std::filesystem::path before = GetDebugSettingsFile();
  const std::filesystem::path file = folder.Path() / "debug.ini";
  std::ofstream(file, std::ios::binary) << "[LocalLevels]\nBlackClippingType=2\n";

  SetDebugSettingsFile(file);
  EXPECT_EQ(GetDebugSettingsFile(), file);
  EXPECT_EQ(ReadDebugSetting("LocalLevels", "BlackClippingType", 1), 2u);
  EXPECT_EQ(ReadDebugSetting("LocalLevels", "WhiteClippingType", 3), 3u);
  SetDebugSettingsFile(before);
}

}  // namespace
}  // namespace qor
