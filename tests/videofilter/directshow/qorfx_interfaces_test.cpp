// The registered filter's interfaces outside a stream: null pointers, the stored settings, the types its input takes
// and its output offers, persistence, and its property page in a window.
#include <windows.h>

#include <ocidl.h>
#include <strmif.h>

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qorfx_module_test.h"

namespace qor::testing_graph {
namespace {

class QorFXInterfaces : public RegisteredModule {
 protected:
  void SetUp() override {
    RegisteredModule::SetUp();
    if (HasFatalFailure()) return;
    m_Filter = NewFilter();
    ASSERT_TRUE(m_Filter);
    ASSERT_EQ(m_Filter->QueryInterface(IID_IQorFX, m_Effects.PutVoid()), S_OK);
    ASSERT_EQ(m_Filter->QueryInterface(IID_IResize, m_Resize.PutVoid()), S_OK);
    ASSERT_EQ(m_Filter->QueryInterface(IID_IQorRotateTransform, m_Rotate.PutVoid()), S_OK);
    ASSERT_EQ(m_Filter->QueryInterface(IID_IQorBorder, m_Border.PutVoid()), S_OK);
    ASSERT_EQ(m_Filter->QueryInterface(IID_IQorTimeStamp, m_Stamp.PutVoid()), S_OK);
    ASSERT_EQ(m_Filter->FindPin(L"Input", m_Input.Put()), S_OK);
  }
  void TearDown() override {
    m_Input.Reset();
    m_Effects.Reset();
    m_Resize.Reset();
    m_Rotate.Reset();
    m_Border.Reset();
    m_Stamp.Reset();
    m_Filter.Reset();
    RegisteredModule::TearDown();
  }

