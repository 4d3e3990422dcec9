// The in-process server: the module's instance, its class factory over a table of class templates, and the
// registration of those classes with COM and of the filters among them with the filter mapper.
//
// A module keeps its table and exports the four functions over it, with DllMain calling `ModuleMain`:
//   const FactoryTemplate kTemplates[] = {{L"Name", &kClass, &CreateFunction, &kSetup}, ...};
//   STDAPI DllGetClassObject(REFCLSID c, REFIID i, void** o) { return qor::GetClassObject(kTemplates, c, i, o); }
//   STDAPI DllCanUnloadNow() { return qor::CanUnloadNow(); }
//   STDAPI DllRegisterServer() { return qor::RegisterServer(kTemplates, true); }
//   STDAPI DllUnregisterServer() { return qor::RegisterServer(kTemplates, false); }
#pragma once

#include <windows.h>

#include <strmif.h>

#include <span>
#include <string>

#include "videofilter/directshow/base/com_object.h"

namespace qor {

/// What the filter mapper records of a filter: its class, name, merit and pins (REGFILTERPINS: name, rendered,
/// output, zero instances allowed, many, connects to filter and pin, media types).
struct FilterSetup {
  const CLSID* Filter = nullptr;
  const wchar_t* Name = nullptr;
  DWORD Merit = 0;
  std::span<const REGFILTERPINS> Pins;
};

/// Makes a new object aggregated by `outer` (may be null). On failure returns null and sets `*result`.
using CreateInstanceFunction = CUnknown* (*)(IUnknown* outer, HRESULT* result);

/// One class that the module serves.
struct FactoryTemplate {
  const wchar_t* Name = nullptr;
  const CLSID* ClassId = nullptr;
  CreateInstanceFunction Create = nullptr;
  /// Null for a class that is not a filter (a property page, say).
  const FilterSetup* Setup = nullptr;
};

/// The module's entry: keeps the instance on process attach. Returns TRUE. Call it from DllMain for every reason.
BOOL DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID reserved);
/// The module that holds this code: the one given to DllEntryPoint, else the one found from this code's address.
HINSTANCE ModuleInstance();
/// Full path of `ModuleInstance`; empty when it cannot be had.
std::wstring ModulePath();

/// IClassFactory of one template. CreateInstance: E_POINTER for a null result pointer; CLASS_E_NOAGGREGATION when
/// aggregated and not asked for IUnknown; else the object's own answer. LockServer counts server locks.
class CClassFactory : public CUnknown, public IClassFactory {
 public:
  explicit CClassFactory(const FactoryTemplate& factory);

  QOR_DELEGATING_UNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  const FactoryTemplate& m_Template;
};

/// DllGetClassObject over `templates`: the factory of the class `clsid`. E_POINTER for a null `object`,
/// E_NOINTERFACE unless IClassFactory or IUnknown is asked for, CLASS_E_CLASSNOTAVAILABLE for a class not served.
HRESULT GetClassObject(std::span<const FactoryTemplate> templates, REFCLSID clsid, REFIID riid, void** object);
/// DllCanUnloadNow: S_OK when no object of the module lives and no server lock is held, else S_FALSE.
HRESULT CanUnloadNow();

/// DllRegisterServer (`install` true) and DllUnregisterServer (false) over `templates`. Registering writes, for each
/// class, "CLSID\{class}" under HKEY_CLASSES_ROOT with the name, and its "InprocServer32" key with the module path
/// and "ThreadingModel" "Both"; then each filter's setup goes to the filter mapper in the DirectShow filter category.
/// A registration that fails undoes what it did and returns the failure. Unregistering removes the filters from
/// the mapper and the class keys, and succeeds when they were already gone.
HRESULT RegisterServer(std::span<const FactoryTemplate> templates, bool install);

}  // namespace qor
