// A real graph of the system's own filters around QorFX.ax made by COM from its registration: a file of raw 24-bit
// frames that the test writes, read by the system's file reader and AVI splitter, and the frames taken by the
// system's sample grabber in front of its null renderer.
#pragma once

#include <windows.h>

#include <control.h>
#include <dshow.h>
#include <qedit.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "filter_settings.h"
#include "qorfx_module_test.h"
#include "videofilter/directshow/time_stamp.h"
#include "videofilter/frame_pipeline.h"
#include "videofilter/frame_resize.h"

namespace qor::testing_graph {

// The system's sample grabber and null renderer, which the headers do not name.
inline constexpr CLSID kSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
inline constexpr CLSID kNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// The clip: 7 x 5 pixels (rows of 21 bytes padded to 24), 25 frames a second, 60 frames unless a test asks more.
inline constexpr int kClipWidth = 7;
inline constexpr int kClipHeight = 5;
inline constexpr int kClipStride = 24;
inline constexpr int kClipBytes = kClipStride * kClipHeight;
inline constexpr int kClipFrames = 60;

// Byte `c` (blue, green, red) of pixel (x, y from the bottom) in frame `frame`: every frame, pixel and channel
// differs, so that a row, column or channel out of place shows. Padding is 0.
inline BYTE ClipByte(int frame, int x, int y, int c) {
  return static_cast<BYTE>(frame * 11 + x * 29 + y * 67 + c * 97 + 3);
}

inline std::vector<BYTE> ClipFrame(int frame) {
  std::vector<BYTE> bytes(kClipBytes, 0);
  for (int y = 0; y < kClipHeight; ++y) {
    for (int x = 0; x < kClipWidth; ++x) {
      for (int c = 0; c < 3; ++c) bytes[y * kClipStride + 3 * x + c] = ClipByte(frame, x, y, c);
    }
  }
  return bytes;
}

inline BITMAPINFOHEADER ClipHeader() {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = kClipWidth;
  header.biHeight = kClipHeight;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = kClipBytes;
  return header;
}

// An AVI file of uncompressed bottom-up frames: a header list with one video stream, the frames as "00db" chunks,
// and an index.
class AviWriter {
 public:
  std::vector<BYTE> Write(int frames) {
    m_Bytes.clear();
    const std::size_t riff = Open("RIFF", "AVI ");
    const std::size_t headers = Open("LIST", "hdrl");
    Chunk("avih", {40000, 0, 0, 0x10 /* has an index */, static_cast<DWORD>(frames), 0, 1, kClipBytes, kClipWidth,
                   kClipHeight, 0, 0, 0, 0});
    const std::size_t stream = Open("LIST", "strl");
    Chunk("strh", {Code("vids"), 0, 0, 0, 0, 1, 25, 0, static_cast<DWORD>(frames), kClipBytes, 0xFFFFFFFF, 0, 0,
                   static_cast<DWORD>(kClipWidth | kClipHeight << 16)});
    const BITMAPINFOHEADER header = ClipHeader();
    Raw("strf", &header, sizeof header);
    Close(stream);
    Close(headers);
    const std::size_t movie = Open("LIST", "movi");
    const std::size_t movieStart = movie + 8;  // Index offsets count from the list's "movi".
    std::vector<DWORD> index;
    for (int frame = 0; frame < frames; ++frame) {
      index.insert(index.end(),
                   {Code("00db"), 0x10 /* key frame */, static_cast<DWORD>(m_Bytes.size() - movieStart), kClipBytes});
      const std::vector<BYTE> bytes = ClipFrame(frame);
      Raw("00db", bytes.data(), bytes.size());
    }
    Close(movie);
    Raw("idx1", index.data(), index.size() * sizeof(DWORD));
    Close(riff);
    return m_Bytes;
  }

