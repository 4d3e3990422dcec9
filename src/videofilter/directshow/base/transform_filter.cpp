#include "videofilter/directshow/base/transform_filter.h"

#include <evcode.h>

namespace qor {

// ---- CTransformInputPin --------------------------------------------------------------------------------------------

CTransformInputPin::CTransformInputPin(CTransformFilter* filter)
    : CBaseInputPin(filter, L"Input"), m_Transform(filter) {}

HRESULT CTransformInputPin::CheckMediaType(const AM_MEDIA_TYPE& type) {
  HRESULT hr = m_Transform->CheckInputType(type);
  if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  CTransformOutputPin* output = m_Transform->OutputPin();
  if (output->IsConnected()) hr = m_Transform->CheckTransform(type, output->ConnectedType());
  return hr;
}

HRESULT CTransformInputPin::SetMediaType(const AM_MEDIA_TYPE& type) {
  HRESULT hr = CBaseInputPin::SetMediaType(type);
  if (SUCCEEDED(hr)) hr = m_Transform->SetMediaType(PINDIR_INPUT, type);
  return hr;
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin) {
  HRESULT hr = CBaseInputPin::CheckConnect(pin);
  if (SUCCEEDED(hr)) hr = m_Transform->CheckConnect(PINDIR_INPUT, pin);
  return hr;
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pin);
  if (SUCCEEDED(hr)) hr = m_Transform->CompleteConnect(PINDIR_INPUT, pin);
  return hr;
}

