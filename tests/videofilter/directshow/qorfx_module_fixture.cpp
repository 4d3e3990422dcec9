/*
 * Loads the module under test, makes its filter with or without COM, runs frames through it and
 * counts what the process holds. RegisteredModule keeps the module loaded and registered between
 * SetUp and TearDown, and NewFilter depends on that registration. FilterOfModule needs only a
 * loaded module, while RunFrames takes a filter made either way but needs COM initialized on the
 * calling thread for the graph. The two counters read the whole process, so callers compare
 * readings.
 */
#include "qorfx_module_test.h"

#include <control.h>
#include <tlhelp32.h>

#include <vector>

namespace qor::testing_graph {

std::wstring ModuleFile() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring file = path;
  // Keeps the last separator: C:\t\run.exe gives C:\t\QorFX.ax. With no separator, npos + 1 wraps
  // to 0 and the bare file name is left.
  return file.substr(0, file.find_last_of(L"\\/") + 1) + L"QorFX.ax";
}

ComRef<IBaseFilter> FilterOfModule(HMODULE module) {
  auto* getClass = Export<GetClassObjectCall>(module, "DllGetClassObject");
  if (getClass == nullptr) {
    ADD_FAILURE() << "the module exports no DllGetClassObject";
    return {};
  }
  ComRef<IClassFactory> factory;
  const HRESULT gotten = getClass(CLSID_QorFX, IID_IClassFactory, factory.PutVoid());
  EXPECT_EQ(gotten, S_OK) << "the class object of the filter";
  ComRef<IBaseFilter> filter;
  if (gotten == S_OK) {
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK) << "the filter";
  }
  return filter;
}

void RegisteredModule::SetUp() {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  m_Module = LoadLibraryW(ModuleFile().c_str());
  ASSERT_NE(m_Module, nullptr) << "no module beside the program";
  auto* unregister = Export<ServerCall>(m_Module, "DllUnregisterServer");
  auto* doRegister = Export<ServerCall>(m_Module, "DllRegisterServer");
  ASSERT_NE(unregister, nullptr);
  ASSERT_NE(doRegister, nullptr);
  // The result is ignored, since there may be nothing to remove.
  unregister();  // What a crashed run left.
  ASSERT_EQ(doRegister(), S_OK);
  m_Registered = true;
}

void RegisteredModule::TearDown() {
  // TearDown also runs after a fatal failure in SetUp, so the flag and the null check below undo
  // only the steps that were reached.
  if (m_Registered) {
    auto* unregister = Export<ServerCall>(m_Module, "DllUnregisterServer");
    EXPECT_EQ(unregister(), S_OK);
  }
  // COM holds its own load of the module after making objects from it; this lets it drop an idle
  // one while COM is still initialized.
  CoFreeUnusedLibraries();
  if (m_Module != nullptr) FreeLibrary(m_Module);
  CoUninitialize();
}

int LiveDrawingObjects() {
  // A count of zero falls through to the scan below.
  if (const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return static_cast<int>(counted);
  // Where the system keeps no such count, its handle table is looked through: a handle that gives only the slot's
  // number, with no generation, names whatever lives in that slot.
  int live = 0;
  for (ULONG_PTR slot = 1; slot <= 0xFFFF; ++slot) {
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0) ++live;
  }
  return live;
}

int LiveThreads() {
  // The snapshot lists the threads of every process whatever id is passed, hence the owner check
  // in the loop.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  int live = 0;
  THREADENTRY32 entry{};
  // Thread32First fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    live += entry.th32OwnerProcessID == GetCurrentProcessId();
  }
  CloseHandle(snapshot);
  return live;
}

std::vector<ReceivedFrame> RunFrames(IBaseFilter* filter, int frames) {
  ComRef<IGraphBuilder> graph;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid()),
            S_OK);
  PushSource* source = nullptr;
  CollectingSink* sink = nullptr;
  ComRef<IBaseFilter> sourceFilter = Make(source, frames);
  ComRef<IBaseFilter> sinkFilter = Make(sink);
  graph->AddFilter(sourceFilter.Get(), L"source");
  graph->AddFilter(filter, kQorFXFilterName);
  graph->AddFilter(sinkFilter.Get(), L"sink");
  ComRef<IPin> input, output;
  filter->FindPin(L"Input", input.Put());
  filter->FindPin(L"Output", output.Put());
  EXPECT_EQ(graph->ConnectDirect(&source->Pin(), input.Get(), nullptr), S_OK);
  EXPECT_EQ(graph->ConnectDirect(output.Get(), &sink->Pin(), nullptr), S_OK);
  ComRef<IMediaControl> control;
  ComRef<IMediaEvent> events;
  graph->QueryInterface(IID_IMediaControl, control.PutVoid());
  graph->QueryInterface(IID_IMediaEvent, events.PutVoid());
  EXPECT_TRUE(SUCCEEDED(control->Run()));
  long code = 0;
  // Waits at most 10 seconds; a timeout fails the test but still goes on to stop and dismantle the
  // graph.
  EXPECT_EQ(events->WaitForCompletion(10000, &code), S_OK);
  control->Stop();
  // Read once the graph has been told to stop, and while sinkFilter still holds the sink.
  std::vector<ReceivedFrame> received = sink->Pin().Frames();
  input.Reset();
  output.Reset();
  for (IBaseFilter* each : {sourceFilter.Get(), filter, sinkFilter.Get()}) graph->RemoveFilter(each);
  return received;
}

ComRef<IBaseFilter> RegisteredModule::NewFilter() {
  ComRef<IBaseFilter> filter;
  EXPECT_EQ(CoCreateInstance(CLSID_QorFX, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid()), S_OK);
  return filter;
}

}  // namespace qor::testing_graph
