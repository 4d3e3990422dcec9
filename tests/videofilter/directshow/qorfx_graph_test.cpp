// QorFX.ax, made by COM from its registration, in real filter graphs: every effect kind, resize mode and angle on
// a lopsided frame of odd width, settings changed while frames stream, state changes and seeks while a frame waits,
// and the time stamp where its position puts it.
#include <windows.h>

#include <control.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "filter_settings.h"
#include "image/dib_factory.h"
#include "qorfx_module_test.h"
#include "videofilter/frame_pipeline.h"

namespace qor::testing_graph {
namespace {

AutoLevelsBlock kLevels = {2.0, 3.0};
ToneAdjustBlock kTone = {12, 230, 10, 5, 1.6};
AmountBlock kAmount = {70};
FlipBlock kFlip = {1, 1};
StainedGlassBlock kGlass = {400};
HSLBlock kHSL = {30, -25, 10};

class QorFXGraph : public RegisteredModule {
 protected:
  void SetUp() override {
    RegisteredModule::SetUp();
    if (HasFatalFailure()) return;
    m_FilterBase = NewFilter();
    ASSERT_TRUE(m_FilterBase);
    ASSERT_EQ(m_FilterBase->QueryInterface(IID_IQorFX, m_Effects.PutVoid()), S_OK);
    ASSERT_EQ(m_FilterBase->QueryInterface(IID_IResize, m_Resize.PutVoid()), S_OK);
    ASSERT_EQ(m_FilterBase->QueryInterface(IID_IQorRotateTransform, m_Rotate.PutVoid()), S_OK);
    ASSERT_EQ(m_FilterBase->QueryInterface(IID_IQorBorder, m_Border.PutVoid()), S_OK);
    ASSERT_EQ(m_FilterBase->QueryInterface(IID_IQorTimeStamp, m_Stamp.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, m_Graph.PutVoid()),
              S_OK);
    m_SourceFilter = Make(m_Source, m_Frames);
    m_SinkFilter = Make(m_Sink);
    ASSERT_EQ(m_Graph->AddFilter(m_SourceFilter.Get(), L"source"), S_OK);
    ASSERT_EQ(m_Graph->AddFilter(m_FilterBase.Get(), kQorFXFilterName), S_OK);
    ASSERT_EQ(m_Graph->AddFilter(m_SinkFilter.Get(), L"sink"), S_OK);
    ASSERT_EQ(m_Graph->QueryInterface(IID_IMediaControl, m_Control.PutVoid()), S_OK);
    ASSERT_EQ(m_Graph->QueryInterface(IID_IMediaEvent, m_Events.PutVoid()), S_OK);
    ASSERT_EQ(m_FilterBase->FindPin(L"Input", m_Input.Put()), S_OK);
    ASSERT_EQ(m_FilterBase->FindPin(L"Output", m_Output.Put()), S_OK);
  }
  void TearDown() override {
    if (m_Control) m_Control->Stop();
    for (IBaseFilter* filter : {m_SourceFilter.Get(), m_FilterBase.Get(), m_SinkFilter.Get()}) {
      if (m_Graph && filter != nullptr) m_Graph->RemoveFilter(filter);
    }
    m_Input.Reset();
    m_Output.Reset();
    m_Events.Reset();
    m_Control.Reset();
    m_Graph.Reset();
    m_Effects.Reset();
    m_Resize.Reset();
    m_Rotate.Reset();
    m_Border.Reset();
    m_Stamp.Reset();
    m_SourceFilter.Reset();
    m_FilterBase.Reset();
    m_SinkFilter.Reset();
    RegisteredModule::TearDown();
  }

