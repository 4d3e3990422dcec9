/*
 * Serves COM classes from a table of templates and writes or removes their registration.
 * GetClassObject finds the entry for a class and wraps it in a CClassFactory, whose CreateInstance
 * calls that entry's Create function. RegisterServer writes the class keys with this module's path
 * and then hands the filter setups to the filter mapper; Unregister does the removal, both on
 * request and after a failed install. The module handle kept by DllEntryPoint feeds ModulePath,
 * and the counts of live objects and server locks decide whether the module may unload.
 */
#include "videofilter/directshow/base/class_factory.h"

#include <objbase.h>
#include <uuids.h>

#include <array>

namespace qor {
namespace {

std::atomic<HINSTANCE> g_Instance{nullptr};

std::wstring ClassKeyName(const CLSID& clsid) {
  // A GUID in text takes 38 characters with its braces, plus the terminator, so 40 is enough and
  // StringFromGUID2 does not fail for lack of room.
  std::array<wchar_t, 40> text{};
  StringFromGUID2(clsid, text.data(), static_cast<int>(text.size()));
  return L"CLSID\\" + std::wstring(text.data());
}

HRESULT FromWin32(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// A null `value` writes the key's default value. The size is in bytes and must include the
// terminator: "Both" takes (4 + 1) * 2 = 10.
HRESULT SetText(HKEY key, const wchar_t* value, const std::wstring& text) {
  return FromWin32(RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
}

HRESULT RegisterClassKey(const FactoryTemplate& entry, const std::wstring& path) {
  HKEY classKey = nullptr;
  HRESULT hr = FromWin32(RegCreateKeyExW(HKEY_CLASSES_ROOT, ClassKeyName(*entry.ClassId).c_str(), 0, nullptr,
                                         REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &classKey, nullptr));
  if (FAILED(hr)) return hr;
  hr = SetText(classKey, nullptr, entry.Name != nullptr ? entry.Name : L"");
  HKEY server = nullptr;
  // Each step runs only if the ones before it succeeded, while both handles are closed on every
  // path past the first check. `server` stays null when its key was not opened.
  if (SUCCEEDED(hr)) {
    hr = FromWin32(RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                   &server, nullptr));
  }
  if (SUCCEEDED(hr)) hr = SetText(server, nullptr, path);
  if (SUCCEEDED(hr)) hr = SetText(server, L"ThreadingModel", L"Both");
  if (server != nullptr) RegCloseKey(server);
  RegCloseKey(classKey);
  return hr;
}

HRESULT RemoveClassKey(const FactoryTemplate& entry) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKeyName(*entry.ClassId).c_str());
  // The whole subtree goes, InprocServer32 included. A key that does not exist counts as removed,
  // so unregistering twice succeeds.
  return status == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(status);
}

HRESULT RegisterFilter(IFilterMapper2* mapper, const FilterSetup& setup) {
  REGFILTER2 filter{};
  // Version 1 of REGFILTER2 selects the cPins and rgPins members, which take REGFILTERPINS
  // entries. The pin array is borrowed from the setup, not copied here.
  filter.dwVersion = 1;
  filter.dwMerit = setup.Merit;
  filter.cPins = static_cast<ULONG>(setup.Pins.size());
  filter.rgPins = setup.Pins.data();
  // The null instance name and the category must match those that Unregister passes, or the mapper
  // would not find the same entry again.
  return mapper->RegisterFilter(*setup.Filter, setup.Name, nullptr, &CLSID_LegacyAmFilterCategory, nullptr, &filter);
}

// `mapper` may be null when it could not be made (`made` says why); the class keys are removed all the same.
HRESULT Unregister(std::span<const FactoryTemplate> templates, IFilterMapper2* mapper, HRESULT made) {
  // Holds the first failure while the loop carries on, so one entry that cannot be removed does
  // not keep the others registered.
  HRESULT result = S_OK;
  for (const FactoryTemplate& entry : templates) {
    if (entry.Setup != nullptr && mapper == nullptr && SUCCEEDED(result)) result = FAILED(made) ? made : E_FAIL;
    if (entry.Setup != nullptr && mapper != nullptr) {
      const HRESULT hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *entry.Setup->Filter);
      // A filter that is not registered has nothing to remove.
      if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) && SUCCEEDED(result)) result = hr;
    }
    const HRESULT hr = RemoveClassKey(entry);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