HRESULT CTransformInputPin::BreakConnect() {
  m_Transform->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::Receive(IMediaSample* sample) {
  return Guarded([&]() -> HRESULT {
    const std::lock_guard lock(m_Transform->m_ReceiveLock);
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr == S_OK) hr = m_Transform->Receive(sample);
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::ReceiveCanBlock() {
  IMemInputPin* downstream = m_Transform->OutputPin()->ConnectedInput();
  return downstream != nullptr ? downstream->ReceiveCanBlock() : S_OK;
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::EndOfStream() {
  return Guarded([&]() -> HRESULT {
    {
      // After the sample being made, if any. The end is passed on without the lock: a graph may stop this filter,
      // which waits for that lock, while the filters downstream take the end and wait for the graph.
      const std::lock_guard lock(m_Transform->m_ReceiveLock);
      const HRESULT hr = CBaseInputPin::EndOfStream();
      if (hr != S_OK) return hr;
    }
    return m_Transform->EndOfStream();
  });
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::BeginFlush() {
  return Guarded([&]() -> HRESULT {
    const std::lock_guard lock(m_Lock);
    if (!IsConnected() || !m_Transform->OutputPin()->IsConnected()) return VFW_E_NOT_CONNECTED;
    // Refuse new samples first, then let the downstream filter drop what it holds, which frees a sample that waits
    // in Deliver.
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (SUCCEEDED(hr)) hr = m_Transform->BeginFlush();
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::EndFlush() {
  return Guarded([&]() -> HRESULT {
    const std::lock_guard lock(m_Lock);
    if (!IsConnected() || !m_Transform->OutputPin()->IsConnected()) return VFW_E_NOT_CONNECTED;
    HRESULT hr = m_Transform->EndFlush();
    if (SUCCEEDED(hr)) hr = CBaseInputPin::EndFlush();
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return Guarded([&]() -> HRESULT {
    CBasePin::NewSegment(start, stop, rate);
    return m_Transform->NewSegment(start, stop, rate);
  });
}

// ---- CTransformOutputPin -------------------------------------------------------------------------------------------

CTransformOutputPin::CTransformOutputPin(CTransformFilter* filter)
    : CBaseOutputPin(filter, L"Output"), m_Transform(filter), m_Position(this, filter->InputPin()) {}

HRESULT STDMETHODCALLTYPE CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(&m_Position), object);
  if (IsEqualIID(riid, IID_IMediaPosition)) return GetInterface(static_cast<IMediaPosition*>(&m_Position), object);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
}

HRESULT CTransformOutputPin::CheckMediaType(const AM_MEDIA_TYPE& type) {
  CTransformInputPin* input = m_Transform->InputPin();
  if (!input->IsConnected()) return E_UNEXPECTED;
  return m_Transform->CheckTransform(input->ConnectedType(), type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, MediaType& type) {
  if (!m_Transform->InputPin()->IsConnected()) return E_UNEXPECTED;
  return m_Transform->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::SetMediaType(const AM_MEDIA_TYPE& type) {
  HRESULT hr = CBaseOutputPin::SetMediaType(type);
  if (SUCCEEDED(hr)) hr = m_Transform->SetMediaType(PINDIR_OUTPUT, type);
  return hr;
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
  if (!m_Transform->InputPin()->IsConnected()) return E_UNEXPECTED;
  HRESULT hr = CBaseOutputPin::CheckConnect(pin);
  if (SUCCEEDED(hr)) hr = m_Transform->CheckConnect(PINDIR_OUTPUT, pin);
  return hr;
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pin) {
  HRESULT hr = CBaseOutputPin::CompleteConnect(pin);
  if (SUCCEEDED(hr)) hr = m_Transform->CompleteConnect(PINDIR_OUTPUT, pin);
  return hr;
}

HRESULT CTransformOutputPin::BreakConnect() {
  m_Transform->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES& request) {
  return m_Transform->DecideBufferSize(allocator, request);
}

HRESULT STDMETHODCALLTYPE CTransformOutputPin::Notify(IBaseFilter* /*sender*/, Quality quality) {
  return Guarded([&]() -> HRESULT {
    const HRESULT hr = m_Transform->AlterQuality(quality);
    if (hr != S_FALSE) return hr;
    CTransformInputPin* input = m_Transform->InputPin();
    if (IQualityControl* sink = input->QualitySink()) {
      return sink->Notify(static_cast<IBaseFilter*>(m_Transform), quality);
    }
    // Renderers send these from the streaming thread, inside a frame that a stop holding the filter lock may be
    // waiting for: the connection is read without that lock (it cannot change while frames flow).
    const ComRef<IPin> upstream(input->ConnectedPin());
    if (!upstream) return VFW_E_NOT_FOUND;
    ComRef<IQualityControl> control;
    if (FAILED(upstream->QueryInterface(IID_IQualityControl, control.PutVoid())) || !control) {
      return VFW_E_NOT_FOUND;
    }
    return control->Notify(static_cast<IBaseFilter*>(m_Transform), quality);
  });
}

// ---- CTransformFilter ----------------------------------------------------------------------------------------------

CTransformFilter::CTransformFilter(const wchar_t* name, IUnknown* outer, const CLSID& clsid)
    : CBaseFilter(name, outer, clsid) {
  m_Input = std::make_unique<CTransformInputPin>(this);
  m_Output = std::make_unique<CTransformOutputPin>(this);
}

CTransformFilter::~CTransformFilter() = default;

CBasePin* CTransformFilter::GetPin(int index) {
  if (index == 0) return m_Input.get();
  if (index == 1) return m_Output.get();
  return nullptr;
}

HRESULT STDMETHODCALLTYPE CTransformFilter::Stop() {
  return Guarded([&]() -> HRESULT {
    const std::lock_guard lock(m_FilterLock);
    if (IsStopped()) return S_OK;
    if (!m_Input->IsConnected() || !m_Output->IsConnected()) return CBaseFilter::Stop();
    // Decommitting lets a Receive that waits for an output buffer fail and return; only then can it be waited for.
    m_Input->Inactive();
    m_Output->Inactive();
    const std::lock_guard receiving(m_ReceiveLock);
    HRESULT hr = CBaseFilter::Stop();
    if (m_Streaming) {
      const HRESULT stopped = StopStreaming();
      m_Streaming = false;
      if (SUCCEEDED(hr)) hr = stopped;
    }
    return hr;
  });
}

HRESULT STDMETHODCALLTYPE CTransformFilter::Pause() {
  return Guarded([&]() -> HRESULT {
    const std::lock_guard lock(m_FilterLock);
    if (IsStopped() && m_Input->IsConnected() && m_Output->IsConnected() && !m_Streaming) {
      const HRESULT hr = StartStreaming();
      if (FAILED(hr)) return hr;
      m_Streaming = true;
    }
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr) && m_Streaming && IsStopped()) {
      StopStreaming();
      m_Streaming = false;
    }
    return hr;
  });
}

HRESULT CTransformFilter::StartStreaming() { return S_OK; }
HRESULT CTransformFilter::StopStreaming() { return S_OK; }
HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const AM_MEDIA_TYPE&) { return S_OK; }
HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }
HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
HRESULT CTransformFilter::AlterQuality(const Quality&) { return S_FALSE; }
HRESULT CTransformFilter::EndOfStream() { return m_Output->DeliverEndOfStream(); }
HRESULT CTransformFilter::BeginFlush() { return m_Output->DeliverBeginFlush(); }

HRESULT CTransformFilter::EndFlush() {
  // The downstream flush has freed a sample that was waiting there; wait for its Receive to return.
  { const std::lock_guard receiving(m_ReceiveLock); }
  return m_Output->DeliverEndFlush();
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return m_Output->DeliverNewSegment(start, stop, rate);
}

HRESULT CTransformFilter::CopySampleProperties(IMediaSample* in, IMediaSample* out) {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  const HRESULT timed = in->GetTime(&start, &stop);
  if (timed == S_OK) {
    out->SetTime(&start, &stop);
  } else if (timed == VFW_S_NO_STOP_TIME) {
    out->SetTime(&start, nullptr);
  }
  if (in->GetMediaTime(&start, &stop) == S_OK) out->SetMediaTime(&start, &stop);
  // A flag query answers S_OK (set) or S_FALSE (clear); anything else is a sample that cannot be trusted.
  const HRESULT sync = in->IsSyncPoint();
  const HRESULT preroll = in->IsPreroll();
  const HRESULT discontinuity = in->IsDiscontinuity();
  for (const HRESULT flag : {sync, preroll, discontinuity}) {
    if (flag != S_OK && flag != S_FALSE) return E_UNEXPECTED;
  }
  out->SetSyncPoint(sync == S_OK);
  out->SetPreroll(preroll == S_OK);
  out->SetDiscontinuity(discontinuity == S_OK);
  return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* in) {
  ComRef<IMediaSample> out;
  HRESULT hr = m_Output->GetDeliveryBuffer(out.Put(), nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  hr = CopySampleProperties(in, out.Get());
  if (SUCCEEDED(hr)) hr = Transform(in, out.Get());
  if (hr == S_OK) return m_Output->Deliver(out.Get());
  if (hr == S_FALSE) return S_OK;
  m_Input->SetRuntimeError();
  NotifyEvent(EC_ERRORABORT, hr, 0);
  return hr;
}

}  // namespace qor
