/*
 * Checks what a single image knows of itself: its header, colour table, size limits, pixels,
 * strips, name and flags. Images come from the factory, are filled byte by byte or from a small
 * picture, and are read back through the image's own methods. Two row orders meet here and must
 * not be mixed up: GetRowBits counts from the bottom row in memory, while GetPixel and SetPixel24
 * count from the top.
 */
#include "image/dib.h"

#include <cstring>
#include <vector>

#include "image/dib_factory.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// The number of levels is also the number of table entries the image must have.
struct TableCase {
  int BitCount;
  std::vector<int> Levels;  // Entry i is (level, level, level).
};

TEST(DIB, NewPaletteImagesGetARampFromBlackToWhite) {
  // The steps are 255 / (entries - 1): 255 for 2 entries and 17 for 16.
  const TableCase cases[] = {{1, {0, 255}},
                             {4, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}}};
  for (const TableCase& c : cases) {
    const DIBHandle image = NewDIB({5, 3, c.BitCount});
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetColorCount(), static_cast<int>(c.Levels.size()));
    EXPECT_EQ(image->GetBitmapInfo()->bmiHeader.biClrUsed, c.Levels.size());
    for (std::size_t i = 0; i < c.Levels.size(); ++i) {
      const RGBQUAD entry = image->GetColorTable()[i];
      EXPECT_EQ(entry.rgbRed, c.Levels[i]);
      EXPECT_EQ(entry.rgbGreen, c.Levels[i]);
      EXPECT_EQ(entry.rgbBlue, c.Levels[i]);
      EXPECT_EQ(entry.rgbReserved, 0);
    }
  }
  const DIBHandle grey = NewDIB({5, 3, 8});
  ASSERT_EQ(grey->GetColorCount(), 256);
  for (int i : {0, 1, 128, 254, 255}) EXPECT_EQ(grey->GetColorTable()[i].rgbGreen, i);
  // With the ramp as its table an 8-bit image counts as grey, not as indexed.
  EXPECT_EQ(grey->GetPixelFormat(), PF_Grey8);
}

TEST(DIB, HeadersMarkGreyAndDeepImages) {
  // The compression field is what tells 16-bit grey from 5-5-5, as both have the same depth. 48
  // bits can be stored but have no pixel format, and negative sizes are taken as positive.
  struct Case {
    DIBLayout Layout;
    DWORD Compression;
    PixelFormatCode Format;
  };
  const Case cases[] = {{{5, 3, 16, {}, true}, BI_GREY16, PF_Grey16},
                        {{5, 3, 16}, 0, PF_RGB555},
                        {{5, 3, 64, {}, true}, BI_DEEP, PF_RGBA64},
                        {{5, 3, 48}, BI_DEEP, PF_None},
                        {{-5, -3, 24}, 0, PF_BGR24}};
  for (const Case& c : cases) {
    const DIBHandle image = NewDIB(c.Layout);
    ASSERT_TRUE(image);
    const BITMAPINFOHEADER& header = image->GetBitmapInfo()->bmiHeader;
    EXPECT_EQ(header.biCompression, c.Compression) << c.Layout.BitCount;
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(image->GetPixelFormat(), c.Format);
    EXPECT_EQ(image->GetSize(), (SIZE{5, 3}));
    EXPECT_EQ(image->GetDimensions(), (SIZE{5, 3}));
    EXPECT_EQ(image.GetConst(), image.Get());
    // 48 bits a pixel is not counted here, having no pixel format.
    EXPECT_EQ(image->Is16BitPerChannel(), c.Format == PF_Grey16 || c.Format == PF_RGBA64);
  }
  RECT rect{};
  NewDIB({7, 2, 24})->GetRect(&rect);
  EXPECT_EQ(rect, (RECT{0, 0, 7, 2}));
  // A null rectangle is ignored, and a null size below just comes back as null.
  NewDIB({7, 2, 24})->GetRect(nullptr);
  SIZE size{};
  EXPECT_EQ(NewDIB({7, 2, 24})->GetSize(&size), &size);
  EXPECT_EQ(size, (SIZE{7, 2}));
  EXPECT_EQ(NewDIB({7, 2, 24})->GetSize(nullptr), nullptr);
}

