// Small filters for graphs under test: a source that pushes numbered RGB24 frames from a thread of its own, a
// transform that copies its input, and a sink that keeps what it gets and can hold samples back like a renderer
// that waits for its presentation time. And a watchdog, since a deadlocked graph would otherwise hang the run.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <amvideo.h>
#include <evcode.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "videofilter/directshow/base/base_filter.h"
#include "videofilter/directshow/base/transform_filter.h"

namespace qor::testing_graph {

// A lopsided frame: 5 x 3 pixels of 24 bits, so rows of 15 bytes padded to 16.
constexpr int kWidth = 5;
constexpr int kHeight = 3;
constexpr int kStride = 16;
// 16 * 3 = 48 bytes. The padding byte at the end of each row is included, so whole buffers can be
// compared.
constexpr int kFrameBytes = kStride * kHeight;
constexpr REFERENCE_TIME kFrameTime = 400000;  // 25 frames a second, in 100 ns.

// Byte `i` of frame `frame`, padding included: every frame and every position differs.
inline BYTE FrameByte(int frame, int i) { return static_cast<BYTE>(frame * 37 + i * 7 + 1); }

// What a sink must hold after frame `frame` has passed through unchanged. Frame 0 starts 1, 8, 15
// and frame 1 starts 38, 45, 52; values wrap at 256, so the last byte of frame 0 is 47 * 7 + 1 =
// 330, stored as 74.
inline std::vector<BYTE> ExpectedFrame(int frame) {
  std::vector<BYTE> bytes(kFrameBytes);
  for (int i = 0; i < kFrameBytes; ++i) bytes[i] = FrameByte(frame, i);
  return bytes;
}

// The one format the source offers and accepts. The positive height makes it a bottom-up bitmap,
// so the first row in memory is the lowest of the picture.
inline MediaType Rgb24Type() {
  MediaType type;
  AM_MEDIA_TYPE& mt = type.Get();
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = MEDIASUBTYPE_RGB24;
  mt.formattype = FORMAT_VideoInfo;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = kFrameBytes;
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormat(sizeof(VIDEOINFOHEADER)));
  info->AvgTimePerFrame = kFrameTime;
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = kWidth;
  info->bmiHeader.biHeight = kHeight;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 24;
  info->bmiHeader.biCompression = BI_RGB;
  info->bmiHeader.biSizeImage = kFrameBytes;
  return type;
}

// A string value of the registry, or "<none>" when it cannot be read.
inline std::wstring ReadText(HKEY root, const std::wstring& key, const wchar_t* value) {
  wchar_t text[1024] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return L"<none>";
  return text;
}

// Also false when the key is there but may not be opened for reading, so false alone does not
// prove that it is absent.
inline bool KeyExists(HKEY root, const std::wstring& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// Ends the process when a test takes far longer than it can, even on a loaded machine: a deadlock is then a failure,
// not a hang.
class Watchdog {
 public:
  explicit Watchdog(int seconds = 120) {
    // Started in the body, not in the initializer list, so that the mutex, the condition and the
    // flag exist before the thread touches them.
    m_Thread = std::thread([this, seconds] {
      std::unique_lock lock(m_Mutex);
      // wait_for gives the predicate's last value, so it is false only when the time ran out with
      // m_Finished still unset. A spurious wakeup just resumes the wait.
      if (!m_Done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_Finished; })) {
        std::fprintf(stderr, "deadlock: the test did not finish within %d s\n", seconds);
        // TerminateProcess flushes no C streams, so the message must be pushed out first. It also
        // runs no destructors, which could block on the very locks that are stuck.
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
      }
    });
  }
  ~Watchdog() {
    {
      // Setting the flag under the mutex keeps the wakeup from falling between the thread's check
      // of the predicate and its sleep. The join has to follow, since destroying a joinable
      // std::thread ends the process.
      const std::lock_guard lock(m_Mutex);
      m_Finished = true;
    }
    m_Done.notify_all();
    m_Thread.join();
  }

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Done;
  bool m_Finished = false;
  std::thread m_Thread;
};

