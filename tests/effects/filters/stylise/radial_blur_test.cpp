/*
 * Checks a blur along circles about a centre, first pixel by pixel against worked-out tables, then
 * at its limits: no arc, a centre far outside, a cancelled run and a format left unconverted. The
 * tables and the circle count hang on the one small picture that those tests share. The last test
 * reaches the blur from inside another effect, whose Render stores the handles it is given so that
 * they can be compared once the run is over.
 */
#include "effects/filters/stylise/radial_blur.h"

#include "effects/filters/stylise/blur_picture.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// The tables hold for this picture alone, 7 x 5 pixels: other colours need them worked out again,
// and another size also changes the circle count in the progress test.
DIBHandle Picture() { return BlurTestPicture(); }

// Centres are per mille of the width and height, truncated to a pixel: 500 gives column trunc(3.5)
// = 3 and row trunc(2.5) = 2. Whatever is not set here keeps its default.
CRadialBlurParams Spin(int centreX, int centreY, int angle, int direction) {
  CRadialBlurParams params;
  params.CentreX = centreX;
  params.CentreY = centreY;
  params.Angle = angle;
  params.Direction = direction;
  return params;
}

TEST(RadialBlur, AveragesAlongCirclesAroundTheCentre) {
  // Worked out sample by sample from the circles' rule: each circle sampled every atan2(0.4, r), windows of
  // trunc(r angle pi / 180) + 1 samples that slide while full and are otherwise rebuilt around the circle, ending after
  // a sample that follows a gap. The last case's window goes round its circles many times.
  struct Case {
    CRadialBlurParams Params;
    Rows<Bgr24> Expected;
  };
  // Rows are listed from the top, but CentreY counts from the bottom. In the last case 300 and 700
  // give column trunc(2.1) = 2 and row trunc(3.5) = 3, the second from the top: Rgb8(224, 123, 25)
  // there is the centre, amid eight neighbours blurred to almost one colour. On their circle,
  // radius 1, 100000 degrees ask for trunc(1745.3) + 1 = 1746 samples, while a full turn has about
  // 16.
  const Case cases[] = {
      {Spin(500, 500, 45, 1), Rows<Bgr24>{{Rgb8(11, 123, 5), Rgb8(159, 163, 15), Rgb8(110, 149, 18), Rgb8(100, 163, 28),
                                           Rgb8(163, 163, 38), Rgb8(105, 163, 20), Rgb8(135, 163, 35)},
                                          {Rgb8(11, 93, 5), Rgb8(97, 96, 15), Rgb8(196, 103, 25), Rgb8(160, 123, 30),
                                           Rgb8(143, 123, 40), Rgb8(128, 149, 51), Rgb8(166, 153, 62)},
                                          {Rgb8(11, 43, 5), Rgb8(60, 56, 15), Rgb8(122, 63, 25), Rgb8(233, 83, 35),
                                           Rgb8(88, 83, 50), Rgb8(149, 83, 58), Rgb8(199, 83, 65)},
                                          {Rgb8(11, 13, 7), Rgb8(23, 16, 18), Rgb8(103, 43, 30), Rgb8(140, 43, 40),
                                           Rgb8(105, 63, 45), Rgb8(148, 69, 55), Rgb8(207, 73, 65)},
                                          {Rgb8(11, 3, 22), Rgb8(11, 3, 50), Rgb8(11, 3, 31), Rgb8(11, 3, 41),
                                           Rgb8(134, 29, 51), Rgb8(11, 3, 55), Rgb8(177, 33, 65)}}},
      {Spin(500, 500, 200, 0),
       Rows<Bgr24>{{Rgb8(60, 163, 8), Rgb8(159, 163, 15), Rgb8(129, 163, 35), Rgb8(146, 155, 43), Rgb8(113, 123, 53),
                    Rgb8(174, 128, 63), Rgb8(165, 123, 65)},
                   {Rgb8(40, 147, 7), Rgb8(134, 152, 25), Rgb8(150, 123, 30), Rgb8(119, 123, 37), Rgb8(125, 100, 46),
                    Rgb8(125, 86, 55), Rgb8(178, 107, 65)},
                   {Rgb8(24, 112, 5), Rgb8(95, 115, 16), Rgb8(180, 94, 25), Rgb8(233, 83, 35), Rgb8(117, 54, 42),
                    Rgb8(92, 35, 48), Rgb8(147, 43, 63)},
                   {Rgb8(22, 101, 5), Rgb8(85, 83, 15), Rgb8(127, 65, 25), Rgb8(111, 43, 32), Rgb8(137, 43, 39),
                    Rgb8(61, 13, 43), Rgb8(122, 23, 63)},
                   {Rgb8(11, 83, 5), Rgb8(11, 60, 6), Rgb8(54, 50, 16), Rgb8(17, 10, 27), Rgb8(11, 3, 35),
                    Rgb8(11, 3, 55), Rgb8(11, 3, 61)}}},
      {Spin(0, 0, 90, 1), Rows<Bgr24>{{Rgb8(11, 83, 25), Rgb8(32, 140, 12), Rgb8(71, 163, 11), Rgb8(105, 83, 45),
                                       Rgb8(125, 123, 42), Rgb8(125, 83, 60), Rgb8(131, 163, 65)},
                                      {Rgb8(11, 63, 20), Rgb8(26, 105, 10), Rgb8(90, 123, 12), Rgb8(91, 158, 20),
                                       Rgb8(131, 129, 43), Rgb8(156, 123, 57), Rgb8(157, 123, 58)},
                                      {Rgb8(11, 43, 15), Rgb8(25, 83, 7), Rgb8(143, 117, 17), Rgb8(174, 111, 22),
                                       Rgb8(78, 138, 30), Rgb8(117, 111, 47), Rgb8(163, 118, 60)},
                                      {Rgb8(11, 23, 10), Rgb8(20, 43, 7), Rgb8(99, 75, 19), Rgb8(190, 94, 27),
                                       Rgb8(78, 103, 38), Rgb8(147, 123, 47), Rgb8(159, 97, 61)},
                                      {Rgb8(11, 3, 10), Rgb8(11, 3, 17), Rgb8(25, 11, 27), Rgb8(58, 20, 36),
                                       Rgb8(71, 28, 46), Rgb8(93, 43, 56), Rgb8(11, 3, 65)}}},
      {Spin(300, 700, 100000, 1),
       Rows<Bgr24>{{Rgb8(75, 93, 26), Rgb8(132, 123, 25), Rgb8(132, 123, 25), Rgb8(132, 123, 25), Rgb8(51, 163, 25),
                    Rgb8(125, 103, 30), Rgb8(71, 83, 60)},
                   {Rgb8(86, 87, 29), Rgb8(132, 122, 25), Rgb8(224, 123, 25), Rgb8(132, 123, 25), Rgb8(116, 143, 41),
                    Rgb8(131, 128, 50), Rgb8(165, 123, 65)},
                   {Rgb8(95, 86, 32), Rgb8(132, 122, 25), Rgb8(132, 122, 25), Rgb8(132, 122, 25), Rgb8(125, 133, 42),
                    Rgb8(117, 123, 51), Rgb8(173, 113, 65)},
                   {Rgb8(72, 55, 38), Rgb8(104, 89, 35), Rgb8(113, 106, 40), Rgb8(114, 120, 42), Rgb8(130, 103, 51),
                    Rgb8(123, 111, 52), Rgb8(189, 94, 65)},
                   {Rgb8(76, 58, 40), Rgb8(81, 62, 43), Rgb8(97, 75, 47), Rgb8(111, 87, 50), Rgb8(123, 97, 51),
                    Rgb8(180, 75, 64), Rgb8(11, 3, 65)}}},
  };
  for (const Case& c : cases) {
    // The four angles differ, so the angle alone tells which case failed.
    SCOPED_TRACE(c.Params.Angle);
    EXPECT_EQ(RowsOf<Bgr24>(CRadialBlur().Apply(Picture(), c.Params)), c.Expected);
  }
}

