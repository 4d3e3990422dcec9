/*
 * Checks what is settled before a tile is drawn: the caption's text, and which picture is drawn
 * and by which mode. One loop runs a table of images against a 200 x 200 tile, and the pixel
 * checks after it pick entries 3 and 5 by index, so new rows belong at the end of the table.
 */
#include "display/info_painter.h"

#include "support/images.h"

namespace qor {
namespace {

TEST(InfoCaption, GivesTheTextThenSizeAndDepthOnLinesOfTheirOwn) {
  EXPECT_EQ(InfoCaption("A", 640, 480, 24), "A\n640x480\n24 BPP");
  EXPECT_EQ(InfoCaption("", 7, 5, 1), "\n7x5\n1 BPP");
  // A long text gives way to the facts: 199 characters in all.
  const std::string caption = InfoCaption(std::string(300, 't'), 12345, 6789, 64);
  // The facts take 18 characters: two line breaks, 10 for the size and 6 for the depth. That
  // leaves 181 for the text.
  EXPECT_EQ(caption, std::string(199 - 18, 't') + "\n12345x6789\n64 BPP");
}

TEST(PictureForTile, ConvertsDeepAndGreyImagesAndRendersSmallOnes) {
  struct Case {
    const char* Name;
    DIBHandle Image;
    TileDrawing How;
    bool Converted;
  };
  const DIBHandle square = MakeFlat<Bgr24>(200, 200, Rgb8(1, 2, 3));
  const DIBHandle narrow = MakeFlat<Bgr24>(199, 300, Rgb8(1, 2, 3));
  const DIBHandle indexed = MakeNoise(21, 230, PF_Indexed8);
  const Case cases[] = {
      {"as large as the tile", square, TileDrawing::InRect, false},
      {"narrower", narrow, TileDrawing::Render, false},
      {"indices, lower", indexed, TileDrawing::Render, false},
      {"64 bits", MakeFlat<Rgba64>(9, 300, Rgb16(0x1280, 0x3400, 0x56FF)), TileDrawing::InRect, true},
      {"8-bit grey", MakeFlat<Grey8>(9, 3, 0x40), TileDrawing::InRect, true},
      {"16-bit grey", MakeFlat<Grey16>(9, 3, 0x40FF), TileDrawing::InRect, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TilePicture picture = PictureForTile(c.Image, {200, 200});
    ASSERT_TRUE(picture.Image);
    EXPECT_EQ(picture.How, c.How);
    // An image that needs no conversion comes back as the same handle, not as a copy.
    EXPECT_EQ(picture.Image == c.Image, !c.Converted);
    EXPECT_EQ(picture.Image->GetSize(), c.Image->GetSize());
    EXPECT_EQ(picture.Image->GetPixelFormat() == PF_BGR24, c.Converted || c.Image->GetPixelFormat() == PF_BGR24);
  }
  // The high byte of each channel is kept without rounding: 0x56FF gives 0x56, though the nearest
  // 8-bit value is 0x57.
  EXPECT_EQ(PixelAt<Bgr24>(PictureForTile(cases[3].Image, {200, 200}).Image, 8, 0), Rgb8(0x12, 0x34, 0x56));
  EXPECT_EQ(PixelAt<Bgr24>(PictureForTile(cases[5].Image, {200, 200}).Image, 0, 2), Rgb8(0x40, 0x40, 0x40));
  EXPECT_FALSE(PictureForTile({}, {200, 200}).Image);
}

}  // namespace
}  // namespace qor
