// The entry of QorFX.ax: the two classes it serves and the four functions that COM calls.
#include <windows.h>

#include <strmif.h>

#include <uuids.h>

#include "videofilter/directshow/base/class_factory.h"
#include "videofilter/directshow/base/module_entry.h"
#include "videofilter/directshow/qorfx_filter.h"
#include "videofilter/directshow/qorfx_page.h"

namespace qor {
namespace {

const REGPINTYPES kAnyType = {&GUID_NULL, &GUID_NULL};
const REGFILTERPINS kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 1, &kAnyType},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 1, &kAnyType},
};
// Never picked by graph building on its own: hosts add it by its class.
constexpr DWORD kMerit = 0x00200000;
const FilterSetup kSetup = {&CLSID_QorFX, kQorFXFilterName, kMerit, kPins};
const FactoryTemplate kTemplates[] = {
    {kQorFXFilterName, &CLSID_QorFX, &CQorFX::CreateInstance, &kSetup},
    {L"QorFX Filter Properties", &CLSID_QorFXProp, &CQorFXProp::CreateInstance, nullptr},
};

}  // namespace
}  // namespace qor

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return qor::ModuleMain(instance, reason, reserved);
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return qor::GetClassObject(qor::kTemplates, clsid, riid, object);
}

STDAPI DllCanUnloadNow() { return qor::CanUnloadNow(); }

STDAPI DllRegisterServer() { return qor::RegisterServer(qor::kTemplates, true); }

STDAPI DllUnregisterServer() { return qor::RegisterServer(qor::kTemplates, false); }

}  // extern "C"