TEST(RadialBlur, KeepsThePictureWithoutAnArc) {
  // A window of one sample, also for an arc below 0.
  for (const int angle : {0, -90}) {
    // The window rule gives trunc(0) + 1 = 1 without an arc, but trunc(-7.85) + 1 = -6 for -90
    // degrees at radius 5, so the count has to be held at 1 for the picture to come back
    // unchanged.
    EXPECT_TRUE(SameImage(CRadialBlur().Apply(Picture(), Spin(500, 500, angle, 1)), Picture()));
  }
  // A centre far outside is taken at twice the width: no circle is drawn where none reaches.
  EXPECT_TRUE(CRadialBlur().Apply(MakeScene(9, 3), Spin(INT32_MAX, INT32_MIN, 45, 1)));
}

TEST(RadialBlur, ReportsEachCircleAndStopsWhenCancelled) {
  // Centre (3, 2) of 7 x 5: the farthest corner lies trunc(sqrt(4^2 + 3^2)) = 5 away, so 7 circles.
  ProgressLog log;
  CRadialBlurParams watched;
  watched.SetProgress(log.Get());
  ASSERT_TRUE(CRadialBlur().Apply(Picture(), watched));
  // A wrong count ends the test here, as the next line reads index 6. Circles are counted from 0,
  // so the last of the 7 reports 6.
  ASSERT_EQ(log.Calls().size(), 7u);
  EXPECT_EQ(log.Calls()[6], std::make_pair(6, 7));

  // Two reports pass and the third cancels: 3 calls show that no later circle was reported, and
  // the empty handle that no half-blurred picture is handed out.
  ProgressLog cancel(2);
  watched.SetProgress(cancel.Get());
  EXPECT_FALSE(CRadialBlur().Apply(Picture(), watched));
  EXPECT_EQ(cancel.Calls().size(), 3u);

  CRadialBlurParams unconverted;
  // With conversion off the 8-bit picture is not brought to 24 bits first, and Apply answers with
  // an empty handle.
  unconverted.m_bConvertFormat = false;
  EXPECT_FALSE(CRadialBlur().Apply(MakeScene(7, 5, PF_Grey8), unconverted));
}

