#include "effects/filters/stylise/glowing_edges.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

CGlowingEdgesParams Glow(int glow, COLORREF colour) {
  CGlowingEdgesParams params;
  params.Glow = glow;
  params.Colour = colour;
  return params;
}

// Grey 40 in columns 0-2 and 100 in 3-6: the Sobel edges are 240 in the inner pixels of columns 2 and 3, else 0.
DIBHandle Step() {
  return MakeImage<Bgr24>(7, 5, [](int x, int) { return x < 3 ? Rgb8(40, 40, 40) : Rgb8(100, 100, 100); });
}

TEST(GlowingEdges, MixesTheColourInByTheEdgeStrength) {
  // Colour (R 255, G 0, B 100). Glow 500: f = 0.1^(-2 (240 / 255 - 1.6)) = 0.048, so the opacity is the edge, 240:
  // 40 + ((255 - 40) 240 >> 8) = 241, 40 + (-40 x 240 >> 8) = 2, 40 + (60 x 240 >> 8) = 96; from 100: 245, 6, 100.
  // Glow 1000: f = 0.1^(-2 (240 / 255 - 0.8)) = 1.92 and 2.4 f -> 4, so the opacity is 3840: the colour itself.
  // Glow 5000 counts as 1000.
  const Bgr24 a = Rgb8(40, 40, 40);
  const Bgr24 b = Rgb8(100, 100, 100);
  const auto expect = [&](Bgr24 left, Bgr24 right) {
    const std::vector<Bgr24> inner = {a, a, left, right, b, b, b};
    return Rows<Bgr24>{{a, a, a, b, b, b, b}, inner, inner, inner, {a, a, a, b, b, b, b}};
  };
  const COLORREF colour = 0x6400FF;
  EXPECT_EQ(RowsOf<Bgr24>(CGlowingEdges().Apply(Step(), Glow(500, colour))),
            expect(Rgb8(241, 2, 96), Rgb8(245, 6, 100)));
  EXPECT_EQ(RowsOf<Bgr24>(CGlowingEdges().Apply(Step(), Glow(5000, colour))),
            expect(Rgb8(255, 0, 100), Rgb8(255, 0, 100)));
}

TEST(GlowingEdges, EdgesKeptFromAnotherPictureSizeAreMadeAgain) {
  CGlowingEdges effect;
  effect.SetKeepCache(true);
  ASSERT_TRUE(effect.Apply(MakeScene(9, 5), Glow(800, 0xFFFFFF)));
  const DIBHandle scene = MakeScene(13, 7);
  EXPECT_TRUE(SameImage(effect.Apply(scene, Glow(800, 0xFFFFFF)), CGlowingEdges().Apply(scene, Glow(800, 0xFFFFFF))));
}

TEST(GlowingEdges, ReportsTheEdgesThenTheRowsAndStopsWhenCancelled) {
  ProgressLog log;
  CGlowingEdgesParams watched;
  watched.SetProgress(log.Get());
  ASSERT_TRUE(CGlowingEdges().Apply(Step(), watched));
  EXPECT_EQ(log.Calls(), (std::vector<ProgressLog::Call>{{0, 5}, {0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));
  for (const int at : {0, 1}) {
    ProgressLog stop(at);
    CGlowingEdgesParams cancelled;
    cancelled.SetProgress(stop.Get());
    EXPECT_FALSE(CGlowingEdges().Apply(Step(), cancelled)) << at;
  }
}

}  // namespace
}  // namespace qor
