// The blur on 24 MP, its growth with the radius, and the noise removal on 1080p.
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "effects/detail/gaussian_blur.h"
#include "effects/detail/nlm_denoise.h"
#include "rows.h"
#include "support/pictures.h"

namespace qor::bench {

namespace {

constexpr SIZE k24MP = {6000, 4000};

double TimeBlur(const BenchSetup& setup, const DIBHandle& picture, float radius, DIBHandle& result) {
  CGaussianBlurParams params;
  params.Radius = radius;
  CGaussianBlur blur;
  return MedianMs(setup.LargeRepeats, [&] { result = blur.Apply(picture, params); });
}

}  // namespace

void AddBlurRows(const BenchSetup& setup, Table& table) {
  const DIBHandle picture = MakePicture(setup.BmpPath, k24MP);
  const cv::Mat peerPicture = ToMat(*picture);

  DIBHandle ours;
  cv::Mat theirs;
  const double oursMs = TimeBlur(setup, picture, 50, ours);
  const double peerMs =
      MedianMs(setup.LargeRepeats, [&] { cv::GaussianBlur(peerPicture, theirs, cv::Size(), 15, 15); });
  table.Add({"blur", oursMs, peerMs, 0.7}, HashImage(ours));

  // The cost must not grow with the radius: radius 100 against radius 10, both ours.
  DIBHandle wide, narrow;
  const double wideMs = TimeBlur(setup, picture, 100, wide);
  const double narrowMs = TimeBlur(setup, picture, 10, narrow);
  table.Add({"blur-growth", wideMs, narrowMs, 1.2}, HashImage(wide) ^ HashImage(narrow));
}

void AddDenoiseRows(const BenchSetup& setup, Table& table) {
  const DIBHandle frame = MakePicture(setup.BmpPath, {1920, 1080});
  const cv::Mat peerFrame = ToMat(*frame);
  // Few calls: each side takes most of a second.
  const int repeats = setup.LargeRepeats;

  CPyramidNLMDenoiseParams params;
  params.LumaAmount = 0.5f;
  params.ColorAmount = 0.5f;
  CPyramidNLMDenoise denoise;
  DIBHandle ours;
  cv::Mat theirs;
  const double oursMs = MedianMs(repeats, [&] { ours = denoise.Apply(frame, params); });
  // Filter strengths on the peer's 0..255 scale for luminance and colour; 7 x 7 patches in a 21 x 21 window.
  const double peerMs = MedianMs(repeats, [&] { cv::fastNlMeansDenoisingColored(peerFrame, theirs, 10, 10, 7, 21); });
  table.Add({"denoise", oursMs, peerMs, 0.3}, HashImage(ours));
}

}  // namespace qor::bench
