/*
 * Drives a DirectShow filter through its stopped, paused and running states and passes each change
 * on to its connected pins, which it reaches through the subclass's GetPinCount and GetPin. The
 * state methods hold the recursive filter lock while they call the pins, and write the new state
 * after the pins have answered. The graph, its event sink and the filter's name come from
 * JoinFilterGraph, and NotifyEvent later sends through that sink. SetSyncSource supplies the clock
 * and Run the start time, and StreamTime subtracts one from the other.
 */
#include "videofilter/directshow/base/base_filter.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include <evcode.h>

#include "videofilter/directshow/base/enumerators.h"

namespace qor {

CBaseFilter::CBaseFilter(const wchar_t* /*name*/, IUnknown* outer, const CLSID& clsid)
    : CUnknown(outer), m_ClassId(clsid) {}

CBaseFilter::~CBaseFilter() = default;

HRESULT STDMETHODCALLTYPE CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer answers for
  // all three.
  if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) || IsEqualIID(riid, IID_IPersist)) {
    return GetInterface(static_cast<IBaseFilter*>(this), object);
  }
  return CUnknown::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = m_ClassId;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Stop() {
  return Guarded([&] {
    const std::lock_guard lock(m_FilterLock);
    // Keeps the first failure while the loop goes on, so one failing pin does not leave the later
    // ones active. If pins 0 and 2 fail, pin 0's code is returned. The filter ends up stopped in
    // either case.
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
      for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        if (pin != nullptr && pin->IsConnected()) {
          const HRESULT hr = pin->Inactive();
          if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
      }
    }
    m_State = State_Stopped;
    return result;
  });
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Pause() {
  return Guarded([&] {
    const std::lock_guard lock(m_FilterLock);
    // Pins are activated just on the way up from stopped. Coming from running, this changes the
    // state alone, as the pins are already active.
    if (m_State == State_Stopped) {
      for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        if (pin != nullptr && pin->IsConnected()) {
          const HRESULT hr = pin->Active();
          if (FAILED(hr)) return hr;
        }
      }
    }
    m_State = State_Paused;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Run(REFERENCE_TIME start) {
  return Guarded([&] {
    const std::lock_guard lock(m_FilterLock);
    m_Start = start;
    if (m_State == State_Stopped) {
      // Pause takes the filter lock again on the same thread, which works because the mutex is
      // recursive. It leaves the state at paused, so the block below then runs the pins.
      const HRESULT hr = Pause();
      if (FAILED(hr)) return hr;
    }
    // A Run while already running stores the new start time but does not call the pins again.
    if (m_State != State_Running) {
      for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        if (pin != nullptr && pin->IsConnected()) {
          const HRESULT hr = pin->Run(start);
          if (FAILED(hr)) return hr;
        }
      }
    }
    m_State = State_Running;
    return S_OK;
  });
}

// Reads the atomic state without the lock, so a caller is not held up by a state change in
// progress. Until the pins have answered, it sees the earlier state.
HRESULT STDMETHODCALLTYPE CBaseFilter::GetState(DWORD /*milliseconds*/, FILTER_STATE* state) {
  if (state == nullptr) return E_POINTER;
  *state = m_State;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  const std::lock_guard lock(m_FilterLock);
  m_Clock = ComRef<IReferenceClock>(clock);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (clock == nullptr) return E_POINTER;
  // The lock keeps SetSyncSource from replacing the clock during the copy. The copy's own
  // reference is detached into the result, and the caller must release it.
  const std::lock_guard lock(m_FilterLock);
  *clock = ComRef<IReferenceClock>(m_Clock).Detach();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::EnumPins(IEnumPins** pins) {
  if (pins == nullptr) return E_POINTER;
  *pins = nullptr;
  return Guarded([&] {
    auto* enumerator = new CEnumPins(this);
    return GetInterface(static_cast<IEnumPins*>(enumerator), reinterpret_cast<void**>(pins));
  });
}

HRESULT STDMETHODCALLTYPE CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (id == nullptr || pin == nullptr) return E_POINTER;
  *pin = nullptr;
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin* candidate = GetPin(i);
    // Compares the whole id, case included; if two pins share a name, the lower-numbered one is
    // found.
    if (candidate != nullptr && candidate->Name() == id) {
      return GetInterface(static_cast<IPin*>(candidate), reinterpret_cast<void**>(pin));
    }
  }
  return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) return E_POINTER;
  const std::lock_guard lock(m_FilterLock);
  // Leaves room for the terminator: achName holds 128 characters, so at most 127 are copied.
  const std::size_t length = std::min(m_Name.size(), std::size(info->achName) - 1);
  std::wmemcpy(info->achName, m_Name.data(), length);
  info->achName[length] = L'\0';
  info->pGraph = m_Graph;
  // The caller receives a counted pointer and must release it, although the filter itself holds
  // none on the graph.
  if (m_Graph != nullptr) m_Graph->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  return Guarded([&] {
    const std::lock_guard lock(m_FilterLock);
    m_Graph = graph;
    // Cleared first, so that leaving the graph, or joining one without an event sink, leaves no
    // pointer to an earlier sink.
    m_EventSink = nullptr;
    if (graph != nullptr) {
      // Held without a reference: the graph holds the filter, and a reference back would keep both alive.
      ComRef<IMediaEventSink> sink;
      if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, sink.PutVoid()))) m_EventSink = sink.Get();
    }
    // Leaving the graph (null `graph`) clears the name too. The bounded length stops reading at
    // 127 characters, so a name of 200 is cut to its first 127.
    m_Name = name != nullptr && graph != nullptr ? std::wstring(name, wcsnlen(name, 127)) : std::wstring();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryVendorInfo(LPWSTR* info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = m_EventSink;
  if (sink == nullptr) return E_NOTIMPL;
  // The graph takes the filter that ends its stream as the second parameter of EC_COMPLETE.
  if (code == EC_COMPLETE && param2 == 0) param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  return sink->Notify(code, param1, param2);
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& time) {
  const std::lock_guard lock(m_FilterLock);
  if (!m_Clock) return VFW_E_NO_CLOCK;
  const HRESULT hr = m_Clock->GetTime(&time);
  if (FAILED(hr)) return hr;
  // With the clock at 50,000,000 and a start of 30,000,000, stream time is 20,000,000, or 2 s. It
  // is negative while the start still lies ahead.
  time -= m_Start;
  return S_OK;
}

}  // namespace qor