  // Sets `settings` on the filter through its interfaces, and on `reference` alike.
  void Apply(const Settings& settings, FramePipeline& reference) {
    ApplySettings({m_Effects.Get(), m_Resize.Get(), m_Rotate.Get(), m_Border.Get()}, settings, m_List, reference);
  }
  void Connect() {
    ASSERT_EQ(m_Graph->ConnectDirect(&m_Source->Pin(), m_Input.Get(), nullptr), S_OK);
    ASSERT_EQ(m_Graph->ConnectDirect(m_Output.Get(), &m_Sink->Pin(), nullptr), S_OK);
  }
  void RunToCompletion() {
    ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
    long code = 0;
    ASSERT_EQ(m_Events->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  }
  // What the portable pipeline makes of source frame `frame` with `settings`, in the sink's connected geometry.
  std::vector<BYTE> Expected(const FrameSettings& settings, int frame) {
    std::vector<BYTE> input = ExpectedFrame(frame);
    const BITMAPINFOHEADER inHeader = reinterpret_cast<const VIDEOINFOHEADER*>(Rgb24Type().Get().pbFormat)->bmiHeader;
    const BITMAPINFOHEADER outHeader = OutputHeader();
    std::vector<BYTE> output(outHeader.biSizeImage + 64u);
    const FrameResult result = MakeFrame(settings, {inHeader, input}, {outHeader, output});
    EXPECT_EQ(result.Status, FrameStatus::Delivered);
    output.resize(result.DataLength);
    return output;
  }
  BITMAPINFOHEADER OutputHeader() {
    return reinterpret_cast<const VIDEOINFOHEADER*>(m_Sink->Pin().ConnectedType().pbFormat)->bmiHeader;
  }

  int m_Frames = 4;
  std::vector<EffectStep> m_List;
  ComRef<IBaseFilter> m_FilterBase;
  ComRef<IQorFX> m_Effects;
  ComRef<IResize> m_Resize;
  ComRef<IQorRotateTransform> m_Rotate;
  ComRef<IQorBorder> m_Border;
  ComRef<IQorTimeStamp> m_Stamp;
  ComRef<IGraphBuilder> m_Graph;
  ComRef<IMediaControl> m_Control;
  ComRef<IMediaEvent> m_Events;
  ComRef<IPin> m_Input, m_Output;
  PushSource* m_Source = nullptr;
  CollectingSink* m_Sink = nullptr;
  ComRef<IBaseFilter> m_SourceFilter, m_SinkFilter;
};

struct GraphCase {
  const char* Name;
  Settings Values;
  SIZE OutputSize;
};

class EveryFrame : public QorFXGraph, public testing::WithParamInterface<GraphCase> {};

TEST_P(EveryFrame, MatchesThePortablePipeline) {
  const GraphCase& c = GetParam();
  FramePipeline reference;
  Apply(c.Values, reference);
  Connect();
  const BITMAPINFOHEADER out = OutputHeader();
  EXPECT_EQ(out.biWidth, c.OutputSize.cx);
  EXPECT_EQ(out.biHeight, c.OutputSize.cy);
  RunToCompletion();
  const std::vector<ReceivedFrame> frames = m_Sink->Pin().Frames();
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(m_Frames));
  const FrameSettings settings = reference.CopySettings();
  for (int i = 0; i < m_Frames; ++i) {
    EXPECT_EQ(frames[i].Start, i * kFrameTime);
    EXPECT_EQ(frames[i].Bytes, Expected(settings, i)) << "frame " << i;
  }
  // With rotation on, the last frame is kept for the host; the size asked for is an output frame's, rows padded to
  // 4 bytes.
  int size = 0;
  ASSERT_EQ(m_Rotate->GetCurrentImage(&size, nullptr), S_OK);
  EXPECT_EQ(size, ((3 * c.OutputSize.cx + 3) & ~3) * c.OutputSize.cy);
  std::vector<BYTE> last(frames.back().Bytes.size() + 5, 0xEE);
  size = static_cast<int>(last.size());
  if (c.Values.Angle) {
    ASSERT_EQ(m_Rotate->GetCurrentImage(&size, last.data()), S_OK);
    EXPECT_EQ(size, static_cast<int>(frames.back().Bytes.size()));
    last.resize(frames.back().Bytes.size());
    EXPECT_EQ(last, frames.back().Bytes);
  } else {
    EXPECT_EQ(m_Rotate->GetCurrentImage(&size, last.data()), E_FAIL);
  }
}

TEST_F(QorFXGraph, RefusesToConnectTheOutputWithAnAngleThatIsNoQuarterTurn) {
  FramePipeline reference;
  Apply(Turned(-450, false), reference);  // Stays -90, which turns nothing.
  ASSERT_EQ(m_Graph->ConnectDirect(&m_Source->Pin(), m_Input.Get(), nullptr), S_OK);
  EXPECT_TRUE(FAILED(m_Graph->ConnectDirect(m_Output.Get(), &m_Sink->Pin(), nullptr)));
  // A usable angle set again lets it connect.
  ASSERT_EQ(m_Rotate->SetAngle(180), S_OK);
  EXPECT_EQ(m_Graph->ConnectDirect(m_Output.Get(), &m_Sink->Pin(), nullptr), S_OK);
}

const GraphCase kCases[] = {
    {"NoSteps", {}, {5, 3}},
    {"AutoLevels", One(kEffectAutoLevels, &kLevels), {5, 3}},
    {"ToneAdjust", One(kEffectToneAdjust, &kTone), {5, 3}},
    {"Negative", One(kEffectNegative, nullptr), {5, 3}},
    {"Soften", One(kEffectSoften, &kAmount), {5, 3}},
    {"Sharpen", One(kEffectSharpen, &kAmount), {5, 3}},
    {"Flip", One(kEffectFlip, &kFlip), {5, 3}},
    {"Crosshatch", One(kEffectCrosshatch, nullptr), {5, 3}},
    {"EdgeDetect", One(kEffectEdgeDetect, nullptr), {5, 3}},
    {"Pencil", One(kEffectPencil, nullptr), {5, 3}},
    {"StainedGlass", One(kEffectStainedGlass, &kGlass), {5, 3}},
    {"HSL", One(kEffectHSL, &kHSL), {5, 3}},
    {"StepsInOrderHalfUnprocessed",
     {.Steps = {{kEffectNegative, nullptr}, {kEffectFlip, &kFlip}}, .UnprocessedPercent = 50},
     {5, 3}},
    {"Stretch", Resized(9, 5, kResizeStretch), {9, 5}},
    {"CropOrPad", Resized(7, 2, kResizeCropOrPad), {7, 2}},
    {"Letterbox", Resized(11, 7, kResizeLetterbox), {11, 7}},
    {"Fill", Resized(3, 5, kResizeFill), {3, 5}},
    {"Angle90", Turned(90, false), {5, 3}},
    {"Angle180", Turned(180, false), {5, 3}},
    {"Angle270", Turned(-90, false), {5, 3}},
    {"Angle90Kept", Turned(90, true), {3, 5}},
    {"Angle270KeptAfterStretch",
     {.Resize = std::array{7, 3, int{kResizeStretch}}, .Angle = 270, .KeepRotatedSize = true},
     {3, 7}},
    {"BorderAroundTheNegative", {.Steps = {{kEffectNegative, nullptr}}, .BorderFraction = 0.4}, {5, 3}},
};

INSTANTIATE_TEST_SUITE_P(QorFX, EveryFrame, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GraphCase>& info) { return std::string(info.param.Name); });

class QorFXLongGraph : public QorFXGraph {
 protected:
  QorFXLongGraph() { m_Frames = 60; }
};

TEST_F(QorFXLongGraph, SettingsChangedWhileStreamingNeverTearAFrame) {
  EffectStep negative[] = {{kEffectNegative, nullptr}};
  EffectStep flip[] = {{kEffectFlip, &kFlip}, {kEffectNegative, nullptr}};
  const EffectSettings a = {1, negative, 0};
  const EffectSettings b = {2, flip, 30};
  ASSERT_EQ(m_Effects->SetEffects(&a), S_OK);
  Connect();
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int i = 0; !done; ++i) {
      m_Effects->SetEffects(i % 2 == 0 ? &b : &a);
      std::this_thread::yield();
    }
  });
  RunToCompletion();
  done = true;
  changer.join();

  FramePipeline withA, withB;
  withA.SetEffects(a);
  withB.SetEffects(b);
  const FrameSettings settingsA = withA.CopySettings();
  const FrameSettings settingsB = withB.CopySettings();
  const std::vector<ReceivedFrame> frames = m_Sink->Pin().Frames();
  ASSERT_EQ(frames.size(), 60u);
  int fromA = 0;
  for (int i = 0; i < 60; ++i) {
    const bool isA = frames[i].Bytes == Expected(settingsA, i);
    EXPECT_TRUE(isA || frames[i].Bytes == Expected(settingsB, i)) << "frame " << i << " is neither list's";
    fromA += isA;
  }
  RecordProperty("frames of the first list", fromA);
}

