// Our filters in real filter graphs of the system's: connection, streaming, state changes, flushing and seeking.
#include <windows.h>

#include <control.h>
#include <evcode.h>

#include <gtest/gtest.h>

#include "test_filters.h"

namespace qor::testing_graph {
namespace {

class Graph : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, m_Graph.PutVoid()),
              S_OK);
    m_SourceFilter = Make(m_Source, 12);
    m_CopyFilter = Make(m_Copy);
    m_SinkFilter = Make(m_Sink);
    ASSERT_EQ(m_Graph->AddFilter(m_SourceFilter.Get(), L"source"), S_OK);
    ASSERT_EQ(m_Graph->AddFilter(m_CopyFilter.Get(), L"copy"), S_OK);
    ASSERT_EQ(m_Graph->AddFilter(m_SinkFilter.Get(), L"sink"), S_OK);
    ASSERT_EQ(m_Graph->QueryInterface(IID_IMediaControl, m_Control.PutVoid()), S_OK);
    ASSERT_EQ(m_Graph->QueryInterface(IID_IMediaEvent, m_Events.PutVoid()), S_OK);
  }
  void TearDown() override {
    if (m_Control) m_Control->Stop();
    // The graph goes before the filters, and the filters before COM.
    for (IBaseFilter* filter : {m_SourceFilter.Get(), m_CopyFilter.Get(), m_SinkFilter.Get()}) {
      if (m_Graph && filter != nullptr) m_Graph->RemoveFilter(filter);
    }
    m_Events.Reset();
    m_Control.Reset();
    m_Graph.Reset();
    m_SourceFilter.Reset();
    m_CopyFilter.Reset();
    m_SinkFilter.Reset();
    CoUninitialize();
  }

  void Connect() {
    ASSERT_EQ(m_Graph->ConnectDirect(&m_Source->Pin(), m_Copy->InputPin(), nullptr), S_OK);
    ASSERT_EQ(m_Graph->ConnectDirect(m_Copy->OutputPin(), &m_Sink->Pin(), nullptr), S_OK);
  }
  // The frames that reached the sink, as frame numbers; -1 for a frame whose bytes or times are not those of a
  // frame the source sends.
  std::vector<int> ArrivedFrames() {
    std::vector<int> numbers;
    for (const ReceivedFrame& frame : m_Sink->Pin().Frames()) {
      const int number = static_cast<int>(frame.Start / kFrameTime);
      const bool whole = frame.Bytes == ExpectedFrame(number) && frame.Start == number * kFrameTime &&
                         frame.Stop == frame.Start + kFrameTime;
      numbers.push_back(whole ? number : -1);
    }
    return numbers;
  }
  // Whether the graph has had event `wanted`: reads the queue up to it.
  bool QueuedEvent(long wanted) {
    for (;;) {
      long code = 0;
      LONG_PTR first = 0, second = 0;
      if (m_Events->GetEvent(&code, &first, &second, 0) != S_OK) return false;
      m_Events->FreeEventParams(code, first, second);
      if (code == wanted) return true;
    }
  }
  void WaitForCompletion() {
    long code = 0;
    ASSERT_EQ(m_Events->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
  }

  Watchdog m_Watchdog;
  ComRef<IGraphBuilder> m_Graph;
  ComRef<IMediaControl> m_Control;
  ComRef<IMediaEvent> m_Events;
  PushSource* m_Source = nullptr;
  CopyTransform* m_Copy = nullptr;
  CollectingSink* m_Sink = nullptr;
  ComRef<IBaseFilter> m_SourceFilter, m_CopyFilter, m_SinkFilter;
};

