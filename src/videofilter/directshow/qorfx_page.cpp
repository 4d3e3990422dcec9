#include "videofilter/directshow/qorfx_page.h"

#include <new>

namespace qor {

CUnknown* CQorFXProp::CreateInstance(IUnknown* outer, HRESULT* result) {
  auto* page = new (std::nothrow) CQorFXProp(outer);
  if (result != nullptr) *result = page != nullptr ? S_OK : E_OUTOFMEMORY;
  return page;
}

CQorFXProp::CQorFXProp(IUnknown* outer) : CBasePropertyPage(nullptr, outer, kPageDialogId, kPageTitleId) {}

CQorFXProp::~CQorFXProp() {
  if (m_Filter != nullptr) m_Filter->Release();
}

HRESULT CQorFXProp::OnConnect(IUnknown* object) {
  if (object == nullptr) return E_POINTER;
  IQorFX* filter = nullptr;
  if (FAILED(object->QueryInterface(IID_IQorFX, reinterpret_cast<void**>(&filter))) || filter == nullptr) {
    return E_NOINTERFACE;
  }
  if (m_Filter != nullptr) m_Filter->Release();
  m_Filter = filter;
  m_Initialised = false;
  return S_OK;
}

HRESULT CQorFXProp::OnDisconnect() {
  if (m_Filter == nullptr) return E_UNEXPECTED;
  m_Filter->Release();
  m_Filter = nullptr;
  return S_OK;
}

HRESULT CQorFXProp::OnActivate() {
  if (m_Filter != nullptr) m_Filter->GetEffects(&m_Settings);
  m_Initialised = true;
  return S_OK;
}

HRESULT CQorFXProp::OnDeactivate() {
  m_Initialised = false;
  return S_OK;
}

HRESULT CQorFXProp::OnApplyChanges() {
  if (m_Filter != nullptr) m_Filter->SetEffects(&m_Settings);
  return S_OK;
}

INT_PTR CQorFXProp::OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND) return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
  // SetDirty tells the site as well.
  if (m_Initialised) SetDirty();
  return 1;
}

}  // namespace qor
