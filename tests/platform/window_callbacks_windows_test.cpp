/*
 * Exercises the callbacks that are handed to window enumeration and to the folder browser. The
 * fixture creates real windows whose procedure logs the messages it gets into g_Received; the
 * tests call a callback, directly or through EnumThreadWindows, and compare the log. Everything
 * happens on one thread, so a sent message has been logged by the time the call returns.
 */
#include "platform/window_callbacks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <vector>

namespace qor {
namespace {

struct Received {
  HWND Window;
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
  bool operator==(const Received&) const = default;
};

// Shared by all tests, since a window procedure has no fixture to write to; the fixture's
// constructor empties it.
std::vector<Received> g_Received;

LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // System messages lie below WM_USER and take the default path, so painting or activation cannot
  // disturb the log. The BFFM_ and WM_APP messages that the tests expect lie above it.
  if (message >= WM_USER) {
    g_Received.push_back({window, message, wParam, lParam});
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Three windows of the test's own thread: an owner, one window it owns and one it does not.
class WindowCallbacks : public testing::Test {
 protected:
  WindowCallbacks() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordingProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "QorFXRecordingWindow";
    // The class stays registered after the fixture ends, so a later test in the same process
    // simply goes on using it.
    RegisterClassA(&windowClass);
    m_Owner = Make(nullptr);
    m_Owned = Make(m_Owner);
    m_Loner = Make(nullptr);
    g_Received.clear();
  }
  ~WindowCallbacks() override {
    // The owned window goes first: destroying an owner also destroys the windows it owns, which
    // would leave m_Owned stale.
    for (HWND window : {m_Owned, m_Loner, m_Owner}) DestroyWindow(window);
  }

  static HWND Make(HWND owner) {
    return CreateWindowExA(0, "QorFXRecordingWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 30, owner,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
  }

  HWND m_Owner = nullptr;
  HWND m_Owned = nullptr;
  HWND m_Loner = nullptr;
};

TEST_F(WindowCallbacks, SendToOwnedOrToEveryWindowOfAWalk) {
  ASSERT_TRUE(m_Owner && m_Owned && m_Loner);
  // For SendMessageToOwnedWindow the window in this struct is the owner to look for.
  // SendMessageToWindow does not filter by it, so the second walk reaches all three windows.
  WindowMessage message{m_Owner, WM_APP + 7, 11, 22};
  EnumThreadWindows(GetCurrentThreadId(), SendMessageToOwnedWindow, reinterpret_cast<LPARAM>(&message));
  EXPECT_THAT(g_Received, testing::ElementsAre(Received{m_Owned, WM_APP + 7, 11, 22}));

  g_Received.clear();
  EnumThreadWindows(GetCurrentThreadId(), SendMessageToWindow, reinterpret_cast<LPARAM>(&message));
  // The walk promises no particular order of windows, hence the unordered match.
  EXPECT_THAT(g_Received, testing::UnorderedElementsAre(Received{m_Owner, WM_APP + 7, 11, 22},
                                                        Received{m_Owned, WM_APP + 7, 11, 22},
                                                        Received{m_Loner, WM_APP + 7, 11, 22}));
}

TEST_F(WindowCallbacks, InvalidateMarksTheClientAreaForPainting) {
  // Clears whatever creation left to be painted, so that the update area found below can only come
  // from InvalidateWindow.
  ValidateRect(m_Loner, nullptr);
  ASSERT_FALSE(GetUpdateRect(m_Loner, nullptr, FALSE));
  EXPECT_TRUE(InvalidateWindow(m_Loner, 0));
  EXPECT_TRUE(GetUpdateRect(m_Loner, nullptr, FALSE));
}

TEST_F(WindowCallbacks, FolderBrowserCallbacksSelectAndAllowOnlyRealFolders) {
  // 1234 is never used as an address; it only has to arrive unchanged. FALSE as the message's
  // WPARAM announces an item list, TRUE a path string.
  EXPECT_EQ(BrowseFolderSelectCallback(m_Loner, BFFM_INITIALIZED, 0, 1234), 0);
  EXPECT_EQ(BrowseFolderSelectCallback(m_Loner, BFFM_SELCHANGED, 0, 1234), 0);
  char path[] = "C:\\windows";
  const auto pathParameter = reinterpret_cast<LPARAM>(path);
  EXPECT_EQ(BrowseFolderCallback(m_Loner, BFFM_INITIALIZED, 0, pathParameter), 0);
  // Without a path there is nothing to select, and no message is sent.
  EXPECT_EQ(BrowseFolderCallback(m_Loner, BFFM_INITIALIZED, 0, 0), 0);

  PIDLIST_ABSOLUTE folder = ILCreateFromPathA(path);
  PIDLIST_ABSOLUTE computer = nullptr;
  ASSERT_TRUE(folder);
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer), S_OK);
  BrowseFolderCallback(m_Loner, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(folder), 0);
  // The computer item is no folder on disk, so the OK button is turned off with 0, where the real
  // folder gave 1.
  BrowseFolderCallback(m_Loner, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(computer), 0);
  ILFree(folder);
  ILFree(computer);

  // Six calls leave four messages: the selection change in the first callback and the null path
  // add none.
  EXPECT_THAT(g_Received,
              testing::ElementsAre(Received{m_Loner, BFFM_SETSELECTIONA, FALSE, 1234},
                                   Received{m_Loner, BFFM_SETSELECTIONA, TRUE, pathParameter},
                                   Received{m_Loner, BFFM_ENABLEOK, 0, 1}, Received{m_Loner, BFFM_ENABLEOK, 0, 0}));
}

}  // namespace
}  // namespace qor