TEST_F(Graph, ConnectsInputFirstAndAgreesTheSourceType) {
  // The output has nothing to offer before the input knows its type.
  EXPECT_EQ(m_Graph->ConnectDirect(m_Copy->OutputPin(), &m_Sink->Pin(), nullptr), E_UNEXPECTED);
  Connect();

  for (IPin* pin : {static_cast<IPin*>(m_Copy->InputPin()), static_cast<IPin*>(m_Copy->OutputPin())}) {
    AM_MEDIA_TYPE type{};
    ASSERT_EQ(pin->ConnectionMediaType(&type), S_OK);
    EXPECT_TRUE(IsSameMediaType(type, Rgb24Type().Get()));
    FreeMediaType(type);
  }
  ComRef<IPin> peer;
  ASSERT_EQ(m_Copy->OutputPin()->ConnectedTo(peer.Put()), S_OK);
  EXPECT_EQ(peer.Get(), static_cast<IPin*>(&m_Sink->Pin()));
  EXPECT_EQ(m_Copy->InputPin()->Connect(&m_Source->Pin(), nullptr), VFW_E_ALREADY_CONNECTED);
  // With the output connected, the input takes only what the output can carry: not another width.
  MediaType wider = Rgb24Type();
  reinterpret_cast<VIDEOINFOHEADER*>(wider.Get().pbFormat)->bmiHeader.biWidth = kWidth + 2;
  EXPECT_EQ(m_Copy->InputPin()->QueryAccept(&wider.Get()), S_FALSE);
  EXPECT_EQ(m_Copy->InputPin()->QueryAccept(&Rgb24Type().Get()), S_OK);
  FILTER_INFO info{};
  ASSERT_EQ(m_CopyFilter->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(std::wstring(info.achName), L"copy");  // The name the graph gave it.
  ASSERT_NE(info.pGraph, nullptr);
  info.pGraph->Release();

  // The agreed allocator is the downstream pin's: one buffer of a frame.
  ALLOCATOR_PROPERTIES granted{};
  ASSERT_NE(m_Sink->Pin().Allocator(), nullptr);
  EXPECT_EQ(m_Copy->OutputPin()->Allocator(), m_Sink->Pin().Allocator());
  ASSERT_EQ(m_Sink->Pin().Allocator()->GetProperties(&granted), S_OK);
  EXPECT_EQ(granted.cBuffers, 1);
  EXPECT_GE(granted.cbBuffer, kFrameBytes);

  // Disconnecting is refused while streaming and frees both ends when stopped.
  ASSERT_TRUE(SUCCEEDED(m_Control->Pause()));
  EXPECT_EQ(m_Copy->OutputPin()->Disconnect(), VFW_E_NOT_STOPPED);
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  EXPECT_EQ(m_Graph->Disconnect(m_Copy->OutputPin()), S_OK);
  EXPECT_EQ(m_Copy->OutputPin()->Disconnect(), S_FALSE);
  EXPECT_EQ(m_Copy->OutputPin()->ConnectedTo(peer.Put()), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(peer.Get(), nullptr);
}

TEST_F(Graph, RefusesATypeThatTheTransformDoesNotTake) {
  MediaType rgb32 = Rgb24Type();
  rgb32.Get().subtype = MEDIASUBTYPE_RGB32;
  EXPECT_EQ(m_Copy->InputPin()->QueryAccept(&rgb32.Get()), S_FALSE);
  EXPECT_EQ(m_Copy->InputPin()->QueryAccept(&Rgb24Type().Get()), S_OK);
  // The source offers only RGB24, so asking it for RGB32 finds no common type.
  EXPECT_FALSE(SUCCEEDED(m_Source->Pin().Connect(m_Copy->InputPin(), &rgb32.Get())));
  EXPECT_FALSE(m_Copy->InputPin()->IsConnected());
  EXPECT_FALSE(m_Source->Pin().IsConnected());
}

TEST_F(Graph, RunsEveryFrameThroughUnchangedAndInOrder) {
  Connect();
  for (int run = 0; run < 2; ++run) {
    m_Sink->Pin().Forget();
    LONGLONG start = 0;
    ComRef<IMediaSeeking> seeking;
    ASSERT_EQ(m_Copy->OutputPin()->QueryInterface(IID_IMediaSeeking, seeking.PutVoid()), S_OK);
    ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
    // The graph's completion is the sink's end of stream told through the filter's event sink.
    if (run == 0) WaitForCompletion();
    ASSERT_TRUE(m_Sink->Pin().WaitForEndOfStream());
    ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
    EXPECT_EQ(ArrivedFrames(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << "run " << run;
  }
  EXPECT_EQ(m_Copy->m_Starts, 2);
  EXPECT_EQ(m_Copy->m_Stops, 2);
}

TEST_F(Graph, PausesSeeksAndStopsWhileASampleWaitsDownstream) {
  Connect();
  m_Sink->Pin().Hold(true);
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  ASSERT_TRUE(m_Sink->Pin().WaitUntilHolding());

  // Pausing and running again while frame 0 waits in the sink.
  ASSERT_TRUE(SUCCEEDED(m_Control->Pause()));
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));

  // A seek through the transform's output reaches the source, which flushes the waiting frame away.
  ComRef<IMediaSeeking> seeking;
  ASSERT_EQ(m_Copy->OutputPin()->QueryInterface(IID_IMediaSeeking, seeking.PutVoid()), S_OK);
  LONGLONG position = 7 * kFrameTime;
  ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  EXPECT_EQ(m_Source->Pin().Seeks(), 1);
  EXPECT_GE(m_Sink->Pin().Flushes(), 1);
  EXPECT_EQ(m_Sink->Pin().Segments(), std::vector<REFERENCE_TIME>{7 * kFrameTime});
  LONGLONG duration = 0;
  EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 12 * kFrameTime);

  // The frames after the seek, and none from before it.
  m_Sink->Pin().Hold(false);
  ASSERT_TRUE(m_Sink->Pin().WaitForEndOfStream());
  EXPECT_EQ(ArrivedFrames(), (std::vector<int>{7, 8, 9, 10, 11}));

  // Stopping while a frame waits downstream.
  m_Sink->Pin().Forget();
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  position = 0;
  ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  m_Sink->Pin().Hold(true);
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  ASSERT_TRUE(m_Sink->Pin().WaitUntilHolding());
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  EXPECT_EQ(m_Copy->m_Stops, 2);
}

TEST_F(Graph, FlushesAndEndsTheStreamDownstream) {
  Connect();
  m_Sink->Pin().Hold(true);
  ASSERT_TRUE(SUCCEEDED(m_Control->Pause()));
  ASSERT_TRUE(m_Sink->Pin().WaitUntilHolding());
  // A flush from upstream frees the sample that waits and refuses samples until it ends.
  EXPECT_EQ(m_Copy->InputPin()->BeginFlush(), S_OK);
  EXPECT_EQ(m_Sink->Pin().Flushes(), 1);
  EXPECT_EQ(m_Copy->InputPin()->EndFlush(), S_OK);
  EXPECT_FALSE(m_Sink->Pin().IsFlushing());
  // Stream calls on an output pin are refused.
  EXPECT_EQ(m_Copy->OutputPin()->BeginFlush(), E_UNEXPECTED);
  EXPECT_EQ(m_Copy->OutputPin()->EndOfStream(), E_UNEXPECTED);
  m_Sink->Pin().Hold(false);
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
}

TEST_F(Graph, PassesQualityUpstreamAndAnswersSeekingOnlyWhenConnected) {
  ComRef<IMediaSeeking> seeking;
  ASSERT_EQ(m_Copy->OutputPin()->QueryInterface(IID_IMediaSeeking, seeking.PutVoid()), S_OK);
  LONGLONG duration = 0;
  EXPECT_EQ(seeking->GetDuration(&duration), VFW_E_NOT_CONNECTED);
  ComRef<IQualityControl> quality;
  ASSERT_EQ(m_Copy->OutputPin()->QueryInterface(IID_IQualityControl, quality.PutVoid()), S_OK);
  const Quality late{Famine, 800, -20000, 1000};
  EXPECT_EQ(quality->Notify(m_SinkFilter.Get(), late), VFW_E_NOT_FOUND);

  Connect();
  ASSERT_EQ(quality->Notify(m_SinkFilter.Get(), late), S_OK);
  EXPECT_EQ(m_Source->Pin().QualityMessages(), 1);
  EXPECT_EQ(m_Source->Pin().LastQuality().Proportion, 800);
  EXPECT_EQ(m_Source->Pin().LastQuality().Late, -20000);
  // It comes from the transform, not from the filter that sent it to the transform.
  EXPECT_EQ(m_Source->Pin().LastQualitySender(), m_CopyFilter.Get());

  // The position interface and the seeking one both reach the source.
  EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 12 * kFrameTime);
  ComRef<IPin> back;
  ASSERT_EQ(seeking->QueryInterface(IID_IPin, back.PutVoid()), S_OK);
  EXPECT_EQ(back.Get(), static_cast<IPin*>(m_Copy->OutputPin()));
  ComRef<IMediaPosition> position;
  ASSERT_EQ(m_Copy->OutputPin()->QueryInterface(IID_IMediaPosition, position.PutVoid()), S_OK);
  REFTIME length = 0;
  EXPECT_EQ(position->get_Duration(&length), E_NOTIMPL);  // The source has no IMediaPosition.
}

