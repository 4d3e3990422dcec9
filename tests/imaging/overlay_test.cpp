#include "imaging/overlay.h"

#include <climits>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

constexpr Bgr24 kBase = Rgb8(1, 2, 3);
constexpr Bgr24 kA = Rgb8(10, 0, 0);
constexpr Bgr24 kB = Rgb8(20, 0, 0);
constexpr Bgr24 kC = Rgb8(30, 0, 0);
constexpr Bgr24 kD = Rgb8(40, 0, 0);
constexpr Bgr24 _ = kBase;

/// A 2 x 2 overlay: A B above C D, so C is its first pixel in memory and A its top-left one.
DIBHandle Quad() { return MakeImage<Bgr24>({{kA, kB}, {kC, kD}}); }

TEST(Overlay, MixesBytesByOpacityWithTruncation) {
  // (50 x 0 + 50 x 255) / 100 = 127.5; (70 x 10 + 30 x 200) / 100 = 67, (1400 + 3000) / 100 = 44, 36.
  OverlayParams half{.Opacity = 50};
  EXPECT_EQ(
      PixelAt<Bgr24>(IP_OverlayDIB(MakeFlat(3, 3, Rgb8(0, 0, 0)), MakeFlat(3, 3, Rgb8(255, 255, 255)), half), 2, 1),
      Rgb8(127, 127, 127));
  OverlayParams some{.Opacity = 30};
  EXPECT_EQ(RowsOf<Bgr24>(IP_OverlayDIB(MakeFlat(3, 1, Rgb8(10, 20, 30)), MakeFlat(3, 1, Rgb8(200, 100, 50)), some)),
            (Rows<Bgr24>(1, std::vector<Bgr24>(3, Rgb8(67, 44, 36)))));
  // On grey pictures the one byte mixes alike.
  OverlayParams grey{.Opacity = 30};
  EXPECT_EQ(BytesOf(IP_OverlayDIB(MakeFromBytes(3, 8, {{10, 0, 255}}), MakeFromBytes(3, 8, {{200, 0, 0}}), grey)),
            (ByteRows{{67, 0, 178}}));
}

