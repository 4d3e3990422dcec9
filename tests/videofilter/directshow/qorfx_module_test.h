// The QorFX module as hosts meet it: loaded from its file, registered into a classes key of the test's own, and
// made by its class through COM.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_filters.h"
#include "videofilter/directshow/qorfx.h"

namespace qor::testing_graph {

// An exported function of `module` as type `Function`; null when it is not exported.
template <class Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
using ServerCall = HRESULT(STDAPICALLTYPE*)();
using GetClassObjectCall = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// QorFX.ax beside this program, where the build copies it.
std::wstring ModuleFile();

// A filter made by the class object of a loaded `module`, through its own DllGetClassObject as COM would ask it, but
// without COM; null, with the step that failed reported, when it cannot be made.
ComRef<IBaseFilter> FilterOfModule(HMODULE module);

// The drawing objects (bitmaps, contexts, fonts, brushes...) that the process holds: the system's count where it
// keeps one, else those found in its handle table.
int LiveDrawingObjects();

// The threads that the process runs.
int LiveThreads();

// The frames that `filter` makes of `frames` frames of the test source, in a graph of the system's between the
// source and a collecting sink; the filters leave the graph before it goes.
std::vector<ReceivedFrame> RunFrames(IBaseFilter* filter, int frames);

// Loads the module and registers it, as regsvr32 would, so that COM makes its classes; unregisters and unloads at
// the end. COM reads the classes of the machine's own store (here the project's private Wine prefix) and ignores a
// redirection of HKEY_CLASSES_ROOT, which the registration test uses to see what is written.
class RegisteredModule : public testing::Test {
 protected:
  // The run ends when a test takes longer than `watchdogSeconds`: a deadlock would hang the suite otherwise.
  explicit RegisteredModule(int watchdogSeconds = 60) : m_Watchdog(watchdogSeconds) {}

  void SetUp() override;
  void TearDown() override;

  // A new filter by its class, through COM and the registration.
  ComRef<IBaseFilter> NewFilter();

  Watchdog m_Watchdog;
  HMODULE m_Module = nullptr;
  bool m_Registered = false;
};

}  // namespace qor::testing_graph
