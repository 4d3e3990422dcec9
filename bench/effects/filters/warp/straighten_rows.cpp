// Straightening a 24 MP picture by 5 degrees, bicubic, onto the canvas that holds all of it.
#include <opencv2/imgproc.hpp>

#include "effects/filters/warp/free_angle_rotate.h"
#include "rows.h"
#include "support/pictures.h"

namespace qor::bench {

void AddStraightenRows(const BenchSetup& setup, Table& table) {
  const DIBHandle picture = MakePicture(setup.BmpPath, {6000, 4000});
  const cv::Mat peerPicture = ToMat(*picture);
  constexpr double kAngle = 5.0;

  CFreeAngleRotateParams params;
  params.Angle = kAngle;
  params.Sampling = WarpSampling::Bicubic;
  CFreeAngleRotate rotate;
  DIBHandle ours;
  const double oursMs = MedianMs(setup.LargeRepeats, [&] { ours = rotate.Apply(picture, params); });

  // The peer turns onto a canvas of the same size, about the centre of both.
  const cv::Size canvas(ours ? ours->GetWidth() : peerPicture.cols, ours ? ours->GetHeight() : peerPicture.rows);
  cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(peerPicture.cols / 2.0f, peerPicture.rows / 2.0f), -kAngle, 1.0);
  turn.at<double>(0, 2) += (canvas.width - peerPicture.cols) / 2.0;
  turn.at<double>(1, 2) += (canvas.height - peerPicture.rows) / 2.0;
  cv::Mat theirs;
  const double peerMs =
      MedianMs(setup.LargeRepeats, [&] { cv::warpAffine(peerPicture, theirs, turn, canvas, cv::INTER_CUBIC); });
  table.Add({"straighten", oursMs, peerMs, 1.5}, HashImage(ours));
}

}  // namespace qor::bench
