// The filter and pin bases of the DirectShow shell: filter states with the reference clock, graph membership, pin
// connection with media-type agreement, the memory transport of input pins and the allocator negotiation of output
// pins. Each pin counts its references on its filter, so a pin lives exactly as long as its filter.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <atomic>
#include <mutex>
#include <string>

#include "videofilter/directshow/base/com_object.h"
#include "videofilter/directshow/base/media_type.h"

namespace qor {

class CBasePin;

/// IBaseFilter (with IMediaFilter and IPersist). A subclass says which pins it has. State changes and connections
/// run under `FilterLock`; a pin's Active runs on Pause from stopped, Run(start) on Run, Inactive on Stop.
class CBaseFilter : public CUnknown, public IBaseFilter {
 public:
  /// `name` is the object's name for traces (may be null); `clsid` is what GetClassID reports.
  CBaseFilter(const wchar_t* name, IUnknown* outer, const CLSID& clsid);
  ~CBaseFilter() override;

  QOR_DELEGATING_UNKNOWN
  /// IBaseFilter, IMediaFilter and IPersist, then IUnknown.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  /// Stops every connected pin (Inactive) and then the filter. S_OK.
  HRESULT STDMETHODCALLTYPE Stop() override;
  /// From stopped, activates every connected pin first; a pin's failure is returned and the state stays.
  HRESULT STDMETHODCALLTYPE Pause() override;
  /// `start` is the reference time (100 ns) at which stream time 0 is presented. Pauses first when stopped.
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD milliseconds, FILTER_STATE* state) override;
  /// Holds a reference to `clock` (may be null: run as fast as possible).
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
  /// The pin whose id (its name) is `id`; VFW_E_NOT_FOUND.
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
  /// The graph is held without a reference (it holds the filter); its event sink likewise. `name` is kept, cut to
  /// the 127 characters that FILTER_INFO holds.
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;

  /// Pins, numbered from 0. A pin number out of range gives null.
  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int index) = 0;

  /// Sends an event to the graph's event sink; E_NOTIMPL outside a graph.
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
  /// Stream time now (100 ns): the clock's time less the run's start. S_OK, VFW_E_NO_CLOCK without a clock, or the
  /// clock's failure.
  HRESULT StreamTime(REFERENCE_TIME& time);

  FILTER_STATE State() const { return m_State; }
  bool IsStopped() const { return m_State == State_Stopped; }
  IFilterGraph* Graph() const { return m_Graph; }
  REFERENCE_TIME StartTime() const { return m_Start; }
  std::recursive_mutex& FilterLock() { return m_FilterLock; }

 protected:
  std::recursive_mutex m_FilterLock;

 private:
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  ComRef<IReferenceClock> m_Clock;
  REFERENCE_TIME m_Start = 0;
  IFilterGraph* m_Graph = nullptr;
  IMediaEventSink* m_EventSink = nullptr;
  std::wstring m_Name;
  CLSID m_ClassId;
};

/// IPin and IQualityControl. Connection: the output pin calls Connect, which agrees a type (the one given when it is
/// full; else its own types, then the receiver's, that fit the given pattern) and offers it with ReceiveConnection.
class CBasePin : public CUnknown, public IPin, public IQualityControl {
 public:
  CBasePin(CBaseFilter* filter, const wchar_t* name, PIN_DIRECTION direction);
  ~CBasePin() override;

  // QueryInterface answers for the pin itself; the references are counted on the filter.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return NonDelegatingQueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_Filter->GetOwner()->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return m_Filter->GetOwner()->Release(); }
  /// IPin and IQualityControl; IUnknown gives the IPin part.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

  HRESULT STDMETHODCALLTYPE Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  /// Keeps the segment's start, stop (100 ns) and rate.
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  /// Quality messages are not handled here: E_NOTIMPL. SetSink keeps the sink without a reference.
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;
  HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

