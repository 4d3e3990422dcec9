// A filter with one input pin ("Input") and one output pin ("Output") that makes one output sample of each input
// sample. A subclass says which types it takes and makes, how large the output buffers are, and transforms.
//
// Connection order: the input connects first; the output offers and checks types against the input's. While the
// output is connected, the input takes only types that CheckTransform accepts with the output's.
// Locks: the filter lock guards states and connections; the receive lock is held while a sample is processed. Stop
// and EndFlush take the receive lock after the pins have let go of waiting threads, so they wait for the sample
// being processed and never for one that cannot finish.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <memory>
#include <mutex>

#include "videofilter/directshow/base/base_filter.h"
#include "videofilter/directshow/base/position_pass_through.h"

namespace qor {

class CTransformFilter;

/// The input pin: checks types with the filter, takes samples under the receive lock and passes the stream calls
/// (end of stream, flush, new segment) to the filter.
class CTransformInputPin : public CBaseInputPin {
 public:
  explicit CTransformInputPin(CTransformFilter* filter);

  HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
  HRESULT SetMediaType(const AM_MEDIA_TYPE& type) override;
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* pin) override;
  HRESULT BreakConnect() override;

  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  /// What the downstream input pin says; S_OK while the output is not connected.
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  CTransformFilter* m_Transform;
};

/// The output pin: offers the filter's types, sizes the buffers with the filter, passes quality messages upstream
/// and answers IMediaSeeking and IMediaPosition through the pin that feeds the input.
class CTransformOutputPin : public CBaseOutputPin {
 public:
  explicit CTransformOutputPin(CTransformFilter* filter);

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

  HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
  HRESULT GetMediaType(int position, MediaType& type) override;
  HRESULT SetMediaType(const AM_MEDIA_TYPE& type) override;
  /// E_UNEXPECTED while the input is not connected.
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES& request) override;

  /// The filter's AlterQuality first; when that leaves it (S_FALSE), the input pin's quality sink or else the
  /// upstream pin gets it. VFW_E_NOT_FOUND when there is nobody upstream.
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;

 private:
  CTransformFilter* m_Transform;
  CPositionPassThrough m_Position;
};

class CTransformFilter : public CBaseFilter {
 public:
  /// Makes both pins; throws std::bad_alloc when memory runs out.
  CTransformFilter(const wchar_t* name, IUnknown* outer, const CLSID& clsid);
  ~CTransformFilter() override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int index) override;

  /// Stops the pins (so that waiting threads return), waits for the sample being processed, then StopStreaming.
  HRESULT STDMETHODCALLTYPE Stop() override;
  /// From stopped, StartStreaming and then the pins; a failure of either is returned and the filter stays stopped.
  HRESULT STDMETHODCALLTYPE Pause() override;

  // ---- what a subclass gives ----
  /// Fills `out` (a buffer of the output allocator, with the input's times and flags already copied) from `in`.
  /// S_OK delivers it, S_FALSE drops it without a failure; a failure stops the stream with EC_ERRORABORT.
  virtual HRESULT Transform(IMediaSample* in, IMediaSample* out) = 0;
  virtual HRESULT CheckInputType(const AM_MEDIA_TYPE& in) = 0;
  virtual HRESULT CheckTransform(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out) = 0;
  /// Output type number `position`; see CBasePin::GetMediaType.
  virtual HRESULT GetMediaType(int position, MediaType& type) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES& request) = 0;

  // ---- what a subclass may change; the defaults succeed and do nothing, or pass the call downstream ----
  virtual HRESULT StartStreaming();
  virtual HRESULT StopStreaming();
  virtual HRESULT SetMediaType(PIN_DIRECTION direction, const AM_MEDIA_TYPE& type);
  virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin* pin);
  virtual HRESULT BreakConnect(PIN_DIRECTION direction);
  virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pin);
  /// S_FALSE: not handled here, so passed upstream.
  virtual HRESULT AlterQuality(const Quality& quality);
  /// Called once the input has taken the end of the stream, outside the receive lock. Passes it downstream.
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  /// Takes an output buffer, copies the input's times and flags onto it, transforms and delivers. A sample whose
  /// flags cannot be read (E_UNEXPECTED) fails like a failed transform. Runs under the receive lock.
  virtual HRESULT Receive(IMediaSample* in);

  CTransformInputPin* InputPin() const { return m_Input.get(); }
  CTransformOutputPin* OutputPin() const { return m_Output.get(); }

 protected:
  std::mutex m_ReceiveLock;

 private:
  friend class CTransformInputPin;
  HRESULT CopySampleProperties(IMediaSample* in, IMediaSample* out);

  std::unique_ptr<CTransformInputPin> m_Input;
  std::unique_ptr<CTransformOutputPin> m_Output;
  bool m_Streaming = false;
};

}  // namespace qor