// ---- source ----

class PushSource;

// The output pin and its streaming thread. m_Next is the position that streaming and seeking
// share; m_Mutex guards it, but is not held while calling downstream, because a call back into
// Notify or GetCurrentPosition takes the same non-recursive mutex.
class PushSourcePin : public CBaseOutputPin, public IMediaSeeking {
 public:
  PushSourcePin(PushSource* filter);
  // Inactive only tells the thread to quit and does not join it, so after an ordinary stop the
  // thread object is still joinable and has to be joined here.
  ~PushSourcePin() override { StopThread(); }

  // The pin's base and IMediaSeeking each bring the IUnknown methods. These overrides lead both to
  // one identity and one reference count.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    return NonDelegatingQueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override {
    if (object != nullptr && IsEqualIID(riid, IID_IMediaSeeking)) {
      return GetInterface(static_cast<IMediaSeeking*>(this), object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
  }

  HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override {
    return IsSameMediaType(type, Rgb24Type().Get()) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, MediaType& type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    type = Rgb24Type();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES& request) override {
    request.cBuffers = 2;
    request.cbBuffer = kFrameBytes;
    // The buffer count and size are overwritten whatever downstream asked for; an alignment is
    // kept, and only a missing one becomes 1.
    if (request.cbAlign == 0) request.cbAlign = 1;
    ALLOCATOR_PROPERTIES granted{};
    const HRESULT hr = allocator->SetProperties(&request, &granted);
    if (FAILED(hr)) return hr;
    // An allocator may succeed and still grant something else than was requested, so the granted
    // size decides: a smaller buffer would be overrun when Stream writes its 48 bytes.
    return granted.cbBuffer >= kFrameBytes ? S_OK : E_FAIL;
  }
  HRESULT Active() override {
    const HRESULT hr = CBaseOutputPin::Active();
    // Only after the base class has succeeded, as the thread asks for a delivery buffer straight
    // away.
    if (SUCCEEDED(hr)) StartThread();
    return hr;
  }
  HRESULT Inactive() override {
    {
      const std::lock_guard lock(m_Mutex);
      // Set before the base class is called, so that a thread released from its wait for a buffer
      // finds the flag already up. The thread is not joined here; the next StartThread, StopThread
      // or the destructor does that.
      m_Quit = true;
    }
    m_Wake.notify_all();
    return CBaseOutputPin::Inactive();  // Lets a GetDeliveryBuffer that waits return.
  }

  // Quality messages from downstream.
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override {
    const std::lock_guard lock(m_Mutex);
    // Kept without a reference: good for comparing with a filter the test still holds, not for
    // keeping that filter alive.
    m_QualitySender = sender;
    m_Quality = quality;
    ++m_QualityMessages;
    return S_OK;
  }

  // Seeking: positions in 100 ns; a seek while streaming flushes the graph and restarts at the frame sought.
  HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* caps) override {
    *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration | AM_SEEKING_CanGetCurrentPos;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override {
    return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override {
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override { return QueryPreferredFormat(format); }
  HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override { return IsFormatSupported(format); }
  HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override {
    return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
  // There is no separate stop position: it is always the end of the last frame, and SetPositions
  // ignores the one it is given.
  HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override { return GetDuration(stop); }
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override {
    const std::lock_guard lock(m_Mutex);
    *current = m_Next * kFrameTime;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) override;
  HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override {
    GetCurrentPosition(current);
    return GetDuration(stop);
  }
  HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetRate(double rate) override { return rate == 1.0 ? S_OK : E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE GetRate(double* rate) override {
    *rate = 1.0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override {
    *preroll = 0;
    return S_OK;
  }

  int QualityMessages() {
    const std::lock_guard lock(m_Mutex);
    return m_QualityMessages;
  }
  Quality LastQuality() {
    const std::lock_guard lock(m_Mutex);
    return m_Quality;
  }
  IBaseFilter* LastQualitySender() {
    const std::lock_guard lock(m_Mutex);
    return m_QualitySender;
  }
  // Waits until the source has sent its end of stream; false after 10 s.
  bool WaitUntilEnded() {
    std::unique_lock lock(m_Mutex);
    // m_Ended is set after DeliverEndOfStream has returned, so by then the downstream pin has
    // dealt with the call. StartThread clears it again, so each run has to reach its own end.
    return m_Wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_Ended; });
  }
  int Seeks() {
    const std::lock_guard lock(m_Mutex);
    return m_Seeks;
  }

 private:
  void StartThread() {
    // Assigning to a joinable std::thread would end the process, so an earlier thread is joined
    // first. StopThread leaves m_Quit set, hence the reset after it. m_Next is left alone: a
    // restart goes on where the last run stopped.
    StopThread();
    m_Quit = false;
    m_Ended = false;
    m_Thread = std::thread([this] { Stream(); });
  }
  // Blocks until the thread has returned. The thread looks at m_Quit only between frames, so a
  // caller must first free it from any wait downstream or for a buffer, by a flush or by Inactive.
  // Must not be called from the streaming thread itself.
  void StopThread() {
    {
      const std::lock_guard lock(m_Mutex);
      m_Quit = true;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
  }
  void Stream();

  PushSource* m_Source;
  std::thread m_Thread;
  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  bool m_Quit = false;
  bool m_Ended = false;
  int m_Next = 0;
  int m_Seeks = 0;
  int m_QualityMessages = 0;
  Quality m_Quality{};
  IBaseFilter* m_QualitySender = nullptr;
};

class PushSource : public CBaseFilter {
 public:
  explicit PushSource(int frames) : CBaseFilter(L"source", nullptr, GUID_NULL), m_Frames(frames), m_Pin(this) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override { return index == 0 ? &m_Pin : nullptr; }
  int Frames() const { return m_Frames; }
  PushSourcePin& Pin() { return m_Pin; }

 private:
  int m_Frames;
  // Declared last and so destroyed first: the pin's destructor joins the thread, which still reads
  // m_Frames, before the rest of the filter goes.
  PushSourcePin m_Pin;
};

// Defined here, as are GetDuration, Stream and SetPositions, since they sit below the full
// definition of PushSource; the latter three call into it.
inline PushSourcePin::PushSourcePin(PushSource* filter) : CBaseOutputPin(filter, L"Out"), m_Source(filter) {}

inline HRESULT STDMETHODCALLTYPE PushSourcePin::GetDuration(LONGLONG* duration) {
  *duration = m_Source->Frames() * kFrameTime;
  return S_OK;
}

// The thread's body: takes the next frame number, fills a buffer, delivers it and moves on, until
// told to quit, refused a buffer, or out of frames.
inline void PushSourcePin::Stream() {
  for (;;) {
    int frame = 0;
    {
      const std::lock_guard lock(m_Mutex);
      if (m_Quit) return;
      // Copied out so that the lock is free during delivery, which can block for as long as the
      // sink holds the sample.
      frame = m_Next;
    }
    if (frame >= m_Source->Frames()) {
      DeliverEndOfStream();
      std::unique_lock lock(m_Mutex);
      m_Ended = true;
      m_Wake.notify_all();
      // After the end the thread stays parked until it is told to quit. m_Wake serves both ways:
      // it announces the end to WaitUntilEnded and brings the order to quit.
      m_Wake.wait(lock, [this] { return m_Quit; });
      return;
    }
    IMediaSample* sample = nullptr;
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) return;  // Decommitted: stopping.
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    for (int i = 0; i < kFrameBytes; ++i) bytes[i] = FrameByte(frame, i);
    // Frame 2 runs from 800000 to 1200000. CopyTransform works the frame number back out of this
    // start time.
    REFERENCE_TIME start = frame * kFrameTime;
    REFERENCE_TIME stop = start + kFrameTime;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(kFrameBytes);
    sample->SetSyncPoint(TRUE);
    // The result is not looked at: a frame refused downstream counts as sent, and the loop goes on
    // with the next.
    Deliver(sample);
    // Gives up the source's own reference. With two buffers in the pool, keeping it would leave
    // GetDeliveryBuffer waiting after two frames.
    sample->Release();
    const std::lock_guard lock(m_Mutex);
    if (m_Next == frame) m_Next = frame + 1;  // A seek meanwhile has set the next frame itself.
  }
}

inline HRESULT STDMETHODCALLTYPE PushSourcePin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) {
  if ((currentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_AbsolutePositioning) return E_INVALIDARG;
  // Rounds down to the frame that contains the position: 1000000 / 400000 gives frame 2.
  const int frame = static_cast<int>(*current / kFrameTime);
  // Both tests are needed: after a stop the thread object stays joinable until somebody joins it,
  // though nothing is streaming any more.
  const bool streaming = m_Thread.joinable() && !m_Source->IsStopped();
  if (streaming) {
    DeliverBeginFlush();  // Frees whatever waits downstream, so that the thread can be stopped.
    StopThread();
    // Only after the thread has been joined, so that no frame from before the seek can arrive once
    // the flush is over.
    DeliverEndFlush();
  }
  {
    const std::lock_guard lock(m_Mutex);
    m_Next = frame;
    ++m_Seeks;
  }
  if (streaming) {
    // The segment starts at the exact position asked for, even when the first frame sent starts a
    // little earlier. It must go out before the new thread delivers anything.
    DeliverNewSegment(*current, m_Source->Frames() * kFrameTime, 1.0);
    StartThread();
  }
  return S_OK;
}

// ---- transform ----

class CopyTransform : public CTransformFilter {
 public:
  explicit CopyTransform(IUnknown* outer = nullptr, const CLSID& clsid = GUID_NULL)
      : CTransformFilter(L"copy", outer, clsid) {}

  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    in->GetTime(&start, &stop);
    // Relies on the source's time stamps, as the sample carries no number: a start of 1200000 is
    // frame 3.
    const int frame = static_cast<int>(start / kFrameTime);
    if (frame == m_FailAt) return E_FAIL;
    // Frames 1, 3, 5 and so on are answered with S_FALSE before the output sample is touched.
    if (m_DropOdd && frame % 2 == 1) return S_FALSE;
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    in->GetPointer(&from);
    out->GetPointer(&to);
    const long length = in->GetActualDataLength();
    // Checked before the copy, since memcpy would write past a smaller output buffer.
    if (length > out->GetSize()) return E_FAIL;
    std::memcpy(to, from, static_cast<std::size_t>(length));
    out->SetActualDataLength(length);
    // Counts copied frames only; those that failed or were dropped returned earlier.
    ++m_Transformed;
    return S_OK;
  }
  HRESULT CheckInputType(const AM_MEDIA_TYPE& in) override {
    return IsEqualGUID(in.subtype, MEDIASUBTYPE_RGB24) && IsEqualGUID(in.formattype, FORMAT_VideoInfo)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CheckTransform(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out) override {
    return IsSameMediaType(in, out) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, MediaType& type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    // The output offers exactly what the input is connected with, so the input must be connected
    // first.
    return type.Set(InputPin()->ConnectedType());
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES& request) override {
    request.cBuffers = 1;
    // Takes the sample size from the connected input type, 48 bytes for the source's format, so a
    // whole input frame fits.
    request.cbBuffer = static_cast<long>(InputPin()->ConnectedType().lSampleSize);
    if (request.cbAlign == 0) request.cbAlign = 1;
    ALLOCATOR_PROPERTIES granted{};
    const HRESULT hr = allocator->SetProperties(&request, &granted);
    if (FAILED(hr)) return hr;
    return granted.cBuffers >= 1 && granted.cbBuffer >= request.cbBuffer ? S_OK : E_FAIL;
  }
  HRESULT StartStreaming() override {
    ++m_Starts;
    return S_OK;
  }
  HRESULT StopStreaming() override {
    ++m_Stops;
    return S_OK;
  }

  // These are atomic because a test sets or reads them while the streaming thread runs Transform.
  // The -1 matches no frame that starts at zero or later.
  std::atomic<int> m_FailAt{-1};  // The frame whose transform fails.
  std::atomic<bool> m_DropOdd{false};
  std::atomic<int> m_Transformed{0};
  std::atomic<int> m_Starts{0};
  std::atomic<int> m_Stops{0};
};

// ---- sink ----

struct ReceivedFrame {
  // A copy of the sample's data, so it stays valid after the sample's buffer has been reused.
  std::vector<BYTE> Bytes;
  REFERENCE_TIME Start = 0;
  REFERENCE_TIME Stop = 0;
};

class CollectingSink;

// Keeps what arrives and can make Receive block. m_Mutex guards the records and flags, and
// m_Changed wakes both the streaming thread held in Receive and the test threads in the WaitFor
// and WaitUntil calls.
class CollectingPin : public CBaseInputPin {
 public:
  explicit CollectingPin(CollectingSink* filter);

  HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override {
    return IsEqualGUID(type.subtype, MEDIASUBTYPE_RGB24) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  // Without an allocator of its own the upstream pin must bring one.
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override {
    if (m_NoAllocator) {
      if (allocator != nullptr) *allocator = nullptr;
      return VFW_E_NO_ALLOCATOR;
    }
    return CBaseInputPin::GetAllocator(allocator);
  }
  // Not guarded by the mutex: set it before the pins are connected.
  bool m_NoAllocator = false;
  HRESULT STDMETHODCALLTYPE BeginFlush() override {
    {
      const std::lock_guard lock(m_Mutex);
      ++m_Flushes;
    }
    const HRESULT hr = CBaseInputPin::BeginFlush();
    // Notified after the base class call, because the wait in Receive asks IsFlushing(), which has
    // to be true by the time the thread wakes.
    m_Changed.notify_all();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
    const std::lock_guard lock(m_Mutex);
    m_Segments.push_back(start);
    return CBasePin::NewSegment(start, stop, rate);
  }
  HRESULT Inactive() override {
    {
      const std::lock_guard lock(m_Mutex);
      // Raised and announced before the base class stops the pin, so that a held Receive can
      // leave.
      m_Stopping = true;
    }
    m_Changed.notify_all();
    return CBaseInputPin::Inactive();
  }
  HRESULT Active() override {
    {
      const std::lock_guard lock(m_Mutex);
      // Without this reset, Receive would turn away every sample of a second run with S_FALSE.
      m_Stopping = false;
    }
    return CBaseInputPin::Active();
  }

  // While held, Receive waits (as a renderer waits for its time) until released, flushed or stopped.
  void Hold(bool hold) {
    {
      const std::lock_guard lock(m_Mutex);
      m_Hold = hold;
    }
    m_Changed.notify_all();
  }
  // Waits until a sample waits in Receive; false after 10 s.
  bool WaitUntilHolding() {
    std::unique_lock lock(m_Mutex);
    // m_Waiting is also set for a moment when nothing is held, so call Hold(true) first for the
    // answer to mean that a sample is stuck.
    return m_Changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_Waiting; });
  }
  bool HasEndOfStream() {
    const std::lock_guard lock(m_Mutex);
    return m_EndOfStream;
  }
  bool WaitForEndOfStream() {
    std::unique_lock lock(m_Mutex);
    // Neither a flush nor a restart clears the flag. To wait for a second end of stream, call
    // Forget before it can arrive.
    return m_Changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_EndOfStream; });
  }
  std::vector<ReceivedFrame> Frames() {
    const std::lock_guard lock(m_Mutex);
    return m_Frames;
  }
  std::vector<REFERENCE_TIME> Segments() {
    const std::lock_guard lock(m_Mutex);
    return m_Segments;
  }
  int Flushes() {
    const std::lock_guard lock(m_Mutex);
    return m_Flushes;
  }
  // Clears the records between two phases of a test. The hold and the flush count stay, so compare
  // Flushes() with its earlier value.
  void Forget() {
    const std::lock_guard lock(m_Mutex);
    m_Frames.clear();
    m_Segments.clear();
    m_EndOfStream = false;
  }

 private:
  CollectingSink* m_Sink;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<ReceivedFrame> m_Frames;
  std::vector<REFERENCE_TIME> m_Segments;
  bool m_Hold = false;
  bool m_Waiting = false;
  bool m_Stopping = false;
  bool m_EndOfStream = false;
  int m_Flushes = 0;
};

// A renderer, as the graph counts the filters whose end of stream completes it.
class CollectingSink : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  CollectingSink() : CBaseFilter(L"sink", nullptr, GUID_NULL), m_Pin(this) {}
  QOR_DELEGATING_UNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override {
    if (object != nullptr && IsEqualIID(riid, IID_IAMFilterMiscFlags)) {
      return GetInterface(static_cast<IAMFilterMiscFlags*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
  }
  // Reached through the IAMFilterMiscFlags interface handed out above; a filter that reports
  // itself as a renderer is expected to send EC_COMPLETE, which the pin's EndOfStream does.
  ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override { return index == 0 ? &m_Pin : nullptr; }
  CollectingPin& Pin() { return m_Pin; }

 private:
  CollectingPin m_Pin;
};

inline CollectingPin::CollectingPin(CollectingSink* filter) : CBaseInputPin(filter, L"In"), m_Sink(filter) {}

inline HRESULT STDMETHODCALLTYPE CollectingPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Anything but S_OK, S_FALSE included, goes back unchanged, and the sample is neither held nor
  // recorded.
  if (hr != S_OK) return hr;
  std::unique_lock lock(m_Mutex);
  m_Waiting = true;
  m_Changed.notify_all();
  // The wait gives up the mutex, so Hold, BeginFlush and Inactive can get in to change what it
  // waits for. Without a hold it passes at once.
  m_Changed.wait(lock, [this] { return !m_Hold || IsFlushing() || m_Stopping; });
  m_Waiting = false;
  // Asked again, because the wait ends for a flush or a stop as well as for a release; a sample
  // freed that way must not be recorded.
  if (IsFlushing() || m_Stopping) return S_FALSE;
  ReceivedFrame frame;
  BYTE* bytes = nullptr;
  sample->GetPointer(&bytes);
  frame.Bytes.assign(bytes, bytes + sample->GetActualDataLength());
  sample->GetTime(&frame.Start, &frame.Stop);
  m_Frames.push_back(std::move(frame));
  return S_OK;
}

inline HRESULT STDMETHODCALLTYPE CollectingPin::EndOfStream() {
  const HRESULT hr = CBaseInputPin::EndOfStream();
  if (hr != S_OK) return hr;
  {
    const std::lock_guard lock(m_Mutex);
    m_EndOfStream = true;
  }
  m_Changed.notify_all();
  // Sent after the lock is released, so whoever handles the event can call the pin's methods. The
  // graph reports completion once its renderers have sent this.
  m_Sink->NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

// Makes a filter of our own kind held by one reference, as COM would.
template <class Filter, class... Arguments>
ComRef<IBaseFilter> Make(Filter*& filter, Arguments&&... arguments) {
  // `filter` is a plain pointer for reaching the test methods. The returned reference owns the
  // object, so it must outlive every use of that pointer.
  filter = new Filter(std::forward<Arguments>(arguments)...);
  return ComRef<IBaseFilter>(static_cast<IBaseFilter*>(filter));
}

}  // namespace qor::testing_graph
