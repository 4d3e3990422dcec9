// The client of external filter servers: automation objects, found by the programmatic identifier
// "QorFilter.<name>", that take a bitmap, run with a text of arguments and give back a bitmap.
//
// A server's members, looked up by name: "InBitmap" (put, VT_I4 bitmap handle), "Run" (method, VT_BSTR arguments),
// "OutBitmap" (get, the handle of the result), and optionally "Cancel" (put, VT_I4 1) and
// "SetProgressNotifyWindowAndMessage" (method, VT_I4 window and VT_I4 message).
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <mutex>
#include <string>

#include "image/dib.h"
#include "videofilter/directshow/base/com_object.h"
#include "videofilter/effect_steps.h"

namespace qor {

/// The message that a server sends to the notify window with its progress: WM_USER + 82.
inline constexpr UINT kProgressNotifyMessage = WM_USER + 82;

/// "QorFilter" and, unless the name is empty, "." and the name.
std::wstring ExternalServerProgId(const std::wstring& serverName);

/// Puts a property with one argument named DISPID_PROPERTYPUT: for objects, arrays and references by reference
/// first (DISPATCH_PROPERTYPUTREF), and by value when that is not it. E_POINTER for a null value, E_INVALIDARG for a
/// null server.
HRESULT PutDispatchProperty(IDispatch* server, DISPID member, VARIANT* value);

/// Tells the server where to send its progress. E_FAIL for a null server; S_OK without a call for a server that
/// has no such member.
HRESULT SetProgressNotifyTarget(IDispatch* server, HWND window, UINT message);

/// What runs external filter servers: each run makes its own server object, holds it while it runs and lets go of
/// it before it returns, so that runs never share one. Any thread may cancel the run in progress.
class CAutomationFilterClient {
 public:
  /// See RunExternalFilter. One run at a time per client.
  HRESULT Run(const std::wstring& serverName, HBITMAP* bitmap, const std::wstring& arguments, HWND notifyWindow);
  /// Asks the server of the run in progress to stop ("Cancel" = 1) when there is one and it has that member; what
  /// the run then returns is the server's. S_OK.
  HRESULT Cancel();

 private:
  std::mutex m_Lock;
  ComRef<IDispatch> m_Server;
};

/// Runs the server `serverName` over `*bitmap` with `arguments` through `client`. On S_OK `*bitmap` is a new DIB
/// section with the server's output, which the caller owns; the input bitmap stays the caller's in any case. E_FAIL
/// when the server cannot be made or lacks a member; S_FALSE when it gives no output bitmap; else what its run returned
/// when that was not S_OK (S_FALSE included), and then no bitmap is read.
HRESULT RunExternalFilter(CAutomationFilterClient& client, const std::wstring& serverName, HBITMAP* bitmap,
                          const std::wstring& arguments, HWND notifyWindow);

/// Cancels the run in progress of `client`: CAutomationFilterClient::Cancel.
HRESULT CancelExternalFilter(CAutomationFilterClient& client);

/// The frame after the external server, or empty when the server fails, gives no bitmap, or the frame cannot be
/// handed over. Names and arguments are taken in the ANSI code page.
DIBHandle ApplyExternalFilter(const DIBHandle& frame, const ExternalFilterCopy& block);

}  // namespace qor
