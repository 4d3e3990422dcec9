// QorFX.ax, made by COM from its registration, between the system's own filters: a file of raw 24-bit frames that
// the test writes, read by the system's file reader and AVI splitter, and the frames taken by the system's sample
// grabber in front of its null renderer. Every effect kind, resize mode and angle on a lopsided frame of odd width;
// seeks, pauses and stops while frames stream; settings changed meanwhile; the time stamp after a seek.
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
#include <string>
#include <thread>
#include <vector>

#include "qorfx_module_test.h"
#include "videofilter/directshow/time_stamp.h"
#include "videofilter/frame_pipeline.h"
#include "videofilter/frame_resize.h"

namespace qor::testing_graph {
namespace {

// The system's sample grabber and null renderer, which the headers do not name.
constexpr CLSID kSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
constexpr CLSID kNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// The clip: 7 x 5 pixels (rows of 21 bytes padded to 24), 25 frames a second.
constexpr int kClipWidth = 7;
constexpr int kClipHeight = 5;
constexpr int kClipStride = 24;
constexpr int kClipBytes = kClipStride * kClipHeight;
constexpr int kClipFrames = 60;

// Byte `c` (blue, green, red) of pixel (x, y from the bottom) in frame `frame`: every frame, pixel and channel
// differs, so that a row, column or channel out of place shows. Padding is 0.
BYTE ClipByte(int frame, int x, int y, int c) { return static_cast<BYTE>(frame * 11 + x * 29 + y * 67 + c * 97 + 3); }

std::vector<BYTE> ClipFrame(int frame) {
  std::vector<BYTE> bytes(kClipBytes, 0);
  for (int y = 0; y < kClipHeight; ++y) {
    for (int x = 0; x < kClipWidth; ++x) {
      for (int c = 0; c < 3; ++c) bytes[y * kClipStride + 3 * x + c] = ClipByte(frame, x, y, c);
    }
  }
  return bytes;
}

BITMAPINFOHEADER ClipHeader() {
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

// Keeps every frame that passes the grabber.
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

 private:
  std::mutex m_Mutex;
  std::vector<Grabbed> m_Frames;
};

ComRef<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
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

struct Settings {
  std::vector<EffectStep> Steps{};
  int UnprocessedPercent = 0;
  std::optional<std::array<int, 3>> Resize{};  // width, height, mode
  std::optional<int> Angle{};
  bool KeepRotatedSize = false;
};

class SystemGraph : public RegisteredModule {
 protected:
  void SetUp() override {
    RegisteredModule::SetUp();
    if (HasFatalFailure()) return;
    wchar_t directory[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, directory);
    m_File = std::wstring(directory) + L"qorfx-clip-" + std::to_wstring(GetCurrentProcessId()) + L".avi";
    const std::vector<BYTE> clip = AviWriter().Write(kClipFrames);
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
    m_Stamp.Reset();
    for (ComRef<IBaseFilter>* filter : {&m_Reader, &m_Splitter, &m_Filter, &m_Grabber, &m_Renderer}) filter->Reset();
    m_Collector.Clear();
  }

