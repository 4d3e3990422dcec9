#include "qorfx_module_test.h"

namespace qor::testing_graph {

std::wstring ModuleFile() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring file = path;
  return file.substr(0, file.find_last_of(L"\\/") + 1) + L"QorFX.ax";
}

void RegisteredModule::SetUp() {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  m_Module = LoadLibraryW(ModuleFile().c_str());
  ASSERT_NE(m_Module, nullptr) << "no module beside the program";
  auto* unregister = Export<ServerCall>(m_Module, "DllUnregisterServer");
  auto* doRegister = Export<ServerCall>(m_Module, "DllRegisterServer");
  ASSERT_NE(unregister, nullptr);
  ASSERT_NE(doRegister, nullptr);
  unregister();  // What a crashed run left.
  ASSERT_EQ(doRegister(), S_OK);
  m_Registered = true;
}

void RegisteredModule::TearDown() {
  if (m_Registered) {
    auto* unregister = Export<ServerCall>(m_Module, "DllUnregisterServer");
    EXPECT_EQ(unregister(), S_OK);
  }
  CoFreeUnusedLibraries();
  if (m_Module != nullptr) FreeLibrary(m_Module);
  CoUninitialize();
}

ComRef<IBaseFilter> RegisteredModule::NewFilter() {
  ComRef<IBaseFilter> filter;
  EXPECT_EQ(CoCreateInstance(CLSID_QorFX, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid()), S_OK);
  return filter;
}

}  // namespace qor::testing_graph
