#include "videofilter/directshow/base/base_filter.h"

#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include <evcode.h>

#include "videofilter/directshow/base/enumerators.h"

namespace qor {

// ---- CBasePin ------------------------------------------------------------------------------------------------------

CBasePin::CBasePin(CBaseFilter* filter, const wchar_t* name, PIN_DIRECTION direction)
    : CUnknown(filter->GetOwner()),
      m_Filter(filter),
      m_Lock(filter->FilterLock()),
      m_Name(name != nullptr ? name : L""),
      m_Direction(direction) {}

CBasePin::~CBasePin() = default;

HRESULT STDMETHODCALLTYPE CBasePin::NonDelegatingQueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IPin) || IsEqualIID(riid, IID_IUnknown)) {
    return GetInterface(static_cast<IPin*>(this), object);
  }
  if (IsEqualIID(riid, IID_IQualityControl)) return GetInterface(static_cast<IQualityControl*>(this), object);
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CBasePin::Connect(IPin* receiver, const AM_MEDIA_TYPE* type) {
  if (receiver == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const std::lock_guard lock(m_Lock);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (!m_Filter->IsStopped()) return VFW_E_NOT_STOPPED;
    // A pin that refuses the receiver says so before any type is tried.
    const HRESULT allowed = CheckConnect(receiver);
    BreakConnect();
    if (FAILED(allowed)) return allowed;
    if (type != nullptr && !IsPartialMediaType(*type)) return TryConnection(receiver, *type);
    return AgreeMediaType(receiver, type);
  });
}

