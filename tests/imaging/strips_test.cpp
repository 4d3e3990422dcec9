// The handle-level tone, level, filter and overlay routines meet images stored in strips, which have no block of bits.
#include <functional>

#include "imaging/levels.h"
#include "imaging/overlay.h"
#include "imaging/soften_sharpen.h"
#include "imaging/tone_adjust.h"
#include "support/images.h"

namespace qor {
namespace {

// No expected pixels are written down here: each routine runs on the one-block image and on its
// copy in strips, and the two results must match. A fault common to both layouts would pass, so
// the values themselves have to be tested elsewhere.
TEST(ImagesInStrips, GiveWhatTheSameImageInOneBlockGives) {
  struct Case {
    const char* Name;
    PixelFormatCode Format;
    // A std::function, since the overlay case captures a local image and could not be a plain
    // function pointer.
    std::function<DIBHandle(const DIBHandle&)> Run;
  };
  const DIBHandle overlay = MakeScene(4, 3);
  const Case cases[] = {
      {"soften", PF_BGR24, [](const DIBHandle& image) { return IP_SoftenDIB(image, 60); }},
      {"sharpen", PF_Grey16, [](const DIBHandle& image) { return IP_SharpenDIB(image, 60); }},
      {"tone", PF_Grey8, [](const DIBHandle& image) { return IP_ToneAdjustDIB(image, {.Black = 30, .Gamma = 1.5}); }},
      {"tone", PF_BGR24, [](const DIBHandle& image) { return IP_ToneAdjustDIB(image, {.Contrast = 0.4}, true); }},
      {"levels", PF_BGR24, [](const DIBHandle& image) { return IP_ChannelLevelsDIB(image, {}, {.White = 200}, {}); }},
      {"auto levels", PF_BGR24, [](const DIBHandle& image) { return IP_AutoLevelsDIB(image, 2, 2); }},
      {"auto levels", PF_Grey8, [](const DIBHandle& image) { return IP_AutoLevelsDIB(image, 2, 2); }},
      {"luminance", PF_BGR24, [](const DIBHandle& image) { return IP_AutoLevelsLuminanceDIB(image, 1, 1); }},
      {"overlay", PF_BGR24,
       [&](const DIBHandle& image) {
         OverlayParams params{.Opacity = 40, .XOffset = 2, .YOffset = 1};
         // The overlay is in strips in both runs, so only the layout of the base image differs
         // between them. At offset (2, 1) its 4 x 3 pixels lie wholly inside the 9 x 7 base.
         return IP_OverlayDIB(image, InStrips(overlay), params);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const DIBHandle image = MakeScene(9, 7, c.Format);
    const DIBHandle strips = InStrips(image);
    // Were the copy not really in strips, the comparison would pass without testing anything.
    ASSERT_TRUE(strips && strips->IsInStrips());
    const DIBHandle expected = c.Run(image);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(SameImage(c.Run(strips), expected));
  }
  // The remaining routines return measurements instead of images, so they stand outside the table.
  // Separate MakeScene calls with equal arguments must give equal pictures for this to hold.
  const DIBHandle strips = InStrips(MakeScene(9, 7));
  EXPECT_EQ(IP_FindBlackWhiteColors(*strips, 1, 1), IP_FindBlackWhiteColors(*MakeScene(9, 7), 1, 1));
  CHistogram inStrips, inOneBlock;
  ASSERT_TRUE(inStrips.Compute(InStrips(MakeScene(9, 7, PF_Grey16))));
  ASSERT_TRUE(inOneBlock.Compute(MakeScene(9, 7, PF_Grey16)));
  EXPECT_TRUE(std::ranges::equal(inStrips.Luminance(), inOneBlock.Luminance()));
  EXPECT_EQ(IP_EstimateExposure(strips, nullptr, 1)->Stops, IP_EstimateExposure(MakeScene(9, 7), nullptr, 1)->Stops);
}

}  // namespace
}  // namespace qor