TEST_F(Graph, BringsAnAllocatorOfItsOwnWhenTheDownstreamPinHasNone) {
  m_Sink->Pin().m_NoAllocator = true;
  Connect();
  ASSERT_NE(m_Copy->OutputPin()->Allocator(), nullptr);
  EXPECT_EQ(m_Sink->Pin().Allocator(), m_Copy->OutputPin()->Allocator());  // Told by NotifyAllocator.
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  ASSERT_TRUE(m_Sink->Pin().WaitForEndOfStream());
  EXPECT_EQ(ArrivedFrames().size(), 12u);
}

TEST_F(Graph, DropsFramesThatTheTransformSkips) {
  Connect();
  m_Copy->m_DropOdd = true;
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  ASSERT_TRUE(m_Sink->Pin().WaitForEndOfStream());
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  EXPECT_EQ(ArrivedFrames(), (std::vector<int>{0, 2, 4, 6, 8, 10}));
}

TEST_F(Graph, AbortsTheStreamAtAFrameThatFails) {
  // The graph hears of it, and no later frame and no end of stream gets through.
  Connect();
  m_Copy->m_FailAt = 3;
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  ASSERT_TRUE(m_Source->Pin().WaitUntilEnded());
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  EXPECT_EQ(ArrivedFrames(), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(m_Sink->Pin().HasEndOfStream());
  EXPECT_EQ(m_Copy->m_Transformed, 3);
  EXPECT_TRUE(QueuedEvent(EC_ERRORABORT));
}

TEST_F(Graph, FeedsTheSystemsNullRenderer) {
  // The system's renderer that discards what it gets; the headers at hand do not declare its class.
  constexpr CLSID kNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
  ComRef<IBaseFilter> renderer;
  ASSERT_EQ(CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.PutVoid()), S_OK);
  ASSERT_EQ(m_Graph->AddFilter(renderer.Get(), L"null renderer"), S_OK);
  ASSERT_EQ(m_Graph->RemoveFilter(m_SinkFilter.Get()), S_OK);
  ASSERT_EQ(m_Graph->ConnectDirect(&m_Source->Pin(), m_Copy->InputPin(), nullptr), S_OK);
  ComRef<IEnumPins> pins;
  ASSERT_EQ(renderer->EnumPins(pins.Put()), S_OK);
  ComRef<IPin> input;
  ASSERT_EQ(pins->Next(1, input.Put(), nullptr), S_OK);
  ASSERT_EQ(m_Graph->ConnectDirect(m_Copy->OutputPin(), input.Get(), nullptr), S_OK);
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  WaitForCompletion();
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  EXPECT_EQ(m_Copy->m_Transformed, 12);
  input.Reset();
  pins.Reset();
  ASSERT_EQ(m_Graph->RemoveFilter(renderer.Get()), S_OK);
}

