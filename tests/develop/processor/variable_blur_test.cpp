// The variable blur in both of its modes. Expected levels are worked out by hand from box means, or, for the
// fractional radii of the map mode, by a separate single-precision reckoning of the same formula.
#include "develop/processor/variable_blur.h"

#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using GreyRow = std::vector<Grey8>;

// Every fifth pixel 250, the others a sawtooth: lopsided, so that a window in the wrong place shows.
const GreyRow kRow = {250, 37,  74,  111, 148, 250, 222, 3,   40, 77, 250, 151, 188, 225,
                      6,   250, 80,  117, 154, 191, 250, 9,   46, 83, 120, 250, 194, 231,
                      12,  49,  250, 123, 160, 197, 234, 250, 52, 89, 126, 163, 250};
// Map values: 255 on the first 20 pixels, 128 on the next 10, 0 on the rest.
Grey8 MapAt(int x) { return x < 20 ? 255 : x < 30 ? 128 : 0; }
// Two passes of radius 50: one-pass radii 17.5000019 (ceiling 18) and 8.7843142 (ceiling 9), each output mixing the
// windows of the ceiling and one less. One row, so each column pass is the identity.
const GreyRow kBlurredRow = {138, 138, 138, 138, 138, 138, 138, 138, 139, 139, 139, 140, 141, 143,
                             143, 144, 146, 148, 148, 147, 141, 145, 146, 147, 149, 154, 160, 157,
                             154, 153, 250, 123, 160, 197, 234, 250, 52,  89,  126, 163, 250};

CVariableBlurParams WithMap(DIBHandle map, float radius = 50.0f) {
  CVariableBlurParams params;
  params.RadiusMap = std::move(map);
  params.Radius = radius;
  return params;
}

TEST(VariableBlur, MapModeMixesTheWindowsOfEachPixelsRadius) {
  const DIBHandle map = MakeImage<Grey8>(41, 1, [](int x, int) { return MapAt(x); });
  const DIBHandle grey = MakeImage<Grey8>({kRow});
  EXPECT_EQ(RowsOf<Grey8>(CVariableBlur().Apply(grey, WithMap(map))), Rows<Grey8>{kBlurredRow});
  // Channels apart: blue carries the row, green and red are flat and stay so.
  const DIBHandle colour = MakeImage<Bgr24>(41, 1, [](int x, int) { return Rgb8(255, 0, kRow[x]); });
  const Rows<Bgr24> blurred = RowsOf<Bgr24>(CVariableBlur().Apply(colour, WithMap(map)));
  for (int x = 0; x < 41; ++x) EXPECT_EQ(blurred[0][x], Rgb8(255, 0, kBlurredRow[x])) << x;
  // In strips the same, by the run and by the named worker, whose second pass works in place.
  EXPECT_TRUE(
      SameImage(CVariableBlur().Apply(InStrips(colour), WithMap(map)), CVariableBlur().Apply(colour, WithMap(map))));
  const DIBHandle strips = InStrips(colour);
  const DIBHandle out = InStrips(MakeFlat(41, 1, Rgb8(0, 0, 0)));
  CVariableBlur filter;
  ASSERT_TRUE(filter.BlurPass24Strips(*out, *strips, *map, WithMap(map)));
  ASSERT_TRUE(filter.BlurPass24Strips(*out, *out, *map, WithMap(map)));
  for (int x = 0; x < 41; ++x) EXPECT_EQ(PixelAt<Bgr24>(out, x, 0), Rgb8(255, 0, kBlurredRow[x])) << x;
}

TEST(VariableBlur, MapModeLeavesThePictureWhereTheRadiusIsZero) {
  const DIBHandle source = MakeScene(23, 11, PF_RGBA64);
  const DIBHandle full = MakeFlat<Grey8>(23, 11, 255);
  for (const float radius : {0.0f, -3.0f}) {
    EXPECT_TRUE(SameImage(CVariableBlur().Apply(source, WithMap(full, radius)), source)) << radius;
  }
  EXPECT_TRUE(SameImage(CVariableBlur().Apply(source, WithMap(MakeFlat<Grey8>(23, 11, 0))), source));
}

TEST(VariableBlur, FailsOnMissingOrWrongInputs) {
  const DIBHandle source = MakeScene(9, 5);
  const DIBHandle map = MakeFlat<Grey8>(9, 5, 200);
  CVariableBlurParams noPasses = WithMap(map);
  noPasses.Passes = 0;
  const CVariableBlurParams cases[] = {WithMap({}), noPasses, WithMap(MakeFlat(9, 5, Rgb8(1, 2, 3))),
                                       WithMap(MakeFlat<Grey8>(8, 5, 200))};
  for (const CVariableBlurParams& params : cases) EXPECT_FALSE(CVariableBlur().Apply(source, params));
  // Lines of 16-bit samples are limited to 65535 pixels.
  EXPECT_FALSE(CVariableBlur().Apply(MakeFlat(65536, 1, Rgb16(1, 2, 3)), WithMap(MakeFlat<Grey8>(65536, 1, 9))));
  CVariableBlurParams cancelled = WithMap(map);
  cancelled.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CVariableBlur().Apply(source, cancelled));
}