  /// S_OK when the pin takes `type`, else a failure.
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) = 0;
  /// Preferred type number `position` (from 0) into `type`: S_OK, VFW_S_NO_MORE_ITEMS past the last, E_INVALIDARG
  /// below 0. By default there are none.
  virtual HRESULT GetMediaType(int position, MediaType& type);
  /// Records the agreed type.
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE& type);
  /// Whether `pin` may be connected: by default, when its direction is the other one.
  virtual HRESULT CheckConnect(IPin* pin);
  virtual HRESULT CompleteConnect(IPin* pin);
  virtual HRESULT BreakConnect();
  /// Filter state changes, under the filter lock.
  virtual HRESULT Active();
  virtual HRESULT Inactive();
  virtual HRESULT Run(REFERENCE_TIME start);

  bool IsConnected() const { return m_Connected.Get() != nullptr; }
  IPin* ConnectedPin() const { return m_Connected.Get(); }
  const AM_MEDIA_TYPE& ConnectedType() const { return m_Type.Get(); }
  const std::wstring& Name() const { return m_Name; }
  PIN_DIRECTION Direction() const { return m_Direction; }
  CBaseFilter* Filter() const { return m_Filter; }
  REFERENCE_TIME SegmentStart() const { return m_SegmentStart; }
  REFERENCE_TIME SegmentStop() const { return m_SegmentStop; }
  double SegmentRate() const { return m_SegmentRate; }
  IQualityControl* QualitySink() const { return m_QualitySink; }

 protected:
  CBaseFilter* m_Filter;
  std::recursive_mutex& m_Lock;

 private:
  HRESULT AgreeMediaType(IPin* receiver, const AM_MEDIA_TYPE* pattern);
  HRESULT TryTypesOf(IPin* receiver, IPin* source, const AM_MEDIA_TYPE* pattern);
  HRESULT TryConnection(IPin* receiver, const AM_MEDIA_TYPE& type);
  void DropConnection();

  std::wstring m_Name;
  PIN_DIRECTION m_Direction;
  ComRef<IPin> m_Connected;
  MediaType m_Type;
  REFERENCE_TIME m_SegmentStart = 0;
  REFERENCE_TIME m_SegmentStop = 0;
  double m_SegmentRate = 1.0;
  IQualityControl* m_QualitySink = nullptr;
};

/// An input pin with IMemInputPin. Receive checks that the pin may stream and follows a type change carried by the
/// sample; a subclass processes the sample after it.
class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(CBaseFilter* filter, const wchar_t* name);
  ~CBaseInputPin() override;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return NonDelegatingQueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }
  /// IMemInputPin, then the pin's own.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

  /// The allocator given by NotifyAllocator, else a new memory allocator of the system's.
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  /// E_POINTER, or the failure of `CheckStreaming`, or VFW_E_INVALIDMEDIATYPE for a sample type the pin refuses;
  /// else S_OK with the new type recorded.
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  /// Receives each sample in turn and stops at the first failure; `processed` counts those received.
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;

  /// S_OK when samples may be taken now: VFW_E_NOT_CONNECTED, VFW_E_WRONG_STATE when stopped, S_FALSE while
  /// flushing, VFW_E_SAMPLE_REJECTED_EOS after the end of the stream, VFW_E_RUNTIME_ERROR after a failed sample.
  HRESULT CheckStreaming();
  /// Marks the stream as failed until the next stop or flush, so that later samples are refused.
  void SetRuntimeError() { m_RuntimeError = true; }
  bool IsFlushing() const { return m_Flushing; }
  bool IsReadOnly() const { return m_ReadOnly; }
  IMemAllocator* Allocator() const { return m_Allocator.Get(); }

  HRESULT Active() override;
  /// Decommits the allocator, so that an upstream thread waiting for a buffer returns.
  HRESULT Inactive() override;
  HRESULT BreakConnect() override;

 private:
  ComRef<IMemAllocator> m_Allocator;
  std::atomic<bool> m_ReadOnly{false};
  std::atomic<bool> m_Flushing{false};
  std::atomic<bool> m_AtEndOfStream{false};
  std::atomic<bool> m_RuntimeError{false};
};

/// An output pin that delivers samples to an IMemInputPin, with the allocator negotiated on connection: the
/// downstream pin's own, else a new memory allocator, sized by `DecideBufferSize`.
class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(CBaseFilter* filter, const wchar_t* name);
  ~CBaseOutputPin() override;

  /// Says what buffers to ask `allocator` for (SetProperties) and checks what it granted. `request` holds the
  /// downstream pin's requirements, zeroed when it has none.
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES& request) = 0;
  /// Picks the allocator and tells the downstream pin.
  virtual HRESULT DecideAllocator(IMemInputPin* input, ComRef<IMemAllocator>& allocator);

  /// An empty sample of the agreed allocator; waits while all are in use. VFW_E_NO_ALLOCATOR when not connected.
  HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
  HRESULT Deliver(IMediaSample* sample);
  HRESULT DeliverEndOfStream();
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  /// Output pins take no stream calls from upstream: E_UNEXPECTED.
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  /// Commits and decommits the allocator.
  HRESULT Active() override;
  HRESULT Inactive() override;

  IMemInputPin* ConnectedInput() const { return m_Input.Get(); }
  IMemAllocator* Allocator() const { return m_Allocator.Get(); }

 private:
  /// Guards the allocator's pointer for the streaming thread, which must never wait for the filter lock.
  std::mutex m_AllocatorLock;
  ComRef<IMemAllocator> m_Allocator;
  ComRef<IMemInputPin> m_Input;
};

}  // namespace qor