TEST_F(QorFXLongGraph, PausesSeeksFlushesAndStopsWhileAFrameWaitsDownstream) {
  EffectStep negative[] = {{kEffectNegative, nullptr}};
  const EffectSettings list = {1, negative, 0};
  ASSERT_EQ(m_Effects->SetEffects(&list), S_OK);
  Connect();
  m_Sink->Pin().Hold(true);
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  ASSERT_TRUE(m_Sink->Pin().WaitUntilHolding());
  ASSERT_TRUE(SUCCEEDED(m_Control->Pause()));
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));

  // The seek goes through the filter's output to the source, which flushes the waiting frame away.
  ComRef<IMediaSeeking> seeking;
  ASSERT_EQ(m_Output->QueryInterface(IID_IMediaSeeking, seeking.PutVoid()), S_OK);
  LONGLONG position = 50 * kFrameTime;
  ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  EXPECT_GE(m_Sink->Pin().Flushes(), 1);
  m_Sink->Pin().Hold(false);
  ASSERT_TRUE(m_Sink->Pin().WaitForEndOfStream());
  FramePipeline reference;
  reference.SetEffects(list);
  const FrameSettings settings = reference.CopySettings();
  const std::vector<ReceivedFrame> frames = m_Sink->Pin().Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().Start, 59 * kFrameTime);
  for (const ReceivedFrame& frame : frames) {
    const int number = static_cast<int>(frame.Start / kFrameTime);
    EXPECT_EQ(frame.Bytes, Expected(settings, number)) << "frame " << number;
  }

  // Stopping while a frame waits.
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
  position = 0;
  ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  m_Sink->Pin().Hold(true);
  ASSERT_TRUE(SUCCEEDED(m_Control->Run()));
  ASSERT_TRUE(m_Sink->Pin().WaitUntilHolding());
  ASSERT_TRUE(SUCCEEDED(m_Control->Stop()));
}