  ComRef<IBaseFilter> m_Filter;
  ComRef<IQorFX> m_Effects;
  ComRef<IResize> m_Resize;
  ComRef<IQorRotateTransform> m_Rotate;
  ComRef<IQorBorder> m_Border;
  ComRef<IQorTimeStamp> m_Stamp;
  ComRef<IPin> m_Input;
};

TEST_F(QorFXInterfaces, NullPointersGiveEPointer) {
  EXPECT_EQ(m_Filter->QueryInterface(IID_IQorFX, nullptr), E_POINTER);
  EXPECT_EQ(m_Effects->GetEffects(nullptr), E_POINTER);
  EXPECT_EQ(m_Effects->SetEffects(nullptr), E_POINTER);
  int a = 0;
  LONG mode = 0;
  EXPECT_EQ(m_Resize->get_Size(nullptr, &a, &mode), E_POINTER);
  EXPECT_EQ(m_Resize->get_Size(&a, &a, nullptr), E_POINTER);
  EXPECT_EQ(m_Resize->get_InputSize(&a, nullptr), E_POINTER);
  EXPECT_EQ(m_Resize->put_MediaType(nullptr), E_POINTER);
  EXPECT_EQ(m_Rotate->GetCurrentImage(nullptr, nullptr), E_POINTER);
  double d = 0;
  EXPECT_EQ(m_Border->GetBorderColor(nullptr), E_POINTER);
  EXPECT_EQ(m_Border->GetBorderSize(&d, nullptr), E_POINTER);
  EXPECT_EQ(m_Stamp->SetFont(nullptr), E_POINTER);
  EXPECT_EQ(m_Stamp->GetFont(nullptr), E_POINTER);
  EXPECT_EQ(m_Stamp->GetEnabled(nullptr), E_POINTER);
  EXPECT_EQ(m_Stamp->GetBackColor(nullptr), E_POINTER);
  EXPECT_EQ(m_Stamp->GetTextColor(nullptr), E_POINTER);
  EXPECT_EQ(m_Stamp->GetTransparent(nullptr), E_POINTER);
  EXPECT_EQ(m_Stamp->GetPosition(nullptr), E_POINTER);
  ComRef<ISpecifyPropertyPages> pages;
  ASSERT_EQ(m_Filter->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid()), S_OK);
  EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
}

TEST_F(QorFXInterfaces, KeepsWhatIsSetAndResetsTheTimeStamp) {
  EffectStep steps[2] = {{kEffectNegative, nullptr}, {kEffectPencil, nullptr}};
  const EffectSettings list = {2, steps, 35};
  ASSERT_EQ(m_Effects->SetEffects(&list), S_OK);
  EffectSettings back{};
  ASSERT_EQ(m_Effects->GetEffects(&back), S_OK);
  EXPECT_EQ(back.Count, 2);
  EXPECT_EQ(back.Steps, steps);  // The caller's array, not a copy.
  EXPECT_EQ(back.UnprocessedPercent, 35);

  ASSERT_EQ(m_Resize->put_Size(480, 640, kResizeLetterbox), S_OK);
  int height = 0, width = 0;
  LONG mode = -1;
  ASSERT_EQ(m_Resize->get_InputSize(&height, &width), S_OK);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(width, 640);
  ASSERT_EQ(m_Resize->get_Size(&height, &width, &mode), S_OK);
  EXPECT_EQ(mode, kResizeLetterbox);

  // A type of 32-bit pixels is refused and leaves the target.
  MediaType rgb32 = Rgb24Type();
  rgb32.Get().subtype = MEDIASUBTYPE_RGB32;
  reinterpret_cast<VIDEOINFOHEADER*>(rgb32.Get().pbFormat)->bmiHeader.biBitCount = 32;
  EXPECT_EQ(m_Resize->put_MediaType(&rgb32.Get()), VFW_E_TYPE_NOT_ACCEPTED);
  ASSERT_EQ(m_Resize->get_InputSize(&height, &width), S_OK);
  EXPECT_EQ(width, 640);
  MediaType target = Rgb24Type();
  reinterpret_cast<VIDEOINFOHEADER*>(target.Get().pbFormat)->bmiHeader.biWidth = 33;
  reinterpret_cast<VIDEOINFOHEADER*>(target.Get().pbFormat)->bmiHeader.biHeight = -17;
  EXPECT_EQ(m_Resize->put_MediaType(&target.Get()), S_OK);
  ASSERT_EQ(m_Resize->get_InputSize(&height, &width), S_OK);
  EXPECT_EQ(width, 33);
  EXPECT_EQ(height, 17);

  ASSERT_EQ(m_Border->SetBorderColor(0x00102030), S_OK);
  ASSERT_EQ(m_Border->SetBorderSize(0.25, 0.5), S_OK);
  COLORREF colour = 0;
  double fx = 0, fy = 0;
  ASSERT_EQ(m_Border->GetBorderColor(&colour), S_OK);
  ASSERT_EQ(m_Border->GetBorderSize(&fx, &fy), S_OK);
  EXPECT_EQ(colour, 0x00102030u);
  EXPECT_EQ(fx, 0.25);
  EXPECT_EQ(fy, 0.5);

  LOGFONTA font{};
  font.lfHeight = -13;
  font.lfWeight = FW_BOLD;
  std::strcpy(font.lfFaceName, "Tahoma");
  ASSERT_EQ(m_Stamp->SetFont(&font), S_OK);
  ASSERT_EQ(m_Stamp->SetPosition(3), S_OK);
  ASSERT_EQ(m_Stamp->SetTextColor(0x000000FF), S_OK);
  ASSERT_EQ(m_Stamp->SetTransparent(1), S_OK);
  LOGFONTA fontBack{};
  ASSERT_EQ(m_Stamp->GetFont(&fontBack), S_OK);
  EXPECT_EQ(std::memcmp(&font, &fontBack, sizeof font), 0);
  ASSERT_EQ(m_Stamp->Reset(), S_OK);
  int position = 0, transparent = 1, enabled = 1;
  COLORREF text = 0, backColour = 1;
  ASSERT_EQ(m_Stamp->GetPosition(&position), S_OK);
  ASSERT_EQ(m_Stamp->GetTextColor(&text), S_OK);
  ASSERT_EQ(m_Stamp->GetBackColor(&backColour), S_OK);
  ASSERT_EQ(m_Stamp->GetTransparent(&transparent), S_OK);
  ASSERT_EQ(m_Stamp->GetEnabled(&enabled), S_OK);
  EXPECT_EQ(position, 6);
  EXPECT_EQ(text, 0x00FFFFFFu);
  EXPECT_EQ(backColour, 0u);
  EXPECT_EQ(transparent, 0);
  EXPECT_EQ(enabled, 0);
  ASSERT_EQ(m_Stamp->GetFont(&fontBack), S_OK);
  EXPECT_EQ(fontBack.lfFaceName[0], '\0');

  // Without a connected input there is no frame to give.
  int size = 0;
  EXPECT_EQ(m_Rotate->GetCurrentImage(&size, nullptr), E_FAIL);
}

// A 24-bit type of the source's frame in the format block of `format`, `shortBy` bytes shorter than its record.
MediaType TypeWithFormat(const GUID& format, ULONG recordBytes, bool second, int shortBy = 0) {
  MediaType type = Rgb24Type();
  const BITMAPINFOHEADER header = reinterpret_cast<const VIDEOINFOHEADER*>(type.Get().pbFormat)->bmiHeader;
  BYTE* block = type.AllocFormat(recordBytes - static_cast<ULONG>(shortBy));
  std::vector<BYTE> whole(recordBytes);
  if (second) {
    reinterpret_cast<VIDEOINFOHEADER2*>(whole.data())->bmiHeader = header;
  } else {
    reinterpret_cast<VIDEOINFOHEADER*>(whole.data())->bmiHeader = header;
  }
  std::memcpy(block, whole.data(), recordBytes - static_cast<ULONG>(shortBy));
  type.Get().formattype = format;
  return type;
}

TEST_F(QorFXInterfaces, TheInputTakesRGB24InEveryVideoFormatBlockAndNothingElse) {
  struct Case {
    const char* Name;
    MediaType Type;
    HRESULT Expected;
  };
  MediaType rgb32 = Rgb24Type();
  rgb32.Get().subtype = MEDIASUBTYPE_RGB32;
  MediaType bitfields = Rgb24Type();
  reinterpret_cast<VIDEOINFOHEADER*>(bitfields.Get().pbFormat)->bmiHeader.biCompression = BI_BITFIELDS;
  MediaType zeroSize = Rgb24Type();
  reinterpret_cast<VIDEOINFOHEADER*>(zeroSize.Get().pbFormat)->bmiHeader.biSizeImage = 0;
  const Case cases[] = {
      {"video info", Rgb24Type(), S_OK},
      {"image size 0", zeroSize, S_OK},
      {"video info 2", TypeWithFormat(FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), true), S_OK},
      {"MPEG-1", TypeWithFormat(FORMAT_MPEGVideo, sizeof(MPEG1VIDEOINFO), false), S_OK},
      {"MPEG-2", TypeWithFormat(FORMAT_MPEG2Video, sizeof(MPEG2VIDEOINFO), true), S_OK},
      {"short video info", TypeWithFormat(FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), false, 1), S_FALSE},
      {"short video info 2", TypeWithFormat(FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), true, 1), S_FALSE},
      {"short MPEG-1", TypeWithFormat(FORMAT_MPEGVideo, sizeof(MPEG1VIDEOINFO), false, 1), S_FALSE},
      {"short MPEG-2", TypeWithFormat(FORMAT_MPEG2Video, sizeof(MPEG2VIDEOINFO), true, 1), S_FALSE},
      {"32-bit", rgb32, S_FALSE},
      {"bit fields", bitfields, S_FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(m_Input->QueryAccept(&c.Type.Get()), c.Expected) << c.Name;
}

