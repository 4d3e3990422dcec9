// The property page base over the dialog and title that this program carries: activation in a real window, the
// dirty mark and what the site is told.
#include <windows.h>

#include <ocidl.h>

#include <gtest/gtest.h>

#include <string>

#include "test_filters.h"
#include "videofilter/directshow/base/property_page.h"

namespace qor::testing_graph {
namespace {

// Resource identifiers handed to the base's constructor. The dialog and the title string must
// exist under these numbers in the program's own resources: the first test expects the title "Test
// Page", not the name L"page" given beside them.
constexpr int kDialog = 101;
constexpr int kTitle = 1;

// A page for filters: connects to an IBaseFilter and marks itself changed on any command once active.
class FilterPage : public CBasePropertyPage {
 public:
  FilterPage() : CBasePropertyPage(L"page", nullptr, kDialog, kTitle) {}

  // Public so that the tests can compare how often the base called each hook with the calls they
  // made on the interface.
  int m_Connects = 0, m_Disconnects = 0, m_Activations = 0, m_Deactivations = 0, m_Applied = 0;

 protected:
  // Only an accepted object is counted. The reference taken here is dropped on return, since the
  // page needs to know only that the interface exists.
  HRESULT OnConnect(IUnknown* object) override {
    ComRef<IBaseFilter> filter;
    if (FAILED(object->QueryInterface(IID_IBaseFilter, filter.PutVoid()))) return E_NOINTERFACE;
    ++m_Connects;
    return S_OK;
  }
  HRESULT OnDisconnect() override {
    ++m_Disconnects;
    return S_OK;
  }
  HRESULT OnActivate() override {
    ++m_Activations;
    m_Active = true;
    return S_OK;
  }
  HRESULT OnDeactivate() override {
    ++m_Deactivations;
    m_Active = false;
    return S_OK;
  }
  HRESULT OnApplyChanges() override {
    ++m_Applied;
    return S_OK;
  }
  // A command is consumed in either state, but marks the page dirty only between OnActivate and
  // OnDeactivate, so one that arrives while the dialog is being set up leaves the page clean.
  INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) {
      if (m_Active) SetDirty();
      return 1;
    }
    return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
  }

 private:
  bool m_Active = false;
};

// Records what the page reports. It is a member of the fixture, not a heap object, so Release only
// counts and never deletes.
class Site : public IPropertyPageSite {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
      *object = static_cast<IPropertyPageSite*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_References; }
  HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override {
    m_Status.push_back(flags);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* locale) override {
    *locale = LOCALE_USER_DEFAULT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** container) override {
    *container = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

  // Starts at 1 for the fixture's own hold; a page that gives back every reference it took leaves
  // it at 1 again.
  ULONG m_References = 1;
  std::vector<DWORD> m_Status;
};

class PropertyPage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Created without WS_VISIBLE, so the frame stays hidden while the page is activated in it.
    m_Parent = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 600, 500, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(m_Parent, nullptr);
    m_Page = new FilterPage;
    m_Reference = ComRef<IPropertyPage>(static_cast<IPropertyPage*>(m_Page));
  }
  // Runs even when an assertion in SetUp failed, hence the null check. The page is released while
  // its parent window, COM and the site member still exist.
  void TearDown() override {
    m_Reference.Reset();
    if (m_Parent != nullptr) DestroyWindow(m_Parent);
    CoUninitialize();
  }

  Watchdog m_Watchdog;
  HWND m_Parent = nullptr;
  // Gives access to the counters only; m_Reference is what TearDown releases.
  FilterPage* m_Page = nullptr;
  ComRef<IPropertyPage> m_Reference;
  Site m_Site;
};

TEST_F(PropertyPage, GivesItsTitleAndTheSizeOfItsDialog) {
  PROPPAGEINFO info{};
  ASSERT_EQ(m_Reference->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::wstring(info.pszTitle), L"Test Page");
  // 164 x 159 dialog units: four horizontal units make a character's width, eight vertical ones its height.
  const LONG units = GetDialogBaseUnits();
  EXPECT_GT(info.size.cx, 0);
  EXPECT_GT(info.size.cy, 0);
  // The dialog's own font sets its units, so only the order of magnitude is the system's.
  EXPECT_LT(info.size.cx, 2 * 164 * LOWORD(units) / 4 + 1);
  // With a base width of 8, 164 units come to 328 pixels, and the accepted widths lie above 164
  // and below 657.
  EXPECT_GT(info.size.cx, 164 * LOWORD(units) / 8);
  EXPECT_EQ(info.pszHelpFile, nullptr);
  // The title comes from the COM task allocator and is the caller's to free.
  CoTaskMemFree(info.pszTitle);
  EXPECT_EQ(m_Reference->GetPageInfo(nullptr), E_POINTER);
}

