#include <limits>

#include "develop/settings/develop_params.h"
#include "effects/detail/unsharp_mask.h"
#include "image/copy_rect.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// Three equal rows of a light line between two darker ones, so that the blur (radius 1) works along the rows alone:
// 64, 121, 64. Sharpened at amount 100 they become 40, 163, 40; at 250 25, 181, 25; at 300 20, 188, 20; at 1 they
// stay.
const Rows<Grey8> kLines = {{50, 150, 50}, {50, 150, 50}, {50, 150, 50}};

CUnsharpMaskParams Settings(int amount, const CDevelopParams* develop) {
  CUnsharpMaskParams params;
  params.Amount = amount;
  params.Radius = 1;
  params.DevelopParams = develop;
  return params;
}

void AddRecord(OverlayList& list, int record, DIBHandle mask, int sharpness, int showMask = 0) {
  list.Active = 1;
  OverlayValues values;
  values.Sharpness = sharpness;
  values.ShowMask = showMask;
  list.SetRecord(record, std::move(mask), values, 1, 1);
}

// A mask whose rows, from the top, have these levels.
DIBHandle RowMask(int width, std::vector<int> levels) {
  return MakeImage<Grey8>(width, static_cast<int>(levels.size()), [&](int, int y) { return levels[y]; });
}

TEST(UnsharpDetail, BrushesAndGradientsChangeTheAmountWhereTheyArePainted) {
  struct Case {
    const char* Name;
    int Amount, Sharpness, Level;
    std::vector<Grey8> PaintedRow, OtherRows;
  };
  // Painted rows get Sharpness x level / 255, truncated, x 3 more amount, within 1..300.
  for (const Case& c :
       {Case{"raised to the limit", 100, 100, 255, {20, 188, 20}, {40, 163, 40}},
        Case{"from no amount", 0, 100, 255, {20, 188, 20}, {50, 150, 50}},
        Case{"half painted", 100, 100, 128, {25, 181, 25}, {40, 163, 40}},
        // 51 x 155 / 255 is 31 exactly: amount 193.
        Case{"a whole share", 100, 51, 155, {30, 174, 30}, {40, 163, 40}},
        Case{"lowered to 1", 100, -100, 255, {50, 150, 50}, {40, 163, 40}},
        Case{"from any Sharpness", 100, std::numeric_limits<int>::max(), 255, {20, 188, 20}, {40, 163, 40}}}) {
    SCOPED_TRACE(c.Name);
    CDevelopParams develop;
    // A mask is read one row below the picture's row: its middle row serves the picture's top row.
    AddRecord(develop.DetailBrushes, 2, RowMask(3, {0, c.Level, 0}), c.Sharpness);
    EXPECT_EQ(RowsOf<Grey8>(CUnsharpMask().Apply(MakeImage<Grey8>(kLines), Settings(c.Amount, &develop))),
              (Rows<Grey8>{c.PaintedRow, c.OtherRows, c.OtherRows}));
  }

  // The lists add up: 20 and 30 fully painted give 150 more.
  CDevelopParams develop;
  AddRecord(develop.DetailBrushes, 0, RowMask(3, {255, 255, 255}), 20);
  AddRecord(develop.DetailRadialGradients, 4, RowMask(3, {255, 255, 255}), 30);
  EXPECT_EQ(RowsOf<Grey8>(CUnsharpMask().Apply(MakeImage<Grey8>(kLines), Settings(100, &develop))),
            (Rows<Grey8>(3, {25, 181, 25})));

  // Mask columns are the picture's scaled by the size scale: at 2, column 1 reads mask column 2.
  CDevelopParams scaled;
  AddRecord(scaled.DetailGradients, 0, MakeImage<Grey8>(6, 6, [](int x, int) { return x == 2 ? 255 : 0; }), 100);
  CUnsharpMaskParams params = Settings(0, &scaled);
  params.m_fSizeScale = 2;
  EXPECT_EQ(RowsOf<Grey8>(CUnsharpMask().Apply(MakeImage<Grey8>(kLines), params)), (Rows<Grey8>(3, {50, 188, 50})));

  // Without brushes the crop still places the masks: from (1, 0, 4, 3) in a 6 x 6 mask, picture pixel (x, y) counted
  // from the bottom reads mask column x + 1 and row y + 2 - 1. Only the centre of the top row is painted.
  CDevelopParams cropped;
  AddRecord(cropped.DetailGradients, 0, MakeImage<Grey8>(6, 6, [](int x, int y) { return x == 2 && y == 2 ? 255 : 0; }),
            100);
  params = Settings(0, &cropped);
  params.CropRect = {1, 0, 4, 3};
  EXPECT_EQ(RowsOf<Grey8>(CUnsharpMask().Apply(MakeImage<Grey8>(kLines), params)),
            (Rows<Grey8>{{50, 188, 50}, {50, 150, 50}, {50, 150, 50}}));
}

// The part of `image` in `rect`, rows from the top.
DIBHandle Cut(const DIBHandle& image, RECT rect) {
  return Filled(NewDIBLike(*image, rect.right - rect.left, rect.bottom - rect.top),
                [&](CDIB& cut) { return IP_CopyRect(*image, cut, rect); });
}

