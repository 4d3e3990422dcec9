/*
 * Tests the registry store both through CRegistryKey and through the plain Registry functions that
 * return Windows error codes. The fixture points the process-wide store at a temporary folder,
 * where keys and values end up in one text file. Some tests write through one key object and read
 * through another, while others write the text file themselves to see how damaged content is
 * treated. Further tests cover read-only stores, deletion, odd names and fallback keys.
 */
#include "platform/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry_key.h"
#include "temp_folder.h"

namespace qor {
namespace {

using testing::ElementsAre;

constexpr const char* kSettingsPath = "Software\\Qor Labs\\Develop Mode\\Default Raw Settings";

// Every test gets a store of its own; the one the whole program uses comes back afterwards.
class Registry : public testing::Test {
 protected:
  // The old path is read while members are initialised, before the body switches the store. The
  // other way round, the temporary folder would be saved as the one to return to.
  Registry() : m_Before(GetRegistryStoreFile()) { SetRegistryFolder(m_Folder.Path()); }
  // The getter gives a file but the setter takes a folder, hence parent_path; an empty path is
  // passed on as it is. Being in the destructor, this also runs when an ASSERT ends a test early,
  // and before m_Folder is destroyed.
  ~Registry() override { SetRegistryFolder(m_Before.empty() ? m_Before : m_Before.parent_path()); }