// Develop settings whose DetailGradients list holds one record: `sharpness` over `mask`.
CDevelopParams WithGradient(int amount, int sharpness, DIBHandle mask) {
  CDevelopParams settings;
  settings.Sharpening.Amount = amount;
  settings.DetailGradients.Active = 1;
  settings.DetailGradients.SetRecord(0, std::move(mask), {.Sharpness = sharpness}, 1, 1);
  return settings;
}

CVariableBlurParams WithSettings(const CDevelopParams& settings, int passes = 1) {
  CVariableBlurParams params;
  params.Settings = &settings;
  params.Passes = passes;
  return params;
}

// A single bright pixel at (15, 4) of 31 x 9, at any depth.
template <class Pixel>
DIBHandle Impulse(int level) {
  return MakeImage<Pixel>(31, 9, [&](int x, int y) {
    const int v = x == 15 && y == 4 ? level << kLevelShift<Pixel> : 0;
    if constexpr (ColourPixel<Pixel>) {
      return WithRgb(Pixel{}, v, v / 2, v);
    } else {
      return static_cast<Pixel>(v);
    }
  });
}

template <class Pixel>
int Level(const DIBHandle& image, int x, int y) {
  const Pixel pixel = PixelAt<Pixel>(image, x, y);
  if constexpr (ColourPixel<Pixel>) {
    EXPECT_EQ(pixel.B, pixel.R);
    return pixel.R >> kLevelShift<Pixel>;
  } else {
    return pixel >> kLevelShift<Pixel>;
  }
}

template <class Pixel>
void ExpectBrushBlur() {
  // The total is the sharpening amount alone where the mask is 0. Radius round-to-even(-t / 10): -15 and -25 both
  // give 2, -35 gives 4, -5 gives 0. The row pass spreads 210 over 2R + 1 pixels, the column pass that over as many
  // rows as lie inside the picture.
  struct Case {
    int Amount;
    int Centre, Corner, Beyond;
  };
  for (const Case& c : {Case{-15, 210 / 5 / 5, 210 / 5 / 5, 0}, Case{-25, 8, 8, 0},
                        Case{-35, 210 / 9 / 9, 210 / 9 / 5, 0}, Case{-5, 210, 0, 0}, Case{10, 210, 0, 0}}) {
    SCOPED_TRACE(c.Amount);
    const CDevelopParams settings = WithGradient(c.Amount, -1, MakeFlat<Grey8>(31, 9, 0));
    const DIBHandle result = CVariableBlur().Apply(Impulse<Pixel>(210), WithSettings(settings));
    ASSERT_TRUE(result);
    const int radius = c.Amount == -35 ? 4 : 2;
    EXPECT_EQ(Level<Pixel>(result, 15, 4), c.Centre);
    EXPECT_EQ(Level<Pixel>(result, 15 + radius, 4 + radius), c.Corner);
    EXPECT_EQ(Level<Pixel>(result, 16 + radius, 4), c.Beyond);
  }
}

TEST(VariableBlur, BrushModeBlursWhereTheTotalIsNegativeAtEveryDepth) {
  ExpectBrushBlur<Grey8>();
  ExpectBrushBlur<Grey16>();
  ExpectBrushBlur<Bgr24>();
  ExpectBrushBlur<Rgba64>();
}

TEST(VariableBlur, BrushModeFollowsTheMasksAndMarksOnlyBlurredWords) {
  // Sharpness -100 under the mask: radius 10 there, nothing beyond. Stripes of 240 in columns 5 and 25 run the full
  // height, so each column pass keeps what the row pass made. A second record's mask of 3 x 2 is read held inside
  // it. At full scale the mask covers columns 0 to 14; a mask of half the size read at scale 0.5 covers 0 to 15.
  const DIBHandle stripes = MakeImage<Rgba64>(31, 9, [](int x, int) {
    const int v = x == 5 || x == 25 ? 240 : 0;
    return Rgb16(v, v, v, 1000);
  });
  struct Case {
    DIBHandle Mask;
    float Scale;
    int Column15;
  };
  // Windows: x 0 holds [0, 11), x 5 [0, 16), x 14 [4, 25), x 15 [5, 26).
  for (const Case& c : {Case{MakeImage<Grey8>(31, 9, [](int x, int) { return x < 15 ? 255 : 0; }), 1.0f, 0},
                        Case{MakeImage<Grey8>(16, 5, [](int x, int) { return x < 8 ? 255 : 0; }), 0.5f, 480 / 21}}) {
    SCOPED_TRACE(c.Scale);
    CDevelopParams settings = WithGradient(0, -100, c.Mask);
    settings.DetailGradients.SetRecord(1, MakeFlat<Grey8>(3, 2, 0), {.Sharpness = -50}, 1, 1);
    CVariableBlurParams params = WithSettings(settings);
    params.m_fSizeScale = c.Scale;
    const DIBHandle result = CVariableBlur().Apply(stripes, params);
    ASSERT_TRUE(result);
    for (const auto& [x, level, fourth] :
         {std::tuple{0, 240 / 11, 255}, std::tuple{5, 240 / 16, 255}, std::tuple{14, 240 / 21, 255},
          std::tuple{15, c.Column15, c.Column15 ? 255 : 1000}, std::tuple{16, 0, 1000}, std::tuple{25, 240, 1000}}) {
      EXPECT_EQ(PixelAt<Rgba64>(result, x, 7), Rgb16(level, level, level, fourth)) << x;
    }
  }
}