  // Sets `settings` on the filter through its interfaces, and on `reference` alike.
  void Apply(const Settings& settings, FramePipeline& reference) {
    m_List = settings.Steps;
    const EffectSettings list = {static_cast<int32_t>(m_List.size()), m_List.empty() ? nullptr : m_List.data(),
                                 settings.UnprocessedPercent};
    ASSERT_EQ(m_Effects->SetEffects(&list), S_OK);
    reference.SetEffects(list);
    if (settings.Resize) {
      const auto [width, height, mode] = *settings.Resize;
      ASSERT_EQ(m_Resize->put_Size(height, width, mode), S_OK);
      reference.SetResize(width, height, mode);
    }
    if (settings.Angle) {
      ASSERT_EQ(m_Rotate->SetKeepRotatedSize(settings.KeepRotatedSize), S_OK);
      ASSERT_EQ(m_Rotate->SetAngle(*settings.Angle), S_OK);
      reference.SetKeepRotatedSize(settings.KeepRotatedSize);
      reference.SetAngle(*settings.Angle);
    }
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

  std::wstring m_File;
  std::vector<EffectStep> m_List;
  Collector m_Collector;
  BITMAPINFOHEADER m_InputHeader{}, m_OutputHeader{};
  ComRef<IBaseFilter> m_Reader, m_Splitter, m_Filter, m_Grabber, m_Renderer;
  ComRef<IQorFX> m_Effects;
  ComRef<IResize> m_Resize;
  ComRef<IQorRotateTransform> m_Rotate;
  ComRef<IQorTimeStamp> m_Stamp;
  ComRef<ISampleGrabber> m_Grab;
  ComRef<IGraphBuilder> m_Graph;
  ComRef<IMediaControl> m_Control;
  ComRef<IMediaEvent> m_Events;
  ComRef<IMediaSeeking> m_Seeking;
};

AutoLevelsBlock kLevels = {2.0, 3.0};
ToneAdjustBlock kTone = {12, 230, 10, 5, 1.6};
AmountBlock kAmount = {70};
FlipBlock kFlip = {1, 0};
StainedGlassBlock kGlass = {400};
HSLBlock kHSL = {30, -25, 10};

// Byte c of output pixel (x, y from the bottom) of frame f, worked out by hand where that is short.
using ByHand = int (*)(int f, int x, int y, int c);

struct GraphCase {
  const char* Name;
  Settings Values;
  SIZE OutputSize;
  ByHand Independent = nullptr;
};

Settings One(int kind, void* block) { return {.Steps = {{kind, block}}}; }
Settings Resized(int width, int height, int mode) { return {.Resize = std::array{width, height, mode}}; }
Settings Turned(int angle, bool keep) { return {.Angle = angle, .KeepRotatedSize = keep}; }

const GraphCase kCases[] = {
    {"NoSteps", {}, {7, 5}, [](int f, int x, int y, int c) { return int{ClipByte(f, x, y, c)}; }},
    {"AutoLevels", One(kEffectAutoLevels, &kLevels), {7, 5}},
    {"ToneAdjust", One(kEffectToneAdjust, &kTone), {7, 5}},
    {"Negative",
     One(kEffectNegative, nullptr),
     {7, 5},
     [](int f, int x, int y, int c) { return 255 - ClipByte(f, x, y, c); }},
    {"Soften", One(kEffectSoften, &kAmount), {7, 5}},
    {"Sharpen", One(kEffectSharpen, &kAmount), {7, 5}},
    {"Flip",
     One(kEffectFlip, &kFlip),
     {7, 5},
     [](int f, int x, int y, int c) { return int{ClipByte(f, kClipWidth - 1 - x, y, c)}; }},
    {"Crosshatch", One(kEffectCrosshatch, nullptr), {7, 5}},
    {"EdgeDetect", One(kEffectEdgeDetect, nullptr), {7, 5}},
    {"Pencil", One(kEffectPencil, nullptr), {7, 5}},
    {"StainedGlass", One(kEffectStainedGlass, &kGlass), {7, 5}},
    {"HSL", One(kEffectHSL, &kHSL), {7, 5}},
    {"Stretch", Resized(9, 4, kResizeStretch), {9, 4}},
    {"CropOrPad", Resized(5, 8, kResizeCropOrPad), {5, 8}},
    {"Letterbox", Resized(11, 3, kResizeLetterbox), {11, 3}},
    {"Fill", Resized(3, 5, kResizeFill), {3, 5}},
    {"Angle90", Turned(90, false), {7, 5}},
    {"Angle180",
     Turned(180, false),
     {7, 5},
     [](int f, int x, int y, int c) { return int{ClipByte(f, kClipWidth - 1 - x, kClipHeight - 1 - y, c)}; }},
    {"Angle270", Turned(270, false), {7, 5}},
    {"Angle90Kept", Turned(90, true), {5, 7}},
};

class SystemFilters : public SystemGraph, public testing::WithParamInterface<GraphCase> {};

TEST_P(SystemFilters, RunToTheEndWithThePipelinesPixels) {
  const GraphCase& c = GetParam();
  FramePipeline reference;
  Apply(c.Values, reference);
  Connect();
  if (HasFatalFailure()) return;
  // The splitter hands the clip's frames on as they are in the file.
  EXPECT_EQ(m_InputHeader.biWidth, kClipWidth);
  EXPECT_EQ(m_InputHeader.biHeight, kClipHeight);
  EXPECT_EQ(m_OutputHeader.biWidth, c.OutputSize.cx);
  EXPECT_EQ(m_OutputHeader.biHeight, c.OutputSize.cy);
  RunToCompletion();
  const std::vector<Grabbed> frames = m_Collector.Frames();
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kClipFrames));
  const FrameSettings settings = reference.CopySettings();
  for (int i = 0; i < kClipFrames; ++i) {
    EXPECT_EQ(frames[i].Start, i * kFrameTime);
    ASSERT_EQ(frames[i].Bytes, Expected(settings, i)) << "frame " << i;
    if (c.Independent == nullptr) continue;
    std::vector<BYTE> byHand(kClipBytes, 0);
    for (int y = 0; y < kClipHeight; ++y) {
      for (int x = 0; x < kClipWidth; ++x) {
        for (int k = 0; k < 3; ++k) byHand[y * kClipStride + 3 * x + k] = static_cast<BYTE>(c.Independent(i, x, y, k));
      }
    }
    ASSERT_EQ(frames[i].Bytes, byHand) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(QorFX, SystemFilters, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GraphCase>& info) { return std::string(info.param.Name); });

TEST_F(SystemGraph, SettingsChangedFromAnotherThreadNeverTearAFrame) {
  EffectStep negative[] = {{kEffectNegative, nullptr}};
  EffectStep flipped[] = {{kEffectFlip, &kFlip}, {kEffectNegative, nullptr}};
  const EffectSettings a = {1, negative, 0};
  const EffectSettings b = {2, flipped, 30};
  ASSERT_EQ(m_Effects->SetEffects(&a), S_OK);
  Connect();
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int i = 0; !done; ++i) {
      m_Effects->SetEffects(i % 2 == 0 ? &b : &a);
      if (i % 64 == 0) m_Stamp->SetPosition(i % 10);  // Settings that the frame does not show change as well.
      std::this_thread::yield();
    }
  });
  RunToCompletion();
  done = true;
  changer.join();
  FramePipeline withA, withB;
  withA.SetEffects(a);
  withB.SetEffects(b);
  const std::vector<Grabbed> frames = m_Collector.Frames();
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kClipFrames));
  for (int i = 0; i < kClipFrames; ++i) {
    const bool isA = frames[i].Bytes == Expected(withA.CopySettings(), i);
    EXPECT_TRUE(isA || frames[i].Bytes == Expected(withB.CopySettings(), i)) << "frame " << i << " is neither list's";
  }
}

