// The HSL step and one whole frame of the video filter, 1080p in, 720p out.
#include <opencv2/imgproc.hpp>

#include "image/image_view.h"
#include "rows.h"
#include "support/pictures.h"
#include "videofilter/effect_steps.h"
#include "videofilter/frame_pipeline.h"
#include "videofilter/frame_resize.h"
#include "videofilter/qorfx_api.h"

namespace qor::bench {

namespace {

constexpr int kOutWidth = 1280;
constexpr int kOutHeight = 720;
// The percentages count out of 100, so this is half of one percent; the border fraction counts out
// of 1 and covers both sides together.
constexpr double kClipPercent = 0.5;
constexpr int kUnprocessedPercent = 20;
constexpr double kBorderFraction = 0.1;

// The peer's frame: the same stages as FrameSettings below asks of ours, in OpenCV.
cv::Mat PeerFrame(const cv::Mat& input) {
  cv::Mat resized;
  cv::resize(input, resized, cv::Size(kOutWidth, kOutHeight), 0, 0, cv::INTER_LANCZOS4);

  // Auto levels: per channel, the levels that clip kClipPercent at each end are stretched to 0 and 255.
  cv::Mat lut(1, 256, CV_8UC3);
  for (int c = 0; c < 3; ++c) {
    const int channels[] = {c};
    const int bins[] = {256};
    // The upper bound is exclusive, so 256 is needed to count level 255.
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat histogram;
    cv::calcHist(&resized, 1, channels, cv::Mat(), histogram, 1, bins, ranges);
    // For 1280 x 720 that is 921600 * 0.5 / 100 = 4608 pixels at each end.
    const double clip = resized.total() * kClipPercent / 100;
    int low = 0, high = 255;
    // Moves up while the running count stays within the clip. With 3000 pixels at level 0 and 2000
    // at level 1, the sum passes 4608 at level 1 and low stays there. The bound is tested first,
    // so the index stays in the histogram.
    for (double sum = 0; low < 255 && (sum += histogram.at<float>(low)) <= clip;) ++low;
    for (double sum = 0; high > 0 && (sum += histogram.at<float>(high)) <= clip;) --high;
    for (int i = 0; i < 256; ++i) {
      // With low 10 and high 210, level 60 becomes 50 * 255 / 200 = 63.75, stored as 64; levels
      // outside the range saturate to 0 or 255. The floor of 1 avoids dividing by zero on a flat
      // channel.
      lut.at<cv::Vec3b>(i)[c] = cv::saturate_cast<std::uint8_t>((i - low) * 255.0 / std::max(high - low, 1));
    }
  }
  cv::Mat levelled, sharpened, blended, inner, framed;
  cv::LUT(resized, lut, levelled);
  // The weights sum to 3 - 4 * 0.5 = 1, so flat areas keep their level.
  const cv::Mat sharpen = (cv::Mat_<float>(3, 3) << 0, -0.5f, 0, -0.5f, 3, -0.5f, 0, -0.5f, 0);
  cv::filter2D(levelled, sharpened, -1, sharpen);
  // The unprocessed share comes from the resized picture before the levels: 200 sharpened and 100
  // resized give 180.
  cv::addWeighted(sharpened, 1 - kUnprocessedPercent / 100.0, resized, kUnprocessedPercent / 100.0, 0, blended);
  // Half the fraction goes to each side: 64 columns and 36 rows, which leaves 1152 x 648 for the
  // picture. Adding the bands back must give the output size again.
  const int bandX = static_cast<int>(kOutWidth * kBorderFraction) / 2;
  const int bandY = static_cast<int>(kOutHeight * kBorderFraction) / 2;
  cv::resize(blended, inner, cv::Size(kOutWidth - 2 * bandX, kOutHeight - 2 * bandY), 0, 0, cv::INTER_LANCZOS4);
  cv::copyMakeBorder(inner, framed, bandY, bandY, bandX, bandX, cv::BORDER_CONSTANT, cv::Scalar(40, 40, 40));
  return framed;
}

BITMAPINFOHEADER FrameHeader(int width, int height) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = width;
  // A positive height marks the rows as stored bottom up, the usual bitmap order.
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biSizeImage = static_cast<DWORD>(ComputeImageBytes(width, height, 24));
  return header;
}

}  // namespace

void AddFramePipelineRows(const BenchSetup& setup, Table& table) {
  const DIBHandle frame = MakePicture(setup.BmpPath, {1920, 1080});
  const cv::Mat peerFrame = ToMat(*frame);
  const int repeats = setup.SmallRepeats;

  {
    // Each row of the table has its own block, so its images are released before the next one is
    // timed.
    const StepCopy hsl{kEffectHSL, HSLBlock{10, 20, 5}};
    DIBHandle ours;
    cv::Mat hls, theirs;
    const double oursMs = MedianMs(repeats, [&] { ours = RunEffectStep(frame, hsl, nullptr); });
    // The peer only converts to HLS and back, without shifting any value, so its time is that of
    // the two conversions alone.
    const double peerMs = MedianMs(repeats, [&] {
      cv::cvtColor(peerFrame, hls, cv::COLOR_BGR2HLS);
      cv::cvtColor(hls, theirs, cv::COLOR_HLS2BGR);
    });
    table.Add({"hsl", oursMs, peerMs, 1.5}, HashImage(ours));
  }

  {
    FrameSettings settings;
    settings.Resize = {.Enabled = 1, .Width = kOutWidth, .Height = kOutHeight, .Mode = kResizeStretch};
    settings.UnprocessedPercent = kUnprocessedPercent;
    // 0x28 is 40, the grey that PeerFrame paints its border with; change both together.
    settings.Border = {.Colour = 0x282828, .WidthFraction = kBorderFraction, .HeightFraction = kBorderFraction};
    // The same order as in PeerFrame: levels first, then sharpening.
    settings.Steps = {{kEffectAutoLevels, AutoLevelsBlock{kClipPercent, kClipPercent}},
                      {kEffectSharpen, AmountBlock{50}}};

    // The sample as the platform hands it over: the frame's rows in a buffer of their own.
    const ImageView<const std::uint8_t> rows = ReadBytes(*frame);
    const std::uint64_t inStride = ComputeStride(frame->GetWidth(), 24);
    std::vector<std::uint8_t> sample(inStride * rows.Height());
    // The source rows come without padding, while the buffer's rows start a full stride apart.
    for (int y = 0; y < rows.Height(); ++y) std::ranges::copy(rows.Row(y), sample.begin() + inStride * y);
    const FrameInput input{FrameHeader(frame->GetWidth(), frame->GetHeight()), sample};
    std::vector<std::uint8_t> buffer(ComputeImageBytes(kOutWidth, kOutHeight, 24));
    const FrameOutput output{FrameHeader(kOutWidth, kOutHeight), buffer};

    FrameResult result;
    cv::Mat theirs;
    const double oursMs = MedianMs(repeats, [&] { result = MakeFrame(settings, input, output); });
    const double peerMs = MedianMs(repeats, [&] { theirs = PeerFrame(peerFrame); });
    // A failure is only reported; the row is still added with its times.
    if (result.Status != FrameStatus::Delivered) std::fprintf(stderr, "frame: not delivered\n");
    // The frame lands in the caller's buffer, not in an image handle, so the hash covers the
    // delivered bytes without the size or depth.
    table.Add({"frame", oursMs, peerMs, 0.8}, HashBytes(buffer.data(), result.DataLength));
  }
}

}  // namespace qor::bench