 private:
  static DWORD Code(const char (&text)[5]) {
    return static_cast<DWORD>(text[0] | text[1] << 8 | text[2] << 16 | text[3] << 24);
  }
  void Put(DWORD value) {
    for (int i = 0; i < 4; ++i) m_Bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
  }
  std::size_t Open(const char (&list)[5], const char (&kind)[5]) {
    const std::size_t at = m_Bytes.size();
    Put(Code(list));
    Put(0);
    Put(Code(kind));
    return at;
  }
  void Close(std::size_t at) {
    const auto size = static_cast<DWORD>(m_Bytes.size() - at - 8);
    std::memcpy(&m_Bytes[at + 4], &size, sizeof size);
  }
  void Raw(const char (&code)[5], const void* data, std::size_t size) {
    Put(Code(code));
    Put(static_cast<DWORD>(size));
    const auto* bytes = static_cast<const BYTE*>(data);
    m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    if (size % 2 != 0) m_Bytes.push_back(0);
  }
  void Chunk(const char (&code)[5], std::initializer_list<DWORD> values) {
    const std::vector<DWORD> words(values);
    Raw(code, words.data(), words.size() * sizeof(DWORD));
  }

  std::vector<BYTE> m_Bytes;
};

struct Grabbed {
  REFERENCE_TIME Start = 0;
  std::vector<BYTE> Bytes;
};

// Keeps every frame that passes the grabber, or only counts them when `Keep` is off.
class Collector final : public ISampleGrabberCB {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ISampleGrabberCB)) return E_NOINTERFACE;
    *object = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
    if (OnSample) OnSample();
    if (!Keep) return S_OK;
    Grabbed frame;
    REFERENCE_TIME stop = 0;
    sample->GetTime(&frame.Start, &stop);
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    frame.Bytes.assign(bytes, bytes + sample->GetActualDataLength());
    const std::lock_guard lock(m_Mutex);
    m_Frames.push_back(std::move(frame));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

  std::vector<Grabbed> Frames() {
    const std::lock_guard lock(m_Mutex);
    return m_Frames;
  }
  void Clear() {
    const std::lock_guard lock(m_Mutex);
    m_Frames.clear();
  }
  // Runs on the streaming thread before each frame is kept.
  std::function<void()> OnSample;
  bool Keep = true;

 private:
  std::mutex m_Mutex;
  std::vector<Grabbed> m_Frames;
};

inline ComRef<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
  ComRef<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.Put()))) return {};
  for (;;) {
    ComRef<IPin> pin;
    if (pins->Next(1, pin.Put(), nullptr) != S_OK) return {};
    PIN_DIRECTION direction{};
    pin->QueryDirection(&direction);
    if (direction == wanted) return pin;
  }
}

class SystemGraph : public RegisteredModule {
 protected:
  // A clip of `clipFrames` frames; the run ends when it takes longer than `watchdogSeconds`.
  explicit SystemGraph(int clipFrames = kClipFrames, int watchdogSeconds = 60)
      : RegisteredModule(watchdogSeconds), m_ClipFrames(clipFrames) {}

  void SetUp() override {
    RegisteredModule::SetUp();
    if (HasFatalFailure()) return;
    wchar_t directory[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, directory);
    m_File = std::wstring(directory) + L"qorfx-clip-" + std::to_wstring(GetCurrentProcessId()) + L".avi";
    const std::vector<BYTE> clip = AviWriter().Write(m_ClipFrames);
    FILE* file = _wfopen(m_File.c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(clip.data(), 1, clip.size(), file), clip.size());
    std::fclose(file);

    BuildGraph();
  }
  void TearDown() override {
    ReleaseGraph();
    if (!m_File.empty()) DeleteFileW(m_File.c_str());
    RegisteredModule::TearDown();
  }

