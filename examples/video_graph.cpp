// Plays a video through the QorFX filter and writes the frames it makes to a file, as a host would.
//
//   video_graph INPUT OUTPUT
//
// INPUT is any video that the system's filters can decode; QorFX.ax must be registered (regsvr32 QorFX.ax). OUTPUT
// gets the frames as raw rows of 24-bit pixels, top row first, blue-green-red; the last line printed gives their
// size and rate ("frames W x H at F fps"), which is what an encoder needs to read them.
#include <windows.h>

#include <dshow.h>
#include <qedit.h>

#include <cstdio>
#include <vector>

#include "videofilter/directshow/qorfx.h"

namespace {

// The system's sample grabber and null renderer, which the headers do not name.
const CLSID kSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
const CLSID kNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// Writes each frame that the grabber sees upright into the output file.
class FrameWriter : public ISampleGrabberCB {
 public:
  FrameWriter(FILE* file, const BITMAPINFOHEADER& header) : m_File(file), m_Header(header) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (riid != IID_IUnknown && riid != IID_ISampleGrabberCB) return E_NOINTERFACE;
    *object = this;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SampleCB(double, IMediaSample*) override { return E_NOTIMPL; }
  STDMETHODIMP BufferCB(double, BYTE* bytes, LONG length) override {
    const int width = m_Header.biWidth;
    const int height = m_Header.biHeight < 0 ? -m_Header.biHeight : m_Header.biHeight;
    const int stride = (width * 3 + 3) & ~3;
    if (length < stride * height) return S_OK;
    for (int row = 0; row < height; ++row) {
      const int from = m_Header.biHeight > 0 ? height - 1 - row : row;  // Bottom-up rows are the usual kind.
      std::fwrite(bytes + from * stride, 3, width, m_File);
    }
    ++m_Frames;
    return S_OK;
  }
  int Frames() const { return m_Frames; }

 private:
  FILE* m_File;
  BITMAPINFOHEADER m_Header;
  int m_Frames = 0;
};

IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted) {
  IEnumPins* pins = nullptr;
  IPin* pin = nullptr;
  filter->EnumPins(&pins);
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    pin->QueryDirection(&direction);
    if (direction == wanted) break;
    pin->Release();
    pin = nullptr;
  }
  pins->Release();
  return pin;
}

int Fail(const char* message, HRESULT hr) {
  std::fprintf(stderr, "video_graph: %s (0x%08lx)\n", message, static_cast<unsigned long>(hr));
  return 1;
}

int Play(const wchar_t* input, FILE* output) {
  IGraphBuilder* graph = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph));
  if (FAILED(hr)) return Fail("the system has no filter graph", hr);
  IBaseFilter *source = nullptr, *effects = nullptr, *grabber = nullptr, *renderer = nullptr;
  if (FAILED(hr = graph->AddSourceFilter(input, L"source", &source))) return Fail("cannot open the input", hr);
  if (FAILED(hr = CoCreateInstance(qor::CLSID_QorFX, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&effects)))) {
    return Fail("QorFX.ax is not registered", hr);
  }
  CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&grabber));
  CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&renderer));
  if (grabber == nullptr || renderer == nullptr) return Fail("the system lacks a sample grabber or renderer", E_FAIL);
  graph->AddFilter(effects, qor::kQorFXFilterName);
  graph->AddFilter(grabber, L"grabber");
  graph->AddFilter(renderer, L"renderer");

  // The effects: warmer colours, then the running time in the bottom right corner.
  qor::HSLBlock warmer = {-4, 25, 0};
  qor::EffectStep steps[] = {{qor::kEffectHSL, &warmer}};
  const qor::EffectSettings list = {1, steps, 0};
  qor::IQorFX* settings = nullptr;
  qor::IQorTimeStamp* stamp = nullptr;
  effects->QueryInterface(qor::IID_IQorFX, reinterpret_cast<void**>(&settings));
  effects->QueryInterface(qor::IID_IQorTimeStamp, reinterpret_cast<void**>(&stamp));
  settings->SetEffects(&list);
  stamp->SetEnabled(1);
  stamp->SetPosition(8);

  ISampleGrabber* grab = nullptr;
  grabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grab));
  AM_MEDIA_TYPE wanted = {};
  wanted.majortype = MEDIATYPE_Video;
  wanted.subtype = MEDIASUBTYPE_RGB24;
  wanted.formattype = FORMAT_VideoInfo;
  grab->SetMediaType(&wanted);
  grab->SetBufferSamples(FALSE);

  // The system finds the splitter and decoder between the file and the filter.
  IPin* sourceOut = FirstPin(source, PINDIR_OUTPUT);
  IPin* effectsIn = FirstPin(effects, PINDIR_INPUT);
  IPin* effectsOut = FirstPin(effects, PINDIR_OUTPUT);
  IPin* grabberIn = FirstPin(grabber, PINDIR_INPUT);
  IPin* grabberOut = FirstPin(grabber, PINDIR_OUTPUT);
  IPin* rendererIn = FirstPin(renderer, PINDIR_INPUT);
  if (FAILED(hr = graph->Connect(sourceOut, effectsIn))) return Fail("the input has no 24-bit video to give", hr);
  if (FAILED(hr = graph->ConnectDirect(effectsOut, grabberIn, nullptr))) return Fail("the grabber refused", hr);
  if (FAILED(hr = graph->ConnectDirect(grabberOut, rendererIn, nullptr))) return Fail("the renderer refused", hr);

  AM_MEDIA_TYPE connected = {};
  grab->GetConnectedMediaType(&connected);
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat);
  FrameWriter writer(output, info->bmiHeader);
  const double fps = info->AvgTimePerFrame > 0 ? 1e7 / static_cast<double>(info->AvgTimePerFrame) : 25.0;
  grab->SetCallback(&writer, 1);

  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
  IMediaFilter* clockless = nullptr;
  graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&clockless));
  clockless->SetSyncSource(nullptr);  // As fast as the frames can be made, not in real time.
  clockless->Release();
  control->Run();
  long code = 0;
  events->WaitForCompletion(INFINITE, &code);
  control->Stop();
  grab->SetCallback(nullptr, 1);
  std::printf("frames %d x %d at %.3f fps: %d\n", static_cast<int>(info->bmiHeader.biWidth),
              static_cast<int>(info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight),
              fps, writer.Frames());
  CoTaskMemFree(connected.pbFormat);

  // The filters leave the graph before the host goes.
  for (IPin* pin : {sourceOut, effectsIn, effectsOut, grabberIn, grabberOut, rendererIn}) pin->Release();
  for (IBaseFilter* filter : {renderer, grabber, effects, source}) {
    graph->RemoveFilter(filter);
    filter->Release();
  }
  for (IUnknown* other : std::vector<IUnknown*>{grab, settings, stamp, control, events, graph}) other->Release();
  return code == EC_COMPLETE && writer.Frames() > 0 ? 0 : Fail("the video did not play to its end", E_FAIL);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: video_graph INPUT OUTPUT\n");
    return 2;
  }
  if (GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "video_graph: no such file: %ls\n", argv[1]);
    return 2;
  }
  FILE* output = _wfopen(argv[2], L"wb");
  if (output == nullptr) {
    std::fprintf(stderr, "video_graph: cannot write %ls\n", argv[2]);
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const int result = Play(argv[1], output);
  CoUninitialize();
  std::fclose(output);
  return result;
}