TEST(Overlay, PlacesTheOverlayByOffsetsFromTheBottomLeft) {
  struct Case {
    const char* Name;
    int X, Y;
    Rows<Bgr24> Expected;
  };
  const Case cases[] = {
      // Columns 4 and 5, rows 1 and 2 from the bottom.
      {"inside",
       4,
       1,
       {{_, _, _, _, _, _, _},
        {_, _, _, _, _, _, _},
        {_, _, _, _, kA, kB, _},
        {_, _, _, _, kC, kD, _},
        {_, _, _, _, _, _, _}}},
      // Over the right edge and the top.
      {"beyond",
       6,
       4,
       {{_, _, _, _, _, _, kC},
        {_, _, _, _, _, _, _},
        {_, _, _, _, _, _, _},
        {_, _, _, _, _, _, _},
        {_, _, _, _, _, _, _}}},
      // Negative offsets start inside the overlay: only its top-right pixel lands, in the bottom-left corner.
      {"negative",
       -1,
       -1,
       {{_, _, _, _, _, _, _},
        {_, _, _, _, _, _, _},
        {_, _, _, _, _, _, _},
        {_, _, _, _, _, _, _},
        {kB, _, _, _, _, _, _}}},
      {"far away", INT_MIN, INT_MAX, Rows<Bgr24>(5, std::vector<Bgr24>(7, _))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    OverlayParams params{.XOffset = c.X, .YOffset = c.Y};
    EXPECT_EQ(RowsOf<Bgr24>(IP_OverlayDIB(MakeFlat(7, 5, kBase), Quad(), params)), c.Expected);
  }
}

TEST(Overlay, TilesFromTheBottomLeftWhateverTheOffsets) {
  OverlayParams params{.Tile = true, .XOffset = 3, .YOffset = -8};
  EXPECT_EQ(RowsOf<Bgr24>(IP_OverlayDIB(MakeFlat(5, 3, kBase), Quad(), params)),
            (Rows<Bgr24>{{kC, kD, kC, kD, kC}, {kA, kB, kA, kB, kA}, {kC, kD, kC, kD, kC}}));
}

TEST(Overlay, LeavesTheBaseVisibleThroughTheKeyColour) {
  // The key from the overlay is its top-left pixel, A; the record keeps it.
  OverlayParams fromOverlay{.Tile = true, .UseKey = true, .KeyFromOverlay = true};
  EXPECT_EQ(RowsOf<Bgr24>(IP_OverlayDIB(MakeFlat(3, 2, kBase), Quad(), fromOverlay)),
            (Rows<Bgr24>{{_, kB, _}, {kC, kD, kC}}));
  EXPECT_EQ(Rgb8(fromOverlay.KeyRed, fromOverlay.KeyGreen, fromOverlay.KeyBlue), kA);

  // A key of the caller's, compared in the order red, green, blue.
  const DIBHandle overlay = MakeImage<Bgr24>({{Rgb8(5, 6, 7), Rgb8(7, 6, 5)}});
  OverlayParams given{.UseKey = true, .KeyRed = 5, .KeyGreen = 6, .KeyBlue = 7};
  EXPECT_EQ(RowsOf<Bgr24>(IP_OverlayDIB(MakeFlat(3, 1, kBase), overlay, given)), (Rows<Bgr24>{{_, Rgb8(7, 6, 5), _}}));
  // Without the flag the key does nothing.
  given.UseKey = false;
  EXPECT_EQ(RowsOf<Bgr24>(IP_OverlayDIB(MakeFlat(3, 1, kBase), overlay, given))[0][0], Rgb8(5, 6, 7));

  // At 8 bits a level is the key when it equals all three channels of it: 9 is, in a row whose padding holds
  // other levels.
  OverlayParams grey{.UseKey = true, .KeyRed = 9, .KeyGreen = 9, .KeyBlue = 9};
  EXPECT_EQ(BytesOf(IP_OverlayDIB(MakeFromBytes(3, 8, {{1, 1, 1}}), MakeFromBytes(3, 8, {{9, 8, 9}}), grey)),
            (ByteRows{{1, 8, 1}}));
  OverlayParams greyFromOverlay{.UseKey = true, .KeyFromOverlay = true};
  EXPECT_EQ(BytesOf(IP_OverlayDIB(MakeFromBytes(3, 8, {{1, 1, 1}}), MakeFromBytes(3, 8, {{9, 8, 9}}), greyFromOverlay)),
            (ByteRows{{1, 8, 1}}));
  EXPECT_EQ(greyFromOverlay.KeyGreen, 9);
}

TEST(Overlay, BringsBothImagesToGreyOrColourFirst) {
  OverlayParams params;
  // A grey base makes a grey result, with the grey ramp; a colour overlay is turned grey.
  const DIBHandle grey = IP_OverlayDIB(MakeScene(5, 3, PF_Grey16), MakeFlat(2, 2, Rgb8(255, 255, 255)), params);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->GetPixelFormat(), PF_Grey8);
  EXPECT_EQ(BytesOf(grey)[2][0], 255);
  // A colour base makes a 24-bit result from a 64-bit overlay.
  const DIBHandle colour = IP_OverlayDIB(MakeFlat(5, 3, kBase), MakeFlat(1, 1, Rgb16(0x1200, 0x3400, 0x5600)), params);
  EXPECT_EQ(RowsOf<Bgr24>(colour)[2][0], Rgb8(0x12, 0x34, 0x56));
  EXPECT_EQ(RowsOf<Bgr24>(colour)[1][0], kBase);

  EXPECT_FALSE(IP_OverlayDIB({}, Quad(), params));
  EXPECT_FALSE(IP_OverlayDIB(Quad(), {}, params));
  EXPECT_FALSE(IP_Overlay(*Quad(), *MakeFromBytes(2, 8, {{1, 1}}), *NewDIB(2, 2, PF_BGR24), params));
  EXPECT_FALSE(IP_Overlay(*Quad(), *Quad(), *NewDIB(3, 2, PF_BGR24), params));
  EXPECT_FALSE(IP_Overlay(*MakeScene(2, 2, PF_RGBA64), *MakeScene(2, 2, PF_RGBA64), *NewDIB(2, 2, PF_RGBA64), params));
}

TEST(Overlay, ReportsRowsStopsWhenCancelledAndGivesTheSameBytesWithAnyNumberOfThreads) {
  const DIBHandle base = MakeScene(5, 3);
  OverlayParams params{.Opacity = 40, .Tile = true};
  ProgressLog log;
  ASSERT_TRUE(WithThreads(1, [&] { return bool(IP_OverlayDIB(base, Quad(), params, log.Get())); }));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_FALSE(IP_OverlayDIB(base, Quad(), params, CancelAtOnce()));

  const DIBHandle large = InStrips(MakeScene(41, 37, PF_RGBA64));
  const DIBHandle overlay = MakeScene(9, 7);
  OverlayParams placed{.Opacity = 65, .UseKey = true, .KeyFromOverlay = true, .XOffset = -3, .YOffset = 11};
  const DIBHandle alone = WithThreads(1, [&] { return IP_OverlayDIB(large, overlay, placed); });
  EXPECT_TRUE(SameImage(WithThreads(4, [&] { return IP_OverlayDIB(large, overlay, placed); }), alone));
}

}  // namespace
}  // namespace qor
