// Two frame pipelines and two Develop renders at once, while another thread changes their settings: every frame and
// every picture comes out as it does alone. scripts/tsan runs this under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "develop/processor/develop_processor.h"
#include "support/frames.h"
#include "support/images.h"
#include "support/mosaics.h"
#include "videofilter/frame_pipeline.h"

namespace qor {
namespace {

std::vector<std::uint8_t> Sample(int width, int height) {
  return MakeSample24(width, height, 0, [](int i, int y) { return (11 * i + 37 * y + 3) & 0xFF; });
}

DIBHandle SampleMosaic(int width, int height) {
  return MakeMosaic(width, height, kBayerRggb,
                    [](int x, int y) { return 700 + 257 * x + 911 * y + (x * y % 3) * 500; });
}

// Settings that the editing thread switches between; the brush mask is one image that every copy shares.
std::vector<CDevelopParams> Variants(int width, int height) {
  const DIBHandle mask =
      MakeImage<Grey8>(width, height, [](int x, int y) { return Grey8(static_cast<std::uint8_t>(11 * x + 5 * y)); });
  CDevelopParams plain;
  CDevelopParams turned;
  turned.Rotation.Active = 1;
  turned.Rotation.Rotate90 = 1;
  turned.Crop.Active = 1;
  turned.Crop.Left = 0.2;
  turned.Exposure.Active = 1;
  turned.Exposure.Exposure = 0.4;
  turned.Sharpening.Active = 1;
  turned.Sharpening.Amount = 50;
  CDevelopParams brushed = turned;
  brushed.TuningBrushes.Active = 1;
  brushed.TuningBrushes.SetRecord(0, mask, {.Exposure = -0.5, .Saturation = 30}, 1, 1);
  brushed.Lighting.Active = 1;
  brushed.Lighting.Mode = 0;
  brushed.Lighting.HasCurves = 0;
  brushed.Lighting.Simple.Shadows = 0.3;
  brushed.Vignette.Active = 1;
  brushed.Vignette.Strength = 40;
  brushed.NoiseReduction.Active = 1;
  brushed.NoiseReduction.Luma = 20;
  return {plain, turned, brushed};
}

// The settings that the editing thread puts up, as a host's interface hands its edits to the render threads: each
// render takes a copy, which shares the record's images with the editor's.
struct SettingsSlot {
  std::mutex Lock;
  CDevelopParams Settings;
  int Which = 0;

  void Put(const CDevelopParams& settings, int which) {
    const std::lock_guard lock(Lock);
    Settings = settings;
    Which = which;
  }
  std::pair<CDevelopParams, int> Take() {
    const std::lock_guard lock(Lock);
    return {Settings, Which};
  }
};

// Renders `rounds` times on its own processor with whatever settings the editor has put up last, and checks each
// picture against the picture of those settings made alone.
struct DevelopWorker {
  DIBHandle Source;
  DevelopRenderSettings Render;
  std::vector<ByteRows> Expected;
  SettingsSlot* Slot = nullptr;
  int Mismatches = 0;

  void Run(int rounds) {
    CDevelopProcessor p;
    p.SetRenderSettings(Render);
    for (int i = 0; i < rounds; ++i) {
      const auto [settings, which] = Slot->Take();
      const DIBHandle result = p.Apply(Source, settings);
      if (!result || BytesOf(result) != Expected[static_cast<std::size_t>(which)]) ++Mismatches;
    }
  }
};

TEST(ConcurrentRenders, TwoPipelinesAndTwoDevelopRendersWhileSettingsChange) {
  constexpr int kWidth = 15;
  constexpr int kHeight = 11;
  const std::vector<CDevelopParams> variants = Variants(kWidth, kHeight);
  SettingsSlot slot;
  slot.Put(variants[0], 0);

  DevelopRenderSettings raw = RawRenderSettings(kBayerRggb);
  raw.Raw.MaxSampleValue = 16383;
  DevelopWorker workers[2];
  workers[0].Source = MakeScene(kWidth, kHeight);
  workers[1].Source = SampleMosaic(kWidth, kHeight);
  workers[1].Render = raw;
  for (DevelopWorker& worker : workers) {
    worker.Slot = &slot;
    for (const CDevelopParams& s : variants) {
      CDevelopProcessor alone;
      alone.SetRenderSettings(worker.Render);
      const DIBHandle expected = alone.Apply(worker.Source, s);
      ASSERT_TRUE(expected);
      worker.Expected.push_back(BytesOf(expected));
    }
  }
  const ByteRows mask = BytesOf(variants[2].TuningBrushes.Records[0].Mask);

  // Two filters on frames of odd width; the editor swaps their steps and border as a host's interface calls would.
  const BITMAPINFOHEADER header = Header24(kWidth, kHeight);
  std::vector<std::uint8_t> sample = Sample(kWidth, kHeight);
  AmountBlock sharpen{30};
  FlipBlock flip{1, 0};
  EffectStep stepsA[] = {{kEffectNegative, nullptr}, {kEffectSharpen, &sharpen}};
  EffectStep stepsB[] = {{kEffectFlip, &flip}};
  FramePipeline pipelines[2];
  for (FramePipeline& pipeline : pipelines) pipeline.SetEffects({2, stepsA, 0});

  std::atomic<bool> stop = false;
  std::atomic<int> badFrames = 0;
  const auto makeFrames = [&](FramePipeline& pipeline) {
    const FrameSettings settings = pipeline.CopySettings();
    std::vector<std::uint8_t> buffer(OutputBufferBytes(header, std::nullopt, settings));
    FrameOutput output{*OutputFrameHeader(header, settings), buffer};
    for (int frame = 0; frame < 40; ++frame) {
      const FrameResult result = pipeline.ProcessFrame({header, sample, frame * 400000}, output);
      if (result.Status != FrameStatus::Delivered || result.DataLength != buffer.size()) ++badFrames;
    }
  };
  std::thread editor([&] {
    for (int round = 0; !stop.load(); ++round) {
      slot.Put(variants[static_cast<std::size_t>(round % 3)], round % 3);
      pipelines[round % 2].SetEffects(round % 3 == 0 ? EffectSettings{1, stepsB, 25} : EffectSettings{2, stepsA, 0});
      pipelines[(round + 1) % 2].SetBorderSize(round % 2 == 0 ? 0.1 : 0.0, 0.2);
      pipelines[round % 2].SetAngle(round % 4 * 90);
      std::this_thread::yield();
    }
  });
  {
    std::vector<std::thread> running;
    for (FramePipeline& pipeline : pipelines) running.emplace_back(makeFrames, std::ref(pipeline));
    for (DevelopWorker& worker : workers) running.emplace_back([&worker] { worker.Run(12); });
    for (std::thread& thread : running) thread.join();
  }
  stop.store(true);
  editor.join();

  EXPECT_EQ(badFrames.load(), 0);
  for (const DevelopWorker& worker : workers) EXPECT_EQ(worker.Mismatches, 0);
  EXPECT_EQ(BytesOf(variants[2].TuningBrushes.Records[0].Mask), mask) << "no render writes the shared mask";
}

}  // namespace
}  // namespace qor
