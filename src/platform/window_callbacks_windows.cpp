#include "platform/window_callbacks.h"

#include <shlobj.h>

namespace qor {

BOOL CALLBACK SendMessageToOwnedWindow(HWND window, LPARAM message) {
  const auto& record = *reinterpret_cast<const WindowMessage*>(message);
  if (GetWindow(window, GW_OWNER) == record.Owner) SendMessageA(window, record.Message, record.WParam, record.LParam);
  return TRUE;
}

BOOL CALLBACK SendMessageToWindow(HWND window, LPARAM message) {
  const auto& record = *reinterpret_cast<const WindowMessage*>(message);
  SendMessageA(window, record.Message, record.WParam, record.LParam);
  return TRUE;
}

BOOL CALLBACK InvalidateWindow(HWND window, LPARAM) {
  InvalidateRect(window, nullptr, TRUE);
  return TRUE;
}

int CALLBACK BrowseFolderSelectCallback(HWND window, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) SendMessageA(window, BFFM_SETSELECTIONA, FALSE, data);
  return 0;
}

int CALLBACK BrowseFolderCallback(HWND window, UINT message, LPARAM parameter, LPARAM data) {
  if (message == BFFM_INITIALIZED && data) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
  if (message == BFFM_SELCHANGED) {
    char path[MAX_PATH] = "";
    // A virtual folder has no path; the buffer then stays empty whatever the call left in it.
    if (!SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(parameter), path)) path[0] = '\0';
    SendMessageA(window, BFFM_ENABLEOK, 0, path[0] != '\0' ? 1 : 0);
  }
  return 0;
}

}  // namespace qor
