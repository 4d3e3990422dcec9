#include "effects/filters/stylise/zoom_blur.h"

#include "effects/filters/stylise/blur_picture.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

DIBHandle Picture() { return BlurTestPicture(); }

CZoomBlurParams Zoom(int centreX, int centreY, int length, int direction) {
  CZoomBlurParams params;
  params.CentreX = centreX;
  params.CentreY = centreY;
  params.Length = length;
  params.Direction = direction;
  return params;
}

TEST(ZoomBlur, AveragesAlongRaysFromTheBorder) {
  // Worked out ray by ray: the diagonal is sqrt(74), so lengths 2000, 3000 and 5000 give windows of 3, 5 and 8
  // samples. Outwards windows take the samples nearer the border, inwards ones those nearer the centre; a window is
  // cut off at the ends of its ray. The last step of nearly every ray, less than a pixel out, truncates onto the
  // centre, (3, 2) in the first two: inwards it is a window of its own and keeps its colour; outwards it takes the mean
  // of itself, (4, 2) and (5, 1), the last ray's samples before it: red (233 + 51 + 196) / 3 = 160.
  struct Case {
    CZoomBlurParams Params;
    Rows<Bgr24> Expected;
  };
  const Case cases[] = {
      {Zoom(500, 500, 2000, 1),
       Rows<Bgr24>{{Rgb8(11, 163, 5), Rgb8(159, 163, 15), Rgb8(51, 163, 25), Rgb8(199, 163, 35), Rgb8(91, 163, 45),
                    Rgb8(185, 163, 60), Rgb8(131, 163, 65)},
                   {Rgb8(11, 123, 5), Rgb8(66, 143, 10), Rgb8(196, 143, 20), Rgb8(89, 143, 40), Rgb8(128, 136, 55),
                    Rgb8(92, 143, 60), Rgb8(165, 123, 65)},
                   {Rgb8(11, 83, 5), Rgb8(48, 103, 10), Rgb8(72, 43, 15), Rgb8(160, 69, 45), Rgb8(160, 56, 55),
                    Rgb8(162, 83, 60), Rgb8(199, 83, 65)},
                   {Rgb8(11, 43, 5), Rgb8(29, 23, 10), Rgb8(48, 23, 20), Rgb8(66, 23, 40), Rgb8(85, 23, 50),
                    Rgb8(214, 43, 60), Rgb8(233, 43, 65)},
                   {Rgb8(11, 3, 5), Rgb8(11, 3, 15), Rgb8(11, 3, 25), Rgb8(11, 3, 35), Rgb8(11, 3, 45), Rgb8(11, 3, 55),
                    Rgb8(11, 3, 65)}}},
      {Zoom(500, 500, 3000, 0),
       Rows<Bgr24>{{Rgb8(131, 113, 20), Rgb8(214, 113, 27), Rgb8(124, 123, 31), Rgb8(173, 123, 35), Rgb8(137, 123, 38),
                    Rgb8(226, 113, 42), Rgb8(154, 123, 50)},
                   {Rgb8(122, 93, 20), Rgb8(171, 96, 25), Rgb8(233, 96, 31), Rgb8(160, 103, 35), Rgb8(216, 103, 40),
                    Rgb8(162, 109, 45), Rgb8(125, 103, 50)},
                   {Rgb8(85, 83, 15), Rgb8(159, 83, 25), Rgb8(196, 83, 30), Rgb8(233, 83, 35), Rgb8(142, 83, 40),
                    Rgb8(136, 83, 45), Rgb8(152, 83, 50)},
                   {Rgb8(122, 73, 20), Rgb8(146, 69, 25), Rgb8(159, 63, 30), Rgb8(177, 63, 35), Rgb8(196, 63, 40),
                    Rgb8(160, 69, 45), Rgb8(178, 63, 50)},
                   {Rgb8(112, 53, 20), Rgb8(109, 43, 25), Rgb8(122, 43, 31), Rgb8(66, 23, 35), Rgb8(122, 43, 38),
                    Rgb8(134, 43, 45), Rgb8(11, 3, 65)}}},
      {Zoom(100, 900, 5000, 1),
       Rows<Bgr24>{{Rgb8(136, 103, 31), Rgb8(175, 94, 36), Rgb8(142, 163, 45), Rgb8(165, 163, 50), Rgb8(153, 163, 55),
                    Rgb8(185, 163, 60), Rgb8(131, 163, 65)},
                   {Rgb8(38, 63, 15), Rgb8(185, 77, 43), Rgb8(196, 69, 48), Rgb8(152, 103, 50), Rgb8(139, 123, 55),
                    Rgb8(109, 123, 60), Rgb8(165, 123, 65)},
                   {Rgb8(11, 43, 5), Rgb8(97, 56, 25), Rgb8(140, 53, 40), Rgb8(189, 59, 53), Rgb8(178, 53, 57),
                    Rgb8(162, 83, 60), Rgb8(199, 83, 65)},
                   {Rgb8(11, 23, 5), Rgb8(29, 23, 20), Rgb8(103, 43, 30), Rgb8(66, 23, 40), Rgb8(85, 23, 50),
                    Rgb8(220, 43, 61), Rgb8(233, 43, 65)},
                   {Rgb8(11, 3, 5), Rgb8(11, 3, 15), Rgb8(11, 3, 25), Rgb8(11, 3, 35), Rgb8(11, 3, 45), Rgb8(11, 3, 55),
                    Rgb8(11, 3, 65)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Params.Length);
    EXPECT_EQ(RowsOf<Bgr24>(CZoomBlur().Apply(Picture(), c.Params)), c.Expected);
  }
}

TEST(ZoomBlur, KeepsThePictureWithAWindowOfOne) {
  // trunc(500 x 0.001 x sqrt(74) x 0.2) = 0, taken as 1; a negative length alike.
  for (const int length : {0, 500, -7}) {
    EXPECT_TRUE(SameImage(CZoomBlur().Apply(Picture(), Zoom(500, 500, length, 1)), Picture()));
  }
  EXPECT_TRUE(CZoomBlur().Apply(MakeScene(9, 3), Zoom(INT32_MIN, INT32_MAX, INT32_MAX, 0)));
}

TEST(ZoomBlur, ReportsEachRayAndStopsWhenCancelled) {
  ProgressLog log;
  CZoomBlurParams watched = Zoom(500, 500, 3000, 1);
  watched.SetProgress(log.Get());
  ASSERT_TRUE(CZoomBlur().Apply(Picture(), watched));
  // Rays to 6 + 8 + 6 + 8 border points, each with samples; the last of the bottom edge reports (4 n, 4 n).
  ASSERT_EQ(log.Calls().size(), 28u);
  EXPECT_EQ(log.Calls().back().first, log.Calls().back().second);
  EXPECT_EQ(log.Calls()[0].first * 4, log.Calls()[0].second);

  ProgressLog cancel(4);
  watched.SetProgress(cancel.Get());
  EXPECT_FALSE(CZoomBlur().Apply(Picture(), watched));
  EXPECT_EQ(cancel.Calls().size(), 5u);
}

TEST(ZoomBlurImage, IsKeptWhileTheOwnSettingsStayTheSame) {
  struct User : Effect<User, CZoomBlurParams> {
    std::vector<DIBHandle> Seen;
    DIBHandle Render(const DIBHandle& source, const Params& params) override {
      Seen.push_back(GetZoomBlurImage(params));
      Seen.push_back(GetZoomBlurImage(params));
      Seen.push_back(GetZoomBlurImage(Zoom(500, 500, 3000, 0)));
      return source;
    }
  } user;
  user.Apply(Picture(), Zoom(500, 500, 3000, 1));
  ASSERT_EQ(user.Seen.size(), 3u);
  EXPECT_TRUE(SameImage(user.Seen[0], CZoomBlur().Apply(Picture(), Zoom(500, 500, 3000, 1))));
  EXPECT_EQ(user.Seen[1], user.Seen[0]);
  EXPECT_TRUE(SameImage(user.Seen[2], CZoomBlur().Apply(Picture(), Zoom(500, 500, 3000, 0))));
}

}  // namespace
}  // namespace qor
