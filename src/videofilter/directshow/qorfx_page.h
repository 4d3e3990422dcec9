// The filter's property page: an empty dialog that reads the effect list when it opens and writes the same record
// back when the user applies.
#pragma once

#include "videofilter/directshow/base/property_page.h"
#include "videofilter/directshow/qorfx.h"

namespace qor {

/// Resource numbers of the page in the module.
inline constexpr int kPageDialogId = 101;
inline constexpr int kPageTitleId = 1;

class CQorFXProp : public CBasePropertyPage {
 public:
  /// The class factory's creation: null with E_OUTOFMEMORY when memory runs out.
  static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);

  explicit CQorFXProp(IUnknown* outer);
  ~CQorFXProp() override;

 protected:
  /// E_NOINTERFACE for an object that is not the filter.
  HRESULT OnConnect(IUnknown* object) override;
  /// E_UNEXPECTED when not connected.
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;
  /// Any command of the open page marks it changed.
  INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  bool m_Initialised = false;
  IQorFX* m_Filter = nullptr;
  EffectSettings m_Settings{};
};

}  // namespace qor
