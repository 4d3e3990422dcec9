// Registration as a server and with the filter mapper. HKEY_CLASSES_ROOT is redirected to a key of the test's own,
// so that nothing reaches the classes of the machine that runs it; the key is removed at the end.
#include <windows.h>

#include <uuids.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_filters.h"
#include "videofilter/directshow/base/class_factory.h"

namespace qor::testing_graph {
namespace {

// {a3c5e7f1-2b4d-4e6f-8a9c-1d3f5b7d9e02}, {a3c5e7f1-2b4d-4e6f-8a9c-1d3f5b7d9e03}
constexpr CLSID kFilterClass = {0xa3c5e7f1, 0x2b4d, 0x4e6f, {0x8a, 0x9c, 0x1d, 0x3f, 0x5b, 0x7d, 0x9e, 0x02}};
constexpr CLSID kPageClass = {0xa3c5e7f1, 0x2b4d, 0x4e6f, {0x8a, 0x9c, 0x1d, 0x3f, 0x5b, 0x7d, 0x9e, 0x03}};
constexpr wchar_t kFilterKey[] = L"CLSID\\{A3C5E7F1-2B4D-4E6F-8A9C-1D3F5B7D9E02}";
constexpr wchar_t kPageKey[] = L"CLSID\\{A3C5E7F1-2B4D-4E6F-8A9C-1D3F5B7D9E03}";

CUnknown* CreateFilter(IUnknown* outer, HRESULT* result) {
  *result = S_OK;
  return new CopyTransform(outer, kFilterClass);
}

const REGPINTYPES kAnyType = {&GUID_NULL, &GUID_NULL};
const REGFILTERPINS kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 1, &kAnyType},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 1, &kAnyType},
};
const FilterSetup kSetup = {&kFilterClass, L"Test Copy Filter", MERIT_DO_NOT_USE, kPins};
const FactoryTemplate kTemplates[] = {
    {L"Test Copy Filter", &kFilterClass, &CreateFilter, &kSetup},
    {L"Test Copy Filter Properties", &kPageClass, &CreateFilter, nullptr},
};

// Every key and value below `key`, as path => value text, for comparing whole trees.
void ReadTree(HKEY key, const std::wstring& path, std::map<std::wstring, std::wstring>& tree) {
  wchar_t name[256];
  BYTE data[2048];
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = 256;
    DWORD dataLength = sizeof data;
    DWORD type = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS) break;
    tree[path + L"|" + name] = type == REG_SZ ? std::wstring(reinterpret_cast<wchar_t*>(data)) : L"<binary>";
  }
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    tree[path + L"\\" + name];
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
      ReadTree(child, path + L"\\" + name, tree);
      RegCloseKey(child);
    }
  }
}

class Registration : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    m_KeyName = L"Software\\QorFX Tests\\Classes " + std::to_wstring(GetCurrentProcessId());
    // Programs take turns in the prefix, so whatever is there was left by a run that crashed.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QorFX Tests");
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_KeyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &m_Classes, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, m_Classes), ERROR_SUCCESS);
    m_Redirected = true;
  }
  void TearDown() override {
    if (m_Redirected) RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    if (m_Classes != nullptr) RegCloseKey(m_Classes);
    RegDeleteTreeW(HKEY_CURRENT_USER, m_KeyName.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QorFX Tests");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\QorFX Tests"));
    CoUninitialize();
  }

  Watchdog m_Watchdog;
  std::wstring m_KeyName;
  HKEY m_Classes = nullptr;
  bool m_Redirected = false;
};

TEST_F(Registration, WritesTheServerKeysAndTheFilterAndRemovesExactlyThose) {
  std::map<std::wstring, std::wstring> before;
  ReadTree(m_Classes, L"", before);
  HKEY machine = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, KEY_READ, &machine), ERROR_SUCCESS);
  const bool machineHadIt = KeyExists(machine, kFilterKey);

  ASSERT_EQ(RegisterServer(kTemplates, true), S_OK);
  EXPECT_EQ(ReadText(m_Classes, kFilterKey, nullptr), L"Test Copy Filter");
  EXPECT_EQ(ReadText(m_Classes, kPageKey, nullptr), L"Test Copy Filter Properties");
  for (const wchar_t* key : {kFilterKey, kPageKey}) {
    const std::wstring server = std::wstring(key) + L"\\InprocServer32";
    EXPECT_EQ(ReadText(m_Classes, server, nullptr), ModulePath()) << key;
    EXPECT_EQ(ReadText(m_Classes, server, L"ThreadingModel"), L"Both") << key;
  }
  // The mapper has the filter in the DirectShow filter category with its name.
  const std::wstring instance =
      L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\{A3C5E7F1-2B4D-4E6F-8A9C-1D3F5B7D9E02}";
  EXPECT_EQ(ReadText(m_Classes, instance, L"FriendlyName"), L"Test Copy Filter");
  EXPECT_EQ(KeyExists(machine, kFilterKey), machineHadIt);

  // Registering again changes nothing; unregistering twice is no failure.
  std::map<std::wstring, std::wstring> registered;
  ReadTree(m_Classes, L"", registered);
  ASSERT_EQ(RegisterServer(kTemplates, true), S_OK);
  std::map<std::wstring, std::wstring> again;
  ReadTree(m_Classes, L"", again);
  EXPECT_EQ(again, registered);

  ASSERT_EQ(RegisterServer(kTemplates, false), S_OK);
  EXPECT_EQ(RegisterServer(kTemplates, false), S_OK);
  EXPECT_FALSE(KeyExists(m_Classes, kFilterKey));
  EXPECT_FALSE(KeyExists(m_Classes, kPageKey));
  EXPECT_FALSE(KeyExists(m_Classes, instance));
  std::map<std::wstring, std::wstring> after;
  ReadTree(m_Classes, L"", after);
  // What the mapper made of its category for our one filter may stay as an empty frame; no value of ours does.
  for (const auto& [path, value] : after) {
    EXPECT_EQ(path.find(L"A3C5E7F1"), std::wstring::npos) << "left behind: " << path;
  }
  for (const auto& [path, value] : before) EXPECT_EQ(after.count(path), 1u) << "removed: " << path;
  EXPECT_EQ(KeyExists(machine, kFilterKey), machineHadIt);
  RegCloseKey(machine);
}

}  // namespace
}  // namespace qor::testing_graph