TEST(DIB, SizesThatPassFourGibibytesAreRefused) {
  // 70000 x 8 bytes x 70000 rows. The result needs more than 32 bits, and the sign of the height
  // does not matter.
  EXPECT_EQ(CDIBFactory::ComputeImageSize(70000, -70000, 64), 39'200'000'000u);
  EXPECT_FALSE((DIBLayout{70000, 70000, 64}.IsValid()));
  EXPECT_FALSE((DIBLayout{65536, 65536, 8}.IsValid()));  // Exactly 4 GiB.
  EXPECT_TRUE((DIBLayout{20000, 20000, 64}.IsValid()));
  // One row alone would take about 16 GiB, so the width has to be widened before it is multiplied.
  EXPECT_FALSE((DIBLayout{INT32_MAX, 1, 64}.IsValid()));
  EXPECT_FALSE(NewDIB({70000, 70000, 64}));
  EXPECT_FALSE(NewDIB({0, 3, 24}));
  // 15 is not a depth that an image can have.
  EXPECT_FALSE(NewDIB({5, 3, 15}));

  // One pixel of 8 bytes a row: 536870911 rows take 4294967288 bytes in one block, but twice that in strips, whose
  // rows are 16 bytes. Refused before any memory is asked for.
  EXPECT_TRUE((DIBLayout{1, 536870911, 64}.IsValid()));
  // Serves as a witness here: Happened stays false only if the size is refused before the
  // allocation is tried.
  const FailingAllocation failing;
  EXPECT_FALSE(CDIBFactory::GetInstance()->GetStripDIB({1, 536870911, 64}));
  EXPECT_FALSE(failing.Happened());
  CDIBFactory::GetInstance()->ClearAllocationFailed();
}

// Pixels written byte by byte into memory row 0, the bottom one, at x = 4 of a lopsided 5 x 3 image.
struct PixelCase {
  DIBLayout Layout;
  std::vector<std::uint8_t> Bytes;
  // Where x = 4 starts in its row, 4 x bits / 8: byte 0 at 1 bit, 2 at 4 bits, 12 at 24 bits.
  int ByteOffset;
  Bgr24 Expected;
};

TEST(DIB, GetPixelReadsEveryDepthFromTheTop) {
  // Entries are stored blue, green, red, so {30, 20, 10} is Rgb8(10, 20, 30). The layouts below
  // refer to this table and do not hold one of their own.
  static const RGBQUAD kTable[] = {{0, 0, 0, 0}, {30, 20, 10, 0}, {3, 2, 1, 0}};
  // Packed pixels start at the high bit: x = 4 is bit 3 of the first byte at 1 bit, and the high
  // half of byte 2 at 4 bits, so 0x20 is index 2. At 16 bits the bytes 04 41 make 0x4104, which
  // splits into 16, 8 and 4; each is multiplied by 8, giving 128, 64 and 32.
  const PixelCase cases[] = {
      {{5, 3, 1, kTable}, {0b00001000}, 0, Rgb8(10, 20, 30)},
      {{5, 3, 4, kTable}, {0x20}, 2, Rgb8(1, 2, 3)},
      {{5, 3, 8, kTable}, {1}, 4, Rgb8(10, 20, 30)},
      // Indices past a short table are black.
      {{5, 3, 4, std::span(kTable).first(2)}, {0xF1}, 2, Rgb8(0, 0, 0)},
      // Red 16, green 8, blue 4 of 31.
      {{5, 3, 16}, {0x04, 0x41}, 8, Rgb8(128, 64, 32)},
      // A grey sample is read by its high byte, not as 5-5-5.
      {{5, 3, 16, {}, true}, {0x12, 0xAB}, 8, Rgb8(0xAB, 0xAB, 0xAB)},
      {{5, 3, 24}, {7, 8, 9}, 12, Rgb8(9, 8, 7)},
      {{5, 3, 32}, {7, 8, 9, 99}, 16, Rgb8(9, 8, 7)},
      {{5, 3, 64}, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE}, 32, Rgb8(0x12, 0x56, 0x9A)},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.Layout.BitCount);
    const DIBHandle image = NewDIB(c.Layout);
    ASSERT_TRUE(image);
    // Cleared by rows so that a pixel read from the wrong place shows up as black.
    for (int y = 0; y < 3; ++y) std::memset(image->GetRowBits(y), 0, image->GetStride());
    std::memcpy(image->GetRowBits(0) + c.ByteOffset, c.Bytes.data(), c.Bytes.size());
    // Memory row 0 of 3 is y = 2 from the top.
    EXPECT_EQ(image->GetPixel(4, 2), c.Expected);
    EXPECT_EQ(image->GetPixel(4, 0), Rgb8(0, 0, 0));  // The top row.
    // Outside the image the answer is black, not a neighbour's bytes.
    EXPECT_EQ(image->GetPixel(5, 2), Rgb8(0, 0, 0));
    EXPECT_EQ(image->GetPixel(4, -1), Rgb8(0, 0, 0));
  }
}

