// A property page shown from a dialog resource of the module.
#pragma once

#include <windows.h>

#include <ocidl.h>

#include "videofilter/directshow/base/com_object.h"

namespace qor {

/// IPropertyPage over dialog resource `dialogId` and title string `titleId` of `ModuleInstance`. The subclass
/// connects to the object whose properties it shows and handles the dialog's messages.
class CBasePropertyPage : public CUnknown, public IPropertyPage {
 public:
  CBasePropertyPage(const wchar_t* name, IUnknown* outer, int dialogId, int titleId);
  ~CBasePropertyPage() override;

  QOR_DELEGATING_UNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

  /// Null releases the site; a second site without releasing the first is E_UNEXPECTED.
  HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
  /// Creates the dialog as a child of `parent` within `rect`, then OnActivate. E_UNEXPECTED when already active,
  /// E_OUTOFMEMORY when the dialog cannot be made.
  HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  /// OnDeactivate, then destroys the dialog. E_UNEXPECTED when not active.
  HRESULT STDMETHODCALLTYPE Deactivate() override;
  /// The title and the dialog's size in pixels, with no help.
  HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
  /// One object or more: OnConnect with the first (after OnDisconnect of an earlier one); none: OnDisconnect.
  HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT STDMETHODCALLTYPE Show(UINT command) override;
  HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
  HRESULT STDMETHODCALLTYPE IsPageDirty() override;
  /// OnApplyChanges when dirty; S_OK clears the dirty mark. E_UNEXPECTED without an object or a site.
  HRESULT STDMETHODCALLTYPE Apply() override;
  HRESULT STDMETHODCALLTYPE Help(LPCOLESTR helpDirectory) override;
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;

 protected:
  virtual HRESULT OnConnect(IUnknown* object);
  virtual HRESULT OnDisconnect();
  virtual HRESULT OnActivate();
  virtual HRESULT OnDeactivate();
  virtual HRESULT OnApplyChanges();
  /// A message of the dialog; the result is the dialog procedure's. By default nothing is handled (0).
  virtual INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  /// Marks the page changed and tells the site.
  void SetDirty();
  bool IsDirty() const { return m_Dirty; }
  IPropertyPageSite* PageSite() const { return m_Site.Get(); }
  HWND Window() const { return m_Window; }

 private:
  static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  int m_DialogId;
  int m_TitleId;
  ComRef<IPropertyPageSite> m_Site;
  HWND m_Window = nullptr;
  bool m_Dirty = false;
  bool m_HasObject = false;
};

}  // namespace qor