TEST_F(QorFXInterfaces, OffersOneTypeOnceTheInputIsConnected) {
  ComRef<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid()),
            S_OK);
  PushSource* source = nullptr;
  ComRef<IBaseFilter> sourceFilter = Make(source, 1);
  ASSERT_EQ(graph->AddFilter(sourceFilter.Get(), L"source"), S_OK);
  ASSERT_EQ(graph->AddFilter(m_Filter.Get(), kQorFXFilterName), S_OK);
  ComRef<IPin> output;
  ASSERT_EQ(m_Filter->FindPin(L"Output", output.Put()), S_OK);
  AM_MEDIA_TYPE* offered = nullptr;
  {
    ComRef<IEnumMediaTypes> early;
    ASSERT_EQ(output->EnumMediaTypes(early.Put()), S_OK);
    EXPECT_NE(early->Next(1, &offered, nullptr), S_OK) << "nothing to offer before the input connects";
  }
  ASSERT_EQ(graph->ConnectDirect(&source->Pin(), m_Input.Get(), nullptr), S_OK);
  ComRef<IEnumMediaTypes> types;
  ASSERT_EQ(output->EnumMediaTypes(types.Put()), S_OK);
  ASSERT_EQ(types->Next(1, &offered, nullptr), S_OK);
  EXPECT_TRUE(IsSameMediaType(*offered, Rgb24Type().Get()));
  DeleteMediaType(offered);
  EXPECT_EQ(types->Next(1, &offered, nullptr), S_FALSE);
  types.Reset();
  output.Reset();
  graph->RemoveFilter(sourceFilter.Get());
  graph->RemoveFilter(m_Filter.Get());
}