TEST(DIB, GetPixelCopiesARawDeepPixel) {
  const DIBHandle image = MakeImage<Rgba64>({{Rgb16(1, 2, 3, 4), Rgb16(0x1234, 0x5678, 0x9ABC, 0xDEF0)}});
  Rgba64 raw{};
  EXPECT_EQ(image->GetPixel(1, 0, &raw), Rgb8(0x12, 0x56, 0x9A));
  EXPECT_EQ(raw, Rgb16(0x1234, 0x5678, 0x9ABC, 0xDEF0));
  raw = {};
  // x = 2 is past the two pixels, so nothing may turn up in the raw copy.
  image->GetPixel(2, 0, &raw);
  EXPECT_EQ(raw, Rgba64{});
}

TEST(DIB, SetPixel24WritesFromTheTopAndOnlyInside) {
  const DIBHandle image = MakeFlat(5, 3, Rgb8(0, 0, 0));
  image->SetPixel24(4, 0, Rgb8(1, 2, 3));
  // The top row is the last in memory. Unchecked, x = 5 there would write bytes 47 to 49 of a
  // block of 48.
  image->SetPixel24(5, 0, Rgb8(9, 9, 9));
  image->SetPixel24(0, -1, Rgb8(9, 9, 9));
  EXPECT_EQ(RowsOf<Bgr24>(image),
            (Rows<Bgr24>{{{}, {}, {}, {}, Rgb8(1, 2, 3)}, {{}, {}, {}, {}, {}}, {{}, {}, {}, {}, {}}}));
}

TEST(DIB, DeepImagesInStripsHoldFourMebibytesOfRowsEach) {
  const DIBHandle image = CDIBFactory::GetInstance()->GetStripDIB({384, 5000, 64});
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->IsInStrips());
  // There is no one address for all rows, so callers have to go through GetRowBits.
  EXPECT_EQ(image->GetBits(), nullptr);
  EXPECT_EQ(image->GetStride(), 3072);
  // 1365 rows of 3072 bytes a strip: 1365, 1365, 1365 and 905.
  for (const int first : {0, 1365, 2730, 4095}) {
    const int last = std::min(first + 1364, 4999);
    // Rows are evenly spaced only within a strip, so the distance is measured from a strip's first
    // row to its last and not across two.
    EXPECT_EQ(image->GetRowBits(last) - image->GetRowBits(first), std::ptrdiff_t{last - first} * 3072) << first;
  }
  EXPECT_EQ(image->GetRowBits(5000), nullptr);
  EXPECT_EQ(image->GetRowBits(-1), nullptr);

  const DIBHandle odd = CDIBFactory::GetInstance()->GetStripDIB({385, 3, 64});
  EXPECT_EQ(odd->GetStride(), 3088);  // 3080 rounded up to 16.
  EXPECT_EQ(odd->GetAlignedStride(), 3088u);
  // An image in one block has rows of 3080 bytes here, yet reports the same aligned stride as one
  // in strips.
  EXPECT_EQ(NewDIB({385, 3, 64})->GetAlignedStride(), 3088u);
}

TEST(DIB, NameAndFlagsTravelWithTheImage) {
  const DIBHandle image = NewDIB({5, 3, 24});
  EXPECT_EQ(image->GetName(), "");
  image->SetName("before");
  image->SetName("after");
  EXPECT_EQ(image->GetName(), "after");
  image->AddFlags(0x10);
  // Flags are added to those already set: 0x10 and 0x3 make 0x13.
  image->AddFlags(0x3);
  EXPECT_EQ(image->GetFlags(), 0x13u);
  EXPECT_EQ(CopyDIB(image)->GetFlags(), 0x13u);
  image->ClearFlags();
  EXPECT_EQ(image->GetFlags(), 0u);
}

}  // namespace
}  // namespace qor