TEST_F(Graph, TakesSamplesOnlyWhileItMayStream) {
  Connect();
  // Samples of an allocator of the test's own, handed straight to the transform's input.
  ComRef<IMemAllocator> allocator;
  ASSERT_EQ(
      CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator, allocator.PutVoid()),
      S_OK);
  ALLOCATOR_PROPERTIES wanted{1, kFrameBytes, 1, 0};
  ALLOCATOR_PROPERTIES granted{};
  ASSERT_EQ(allocator->SetProperties(&wanted, &granted), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  const auto receive = [&](int frame, const AM_MEDIA_TYPE* type = nullptr) {
    ComRef<IMediaSample> sample;
    EXPECT_EQ(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    for (int i = 0; i < kFrameBytes; ++i) bytes[i] = FrameByte(frame, i);
    REFERENCE_TIME start = frame * kFrameTime;
    REFERENCE_TIME stop = start + kFrameTime;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(kFrameBytes);
    if (type != nullptr) sample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(type));
    return m_Copy->InputPin()->Receive(sample.Get());
  };
  // The source stays stopped: only the transform and the sink stream.
  const auto pause = [&] {
    ASSERT_EQ(m_SinkFilter->Pause(), S_OK);
    ASSERT_EQ(m_CopyFilter->Pause(), S_OK);
  };
  const auto stop = [&] {
    ASSERT_EQ(m_SinkFilter->Stop(), S_OK);
    ASSERT_EQ(m_CopyFilter->Stop(), S_OK);
  };

  EXPECT_EQ(receive(0), VFW_E_WRONG_STATE);
  pause();
  EXPECT_EQ(receive(1), S_OK);
  ASSERT_EQ(m_Copy->InputPin()->BeginFlush(), S_OK);
  EXPECT_EQ(receive(2), S_FALSE);
  ASSERT_EQ(m_Copy->InputPin()->EndFlush(), S_OK);
  EXPECT_EQ(receive(3), S_OK);

  // A type that the transform does not take stops the stream until the next stop.
  MediaType rgb32 = Rgb24Type();
  rgb32.Get().subtype = MEDIASUBTYPE_RGB32;
  EXPECT_EQ(receive(4, &rgb32.Get()), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(receive(5), VFW_E_RUNTIME_ERROR);
  stop();
  pause();
  EXPECT_EQ(receive(6, &Rgb24Type().Get()), S_OK);  // A type that it takes is no change.
  ASSERT_EQ(m_Copy->InputPin()->EndOfStream(), S_OK);
  EXPECT_EQ(receive(7), VFW_E_SAMPLE_REJECTED_EOS);
  EXPECT_TRUE(m_Sink->Pin().HasEndOfStream());
  stop();
  EXPECT_EQ(ArrivedFrames(), (std::vector<int>{1, 3, 6}));
  EXPECT_EQ(m_Copy->InputPin()->Receive(nullptr), E_POINTER);
  allocator->Decommit();

  CopyTransform* loose = nullptr;
  ComRef<IBaseFilter> looseFilter = Make(loose);
  ComRef<IMediaSample> sample;
  ASSERT_EQ(allocator->Commit(), S_OK);
  ASSERT_EQ(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(loose->InputPin()->Receive(sample.Get()), VFW_E_NOT_CONNECTED);
  sample.Reset();
  allocator->Decommit();
}

// A sample of an allocator whose preroll flag cannot be read; everything else is the real sample's.
class UnreadableFlagSample final : public IMediaSample {
 public:
  explicit UnreadableFlagSample(IMediaSample* inner) : m_Inner(inner) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IMediaSample)) return E_NOINTERFACE;
    *object = static_cast<IMediaSample*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** bytes) override { return m_Inner->GetPointer(bytes); }
  long STDMETHODCALLTYPE GetSize() override { return m_Inner->GetSize(); }
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    return m_Inner->GetTime(start, stop);
  }
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    return m_Inner->SetTime(start, stop);
  }
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return m_Inner->IsSyncPoint(); }
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL sync) override { return m_Inner->SetSyncPoint(sync); }
  HRESULT STDMETHODCALLTYPE IsPreroll() override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL preroll) override { return m_Inner->SetPreroll(preroll); }
  long STDMETHODCALLTYPE GetActualDataLength() override { return m_Inner->GetActualDataLength(); }
  HRESULT STDMETHODCALLTYPE SetActualDataLength(long length) override { return m_Inner->SetActualDataLength(length); }
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override { return m_Inner->GetMediaType(type); }
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override { return m_Inner->SetMediaType(type); }
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return m_Inner->IsDiscontinuity(); }
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL discontinuity) override {
    return m_Inner->SetDiscontinuity(discontinuity);
  }
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override {
    return m_Inner->GetMediaTime(start, stop);
  }
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) override {
    return m_Inner->SetMediaTime(start, stop);
  }

 private:
  IMediaSample* m_Inner;
};

