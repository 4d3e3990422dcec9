// An automation server of external filters for the tests: registered under "QorFilter.TestInvert", it inverts the
// bitmap that it is given, declines, gives nothing back or waits to be cancelled, as its argument text says.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace qor::testing_graph {

// {6c1f3a52-9d47-4b8e-a2f0-3e5d7c9b1aee}
inline constexpr CLSID kServerClass = {0x6c1f3a52, 0x9d47, 0x4b8e, {0xa2, 0xf0, 0x3e, 0x5d, 0x7c, 0x9b, 0x1a, 0xee}};
inline constexpr wchar_t kServerClassText[] = L"{6C1F3A52-9D47-4B8E-A2F0-3E5D7C9B1AEE}";

inline constexpr DISPID kInBitmap = 1;
inline constexpr DISPID kOutBitmap = 2;
inline constexpr DISPID kRun = 3;
inline constexpr DISPID kCancel = 4;

// Inverts every byte of the bitmap it is given, when its argument text is "invert"; with "decline" it does so but
// its run answers S_FALSE; with "wait" its run lasts until it is cancelled; with any other text it gives no bitmap
// back. Each object is used by one call, so it needs no lock.
class InvertingServer final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_References;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      const std::wstring name = names[i];
      ids[i] = name == L"InBitmap"    ? kInBitmap
               : name == L"OutBitmap" ? kOutBitmap
               : name == L"Run"       ? kRun
               : name == L"Cancel"    ? kCancel
                                      : DISPID_UNKNOWN;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (member == kInBitmap && (flags & DISPATCH_PROPERTYPUT) && parameters->cArgs == 1 &&
        parameters->rgvarg[0].vt == VT_I4) {
      m_In = reinterpret_cast<HBITMAP>(static_cast<INT_PTR>(parameters->rgvarg[0].lVal));
      return S_OK;
    }
    if (member == kRun && (flags & DISPATCH_METHOD) && parameters->cArgs == 1 && parameters->rgvarg[0].vt == VT_BSTR) {
      const std::wstring text = parameters->rgvarg[0].bstrVal;
      if (text == L"wait") {
        // Works until it is cancelled (or gives up after a long while).
        s_Waiting = true;
        for (int i = 0; i < 1000 && !m_Cancelled; ++i) Sleep(10);
        s_Waiting = false;
        return m_Cancelled ? E_ABORT : S_OK;
      }
      if (text == L"invert" || text == L"decline") Invert();
      // Declining, the server has made a bitmap all the same, which must not be taken.
      return text == L"decline" ? S_FALSE : S_OK;
    }
    if (member == kCancel && (flags & DISPATCH_PROPERTYPUT) && parameters->cArgs == 1 &&
        parameters->rgvarg[0].vt == VT_I4 && parameters->rgvarg[0].lVal == 1) {
      m_Cancelled = true;
      return S_OK;
    }
    if (member == kOutBitmap && (flags & DISPATCH_PROPERTYGET) && result != nullptr) {
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = static_cast<LONG>(reinterpret_cast<INT_PTR>(m_Out));
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  virtual ~InvertingServer() {
    if (m_Out != nullptr) DeleteObject(m_Out);
  }
  static inline std::atomic<int> s_Runs{0};
  static inline std::atomic<bool> s_Waiting{false};

 private:
  void Invert() {
    DIBSECTION section{};
    if (GetObjectW(m_In, sizeof section, &section) != sizeof section || section.dsBm.bmBits == nullptr) return;
    BITMAPINFO info{};
    info.bmiHeader = section.dsBmih;
    void* bits = nullptr;
    m_Out = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (m_Out == nullptr) return;
    const std::size_t bytes = static_cast<std::size_t>(section.dsBm.bmWidthBytes) * section.dsBm.bmHeight;
    const auto* from = static_cast<const BYTE*>(section.dsBm.bmBits);
    auto* to = static_cast<BYTE*>(bits);
    for (std::size_t i = 0; i < bytes; ++i) to[i] = static_cast<BYTE>(255 - from[i]);
    ++s_Runs;
  }

  std::atomic<ULONG> m_References{1};
  HBITMAP m_In = nullptr;
  HBITMAP m_Out = nullptr;
  std::atomic<bool> m_Cancelled{false};
};

class ServerFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* server = new InvertingServer;
    const HRESULT hr = server->QueryInterface(riid, object);
    server->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// The server made by COM under "QorFilter.TestInvert" while this lives: its identifier in the classes key, and its
// class object for the process.
class RegisteredInvertingServer {
 public:
  // False when the identifier or the class object could not be registered.
  bool Register() {
    if (RegSetKeyValueW(HKEY_CLASSES_ROOT, L"QorFilter.TestInvert\\CLSID", nullptr, REG_SZ, kServerClassText,
                        sizeof kServerClassText) != ERROR_SUCCESS) {
      return false;
    }
    return CoRegisterClassObject(kServerClass, &m_Factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_Cookie) == S_OK;
  }
  ~RegisteredInvertingServer() {
    if (m_Cookie != 0) CoRevokeClassObject(m_Cookie);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"QorFilter.TestInvert");
  }

 private:
  ServerFactory m_Factory;
  DWORD m_Cookie = 0;
};

}  // namespace qor::testing_graph