HRESULT CBasePin::AgreeMediaType(IPin* receiver, const AM_MEDIA_TYPE* pattern) {
  const HRESULT own = TryTypesOf(receiver, this, pattern);
  if (SUCCEEDED(own)) return own;
  const HRESULT theirs = TryTypesOf(receiver, receiver, pattern);
  if (SUCCEEDED(theirs)) return theirs;
  // A refusal of the pins themselves says more than the plain lack of a common type.
  for (const HRESULT hr : {own, theirs}) {
    if (hr != VFW_E_NO_ACCEPTABLE_TYPES && hr != E_FAIL && hr != VFW_E_TYPE_NOT_ACCEPTED) return hr;
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::TryTypesOf(IPin* receiver, IPin* source, const AM_MEDIA_TYPE* pattern) {
  ComRef<IEnumMediaTypes> types;
  if (FAILED(source->EnumMediaTypes(types.Put())) || !types) return VFW_E_NO_ACCEPTABLE_TYPES;
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  for (;;) {
    AM_MEDIA_TYPE* type = nullptr;
    ULONG fetched = 0;
    if (types->Next(1, &type, &fetched) != S_OK || fetched != 1 || type == nullptr) break;
    if (pattern == nullptr || MatchesMediaType(*type, *pattern)) {
      last = TryConnection(receiver, *type);
      DeleteMediaType(type);
      if (SUCCEEDED(last)) return last;
    } else {
      DeleteMediaType(type);
    }
  }
  return last;
}

HRESULT CBasePin::TryConnection(IPin* receiver, const AM_MEDIA_TYPE& type) {
  HRESULT hr = CheckConnect(receiver);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(type);
  if (hr != S_OK) {
    BreakConnect();
    return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  m_Connected = ComRef<IPin>(receiver);
  hr = SetMediaType(type);
  if (SUCCEEDED(hr)) {
    hr = receiver->ReceiveConnection(this, &type);
    if (SUCCEEDED(hr)) {
      hr = CompleteConnect(receiver);
      if (SUCCEEDED(hr)) return S_OK;
      receiver->Disconnect();
    }
  }
  DropConnection();
  return hr;
}

void CBasePin::DropConnection() {
  BreakConnect();
  m_Connected.Reset();
  m_Type.Clear();
}

HRESULT STDMETHODCALLTYPE CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (connector == nullptr || type == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const std::lock_guard lock(m_Lock);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (!m_Filter->IsStopped()) return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
      BreakConnect();
      return hr;
    }
    hr = CheckMediaType(*type);
    if (hr != S_OK) {
      BreakConnect();
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    m_Connected = ComRef<IPin>(connector);
    hr = SetMediaType(*type);
    if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
    if (FAILED(hr)) DropConnection();
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE CBasePin::Disconnect() {
  return Guarded([&]() -> HRESULT {
    const std::lock_guard lock(m_Lock);
    if (!m_Filter->IsStopped()) return VFW_E_NOT_STOPPED;
    if (!IsConnected()) return S_FALSE;
    DropConnection();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  const std::lock_guard lock(m_Lock);
  *pin = ComRef<IPin>(m_Connected).Detach();
  return *pin != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  const std::lock_guard lock(m_Lock);
  if (!IsConnected()) {
    *type = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(*type, m_Type.Get());
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  info->pFilter = static_cast<IBaseFilter*>(m_Filter);
  info->pFilter->AddRef();
  info->dir = m_Direction;
  const std::size_t length = std::min(m_Name.size(), std::size(info->achName) - 1);
  std::wmemcpy(info->achName, m_Name.data(), length);
  info->achName[length] = L'\0';
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (direction == nullptr) return E_POINTER;
  *direction = m_Direction;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryId(LPWSTR* id) {
  if (id == nullptr) return E_POINTER;
  const std::size_t bytes = (m_Name.size() + 1) * sizeof(wchar_t);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*id == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*id, m_Name.c_str(), bytes);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  return Guarded([&] { return CheckMediaType(*type) == S_OK ? S_OK : S_FALSE; });
}

HRESULT STDMETHODCALLTYPE CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (types == nullptr) return E_POINTER;
  *types = nullptr;
  return Guarded([&] {
    auto* enumerator = new CEnumMediaTypes(this);
    return GetInterface(static_cast<IEnumMediaTypes*>(enumerator), reinterpret_cast<void**>(types));
  });
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryInternalConnections(IPin** /*pins*/, ULONG* /*count*/) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CBasePin::EndOfStream() { return S_OK; }
HRESULT STDMETHODCALLTYPE CBasePin::BeginFlush() { return S_OK; }
HRESULT STDMETHODCALLTYPE CBasePin::EndFlush() { return S_OK; }

HRESULT STDMETHODCALLTYPE CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  m_SegmentStart = start;
  m_SegmentStop = stop;
  m_SegmentRate = rate;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Notify(IBaseFilter* /*sender*/, Quality /*quality*/) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CBasePin::SetSink(IQualityControl* sink) {
  m_QualitySink = sink;
  return S_OK;
}

HRESULT CBasePin::GetMediaType(int position, MediaType& /*type*/) {
  return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const AM_MEDIA_TYPE& type) { return m_Type.Set(type); }

HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION theirs{};
  const HRESULT hr = pin->QueryDirection(&theirs);
  if (FAILED(hr)) return hr;
  return theirs == m_Direction ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin* /*pin*/) { return S_OK; }
HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::Active() { return S_OK; }
HRESULT CBasePin::Inactive() { return S_OK; }
HRESULT CBasePin::Run(REFERENCE_TIME /*start*/) { return S_OK; }

// ---- CBaseInputPin -------------------------------------------------------------------------------------------------

CBaseInputPin::CBaseInputPin(CBaseFilter* filter, const wchar_t* name) : CBasePin(filter, name, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() = default;

HRESULT STDMETHODCALLTYPE CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** object) {
  if (object != nullptr && IsEqualIID(riid, IID_IMemInputPin)) {
    return GetInterface(static_cast<IMemInputPin*>(this), object);
  }
  return CBasePin::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (allocator == nullptr) return E_POINTER;
  *allocator = nullptr;
  const std::lock_guard lock(m_Lock);
  if (!m_Allocator) {
    const HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                        m_Allocator.PutVoid());
    if (FAILED(hr)) return hr;
  }
  *allocator = ComRef<IMemAllocator>(m_Allocator).Detach();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (allocator == nullptr) return E_POINTER;
  const std::lock_guard lock(m_Lock);
  m_Allocator = ComRef<IMemAllocator>(allocator);
  m_ReadOnly = readOnly != FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  return properties == nullptr ? E_POINTER : E_NOTIMPL;
}

HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (m_Filter->IsStopped()) return VFW_E_WRONG_STATE;
  if (m_Flushing) return S_FALSE;
  if (m_AtEndOfStream) return VFW_E_SAMPLE_REJECTED_EOS;
  if (m_RuntimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::Receive(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
      HRESULT accepted = CheckMediaType(*changed);
      if (accepted == S_OK) accepted = SetMediaType(*changed);
      DeleteMediaType(changed);
      if (accepted != S_OK) {
        m_RuntimeError = true;
        m_Filter->NotifyEvent(EC_ERRORABORT, VFW_E_INVALIDMEDIATYPE, 0);
        return VFW_E_INVALIDMEDIATYPE;
      }
    }
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (samples == nullptr || processed == nullptr) return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  for (long i = 0; i < count; ++i) {
    hr = Receive(samples[i]);
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveCanBlock() { return S_OK; }

HRESULT STDMETHODCALLTYPE CBaseInputPin::BeginFlush() {
  m_Flushing = true;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndFlush() {
  m_Flushing = false;
  m_AtEndOfStream = false;
  m_RuntimeError = false;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndOfStream() {
  const HRESULT hr = CheckStreaming();
  if (hr == S_OK) m_AtEndOfStream = true;
  return hr;
}

HRESULT CBaseInputPin::Active() {
  m_AtEndOfStream = false;
  m_RuntimeError = false;
  m_Flushing = false;
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  m_AtEndOfStream = false;
  m_RuntimeError = false;
  m_Flushing = false;
  if (m_Allocator) m_Allocator->Decommit();
  return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
  if (m_Allocator) m_Allocator->Decommit();
  m_Allocator.Reset();
  return S_OK;
}

// ---- CBaseOutputPin ------------------------------------------------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(CBaseFilter* filter, const wchar_t* name) : CBasePin(filter, name, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() = default;

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
  const HRESULT hr = CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  return pin->QueryInterface(IID_IMemInputPin, m_Input.PutVoid());
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* /*pin*/) {
  if (!m_Input) return E_UNEXPECTED;
  ComRef<IMemAllocator> allocator;
  const HRESULT hr = DecideAllocator(m_Input.Get(), allocator);
  const std::lock_guard lock(m_AllocatorLock);
  m_Allocator = allocator;
  return hr;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* input, ComRef<IMemAllocator>& allocator) {
  ALLOCATOR_PROPERTIES wanted{};
  if (FAILED(input->GetAllocatorRequirements(&wanted))) wanted = ALLOCATOR_PROPERTIES{};

  HRESULT hr = input->GetAllocator(allocator.Put());
  if (SUCCEEDED(hr) && allocator) {
    ALLOCATOR_PROPERTIES request = wanted;
    hr = DecideBufferSize(allocator.Get(), request);
    if (SUCCEEDED(hr)) hr = input->NotifyAllocator(allocator.Get(), FALSE);
    if (SUCCEEDED(hr)) return S_OK;
  }

  // The downstream pin has no allocator, or not one that serves: a memory allocator of our own.
  hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator, allocator.PutVoid());
  if (SUCCEEDED(hr)) {
    ALLOCATOR_PROPERTIES request = wanted;
    hr = DecideBufferSize(allocator.Get(), request);
    if (SUCCEEDED(hr)) hr = input->NotifyAllocator(allocator.Get(), FALSE);
    if (SUCCEEDED(hr)) return S_OK;
  }
  allocator.Reset();
  return hr;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags) {
  if (sample == nullptr) return E_POINTER;
  *sample = nullptr;
  ComRef<IMemAllocator> allocator;
  {
    // Not the filter lock: a stop holds that while it waits for the frame that this thread is making.
    const std::lock_guard lock(m_AllocatorLock);
    allocator = m_Allocator;
  }
  if (!allocator) return VFW_E_NO_ALLOCATOR;
  return allocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  IMemInputPin* input = m_Input.Get();
  if (input == nullptr) return VFW_E_NOT_CONNECTED;
  return input->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  // Held for the call, which may outlast a stop and so meet a disconnection.
  const ComRef<IPin> pin(ConnectedPin());
  return pin ? pin->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  IPin* pin = ConnectedPin();
  return pin != nullptr ? pin->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  IPin* pin = ConnectedPin();
  return pin != nullptr ? pin->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  IPin* pin = ConnectedPin();
  return pin != nullptr ? pin->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_Allocator) m_Allocator->Decommit();
  {
    const std::lock_guard lock(m_AllocatorLock);
    m_Allocator.Reset();
  }
  m_Input.Reset();
  return S_OK;
}

HRESULT CBaseOutputPin::Active() {
  if (!m_Allocator) return VFW_E_NO_ALLOCATOR;
  return m_Allocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  if (m_Allocator) m_Allocator->Decommit();
  return S_OK;
}

}  // namespace qor