TEST_F(Graph, ASampleWhoseFlagsCannotBeReadIsNotTransformedAndStopsTheStream) {
  Connect();
  ComRef<IMemAllocator> allocator;
  ASSERT_EQ(
      CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator, allocator.PutVoid()),
      S_OK);
  ALLOCATOR_PROPERTIES wanted{1, kFrameBytes, 1, 0};
  ALLOCATOR_PROPERTIES granted{};
  ASSERT_EQ(allocator->SetProperties(&wanted, &granted), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  ASSERT_EQ(m_SinkFilter->Pause(), S_OK);
  ASSERT_EQ(m_CopyFilter->Pause(), S_OK);
  {
    ComRef<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);
    sample->SetActualDataLength(kFrameBytes);
    UnreadableFlagSample unreadable(sample.Get());
    EXPECT_EQ(m_Copy->InputPin()->Receive(&unreadable), E_UNEXPECTED);
  }
  EXPECT_EQ(m_Copy->m_Transformed, 0);
  EXPECT_TRUE(QueuedEvent(EC_ERRORABORT));
  ASSERT_EQ(m_SinkFilter->Stop(), S_OK);
  ASSERT_EQ(m_CopyFilter->Stop(), S_OK);
  EXPECT_TRUE(m_Sink->Pin().Frames().empty());
  allocator->Decommit();
}

}  // namespace
}  // namespace qor::testing_graph
