#include "effects/filters/stylise/circle_frame.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

CAntialiasAroundCircleParams Around(COLORREF colour) {
  CAntialiasAroundCircleParams params;
  params.Colour = colour;
  return params;
}

TEST(CircleFrame, PaintsOutsideACentredCircleWithASoftEdge) {
  // 5 x 3: R = 3 / 2.1 = 1.4286, trunc 1; centre (2.5, 1.5), pixel centre (2, 1), in stored rows. Pixels at distance
  // 0.71 keep their colour, those at 1.58 mix with e = 0.1526: trunc(200 x 0.8474) = 169, trunc(100 x 0.8474) = 84,
  // trunc(50 x 0.8474 + 255 x 0.1526) = 81. Stored row 2 (the top) keeps its pixel at 0.71 from the centre but loses
  // (3, 2), whose offsets from the pixel centre are both at least 1.
  const Bgr24 s = Rgb8(200, 100, 50);
  const Bgr24 c = Rgb8(0, 0, 255);
  const Bgr24 m = Rgb8(169, 84, 81);
  const Rows<Bgr24> expected = {{c, c, s, c, c}, {c, m, s, s, m}, {c, c, m, c, c}};
  EXPECT_EQ(RowsOf<Bgr24>(CAntialiasAroundCircle().Apply(MakeFlat(5, 3, s), Around(0xFF0000))), expected);
}

TEST(CircleFrame, HasARadiusOfTheSmallerSideOver2Point1) {
  // 210 x 100: R = 47.62 about (105, 50); stored row 98 is the picture's row 1.
  const Bgr24 s = Rgb8(100, 50, 200);
  const DIBHandle result = CAntialiasAroundCircle().Apply(MakeFlat(210, 100, s), Around(0x0A00FA));
  const Bgr24 mixed = Rgb8(157, 30, 127);  // e = 48 - 47.619 = 0.381
  const Bgr24 colour = Rgb8(250, 0, 10);
  struct Case {
    int X, Y;
    Bgr24 Expected;
  };
  for (const Case& c : {Case{105, 2, s}, Case{105, 1, mixed}, Case{105, 0, colour}, Case{105, 97, mixed},
                        Case{105, 98, colour}, Case{152, 49, s}, Case{153, 49, mixed}, Case{154, 49, colour},
                        Case{57, 49, mixed}, Case{56, 49, colour}, Case{0, 0, colour}}) {
    EXPECT_EQ(PixelAt<Bgr24>(result, c.X, c.Y), c.Expected) << c.X << "," << c.Y;
  }
}

TEST(CircleFrame, WritesTheRowsOfAGivenDestination) {
  const DIBHandle source = MakeScene(31, 23);
  const DIBHandle whole = CAntialiasAroundCircle().Apply(source, Around(0x123456));
  ASSERT_TRUE(whole);
  CAntialiasAroundCircleParams band = Around(0x123456);
  band.m_bAllowMultithreading = false;
  band.m_Destination = CopyDIB(source);
  band.m_nFirstRow = 5;
  band.m_nEndRow = 9;
  const DIBHandle written = CAntialiasAroundCircle().Apply(source, band);
  ASSERT_EQ(written, band.m_Destination);
  const Rows<Bgr24> got = RowsOf<Bgr24>(written);
  const Rows<Bgr24> want = RowsOf<Bgr24>(whole);
  const Rows<Bgr24> before = RowsOf<Bgr24>(source);
  for (int y = 0; y < 23; ++y) {
    const int stored = 22 - y;
    EXPECT_EQ(got[y], stored >= 5 && stored < 9 ? want[y] : before[y]) << y;
  }

  CAntialiasAroundCircleParams cancelled;
  cancelled.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CAntialiasAroundCircle().Apply(source, cancelled));
}

}  // namespace
}  // namespace qor
