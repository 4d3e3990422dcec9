// The frame's resize and its effect steps, each through the call that the video filter makes for a frame, on 1080p.
#include <opencv2/imgproc.hpp>

#include "rows.h"
#include "support/pictures.h"
#include "videofilter/effect_steps.h"
#include "videofilter/frame_resize.h"
#include "videofilter/qorfx_api.h"

namespace qor::bench {

namespace {

constexpr SIZE k1080p = {1920, 1080};

// 3 x 3 kernels of the kind each step stands for; the peer's cost does not depend on their values.
const cv::Mat kSoftenKernel = (cv::Mat_<float>(3, 3) << 1, 2, 1, 2, 4, 2, 1, 2, 1) / 16.0f;
const cv::Mat kSharpenKernel = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
const cv::Mat kEdgeKernel = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 8, -1, -1, -1, -1);

struct StepRow {
  const char* Name;
  StepCopy Step;
  const cv::Mat* PeerKernel;
  double Limit;
};

}  // namespace

void AddFrameStepRows(const BenchSetup& setup, Table& table) {
  const DIBHandle frame = MakePicture(setup.BmpPath, k1080p);
  const cv::Mat peerFrame = ToMat(*frame);
  const int repeats = setup.SmallRepeats;

  {
    DIBHandle ours;
    cv::Mat theirs;
    const double oursMs = MedianMs(repeats, [&] { ours = ResizeByFlag(frame, {1280, 720}, kResizeStretch); });
    const double peerMs =
        MedianMs(repeats, [&] { cv::resize(peerFrame, theirs, cv::Size(1280, 720), 0, 0, cv::INTER_LANCZOS4); });
    table.Add({"resize", oursMs, peerMs, 0.8}, HashImage(ours));
  }

  const StepRow rows[] = {
      {"soften", {kEffectSoften, AmountBlock{50}}, &kSoftenKernel, 0.4},
      {"sharpen", {kEffectSharpen, AmountBlock{50}}, &kSharpenKernel, 0.4},
      {"edge", {kEffectEdgeDetect, {}}, &kEdgeKernel, 0.6},
      {"pencil", {kEffectPencil, {}}, &kEdgeKernel, 0.6},
      {"crosshatch", {kEffectCrosshatch, {}}, &kEdgeKernel, 0.6},
      // Frame after frame on the same settings, as a video runs it.
      {"glass", {kEffectStainedGlass, StainedGlassBlock{20}}, &kSoftenKernel, 1.5},
  };
  for (const StepRow& row : rows) {
    DIBHandle ours;
    cv::Mat theirs;
    const double oursMs = MedianMs(repeats, [&] { ours = RunEffectStep(frame, row.Step, nullptr); });
    const double peerMs = MedianMs(repeats, [&] { cv::filter2D(peerFrame, theirs, -1, *row.PeerKernel); });
    table.Add({row.Name, oursMs, peerMs, row.Limit}, HashImage(ours));
  }

  {
    const StepCopy tone{kEffectToneAdjust, ToneAdjustBlock{12, 240, 10, 5, 1.2}};
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) lut.at<std::uint8_t>(i) = cv::saturate_cast<std::uint8_t>((i - 12) * 255 / 228);
    DIBHandle ours;
    cv::Mat theirs;
    const double oursMs = MedianMs(repeats, [&] { ours = RunEffectStep(frame, tone, nullptr); });
    const double peerMs = MedianMs(repeats, [&] { cv::LUT(peerFrame, lut, theirs); });
    table.Add({"tone", oursMs, peerMs, 1.5}, HashImage(ours));
  }
}

}  // namespace qor::bench