TEST(VariableBlur, BrushModeWorksOnTheAffectedAreaOnlyWhenItsListIsInUse) {
  const DIBHandle source = MakeScene(31, 9);
  CDevelopParams settings = WithGradient(0, 5, MakeFlat<Grey8>(31, 9, 255));
  // An area of a list that is not in use leaves the whole picture.
  settings.DetailBrushes.AffectedArea = {4, 2, 20, 7};
  CVariableBlurParams params = WithSettings(settings);
  params.WorkRect = {0, 0, 31, 9};
  EXPECT_TRUE(SameImage(CVariableBlur().Apply(source, params), source));

  // In use, it cuts the picture: rows 2 to 6 from the top, columns 4 to 19, none of them blurred.
  settings.DetailBrushes.Active = 1;
  settings.DetailBrushes.SetRecord(0, MakeFlat<Grey8>(31, 9, 255), {.Sharpness = 5}, 1, 1);
  const DIBHandle area = CVariableBlur().Apply(source, params);
  ASSERT_TRUE(area);
  EXPECT_TRUE(
      SameImage(area, MakeImage<Bgr24>(16, 5, [&](int x, int y) { return PixelAt<Bgr24>(source, x + 4, y + 2); })));
}

TEST(VariableBlur, BrushModeTintsTheShownMaskAsTheLastPassSeesIt) {
  CDevelopParams settings = WithGradient(0, 1, MakeFlat<Grey8>(9, 5, 255));
  settings.DetailBrushes.OverlayColor = 255;  // Red.
  settings.DetailGradients.SetRecord(0, MakeFlat<Grey8>(9, 5, 255), {.Sharpness = 1, .ShowMask = 1}, 1, 1);
  const DIBHandle source = MakeFlat(9, 5, Rgb8(100, 20, 250));
  CVariableBlurParams params = WithSettings(settings, 2);
  params.Overlay = true;
  // 150 / 256 of the way to red, shifts rounding down: 100 + 90, 20 - 12, 250 - 147.
  EXPECT_EQ(PixelAt<Bgr24>(CVariableBlur().Apply(source, params), 8, 0), Rgb8(190, 8, 103));
  // The first pass writes every pixel from the source, so one pass shows no tint.
  params.Passes = 1;
  EXPECT_TRUE(SameImage(CVariableBlur().Apply(source, params), source));
  // The brush worker by itself: from the source, then in place, as the two passes of a run.
  const DIBHandle out = MakeFlat(9, 5, Rgb8(0, 0, 0));
  CVariableBlur filter;
  ASSERT_TRUE(filter.BlurPassBrushes24(*out, *source, params));
  EXPECT_TRUE(SameImage(out, source));
  ASSERT_TRUE(filter.BlurPassBrushes24(*out, *out, params));
  EXPECT_EQ(PixelAt<Bgr24>(out, 8, 0), Rgb8(190, 8, 103));
  EXPECT_FALSE(filter.BlurPassBrushes24(*out, *source, WithMap(MakeFlat<Grey8>(9, 5, 0))));
}

TEST(VariableBlur, BrushModeFailsWithoutAnyMaskOnAWrongMapAndWhenCancelled) {
  CDevelopParams settings;
  settings.Sharpening.Amount = -50;
  EXPECT_FALSE(CVariableBlur().Apply(MakeScene(9, 5), WithSettings(settings)));
  const CDevelopParams masked = WithGradient(-50, -1, MakeFlat<Grey8>(9, 5, 0));
  // The map is not read in this mode, but one that is given must still be 8-bit.
  CVariableBlurParams withMap = WithSettings(masked);
  withMap.RadiusMap = MakeFlat<Grey8>(4, 4, 0);
  EXPECT_TRUE(CVariableBlur().Apply(MakeScene(9, 5), withMap));
  withMap.RadiusMap = MakeFlat(9, 5, Rgb8(1, 2, 3));
  EXPECT_FALSE(CVariableBlur().Apply(MakeScene(9, 5), withMap));
  CVariableBlurParams cancelled = WithSettings(masked);
  cancelled.SetProgress(CancelAtOnce());
  EXPECT_FALSE(CVariableBlur().Apply(MakeScene(9, 5), cancelled));
}

}  // namespace
}  // namespace qor
