#include "videofilter/directshow/automation_client.h"

#include <oleauto.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "image/dib_windows.h"

namespace qor {
namespace {

constexpr LCID kLocale = LOCALE_SYSTEM_DEFAULT;

DISPID FindMember(IDispatch* server, const wchar_t* name) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(server->GetIDsOfNames(IID_NULL, names, 1, kLocale, &id))) return DISPID_UNKNOWN;
  return id;
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// A copy of any bitmap as a new DIB section of its size and depth; null when GDI refuses.
HBITMAP CopyToDIBSection(HBITMAP source) {
  BITMAP description{};
  if (GetObjectW(source, sizeof description, &description) != sizeof description) return nullptr;
  const int bits = description.bmBitsPixel * description.bmPlanes;
  if (description.bmWidth <= 0 || description.bmHeight <= 0 || bits <= 0 || bits > 32) return nullptr;
  const int colours = bits <= 8 ? 1 << bits : 0;
  std::vector<std::uint8_t> infoBytes(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * static_cast<std::size_t>(colours));
  auto* info = reinterpret_cast<BITMAPINFO*>(infoBytes.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = description.bmWidth;
  info->bmiHeader.biHeight = description.bmHeight;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<WORD>(bits);
  info->bmiHeader.biCompression = BI_RGB;
  const std::size_t stride =
      ((static_cast<std::size_t>(bits) * static_cast<std::size_t>(description.bmWidth) + 31) >> 5) * 4;
  const std::size_t bytes = stride * static_cast<std::size_t>(description.bmHeight);
  std::vector<std::uint8_t> pixels(bytes);
  HDC context = CreateCompatibleDC(nullptr);
  if (context == nullptr) return nullptr;
  const int rows =
      GetDIBits(context, source, 0, static_cast<UINT>(description.bmHeight), pixels.data(), info, DIB_RGB_COLORS);
  HBITMAP copy = nullptr;
  void* copyBits = nullptr;
  if (rows == description.bmHeight) copy = CreateDIBSection(context, info, DIB_RGB_COLORS, &copyBits, nullptr, 0);
  DeleteDC(context);
  if (copy == nullptr || copyBits == nullptr) {
    if (copy != nullptr) DeleteObject(copy);
    return nullptr;
  }
  std::memcpy(copyBits, pixels.data(), bytes);
  return copy;
}

HRESULT Invoke(IDispatch* server, DISPID member, WORD flags, DISPPARAMS& parameters, VARIANT* result) {
  EXCEPINFO exception{};
  UINT badArgument = 0;
  const HRESULT hr = server->Invoke(member, IID_NULL, kLocale, flags, &parameters, result, &exception, &badArgument);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return hr;
}

}  // namespace

std::wstring ExternalServerProgId(const std::wstring& serverName) {
  return serverName.empty() ? std::wstring(L"QorFilter") : L"QorFilter." + serverName;
}

HRESULT PutDispatchProperty(IDispatch* server, DISPID member, VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  if (server == nullptr) return E_INVALIDARG;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS parameters = {value, &named, 1, 1};
  const VARTYPE type = value->vt;
  if (type == VT_DISPATCH || type == VT_UNKNOWN || (type & (VT_ARRAY | VT_BYREF)) != 0) {
    if (SUCCEEDED(Invoke(server, member, DISPATCH_PROPERTYPUTREF, parameters, nullptr))) return S_OK;
  }
  return Invoke(server, member, DISPATCH_PROPERTYPUT, parameters, nullptr);
}

HRESULT SetProgressNotifyTarget(IDispatch* server, HWND window, UINT message) {
  if (server == nullptr) return E_FAIL;
  const DISPID member = FindMember(server, L"SetProgressNotifyWindowAndMessage");
  if (member == DISPID_UNKNOWN) return S_OK;
  VARIANT arguments[2];
  // Arguments go in reverse order: the message last.
  VariantInit(&arguments[0]);
  arguments[0].vt = VT_I4;
  arguments[0].lVal = static_cast<LONG>(message);
  VariantInit(&arguments[1]);
  arguments[1].vt = VT_I4;
  arguments[1].lVal = static_cast<LONG>(reinterpret_cast<std::intptr_t>(window));
  DISPPARAMS parameters = {arguments, nullptr, 2, 0};
  return Invoke(server, member, DISPATCH_METHOD, parameters, nullptr);
}

HRESULT CAutomationFilterClient::Run(const std::wstring& serverName, HBITMAP* bitmap, const std::wstring& arguments,
                                     HWND notifyWindow) {
  if (bitmap == nullptr) return E_POINTER;
  CLSID server{};
  if (FAILED(CLSIDFromProgID(ExternalServerProgId(serverName).c_str(), &server))) return E_FAIL;
  ComRef<IDispatch> dispatch;
  if (FAILED(CoCreateInstance(server, nullptr, CLSCTX_ALL, IID_IDispatch, dispatch.PutVoid())) || !dispatch) {
    return E_FAIL;
  }
  const DISPID in = FindMember(dispatch.Get(), L"InBitmap");
  const DISPID out = FindMember(dispatch.Get(), L"OutBitmap");
  const DISPID run = FindMember(dispatch.Get(), L"Run");
  if (in == DISPID_UNKNOWN || out == DISPID_UNKNOWN || run == DISPID_UNKNOWN) return E_FAIL;
  if (notifyWindow != nullptr) SetProgressNotifyTarget(dispatch.Get(), notifyWindow, kProgressNotifyMessage);
  // Held for Cancel while the server works; let go of on every way out.
  {
    const std::lock_guard lock(m_Lock);
    m_Server = dispatch;
  }
  struct Release {
    CAutomationFilterClient& Client;
    ~Release() {
      const std::lock_guard lock(Client.m_Lock);
      Client.m_Server.Reset();
    }
  } release{*this};

  VARIANT handle;
  VariantInit(&handle);
  handle.vt = VT_I4;
  // Bitmap handles are 32-bit values that the system sign-extends: the low half names the object.
  handle.lVal = static_cast<LONG>(reinterpret_cast<std::intptr_t>(*bitmap));
  HRESULT hr = PutDispatchProperty(dispatch.Get(), in, &handle);
  if (FAILED(hr)) return hr;

  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocStringLen(arguments.data(), static_cast<UINT>(arguments.size()));
  if (text.bstrVal == nullptr) return E_OUTOFMEMORY;
  DISPPARAMS runParameters = {&text, nullptr, 1, 0};
  hr = Invoke(dispatch.Get(), run, DISPATCH_METHOD, runParameters, nullptr);
  VariantClear(&text);
  // Only a run that says it is done gives a picture; S_FALSE, say, means the server declined.
  if (hr != S_OK) return hr;

  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  if (FAILED(Invoke(dispatch.Get(), out, DISPATCH_PROPERTYGET, none, &result))) return S_FALSE;
  std::intptr_t value = 0;
  if (SUCCEEDED(VariantChangeType(&result, &result, 0, VT_I8))) value = static_cast<std::intptr_t>(result.llVal);
  VariantClear(&result);
  if (value == 0) return S_FALSE;
  // The low 32 bits, sign-extended, as the server's put took them.
  HBITMAP produced = reinterpret_cast<HBITMAP>(static_cast<std::intptr_t>(static_cast<std::int32_t>(value)));
  HBITMAP copy = CopyToDIBSection(produced);
  if (copy == nullptr) return E_FAIL;
  *bitmap = copy;
  return S_OK;
}

HRESULT CAutomationFilterClient::Cancel() {
  ComRef<IDispatch> server;
  {
    const std::lock_guard lock(m_Lock);
    server = m_Server;
  }
  if (!server) return S_OK;
  const DISPID cancel = FindMember(server.Get(), L"Cancel");
  if (cancel == DISPID_UNKNOWN) return S_OK;
  VARIANT one;
  VariantInit(&one);
  one.vt = VT_I4;
  one.lVal = 1;
  PutDispatchProperty(server.Get(), cancel, &one);
  return S_OK;
}

HRESULT RunExternalFilter(CAutomationFilterClient& client, const std::wstring& serverName, HBITMAP* bitmap,
                          const std::wstring& arguments, HWND notifyWindow) {
  return client.Run(serverName, bitmap, arguments, notifyWindow);
}

HRESULT CancelExternalFilter(CAutomationFilterClient& client) { return client.Cancel(); }

DIBHandle ApplyExternalFilter(const DIBHandle& frame, const ExternalFilterCopy& block) {
  if (!frame) return {};
  HBITMAP input = CreateDIBSectionOf(*frame);
  if (input == nullptr) return {};
  HBITMAP bitmap = input;
  // The streaming thread is the upstream filter's, which may not have joined COM.
  const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CAutomationFilterClient client;
  const HRESULT hr = RunExternalFilter(client, Widen(block.ServerName), &bitmap, Widen(block.Arguments), nullptr);
  if (SUCCEEDED(joined)) CoUninitialize();
  DeleteObject(input);
  if (hr != S_OK || bitmap == input) return {};
  return GetDIBFromBitmap(bitmap);
}

}  // namespace qor
