// Each allocation of pixels of a frame fails in turn: the frame is then dropped with nothing written, or delivered as
// the pipeline makes it when the one step that could not run is left out, and no image outlives the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image/dib_factory.h"
#include "support/frames.h"
#include "support/images.h"
#include "support/probes.h"
#include "videofilter/frame_pipeline.h"

namespace qor {
namespace {

constexpr std::uint8_t kUnwritten = 0xCD;

// A lopsided sample of odd width, its padding set, so that any row or channel slip shows.
std::vector<std::uint8_t> Sample(int width, int height) {
  return MakeSample24(width, height, 0x77, [](int i, int y) { return (13 * i + 41 * y + 5) & 0xFF; });
}

struct Made {
  FrameResult Result;
  std::vector<std::uint8_t> Buffer;
};

Made Make(const FrameSettings& settings, const BITMAPINFOHEADER& inputHeader, std::vector<std::uint8_t> sample) {
  FrameInput input;
  input.Header = inputHeader;
  input.Bytes = sample;
  FrameOutput output;
  output.Header = *OutputFrameHeader(inputHeader, settings);
  Made made;
  made.Buffer.assign(OutputBufferBytes(inputHeader, std::nullopt, settings), kUnwritten);
  output.Buffer = made.Buffer;
  made.Result = MakeFrame(settings, input, output);
  return made;
}

TEST(FrameAllocationFailure, EachFailureDropsTheFrameOrLeavesOutOnlyTheStepThatFailed) {
  // Rows from the top (so the frame is first turned upright), resized, turned a quarter, two effect steps, a share of
  // the unprocessed frame and a border: every stage of the pipeline makes an image.
  const BITMAPINFOHEADER header = Header24(9, -7);
  const std::vector<std::uint8_t> sample = Sample(9, 7);
  FrameSettings settings;
  settings.Resize = {1, 11, 5, kResizeStretch};
  settings.Rotation = {1, 90, 1, 0};
  settings.Steps = {{kEffectSharpen, AmountBlock{40}}, {kEffectFlip, FlipBlock{1, 0}}};
  settings.UnprocessedPercent = 30;
  settings.Border = {0x00336699, 0.2, 0.2};

  // What a frame may look like when it is delivered: made with no failure, with any one of the optional looks left
  // out (an effect step, the unprocessed share, the border).
  std::vector<std::vector<std::uint8_t>> allowed;
  const auto allow = [&](const FrameSettings& variant) {
    const Made made = Make(variant, header, sample);
    ASSERT_EQ(made.Result.Status, FrameStatus::Delivered);
    allowed.push_back(made.Buffer);
  };
  allow(settings);
  for (std::size_t step = 0; step < settings.Steps.size(); ++step) {
    FrameSettings without = settings;
    without.Steps.erase(without.Steps.begin() + static_cast<std::ptrdiff_t>(step));
    allow(without);
  }
  FrameSettings unblended = settings;
  unblended.UnprocessedPercent = 0;
  allow(unblended);
  FrameSettings unframed = settings;
  unframed.Border = {};
  allow(unframed);

  // On one thread the allocations come in the same order each time, so that "the n-th" names the same one.
  const ScopedThreads oneThread(1);
  const std::size_t images = CDIBFactory::GetInstance()->GetImageCount();
  int failures = 0;
  for (int which = 0;; ++which) {
    SCOPED_TRACE(which);
    Made made;
    bool happened = false;
    {
      const FailingAllocation failing(which);
      made = Make(settings, header, sample);
      happened = failing.Happened();
    }
    EXPECT_EQ(CDIBFactory::GetInstance()->GetImageCount(), images);
    if (!happened) {
      EXPECT_EQ(made.Result.Status, FrameStatus::Delivered);
      EXPECT_EQ(made.Buffer, allowed.front());
      break;
    }
    ++failures;
    if (made.Result.Status == FrameStatus::Dropped) {
      EXPECT_EQ(made.Result.DataLength, 0u);
      EXPECT_TRUE(std::ranges::all_of(made.Buffer, [](std::uint8_t b) { return b == kUnwritten; }));
    } else {
      ASSERT_EQ(made.Result.Status, FrameStatus::Delivered);
      EXPECT_NE(std::ranges::find(allowed, made.Buffer), allowed.end()) << "a frame that no stage left out makes";
    }
  }
  EXPECT_GE(failures, 6) << "every stage allocates";
}

}  // namespace
}  // namespace qor
