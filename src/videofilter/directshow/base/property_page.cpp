#include "videofilter/directshow/base/property_page.h"

#include <cstring>
#include <string>

#include "videofilter/directshow/base/class_factory.h"

namespace qor {

CBasePropertyPage::CBasePropertyPage(const wchar_t* /*name*/, IUnknown* outer, int dialogId, int titleId)
    : CUnknown(outer), m_DialogId(dialogId), m_TitleId(titleId) {}

CBasePropertyPage::~CBasePropertyPage() {
  if (m_Window != nullptr) DestroyWindow(m_Window);
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** object) {
  if (object != nullptr && IsEqualIID(riid, IID_IPropertyPage)) {
    return GetInterface(static_cast<IPropertyPage*>(this), object);
  }
  return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
  if (site != nullptr && m_Site) return E_UNEXPECTED;
  m_Site = ComRef<IPropertyPageSite>(site);
  return S_OK;
}

INT_PTR CALLBACK CBasePropertyPage::DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
  auto* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (page == nullptr) return FALSE;
  try {
    return page->OnReceiveMessage(window, message, wParam, lParam);
  } catch (...) {
    return FALSE;  // No exception may leave a window procedure.
  }
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL /*modal*/) {
  if (rect == nullptr) return E_POINTER;
  if (m_Window != nullptr) return E_UNEXPECTED;
  return Guarded([&]() -> HRESULT {
    m_Window = CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(m_DialogId), parent, &DialogProcedure,
                                  reinterpret_cast<LPARAM>(this));
    if (m_Window == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = OnActivate();
    if (FAILED(hr)) {
      DestroyWindow(m_Window);
      m_Window = nullptr;
      return hr;
    }
    Move(rect);
    return Show(SW_SHOWNORMAL);
  });
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Deactivate() {
  if (m_Window == nullptr) return E_UNEXPECTED;
  return Guarded([&]() -> HRESULT {
    const HRESULT hr = OnDeactivate();
    DestroyWindow(m_Window);
    m_Window = nullptr;
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (info == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const wchar_t* text = nullptr;
    const int length = LoadStringW(ModuleInstance(), static_cast<UINT>(m_TitleId), reinterpret_cast<LPWSTR>(&text), 0);
    const std::wstring title = length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
    const std::size_t bytes = (title.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, title.c_str(), bytes);

    // The dialog's size in pixels is what its template's dialog units come to for its font: make it hidden once.
    SIZE size{0, 0};
    HWND measure =
        CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(m_DialogId), GetDesktopWindow(), &DialogProcedure, 0);
    if (measure != nullptr) {
      RECT bounds{};
      GetWindowRect(measure, &bounds);
      size = {bounds.right - bounds.left, bounds.bottom - bounds.top};
      DestroyWindow(measure);
    }
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = copy;
    info->size = size;
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  return Guarded([&]() -> HRESULT {
    if (count > 0 && (objects == nullptr || objects[0] == nullptr)) return E_POINTER;
    if (m_HasObject) {
      OnDisconnect();
      m_HasObject = false;
    }
    if (count == 0) return S_OK;
    const HRESULT hr = OnConnect(objects[0]);
    m_HasObject = SUCCEEDED(hr);
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Show(UINT command) {
  if (m_Window == nullptr) return E_UNEXPECTED;
  if (command != SW_SHOW && command != SW_SHOWNORMAL && command != SW_HIDE) return E_INVALIDARG;
  ShowWindow(m_Window, static_cast<int>(command));
  InvalidateRect(m_Window, nullptr, TRUE);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Move(LPCRECT rect) {
  if (rect == nullptr) return E_POINTER;
  if (m_Window == nullptr) return E_UNEXPECTED;
  MoveWindow(m_Window, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::IsPageDirty() { return m_Dirty ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Apply() {
  if (!m_HasObject || !m_Site) return E_UNEXPECTED;
  if (!m_Dirty) return S_OK;
  return Guarded([&]() -> HRESULT {
    const HRESULT hr = OnApplyChanges();
    if (hr == S_OK) m_Dirty = false;
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Help(LPCOLESTR /*helpDirectory*/) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CBasePropertyPage::TranslateAccelerator(MSG* /*message*/) { return E_NOTIMPL; }

HRESULT CBasePropertyPage::OnConnect(IUnknown* /*object*/) { return S_OK; }
HRESULT CBasePropertyPage::OnDisconnect() { return S_OK; }
HRESULT CBasePropertyPage::OnActivate() { return S_OK; }
HRESULT CBasePropertyPage::OnDeactivate() { return S_OK; }
HRESULT CBasePropertyPage::OnApplyChanges() { return S_OK; }
INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

void CBasePropertyPage::SetDirty() {
  m_Dirty = true;
  if (m_Site) m_Site->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

}  // namespace qor