  // A new filter by its class, the system's reader of the clip, splitter, grabber and renderer, in a new graph.
  void BuildGraph() {
    m_Filter = NewFilter();
    ASSERT_TRUE(m_Filter);
    ASSERT_EQ(m_Filter->QueryInterface(IID_IQorFX, m_Effects.PutVoid()), S_OK);
    ASSERT_EQ(m_Filter->QueryInterface(IID_IResize, m_Resize.PutVoid()), S_OK);
    ASSERT_EQ(m_Filter->QueryInterface(IID_IQorRotateTransform, m_Rotate.PutVoid()), S_OK);
    ASSERT_EQ(m_Filter->QueryInterface(IID_IQorBorder, m_Border.PutVoid()), S_OK);
    ASSERT_EQ(m_Filter->QueryInterface(IID_IQorTimeStamp, m_Stamp.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, m_Graph.PutVoid()),
              S_OK);
    ASSERT_EQ(m_Graph->AddSourceFilter(m_File.c_str(), L"file", m_Reader.Put()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, m_Splitter.PutVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, m_Grabber.PutVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, m_Renderer.PutVoid()),
              S_OK);
    ASSERT_EQ(m_Graph->AddFilter(m_Splitter.Get(), L"splitter"), S_OK);
    ASSERT_EQ(m_Graph->AddFilter(m_Filter.Get(), kQorFXFilterName), S_OK);
    ASSERT_EQ(m_Graph->AddFilter(m_Grabber.Get(), L"grabber"), S_OK);
    ASSERT_EQ(m_Graph->AddFilter(m_Renderer.Get(), L"renderer"), S_OK);
    ASSERT_EQ(m_Grabber->QueryInterface(IID_ISampleGrabber, m_Grab.PutVoid()), S_OK);
    AM_MEDIA_TYPE wanted{};
    wanted.majortype = MEDIATYPE_Video;
    wanted.subtype = MEDIASUBTYPE_RGB24;
    wanted.formattype = FORMAT_VideoInfo;
    ASSERT_EQ(m_Grab->SetMediaType(&wanted), S_OK);
    ASSERT_EQ(m_Grab->SetBufferSamples(FALSE), S_OK);
    ASSERT_EQ(m_Grab->SetCallback(&m_Collector, 0), S_OK);
    ASSERT_EQ(m_Graph->QueryInterface(IID_IMediaControl, m_Control.PutVoid()), S_OK);
    ASSERT_EQ(m_Graph->QueryInterface(IID_IMediaEvent, m_Events.PutVoid()), S_OK);
    ASSERT_EQ(m_Graph->QueryInterface(IID_IMediaSeeking, m_Seeking.PutVoid()), S_OK);
  }
  void ReleaseGraph() {
    if (m_Control) m_Control->Stop();
    if (m_Grab) m_Grab->SetCallback(nullptr, 0);
    // The filters leave the graph before the host lets go of the module.
    for (IBaseFilter* filter : {m_Reader.Get(), m_Splitter.Get(), m_Filter.Get(), m_Grabber.Get(), m_Renderer.Get()}) {
      if (m_Graph && filter != nullptr) m_Graph->RemoveFilter(filter);
    }
    m_Seeking.Reset();
    m_Events.Reset();
    m_Control.Reset();
    m_Grab.Reset();
    m_Graph.Reset();
    m_Effects.Reset();
    m_Resize.Reset();
    m_Rotate.Reset();
    m_Border.Reset();
    m_Stamp.Reset();
    for (ComRef<IBaseFilter>* filter : {&m_Reader, &m_Splitter, &m_Filter, &m_Grabber, &m_Renderer}) filter->Reset();
    m_Collector.Clear();
  }