TEST_F(SystemGraph, PausesSeeksAndStopsWhileFramesStream) {
  EffectStep negative[] = {{kEffectNegative, nullptr}};
  const EffectSettings list = {1, negative, 0};
  ASSERT_EQ(m_Effects->SetEffects(&list), S_OK);
  Connect(false);  // In real time, so that the frames are still coming when the graph changes state.
  FramePipeline reference;
  reference.SetEffects(list);
  const FrameSettings settings = reference.CopySettings();
  const auto waitForFrames = [&](std::size_t count) {
    for (int i = 0; i < 400 && m_Collector.Frames().size() < count; ++i) Sleep(10);
    return m_Collector.Frames().size() >= count;
  };

  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  ASSERT_TRUE(waitForFrames(3));
  ASSERT_TRUE(SUCCEEDED(m_Control->Pause()));
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  // Seeking while running flushes the frames on their way and starts a new segment at the new position.
  LONGLONG position = 40 * kFrameTime;
  ASSERT_EQ(m_Seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  m_Collector.Clear();
  long code = 0;
  ASSERT_EQ(m_Events->WaitForCompletion(20000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  const std::vector<Grabbed> frames = m_Collector.Frames();
  ASSERT_FALSE(frames.empty());
  // Times count from the segment's start.
  EXPECT_EQ(frames.back().Start, (kClipFrames - 1 - 40) * kFrameTime);
  for (const Grabbed& frame : frames) {
    const int number = 40 + static_cast<int>(frame.Start / kFrameTime);
    EXPECT_EQ(frame.Bytes, Expected(settings, number)) << "frame " << number;
  }

  // Stopped while frames stream, and run again from the start.
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  position = 0;
  ASSERT_EQ(m_Seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  m_Collector.Clear();
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  ASSERT_TRUE(waitForFrames(2));
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  for (const Grabbed& frame : m_Collector.Frames()) {
    const int number = static_cast<int>(frame.Start / kFrameTime);
    EXPECT_EQ(frame.Bytes, Expected(settings, number)) << "frame " << number;
  }
}

TEST_F(SystemGraph, AHostAsksForTheCurrentImageFromTheStreamingThreadWhileTheFilterStops) {
  // The grabber's callback runs inside the filter's delivery of a frame. Another thread stops the graph, and so the
  // filter, which then waits for that frame while it holds its state; the callback's question must be answered
  // meanwhile.
  ASSERT_EQ(m_Rotate->SetAngle(90), S_OK);
  Connect();
  std::thread stopper;
  std::atomic<int> asked{0};
  std::atomic<bool> answered{false};
  HRESULT answer = E_PENDING;
  int size = 0;
  m_Collector.OnSample = [&] {
    if (asked++ != 0) return;
    stopper = std::thread([&] { m_Control->Stop(); });
    Sleep(300);  // Time for the stop to take the filter's state and wait for this frame.
    answer = m_Rotate->GetCurrentImage(&size, nullptr);
    answered = true;
  };
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  for (int i = 0; i < 1000 && !answered; ++i) Sleep(10);
  if (!answered) {
    stopper.detach();  // Stuck with the stop; the watchdog ends the run.
    FAIL() << "the question waits for the stop, which waits for the frame";
  }
  stopper.join();
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  m_Collector.OnSample = nullptr;
  EXPECT_EQ(answer, S_OK);
  EXPECT_EQ(size, kClipBytes);
}

TEST_F(SystemGraph, TheTimeStampShowsThePositionInTheStreamAfterASeek) {
  // Large enough for the text: the clip stretched to 121 x 41.
  FramePipeline reference;
  Apply({.Resize = std::array{121, 41, int{kResizeStretch}}}, reference);
  ASSERT_EQ(m_Stamp->SetEnabled(1), S_OK);
  ASSERT_EQ(m_Stamp->SetPosition(8), S_OK);
  ASSERT_EQ(m_Stamp->SetDuration(kClipFrames * kFrameTime), S_OK);
  reference.EditTimeStamp([](TimeStampSettings& stamp) {
    stamp.Enabled = 1;
    stamp.Position = 8;
    stamp.Duration = kClipFrames * kFrameTime;
  });
  Connect();
  // From frame 50, 2 s into the clip: the samples' own times start at 0 again.
  LONGLONG position = 50 * kFrameTime;
  ASSERT_EQ(m_Seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  RunToCompletion();
  const std::vector<Grabbed> frames = m_Collector.Frames();
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kClipFrames - 50));
  const FrameSettings settings = reference.CopySettings();
  for (const Grabbed& frame : frames) {
    const int number = 50 + static_cast<int>(frame.Start / kFrameTime);
    // "00:00:02/00:00:02": the frame's place in the clip, then the clip's length.
    const std::vector<BYTE> expected = Expected(settings, number, number * kFrameTime);
    EXPECT_EQ(frame.Bytes, expected) << "frame " << number;
    EXPECT_NE(frame.Bytes, Expected(settings, number, frame.Start)) << "the stamp must not show the sample's own time";
  }
}

}  // namespace
}  // namespace qor::testing_graph
