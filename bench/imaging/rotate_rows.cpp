// A quarter turn of a 1080p picture.
#include <opencv2/core.hpp>

#include "imaging/rotate.h"
#include "rows.h"
#include "support/pictures.h"

namespace qor::bench {

// Each side fills a result declared outside its timed lambda, so cv::rotate allocates its 1080 x
// 1920 matrix in the untimed warm-up call and reuses it afterwards. ToMat runs before the timing
// starts.
void AddRotateRows(const BenchSetup& setup, Table& table) {
  const DIBHandle frame = MakePicture(setup.BmpPath, {1920, 1080});
  const cv::Mat peerFrame = ToMat(*frame);
  DIBHandle ours;
  cv::Mat theirs;
  const double oursMs = MedianMs(setup.SmallRepeats, [&] { ours = IP_RotateDIB(frame, 90); });
  const double peerMs = MedianMs(setup.SmallRepeats, [&] { cv::rotate(peerFrame, theirs, cv::ROTATE_90_CLOCKWISE); });
  table.Add({"rotate", oursMs, peerMs, 0.6}, HashImage(ours));
}

}  // namespace qor::bench