TEST_F(QorFXInterfaces, PersistsOnlyTheVersionAndNamesItsPage) {
  ComRef<IPersistStream> persist;
  ASSERT_EQ(m_Filter->QueryInterface(IID_IPersistStream, persist.PutVoid()), S_OK);
  CLSID clsid{};
  ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_QorFX));
  ULARGE_INTEGER size{};
  ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 536u);
  ComRef<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
  ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
  STATSTG stat{};
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 24u);

  ComRef<ISpecifyPropertyPages> specify;
  ASSERT_EQ(m_Filter->QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid()), S_OK);
  CAUUID pages{};
  ASSERT_EQ(specify->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_TRUE(IsEqualCLSID(pages.pElems[0], CLSID_QorFXProp));
  CoTaskMemFree(pages.pElems);
}

class CountingSite : public IPropertyPageSite {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
      *object = static_cast<IPropertyPageSite*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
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
  std::vector<DWORD> m_Status;
};

TEST_F(QorFXInterfaces, ThePageActivatesInAWindowAndWritesBackTheListItRead) {
  ComRef<IPropertyPage> page;
  ASSERT_EQ(CoCreateInstance(CLSID_QorFXProp, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.PutVoid()), S_OK);
  CountingSite site;
  ASSERT_EQ(page->SetPageSite(&site), S_OK);
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  ASSERT_EQ(page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"QorFX");
  EXPECT_GT(info.size.cx, 0);
  CoTaskMemFree(info.pszTitle);
  CoTaskMemFree(info.pszDocString);
  CoTaskMemFree(info.pszHelpFile);

  // An object that is not the filter is refused.
  CountingSite other;
  IUnknown* wrong[] = {&other};
  EXPECT_EQ(page->SetObjects(1, wrong), E_NOINTERFACE);

  EffectStep steps[1] = {{kEffectNegative, nullptr}};
  const EffectSettings list = {1, steps, 20};
  ASSERT_EQ(m_Effects->SetEffects(&list), S_OK);
  IUnknown* objects[] = {m_Filter.Get()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  HWND parent =
      CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  const RECT rect = {0, 0, 300, 300};
  ASSERT_EQ(page->Activate(parent, &rect, FALSE), S_OK);
  HWND dialog = GetWindow(parent, GW_CHILD);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  SendMessageW(dialog, WM_COMMAND, 0, 0);
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_EQ(site.m_Status, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});

  // The host changed the list meanwhile; applying writes back the record that the page read.
  const EffectSettings none = {0, nullptr, 0};
  ASSERT_EQ(m_Effects->SetEffects(&none), S_OK);
  ASSERT_EQ(page->Apply(), S_OK);
  EffectSettings back{};
  ASSERT_EQ(m_Effects->GetEffects(&back), S_OK);
  EXPECT_EQ(back.Count, 1);
  EXPECT_EQ(back.Steps, steps);
  EXPECT_EQ(back.UnprocessedPercent, 20);

  ASSERT_EQ(page->Deactivate(), S_OK);
  ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
  ASSERT_EQ(page->SetPageSite(nullptr), S_OK);
  DestroyWindow(parent);
}

}  // namespace
}  // namespace qor::testing_graph