// COM for the length of a registration call; the caller's own initialisation, of either kind, is kept.
class ComScope {
 public:
  // On a thread already initialised the same way this gives S_FALSE, a success that still has to
  // be balanced by CoUninitialize. On a single-threaded apartment it fails with
  // RPC_E_CHANGED_MODE; nothing was added then, so the destructor leaves the caller's COM alone.
  ComScope() : m_Result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(m_Result)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT m_Result;
};

}  // namespace

BOOL DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) g_Instance = instance;
  return TRUE;
}

HINSTANCE ModuleInstance() {
  if (HINSTANCE instance = g_Instance) return instance;
  HMODULE module = nullptr;
  // Looks the module up by the address of this function. The reference count is left unchanged, so
  // the handle needs no FreeLibrary.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ModuleInstance), &module);
  return module;
}

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(ModuleInstance(), path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // On success the length excludes the terminator and is below the buffer size; a length equal
    // to the size means the path was cut. The buffer then doubles from 260 to 520 and so on up to
    // 33,280, the last size tried before giving up.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

// Keeps a reference to the template, not a copy, so the table must outlive each factory made from
// it.
CClassFactory::CClassFactory(const FactoryTemplate& factory) : CUnknown(nullptr), m_Template(factory) {}

HRESULT STDMETHODCALLTYPE CClassFactory::NonDelegatingQueryInterface(REFIID riid, void** object) {
  if (object != nullptr && IsEqualIID(riid, IID_IClassFactory)) {
    return GetInterface(static_cast<IClassFactory*>(this), object);
  }
  return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // An aggregated object is reached only through the unknown that it gives its outer object.
  if (outer != nullptr && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return Guarded([&]() -> HRESULT {
    HRESULT hr = S_OK;
    CUnknown* created = m_Template.Create(outer, &hr);
    if (created == nullptr) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // A reference is held across the query, so that the release below frees an object whose
    // creation or query failed. On success, the reference given to the caller keeps it alive. The
    // non-delegating calls count on the object itself; the delegating ones would go to `outer`
    // when it is aggregated.
    created->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) hr = created->NonDelegatingQueryInterface(riid, object);
    created->NonDelegatingRelease();
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE CClassFactory::LockServer(BOOL lock) {
  // Each TRUE must be matched by a FALSE, since CanUnloadNow answers S_FALSE until the count is
  // back at 0.
  ChangeServerLocks(lock ? 1 : -1);
  return S_OK;
}

HRESULT GetClassObject(std::span<const FactoryTemplate> templates, REFCLSID clsid, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualIID(riid, IID_IClassFactory) && !IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
  for (const FactoryTemplate& entry : templates) {
    if (entry.ClassId != nullptr && IsEqualCLSID(*entry.ClassId, clsid) && entry.Create != nullptr) {
      return Guarded([&] {
        // `entry` refers to the caller's table itself, so the factory's reference stays good after
        // this function returns.
        auto* factory = new CClassFactory(entry);
        factory->NonDelegatingAddRef();
        const HRESULT hr = factory->NonDelegatingQueryInterface(riid, object);
        factory->NonDelegatingRelease();
        return hr;
      });
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow() { return LiveObjectCount() == 0 && ServerLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT RegisterServer(std::span<const FactoryTemplate> templates, bool install) {
  return Guarded([&]() -> HRESULT {
    // Declared before `mapper`, so it is destroyed after it: the mapper is released while COM is
    // still initialised.
    const ComScope com;
    ComRef<IFilterMapper2> mapper;
    // A failure here does not end the call at once. A table without filter setups needs no mapper
    // and can still be registered.
    const HRESULT created =
        CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, mapper.PutVoid());
    if (!install) return Unregister(templates, mapper.Get(), created);

    const std::wstring path = ModulePath();
    // Checked before the first registry write, so a missing path leaves the registry as it was.
    if (path.empty()) return E_FAIL;
    HRESULT hr = S_OK;
    for (const FactoryTemplate& entry : templates) {
      if (SUCCEEDED(hr) && entry.ClassId != nullptr) hr = RegisterClassKey(entry, path);
    }
    for (const FactoryTemplate& entry : templates) {
      if (SUCCEEDED(hr) && entry.Setup != nullptr) {
        hr = FAILED(created) ? created : RegisterFilter(mapper.Get(), *entry.Setup);
      }
    }
    // Runs over the whole table, including entries not reached, which is harmless because missing
    // keys and filters count as removed. Its own result is dropped, so the caller gets the failure
    // that stopped the install.
    if (FAILED(hr)) Unregister(templates, mapper.Get(), created);
    return hr;
  });
}

}  // namespace qor