  // Sets `settings` on the filter through its interfaces, and on `reference` alike.
  void Apply(const Settings& settings, FramePipeline& reference) {
    ApplySettings({m_Effects.Get(), m_Resize.Get(), m_Rotate.Get(), m_Border.Get()}, settings, m_List, reference);
  }
  // File, splitter, filter, grabber and renderer, each pair joined directly; the clock is taken away when `asFast`,
  // so that the frames go as fast as they are made.
  void Connect(bool asFast = true) {
    ComRef<IPin> readerOut = PinOf(m_Reader.Get(), PINDIR_OUTPUT);
    ComRef<IPin> splitterIn = PinOf(m_Splitter.Get(), PINDIR_INPUT);
    ASSERT_EQ(m_Graph->ConnectDirect(readerOut.Get(), splitterIn.Get(), nullptr), S_OK);
    ComRef<IPin> video = PinOf(m_Splitter.Get(), PINDIR_OUTPUT);
    ASSERT_TRUE(video) << "the splitter found no stream in the clip";
    ComRef<IPin> filterIn = PinOf(m_Filter.Get(), PINDIR_INPUT);
    ComRef<IPin> filterOut = PinOf(m_Filter.Get(), PINDIR_OUTPUT);
    ASSERT_EQ(m_Graph->ConnectDirect(video.Get(), filterIn.Get(), nullptr), S_OK);
    ASSERT_EQ(m_Graph->ConnectDirect(filterOut.Get(), PinOf(m_Grabber.Get(), PINDIR_INPUT).Get(), nullptr), S_OK);
    ASSERT_EQ(m_Graph->ConnectDirect(PinOf(m_Grabber.Get(), PINDIR_OUTPUT).Get(),
                                     PinOf(m_Renderer.Get(), PINDIR_INPUT).Get(), nullptr),
              S_OK);
    AM_MEDIA_TYPE type{};
    ASSERT_EQ(filterIn->ConnectionMediaType(&type), S_OK);
    ASSERT_TRUE(IsEqualGUID(type.subtype, MEDIASUBTYPE_RGB24));
    m_InputHeader = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    FreeMediaType(type);
    ASSERT_EQ(filterOut->ConnectionMediaType(&type), S_OK);
    m_OutputHeader = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    FreeMediaType(type);
    if (asFast) {
      ComRef<IMediaFilter> clock;
      ASSERT_EQ(m_Graph->QueryInterface(IID_IMediaFilter, clock.PutVoid()), S_OK);
      ASSERT_EQ(clock->SetSyncSource(nullptr), S_OK);
    }
  }
  static void FreeMediaType(AM_MEDIA_TYPE& type) {
    CoTaskMemFree(type.pbFormat);
    if (type.pUnk != nullptr) type.pUnk->Release();
    type = AM_MEDIA_TYPE{};
  }
  void RunToCompletion() {
    ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
    long code = 0;
    ASSERT_EQ(m_Events->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  }
  // What the portable pipeline makes of clip frame `frame`, in the output's connected geometry; with `stampAt`,
  // the time stamp drawn for that time.
  std::vector<BYTE> Expected(const FrameSettings& settings, int frame,
                             std::optional<REFERENCE_TIME> stampAt = std::nullopt) {
    struct Stamper : FrameShell {
      void DrawTimeStamp(const BITMAPINFOHEADER& header, std::span<std::uint8_t> bits,
                         const TimeStampSettings& stamp) override {
        qor::DrawTimeStamp(header, bits, stamp);
      }
      DIBHandle ApplyExternalFilter(const DIBHandle&, const ExternalFilterCopy&) override { return {}; }
    } stamper;
    std::vector<BYTE> input = ClipFrame(frame);
    std::vector<BYTE> output(ComputeImageBytes(m_OutputHeader.biWidth, m_OutputHeader.biHeight, 24));
    const FrameResult result =
        MakeFrame(settings, {ClipHeader(), input, stampAt}, {m_OutputHeader, output}, stampAt ? &stamper : nullptr);
    EXPECT_EQ(result.Status, FrameStatus::Delivered);
    output.resize(result.DataLength);
    return output;
  }

  int m_ClipFrames;
  std::wstring m_File;
  std::vector<EffectStep> m_List;
  Collector m_Collector;
  BITMAPINFOHEADER m_InputHeader{}, m_OutputHeader{};
  ComRef<IBaseFilter> m_Reader, m_Splitter, m_Filter, m_Grabber, m_Renderer;
  ComRef<IQorFX> m_Effects;
  ComRef<IResize> m_Resize;
  ComRef<IQorRotateTransform> m_Rotate;
  ComRef<IQorBorder> m_Border;
  ComRef<IQorTimeStamp> m_Stamp;
  ComRef<ISampleGrabber> m_Grab;
  ComRef<IGraphBuilder> m_Graph;
  ComRef<IMediaControl> m_Control;
  ComRef<IMediaEvent> m_Events;
  ComRef<IMediaSeeking> m_Seeking;
};

}  // namespace qor::testing_graph