// The extent of `text` in the system font that a memory context starts with.
SIZE TextExtent(const char* text) {
  HDC context = CreateCompatibleDC(nullptr);
  SIZE extent{};
  GetTextExtentPoint32A(context, text, static_cast<int>(std::strlen(text)), &extent);
  DeleteDC(context);
  return extent;
}

struct StampCase {
  int Position;
  bool Right, Bottom;  // Which corner the text box lies in.
};

class TimeStampCorner : public QorFXGraph, public testing::WithParamInterface<StampCase> {};

TEST_P(TimeStampCorner, LandsInItsCornerOnAnOpaqueBox) {
  constexpr int kW = 121, kH = 41;
  FramePipeline reference;
  Apply(Resized(kW, kH, kResizeStretch), reference);
  ASSERT_EQ(m_Stamp->SetEnabled(1), S_OK);
  ASSERT_EQ(m_Stamp->SetPosition(GetParam().Position), S_OK);
  Connect();
  RunToCompletion();
  const SIZE text = TextExtent("00:00:00");  // Frames at 0.00 to 0.12 s.
  ASSERT_GT(text.cx, 0);
  ASSERT_LT(text.cx, kW);
  const int left = GetParam().Right ? kW - text.cx : 0;
  const int top = GetParam().Bottom ? kH - text.cy : 0;
  const std::vector<BYTE> plain = Expected(reference.CopySettings(), 1);
  const std::vector<BYTE> stamped = m_Sink->Pin().Frames().at(1).Bytes;
  ASSERT_EQ(stamped.size(), plain.size());
  constexpr int kStride = (kW * 3 + 3) & ~3;
  bool white = false, black = false;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const std::size_t at = static_cast<std::size_t>(kH - 1 - y) * kStride + static_cast<std::size_t>(x) * 3;
      const bool inBox = x >= left && x < left + text.cx && y >= top && y < top + text.cy;
      if (!inBox) {
        ASSERT_EQ(std::memcmp(&stamped[at], &plain[at], 3), 0) << "changed outside the box at " << x << "," << y;
        continue;
      }
      // White text on black, maybe smoothed: grey levels only.
      ASSERT_TRUE(stamped[at] == stamped[at + 1] && stamped[at] == stamped[at + 2]) << x << "," << y;
      white |= stamped[at] == 255;
      black |= stamped[at] == 0;
    }
  }
  EXPECT_TRUE(white && black);
}

INSTANTIATE_TEST_SUITE_P(QorFX, TimeStampCorner,
                         testing::Values(StampCase{8, true, true}, StampCase{6, true, false}, StampCase{2, false, true},
                                         StampCase{12, false, false}));

}  // namespace
}  // namespace qor::testing_graph
