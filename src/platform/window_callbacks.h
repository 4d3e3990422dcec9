// Callbacks for walking windows and for the folder browser. Windows only: there are no windows elsewhere.
#pragma once

#ifdef _WIN32

#include "platform/win32_types.h"

namespace qor {

/// A message to send to the windows that a walk visits; Owner picks them for SendMessageToOwnedWindow.
struct WindowMessage {
  HWND Owner = nullptr;
  UINT Message = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
};

/// For EnumWindows and its kind, with a WindowMessage* as the parameter. Each returns TRUE, so the walk goes on.
/// Sends the message to a window whose owner is the record's Owner.
BOOL CALLBACK SendMessageToOwnedWindow(HWND window, LPARAM message);
/// Sends the message to every window.
BOOL CALLBACK SendMessageToWindow(HWND window, LPARAM message);
/// Marks the whole client area for repainting, background included; the parameter is not used.
BOOL CALLBACK InvalidateWindow(HWND window, LPARAM unused);

/// Folder browser callbacks; both return 0. This one selects the item ID list in `data` when the browser opens.
int CALLBACK BrowseFolderSelectCallback(HWND window, UINT message, LPARAM parameter, LPARAM data);
/// This one selects the path in `data` (when not null) when the browser opens, and allows OK only while the selected
/// item is a folder with a path of at most MAX_PATH characters.
int CALLBACK BrowseFolderCallback(HWND window, UINT message, LPARAM parameter, LPARAM data);

}  // namespace qor

#endif
