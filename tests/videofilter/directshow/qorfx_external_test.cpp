// Effect kind 0 in a real graph: the registered filter drives an automation server that this test registers under
// the server identifier that the step names, and keeps the frame when the server gives nothing back.
#include <windows.h>

#include <oaidl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "inverting_server.h"
#include "qorfx_module_test.h"
#include "videofilter/directshow/automation_client.h"
#include "videofilter/frame_pipeline.h"

namespace qor::testing_graph {
namespace {

class ExternalServer : public RegisteredModule {
 protected:
  void SetUp() override {
    RegisteredModule::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_Server->Register());
  }
  void TearDown() override {
    m_Server.reset();
    RegisteredModule::TearDown();
  }

  // The frames that the registered filter makes of `frames` source frames with `list`.
  std::vector<ReceivedFrame> Run(const EffectSettings& list, int frames) {
    ComRef<IBaseFilter> filter = NewFilter();
    ComRef<IQorFX> effects;
    EXPECT_EQ(filter->QueryInterface(IID_IQorFX, effects.PutVoid()), S_OK);
    EXPECT_EQ(effects->SetEffects(&list), S_OK);
    return RunFrames(filter.Get(), frames);
  }

  std::optional<RegisteredInvertingServer> m_Server{std::in_place};
};

std::vector<BYTE> Reference(int kind, int frame) {
  FramePipeline pipeline;
  EffectStep step = {kind, nullptr};
  pipeline.SetEffects({kind < 0 ? 0 : 1, &step, 0});
  std::vector<BYTE> input = ExpectedFrame(frame);
  const BITMAPINFOHEADER header = reinterpret_cast<const VIDEOINFOHEADER*>(Rgb24Type().Get().pbFormat)->bmiHeader;
  std::vector<BYTE> output(kFrameBytes);
  const FrameResult result = MakeFrame(pipeline.CopySettings(), {header, input}, {header, output});
  output.resize(result.DataLength);
  return output;
}

TEST_F(ExternalServer, TheServerWorksOnEveryFrameAndNoBitmapKeepsTheFrame) {
  struct Case {
    const char* Name;
    ExternalFilterBlock Block;
    int SameAsKind;  // The effect kind whose result is expected; -1 for the unchanged frame.
    bool Runs;
  };
  const Case cases[] = {
      {"inverting", {"TestInvert", "invert"}, kEffectNegative, true},
      {"no bitmap back", {"TestInvert", "nothing"}, -1, false},
      {"run declined", {"TestInvert", "decline"}, -1, true},
      {"no such server", {"NoSuchServer", "invert"}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExternalFilterBlock block = c.Block;
    EffectStep step = {kEffectExternalFilter, &block};
    const int before = InvertingServer::s_Runs;
    const std::vector<ReceivedFrame> frames = Run({1, &step, 0}, 3);
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frames[i].Bytes, Reference(c.SameAsKind, i)) << "frame " << i;
    EXPECT_EQ(InvertingServer::s_Runs - before, c.Runs ? 3 : 0);
  }
}

TEST_F(ExternalServer, AnotherThreadCancelsTheRunInProgress) {
  CAutomationFilterClient client;
  EXPECT_EQ(CancelExternalFilter(client), S_OK);  // Nothing runs: nothing to cancel.
  HBITMAP input = CreateBitmap(3, 2, 1, 32, nullptr);
  ASSERT_NE(input, nullptr);
  HBITMAP bitmap = input;
  std::thread canceller([&] {
    while (!InvertingServer::s_Waiting) Sleep(5);  // The watchdog bounds it.
    EXPECT_EQ(CancelExternalFilter(client), S_OK);
  });
  EXPECT_EQ(RunExternalFilter(client, L"TestInvert", &bitmap, L"wait", nullptr), E_ABORT);
  canceller.join();
  EXPECT_EQ(bitmap, input) << "a cancelled run gives no bitmap";
  EXPECT_EQ(CancelExternalFilter(client), S_OK);  // The server is let go of with the run.
  DeleteObject(input);
}

}  // namespace
}  // namespace qor::testing_graph
