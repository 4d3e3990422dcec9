// QorFX.ax as a server: what registering writes, that COM then makes the filter and its page, and that
// unregistering removes exactly that. Also the load, use and unload of the module many times over.
#include <windows.h>

#include <ocidl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qorfx_module_test.h"

namespace qor::testing_graph {
namespace {

constexpr wchar_t kFilterKey[] = L"CLSID\\{6C1F3A52-9D47-4B8E-A2F0-3E5D7C9B1A01}";
constexpr wchar_t kPageKey[] = L"CLSID\\{6C1F3A52-9D47-4B8E-A2F0-3E5D7C9B1A02}";
constexpr wchar_t kInstanceKey[] =
    L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\{6C1F3A52-9D47-4B8E-A2F0-3E5D7C9B1A01}";

using QorFXServer = RegisteredModule;

// What registering writes, seen in a classes key of the test's own that HKEY_CLASSES_ROOT is redirected to.
class PrivateClasses {
 public:
  PrivateClasses() {
    RegDeleteTreeW(HKEY_CURRENT_USER, kKeyName);  // What a crashed run left.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &m_Key, nullptr) == ERROR_SUCCESS) {
      m_Redirected = RegOverridePredefKey(HKEY_CLASSES_ROOT, m_Key) == ERROR_SUCCESS;
    }
  }
  ~PrivateClasses() {
    if (m_Redirected) RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    if (m_Key != nullptr) RegCloseKey(m_Key);
    RegDeleteTreeW(HKEY_CURRENT_USER, kKeyName);
  }
  bool Redirected() const { return m_Redirected; }
  HKEY Key() const { return m_Key; }

 private:
  static constexpr wchar_t kKeyName[] = L"Software\\QorFX Module Tests";
  HKEY m_Key = nullptr;
  bool m_Redirected = false;
};

std::size_t CountValues(HKEY key) {
  DWORD subkeys = 0;
  DWORD values = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  std::size_t total = values;
  wchar_t name[256];
  for (DWORD i = 0; i < subkeys; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
      total += CountValues(child);
      RegCloseKey(child);
    }
  }
  return total;
}

TEST_F(QorFXServer, WritesBothClassesAndTheFilterThenRemovesThem) {
  {
    PrivateClasses classes;
    ASSERT_TRUE(classes.Redirected());
    const HKEY root = classes.Key();
    ASSERT_EQ(Export<ServerCall>(m_Module, "DllRegisterServer")(), S_OK);
    EXPECT_EQ(ReadText(root, kFilterKey, nullptr), L"QorFX Filter");
    EXPECT_EQ(ReadText(root, kPageKey, nullptr), L"QorFX Filter Properties");
    for (const wchar_t* key : {kFilterKey, kPageKey}) {
      const std::wstring server = std::wstring(key) + L"\\InprocServer32";
      const std::wstring path = ReadText(root, server, nullptr);
      EXPECT_EQ(_wcsicmp(path.c_str(), ModuleFile().c_str()), 0) << std::string(path.begin(), path.end());
      EXPECT_EQ(ReadText(root, server, L"ThreadingModel"), L"Both");
    }
    EXPECT_EQ(ReadText(root, kInstanceKey, L"FriendlyName"), L"QorFX Filter");
    // The mapper's record: its version, then the merit, which keeps graph building from picking the filter.
    BYTE data[512] = {};
    DWORD size = sizeof data;
    ASSERT_EQ(RegGetValueW(root, kInstanceKey, L"FilterData", RRF_RT_REG_BINARY, nullptr, data, &size), ERROR_SUCCESS);
    DWORD merit = 0;
    std::memcpy(&merit, data + 4, sizeof merit);
    EXPECT_EQ(merit, 0x00200000u);

    ASSERT_EQ(Export<ServerCall>(m_Module, "DllUnregisterServer")(), S_OK);
    EXPECT_FALSE(KeyExists(root, kFilterKey));
    EXPECT_FALSE(KeyExists(root, kPageKey));
    EXPECT_FALSE(KeyExists(root, kInstanceKey));
    EXPECT_EQ(CountValues(root), 0u) << "values left behind";
  }

  // Registered for real, COM makes both classes from the module.
  ComRef<IBaseFilter> filter = NewFilter();
  ASSERT_TRUE(filter);
  CLSID clsid{};
  EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_QorFX));
  ComRef<IPropertyPage> page;
  EXPECT_EQ(CoCreateInstance(CLSID_QorFXProp, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.PutVoid()), S_OK);
  page.Reset();
  filter.Reset();
  ASSERT_EQ(Export<ServerCall>(m_Module, "DllUnregisterServer")(), S_OK);
  m_Registered = false;
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kFilterKey));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kPageKey));
}

TEST_F(QorFXServer, LoadingUsingAndUnloadingManyTimesLeavesTheHostAlive) {
  int before = 0;
  for (int round = 0; round < 25; ++round) {
    HMODULE module = LoadLibraryW(ModuleFile().c_str());
    ASSERT_NE(module, nullptr);
    auto* canUnload = Export<ServerCall>(module, "DllCanUnloadNow");
    ASSERT_NE(canUnload, nullptr);
    {
      const ComRef<IBaseFilter> filter = FilterOfModule(module);
      ASSERT_TRUE(filter);
      // Used in earnest: frames made with an effect and a time stamp, which draws with the system.
      ComRef<IQorTimeStamp> stamp;
      ComRef<IQorFX> effects;
      ASSERT_EQ(filter->QueryInterface(IID_IQorTimeStamp, stamp.PutVoid()), S_OK);
      ASSERT_EQ(filter->QueryInterface(IID_IQorFX, effects.PutVoid()), S_OK);
      EXPECT_EQ(stamp->SetEnabled(1), S_OK);
      LOGFONTA font{};  // A named font, which each frame makes and lets go of.
      font.lfHeight = 12;
      std::strcpy(font.lfFaceName, "Liberation Sans");
      EXPECT_EQ(stamp->SetFont(&font), S_OK);
      EffectStep negative[] = {{kEffectNegative, nullptr}};
      const EffectSettings list = {1, negative, 0};
      EXPECT_EQ(effects->SetEffects(&list), S_OK);
      EXPECT_EQ(RunFrames(filter.Get(), 2).size(), 2u);
      EXPECT_EQ(canUnload(), S_FALSE);
    }
    EXPECT_EQ(canUnload(), S_OK);
    FreeLibrary(module);
    // The first round makes what the system keeps for good; no later one may add to it.
    if (round == 0) before = LiveDrawingObjects();
  }
  EXPECT_GT(before, 0);
  EXPECT_LE(LiveDrawingObjects(), before);
}

}  // namespace
}  // namespace qor::testing_graph
