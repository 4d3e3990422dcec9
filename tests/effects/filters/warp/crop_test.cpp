/*
 * Checks the crop both through CropDIB, which takes a bare rectangle, and through CCrop with a
 * parameter block, where a destination and the conversion flag come into play. Success is judged
 * by comparing pixels with the source, and refusal by an empty handle. The last test follows the
 * progress calls that a crop makes while it runs.
 */
#include "effects/filters/warp/crop.h"

#include <algorithm>
#include <array>

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(Crop, CutsTheRectangleCountedFromTheTopInEveryFormat) {
  for (const PixelFormatCode format : kConvertibleFormats) {
    SCOPED_TRACE(format);
    const DIBHandle source = MakeNoise(21, 9, format);
    const DIBHandle cut = CropDIB(source, {3, 1, 14, 5});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->GetSize(), (SIZE{11, 4}));
    EXPECT_EQ(cut->GetPixelFormat(), format);
    for (int y = 0; y < 4; ++y) {
      // Right and bottom are exclusive, so {3, 1, 14, 5} gives 11 x 4 and its last pixel (10, 3)
      // is the source's (13, 4).
      for (int x = 0; x < 11; ++x) ASSERT_EQ(cut->GetPixel(x, y), source->GetPixel(x + 3, y + 1));
    }
    EXPECT_TRUE(SameImage(CropDIB(InStrips(source), source->GetRect()), source));
    const DIBHandle single = MakeNoise(1, 1, format);
    EXPECT_TRUE(SameImage(CropDIB(single, {0, 0, 1, 1}), single));
  }
}

TEST(Crop, RefusesBadRectanglesAndDestinations) {
  const DIBHandle source = MakeScene(7, 5);
  // In turn: one column past the width of 7, no width, a negative left edge, and a bottom above
  // the top.
  for (const RECT rect : {RECT{0, 0, 8, 5}, RECT{2, 0, 2, 5}, RECT{-1, 0, 3, 3}, RECT{0, 4, 3, 2}}) {
    EXPECT_FALSE(CropDIB(source, rect));
  }

  CCropParams params;
  params.Rect = {1, 1, 4, 3};
  params.m_Destination = NewDIB(3, 2, PF_BGR24);
  EXPECT_EQ(CCrop().Apply(source, params), params.m_Destination);
  params.m_Destination = NewDIB(2, 2, PF_BGR24);
  EXPECT_FALSE(CCrop().Apply(source, params));
  params.m_Destination = NewDIB(3, 2, PF_RGBA64);
  EXPECT_FALSE(CCrop().Apply(source, params));

  // A depth that the crop does not list is refused when it comes unconverted.
  params.m_Destination.Release();
  params.m_bConvertFormat = false;
  // Five pixels of 32 bits fill the 20 bytes of each row; the rectangle fits this 5 x 3 picture,
  // so only the depth can cause the refusal.
  const DIBHandle wide = MakeFromBytes(
      5, 32, {std::vector<std::uint8_t>(20, 9), std::vector<std::uint8_t>(20, 7), std::vector<std::uint8_t>(20, 5)});
  EXPECT_FALSE(CCrop().Apply(wide, params));
}

TEST(Crop, IsNumberedForItsWorkerAndAcceptsEveryUsualLayoutInOrder) {
  const CCrop crop;
  EXPECT_EQ(crop.GetFilterID(), 55);
  EXPECT_EQ(crop.GetNameStringID(), 8206u);
  EXPECT_FALSE(crop.SupportsMultithreading());
  EXPECT_TRUE(std::ranges::equal(crop.GetSupportedFormats(),
                                 std::array<std::uint32_t, 10>{65, 129, 68, 132, 72, 136, 37, 40, 48, 80}));
}

TEST(Crop, ReportsItsShareOfTheSourceHeight) {
  ProgressLog log;
  EXPECT_TRUE(CropDIB(MakeScene(3, 100), {0, 0, 3, 50}, log.Get()));
  EXPECT_EQ(log.Calls().back(), ProgressLog::Call(50, 100));

  // In the second half of a task: the first row is 50.5 percent, rounded away from zero, and the last 75.
  ProgressLog half;
  EXPECT_TRUE(CropDIB(MakeScene(3, 100), {0, 0, 3, 50}, half.Get(0.5, 1.0)));
  EXPECT_EQ(half.Calls().front(), ProgressLog::Call(51, 100));
  EXPECT_EQ(half.Calls().back(), ProgressLog::Call(75, 100));
  // Two rows share each whole percentage, 50.5 and 51 both giving 51, so 50 rows make 25 calls, 51
  // to 75, without repeats.
  EXPECT_EQ(half.Calls().size(), 25u);
  EXPECT_FALSE(CropDIB(MakeScene(3, 100), {0, 0, 3, 50}, CancelAtOnce()));
}

}  // namespace
}  // namespace qor