TEST_F(PropertyPage, ActivatesInAWindowAndAppliesOnlyWhatChanged) {
  // Connecting needs an object with the interface that the page shows.
  PushSource* source = nullptr;
  ComRef<IBaseFilter> filter = Make(source, 1);
  // The site doubles as an object without IBaseFilter: its QueryInterface fails, OnConnect
  // refuses, and SetObjects hands that result back.
  IUnknown* notFilter = static_cast<IUnknown*>(static_cast<IPropertyPageSite*>(&m_Site));
  EXPECT_EQ(m_Reference->SetObjects(1, &notFilter), E_NOINTERFACE);
  EXPECT_EQ(m_Reference->Apply(), E_UNEXPECTED);
  IUnknown* object = filter.Get();
  ASSERT_EQ(m_Reference->SetObjects(1, &object), S_OK);
  ASSERT_EQ(m_Reference->SetPageSite(&m_Site), S_OK);
  // A second site is refused while one is set; passing null, as at the end, clears it first.
  EXPECT_EQ(m_Reference->SetPageSite(&m_Site), E_UNEXPECTED);

  EXPECT_EQ(m_Reference->Show(SW_SHOW), E_UNEXPECTED);  // Nothing to show before activation.
  const RECT place{10, 20, 310, 270};
  ASSERT_EQ(m_Reference->Activate(m_Parent, &place, FALSE), S_OK);
  EXPECT_EQ(m_Reference->Activate(m_Parent, &place, FALSE), E_UNEXPECTED);
  EXPECT_EQ(m_Page->m_Activations, 1);
  // The frame has no other children, so its first child is the page's dialog.
  HWND page = GetWindow(m_Parent, GW_CHILD);
  ASSERT_NE(page, nullptr);
  RECT bounds{};
  GetWindowRect(page, &bounds);
  // GetWindowRect answers in screen coordinates, while the place was given in the parent's client
  // area. Mapping both corners makes them comparable: left 10, top 20, width 310 - 10 = 300.
  MapWindowPoints(nullptr, m_Parent, reinterpret_cast<POINT*>(&bounds), 2);
  EXPECT_EQ(bounds.left, 10);
  EXPECT_EQ(bounds.top, 20);
  EXPECT_EQ(bounds.right - bounds.left, 300);
  // A child of a hidden window never counts as visible, so visibility is demanded only if the
  // frame itself is visible.
  EXPECT_TRUE(IsWindowVisible(page) || !IsWindowVisible(m_Parent));
  EXPECT_EQ(m_Reference->Show(SW_MAXIMIZE), E_INVALIDARG);

  // Applying while clean does not call the page; a command makes it dirty and tells the site.
  EXPECT_EQ(m_Reference->IsPageDirty(), S_FALSE);
  EXPECT_EQ(m_Reference->Apply(), S_OK);
  EXPECT_EQ(m_Page->m_Applied, 0);
  // SendMessageW returns only after the page has handled the command, so the dirty mark and the
  // site's record can be checked at once.
  SendMessageW(page, WM_COMMAND, 0, 0);
  EXPECT_EQ(m_Reference->IsPageDirty(), S_OK);
  // Comparing the whole list also shows that activation sent no status of its own.
  EXPECT_EQ(m_Site.m_Status, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});
  EXPECT_EQ(m_Reference->Apply(), S_OK);
  EXPECT_EQ(m_Page->m_Applied, 1);
  EXPECT_EQ(m_Reference->IsPageDirty(), S_FALSE);

  ASSERT_EQ(m_Reference->Deactivate(), S_OK);
  EXPECT_FALSE(IsWindow(page));
  EXPECT_EQ(m_Reference->Deactivate(), E_UNEXPECTED);
  EXPECT_EQ(m_Page->m_Deactivations, 1);
  EXPECT_EQ(m_Reference->SetObjects(0, nullptr), S_OK);
  // Still 1, because the refused object was never counted.
  EXPECT_EQ(m_Page->m_Connects, 1);
  EXPECT_EQ(m_Page->m_Disconnects, 1);
  EXPECT_EQ(m_Reference->SetPageSite(nullptr), S_OK);
  EXPECT_EQ(m_Site.m_References, 1u);
}

}  // namespace
}  // namespace qor::testing_graph