  TempFolder m_Folder;
  std::filesystem::path m_Before;
};

TEST_F(Registry, KeepsEachTypeOfValueAcrossKeysAndIgnoresTheCaseOfNames) {
  // Includes a zero, a newline, '%' and '=', which would upset a text format if they were stored
  // raw.
  const BYTE blob[] = {0, 1, 0xFE, 0x0A, '%', '='};
  {
    CRegistryKey key(HKEY_CURRENT_USER, kSettingsPath);
    ASSERT_TRUE(key.CanWrite());
    EXPECT_EQ(key.SetString("Generic", "Sharpening=1;\nAmount=75"), ERROR_SUCCESS);
    EXPECT_EQ(key.SetDword("Count", 0x12345678), ERROR_SUCCESS);
    EXPECT_EQ(key.SetBinary("Blob", blob), ERROR_SUCCESS);
    // A null name and an empty one mean the same unnamed value, which is read back below with "".
    EXPECT_EQ(key.SetString(nullptr, "default"), ERROR_SUCCESS);
    EXPECT_EQ(key.SetString("GENERIC", "replaced"), ERROR_SUCCESS);
  }
  EXPECT_TRUE(std::filesystem::exists(m_Folder.Path() / "registry.txt"));

  // Other capitals and one trailing backslash must still lead to the same key.
  const CRegistryKey key(HKEY_CURRENT_USER, "software\\QOR LABS\\develop mode\\default raw settings\\");
  EXPECT_EQ(key.GetString("generic"), "replaced");
  EXPECT_EQ(key.GetString(""), "default");
  EXPECT_EQ(key.GetDword("COUNT"), 0x12345678u);
  EXPECT_EQ(key.GetBinary("blob"), std::vector<BYTE>(std::begin(blob), std::end(blob)));
  EXPECT_EQ(key.GetString("Count"), std::nullopt) << "a DWORD is not a text";
  EXPECT_EQ(key.GetDword("Generic"), std::nullopt);
  // Values keep the order of their first writing. Replacing through "GENERIC" changed neither the
  // place nor the spelling of "Generic".
  EXPECT_THAT(key.GetValueNames(), ElementsAre("Generic", "Count", "Blob", ""));

  DWORD type = 0;
  BYTE raw[4] = {};
  // Goes in as the buffer's capacity and comes out as the size of the value.
  DWORD size = sizeof raw;
  EXPECT_EQ(key.QueryValueEx("Count", &type, raw, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(raw[0], 0x78) << "a DWORD is stored little-endian";
}

TEST_F(Registry, QueryReportsSizesAndTooSmallBuffers) {
  CRegistryKey key(HKEY_CURRENT_USER, kSettingsPath);
  ASSERT_EQ(key.SetString("Generic", "abcdef"), ERROR_SUCCESS);

  DWORD size = 0;
  // Without a buffer the call succeeds and only reports the size needed.
  EXPECT_EQ(key.QueryValue("Generic", nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u) << "six characters and the zero";

  char small[3] = {};
  // Must be set again, because the call before left 7 in it and the three-byte buffer would be
  // taken for a large enough one.
  size = sizeof small;
  EXPECT_EQ(key.QueryValue("Generic", small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);

  char exact[7] = {};
  size = sizeof exact;
  EXPECT_EQ(key.QueryValue("Generic", exact, &size), ERROR_SUCCESS);
  EXPECT_STREQ(exact, "abcdef");

  EXPECT_EQ(key.QueryValue("Missing", nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key.QueryValue("Generic", exact, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(key.GetString("Missing"), std::nullopt);
}

TEST_F(Registry, AStoreThatMayNotBeWrittenOpensKeysForReadingOnly) {
  { CRegistryKey(HKEY_CURRENT_USER, kSettingsPath).SetString("Generic", "kept"); }
  // The second argument makes the store read-only, so the value had to be written first.
  SetRegistryFolder(m_Folder.Path(), true);

  // The constructor settles for read access when writing is refused. RegistryOpenKey below does
  // not: asking for KEY_WRITE fails outright and leaves the handle null.
  CRegistryKey key(HKEY_CURRENT_USER, kSettingsPath);
  EXPECT_TRUE(key.IsOpen());
  EXPECT_FALSE(key.CanWrite());
  EXPECT_EQ(key.SetString("Generic", "lost"), ERROR_CANTWRITE);
  EXPECT_EQ(key.DeleteValue("Generic"), ERROR_CANTWRITE);
  EXPECT_EQ(key.GetString("Generic"), "kept");

  const CRegistryKey missing(HKEY_CURRENT_USER, "Software\\Nobody");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.GetString("Generic"), std::nullopt);
  HKEY handle = nullptr;
  EXPECT_EQ(RegistryOpenKey(HKEY_CURRENT_USER, kSettingsPath, KEY_WRITE, &handle), ERROR_ACCESS_DENIED);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(Registry, DeletesValuesAndWholeSubtreesAndListsSubkeysInOrder) {
  CRegistryKey root(HKEY_CURRENT_USER, "Software\\Test");
  // "beta\\deep\\deeper" creates the levels in between as well. Only the direct child "beta" is
  // listed for root, and the list does not follow the order of creation.
  for (const char* name : {"beta\\deep\\deeper", "Alpha", "gamma"}) {
    CRegistryKey(root.GetHandle(), name).SetDword("Depth", 1);
  }
  EXPECT_THAT(root.GetSubkeyNames(), ElementsAre("Alpha", "beta", "gamma"));

  HKEY deep = nullptr;
  // Opened before the deletion to show what becomes of a handle inside a deleted subtree: queries
  // report ERROR_KEY_DELETED, yet it must still be closed and closing succeeds.
  ASSERT_EQ(RegistryOpenKey(root.GetHandle(), "BETA\\Deep", KEY_READ, &deep), ERROR_SUCCESS);
  EXPECT_EQ(root.DeleteSubkey("Beta"), ERROR_SUCCESS);
  EXPECT_THAT(root.GetSubkeyNames(), ElementsAre("Alpha", "gamma"));
  DWORD size = 0;
  EXPECT_EQ(RegistryQueryValue(deep, "Depth", nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegistryCloseKey(deep), ERROR_SUCCESS);
  EXPECT_EQ(root.DeleteSubkey("Beta"), ERROR_FILE_NOT_FOUND);

  CRegistryKey alpha(root.GetHandle(), "Alpha");
  EXPECT_EQ(alpha.DeleteValue("DEPTH"), ERROR_SUCCESS);
  EXPECT_EQ(alpha.DeleteValue("Depth"), ERROR_FILE_NOT_FOUND);
  // Removing the last value leaves the key in place, open and empty.
  EXPECT_TRUE(alpha.GetValueNames().empty());
}

TEST_F(Registry, RefusesBadPathsAndHandlesAndNeverTurnsNamesIntoFiles) {
  HKEY key = nullptr;
  // A leading backslash and an empty name between two backslashes are both refused, unlike the
  // single trailing backslash accepted in the first test.
  for (const char* path : {"\\Software", "Software\\\\Test", "\\"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(RegistryCreateKey(HKEY_CURRENT_USER, path, &key), ERROR_BAD_PATHNAME);
  }
  EXPECT_EQ(RegistryCreateKey(reinterpret_cast<HKEY>(std::uintptr_t{0x1234}), "Software", &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegistryCloseKey(reinterpret_cast<HKEY>(std::uintptr_t{0x1234})), ERROR_INVALID_HANDLE);

  // Only the backslash separates keys, so "..", "a/b" and "%41 [x]=y" are plain names here. They
  // contain characters that the store's own text uses for headers, values and escapes.
  CRegistryKey odd(HKEY_CURRENT_USER, "Software\\..\\..\\a/b\\%41 [x]=y");
  ASSERT_TRUE(odd.CanWrite());
  const std::string text = "line one\nline two\r\n";
  EXPECT_EQ(odd.SetString("..\\..\\etc/passwd", text.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(odd.SetString("=[%]\n", "x"), ERROR_SUCCESS);

  const CRegistryKey again(HKEY_CURRENT_USER, "Software\\..\\..\\a/b\\%41 [x]=y");
  EXPECT_EQ(again.GetString("..\\..\\ETC/PASSWD"), text);
  EXPECT_EQ(again.GetString("=[%]\n"), "x");
  // 0x41 is the code of 'A', so a store that wrote '%' unescaped would read the name back as "A
  // [x]=y" and find this key.
  EXPECT_EQ(RegistryOpenKey(HKEY_CURRENT_USER, "Software\\..\\..\\a/b\\A [x]=y", KEY_READ, &key), ERROR_FILE_NOT_FOUND)
      << "%41 is a name of its own, not an escaped A";

  std::vector<std::string> files;
  // The walk also reports folders, so a name that had turned into a file or a folder would show up
  // in the list.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder.Path())) {
    files.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(files, testing::UnorderedElementsAre("registry.txt", "registry.lock"));
}

TEST_F(Registry, ReadsWhatIsIntactInADamagedStore) {
  // A value line is name=type:bytes in hex. Type 1 is REG_SZ, so 4f4b00 is "OK" with its closing
  // zero. Each damaged line costs only itself, except a bad header, which takes the values below
  // it along.
  std::ofstream(m_Folder.Path() / "registry.txt", std::ios::binary)
      << "QorFX registry 1\n"
      << "Orphan=1:4100\n"                          // a value before any key
      << "[HKEY_CURRENT_USER\\Software\\\\Test]\n"  // an empty name: the key is dropped
      << "Lost=1:4100\n"
      << "[HKEY_CURRENT_USER\\Software\\Test]\n"
      << "Odd=1:410\n"      // half a byte
      << "Bad%zz=1:4100\n"  // a broken escape
      << "Type=x:4100\n"
      << "Good=1:4f4b00\n"
      << "\n[unclosed\n";
  const CRegistryKey key(HKEY_CURRENT_USER, "Software\\Test");
  EXPECT_THAT(key.GetValueNames(), ElementsAre("Good"));
  EXPECT_EQ(key.GetString("Good"), "OK");
}

// Reads in binary so that the comparison covers line ends too. A file that cannot be opened gives
// an empty string.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Registry, KeepsAStoreThatWasNotReadWholeAsideWhenItIsFirstReplaced) {
  struct Case {
    const char* Name;
    std::string Text;
    std::vector<std::string> Intact;
    bool KeptAside;
  };
  // Windows line ends do not count as damage. A missing first line makes the whole text
  // unreadable, so even the well-formed value under it is not returned, and an empty file is
  // treated the same way.
  const Case cases[] = {
      {"edited on Windows",
       "QorFX registry 1\r\n[HKEY_CURRENT_USER\\Software\\Test]\r\nGood=1:4f4b00\r\n",
       {"Good"},
       false},
      {"a broken line",
       "QorFX registry 1\n[HKEY_CURRENT_USER\\Software\\Test]\nGood=1:4f4b00\nOdd=1:410\n",
       {"Good"},
       true},
      {"no store at all", "notes\n[HKEY_CURRENT_USER\\Software\\Test]\nGood=1:4f4b00\n", {}, true},
      {"empty", "", {}, true},
  };
  const std::filesystem::path store = m_Folder.Path() / "registry.txt";
  const std::filesystem::path aside = m_Folder.Path() / "registry.damaged";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clears what an earlier case left, which would otherwise pass for this one's copy.
    std::filesystem::remove(aside);
    std::ofstream(store, std::ios::binary | std::ios::trunc) << c.Text;
    CRegistryKey key(HKEY_CURRENT_USER, "Software\\Test");
    EXPECT_EQ(key.GetValueNames(), c.Intact);

    ASSERT_EQ(key.SetString("Added", "new"), ERROR_SUCCESS);
    EXPECT_EQ(std::filesystem::exists(aside), c.KeptAside);
    if (c.KeptAside) {
      // The copy holds the old text byte for byte, including the lines that could not be read.
      EXPECT_EQ(FileText(aside), c.Text);
    }
    // The write must keep the values that were readable and add the new one after them.
    std::vector<std::string> now = c.Intact;
    now.emplace_back("Added");
    EXPECT_EQ(key.GetValueNames(), now);

    // The store is whole again, so the next write keeps nothing aside.
    std::filesystem::remove(aside);
    ASSERT_EQ(key.SetString("Again", "x"), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(aside));
  }
}

TEST_F(Registry, FallbackKeysServeReadsAndTakeOverWrites) {
  CRegistryKey(HKEY_CURRENT_USER, "Software\\Old").SetString("Only", "from the fallback");
  CRegistryKey(HKEY_CURRENT_USER, "Software\\Old").SetString("Both", "stale");

  CRegistryKey key(HKEY_CURRENT_USER, "Software\\New");
  ASSERT_EQ(key.SetFallback(HKEY_CURRENT_USER, "Software\\Old"), ERROR_SUCCESS);
  // "Only" was never written under New, so the read has to go on to the fallback key.
  EXPECT_EQ(key.GetString("Only"), "from the fallback");

  EXPECT_EQ(key.SetString("Both", "fresh"), ERROR_SUCCESS);
  // Opened without a fallback, this key shows what Old itself still holds. The value has moved
  // rather than been copied, so the "fresh" read below comes from New.
  EXPECT_EQ(CRegistryKey(HKEY_CURRENT_USER, "Software\\Old").GetString("Both"), std::nullopt)
      << "a successful write removes the value from the fallback";
  EXPECT_EQ(key.GetString("Both"), "fresh");
}

}  // namespace
}  // namespace qor