TEST(RadialBlurImage, IsKeptWhileTheOwnSettingsStayTheSame) {
  struct User : Effect<User, CRadialBlurParams> {
    std::vector<DIBHandle> Seen;
    // GetRadialBlurImage is given no picture: it blurs the one being rendered, which is why the
    // calls sit in here.
    DIBHandle Render(const DIBHandle& source, const Params& params) override {
      Seen.push_back(GetRadialBlurImage(params));
      // Equal settings with a progress callback added: the callback must not count as a change, or
      // the blur would be made twice.
      CRadialBlurParams watched = params;
      watched.SetProgress(ProgressLog().Get());
      Seen.push_back(GetRadialBlurImage(watched));
      Seen.push_back(GetRadialBlurImage(Spin(500, 500, 45, 0)));
      return source;
    }
  } user;
  user.ApplyWithDefaults(Picture());
  // Three entries mean that Render ran exactly once, and they make the indexes below valid.
  ASSERT_EQ(user.Seen.size(), 3u);
  EXPECT_TRUE(SameImage(user.Seen[0], CRadialBlur().ApplyWithDefaults(Picture())));
  // Compares the handles, not the pixels as SameImage does: an equal picture blurred anew would
  // fail here.
  EXPECT_EQ(user.Seen[1], user.Seen[0]);
  EXPECT_TRUE(SameImage(user.Seen[2], CRadialBlur().Apply(Picture(), Spin(500, 500, 45, 0))));
}

}  // namespace
}  // namespace qor