TEST(UnsharpDetail, TheBrushAreaSetsTheOutput) {
  for (const PixelFormatCode format : {PF_Grey8, PF_BGR24, PF_RGBA64}) {
    SCOPED_TRACE(format);
    const DIBHandle source = MakeScene(9, 7, format);
    const DIBHandle whole = CUnsharpMask().Apply(source, Settings(150, nullptr));
    CDevelopParams develop;
    develop.DetailBrushes.AffectedArea = {2, 1, 7, 6};
    CUnsharpMaskParams params = Settings(150, &develop);
    params.CropRect = {0, 0, 9, 7};

    // Without a brush to apply, the output has the area's size and holds the part of the picture at its origin.
    develop.DetailBrushes.Active = 1;
    EXPECT_TRUE(SameImage(CUnsharpMask().Apply(source, params), Cut(whole, {0, 2, 5, 7})));
    // In place the result is the source itself, sharpened whole.
    const auto inPlace = [&] {
      CUnsharpMaskParams own = params;
      own.m_bInPlace = true;
      const DIBHandle copy = CopyDIB(source);
      return CUnsharpMask().Apply(copy, own) == copy && SameImage(copy, whole);
    };
    EXPECT_TRUE(inPlace());

    // With one, the area of the picture, read from where it lies within the crop.
    AddRecord(develop.DetailBrushes, 3, MakeFlat<Grey8>(9, 7, 0), 40);
    EXPECT_TRUE(SameImage(CUnsharpMask().Apply(source, params), Cut(whole, {2, 1, 7, 6})));
    EXPECT_TRUE(inPlace());
    params.FastPath = true;
    EXPECT_TRUE(SameImage(CUnsharpMask().Apply(source, params), Cut(whole, {2, 1, 7, 6})));
  }
}

TEST(UnsharpDetail, AnAreaBeyondThePictureReadsOnlyInsideIt) {
  const DIBHandle source = MakeScene(9, 7, PF_BGR24);
  const DIBHandle whole = CUnsharpMask().Apply(source, Settings(150, nullptr));
  CDevelopParams develop;
  develop.DetailBrushes.AffectedArea = {6, -2, 12, 4};
  AddRecord(develop.DetailBrushes, 0, MakeFlat<Grey8>(3, 2, 0), 40);
  CUnsharpMaskParams params = Settings(150, &develop);
  params.CropRect = {0, 0, 9, 7};
  params.MaskAmount = 30;  // The edge mask needs a result of the source's size, and is left out.
  const DIBHandle result = CUnsharpMask().Apply(source, params);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->GetSize(), (SIZE{6, 6}));
  // The area starts 6 columns in and 3 rows up from the crop's bottom; what lies beyond the picture is black.
  const auto in = ReadView<Bgr24>(*whole);
  const auto out = ReadView<Bgr24>(*result);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(out(x, y), x < 3 && y < 4 ? in(x + 6, y + 3) : Bgr24{}) << x << ", " << y;
    }
  }
}

TEST(UnsharpDetail, TintsTheSelectedMaskAtEitherDepth) {
  CDevelopParams develop;
  AddRecord(develop.DetailBrushes, 1, RowMask(5, {0, 255, 128}), 0, 1);
  develop.DetailBrushes.OverlayColor = 0x0000FF;  // Red.
  CUnsharpMaskParams params = Settings(200, &develop);
  params.ShowSelectedMask = true;

  // Opacity 150 for a level of 255, 75 for 128: a level moves by (colour - level) x opacity / 256, rounded down.
  const Rows<Bgr24> tinted = RowsOf<Bgr24>(CUnsharpMask().Apply(MakeFlat(5, 3, Rgb8(100, 100, 100)), params));
  EXPECT_EQ(tinted, (Rows<Bgr24>{std::vector(5, Rgb8(190, 41, 41)), std::vector(5, Rgb8(145, 70, 70)),
                                 std::vector(5, Rgb8(145, 70, 70))}));
  const Rows<Rgba64> deep = RowsOf<Rgba64>(CUnsharpMask().Apply(MakeFlat(5, 3, Rgb16(25600, 25600, 25600)), params));
  EXPECT_EQ(deep[0][4], Rgb16(48850, 10600, 10600, 0));
  EXPECT_EQ(deep[2][0], Rgb16(37225, 18100, 18100, 0));
  EXPECT_TRUE(SameImage(CUnsharpMask().Apply(MakeFlat<Grey8>(5, 3, 100), params), MakeFlat<Grey8>(5, 3, 100)));

  params.ShowSelectedMask = false;
  EXPECT_EQ(RowsOf<Bgr24>(CUnsharpMask().Apply(MakeFlat(5, 3, Rgb8(100, 100, 100)), params)),
            (Rows<Bgr24>(3, std::vector(5, Rgb8(100, 100, 100)))));
}

TEST(UnsharpDetail, GivesTheSameBytesOnAnyNumberOfThreads) {
  CDevelopParams develop;
  AddRecord(develop.DetailBrushes, 0, MakeNoise(61, 33, PF_Grey8), 80, 1);
  AddRecord(develop.DetailGradients, 2, MakeNoise(61, 33, PF_Grey8, 5), -30);
  CUnsharpMaskParams params = Settings(120, &develop);
  params.Radius = 2.5f;
  params.ShowSelectedMask = true;
  for (const PixelFormatCode format : kWorkingFormats) {
    SCOPED_TRACE(format);
    const DIBHandle source = MakeScene(61, 33, format);
    const auto sharpen = [&] { return CUnsharpMask().Apply(source, params); };
    EXPECT_TRUE(SameImage(WithThreads(8, sharpen), WithThreads(1, sharpen)));
  }
}

}  // namespace
}  // namespace qor
