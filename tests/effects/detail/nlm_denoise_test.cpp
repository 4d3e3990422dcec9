#include "effects/detail/nlm_denoise.h"

#include "effects/detail/nlm_engine.h"
#include "platform/wide_kernels.h"

#include "noisy_pictures.h"
#include "support/probes.h"

namespace qor {
namespace {

TEST(PyramidNLMDenoise, DerivesItsStrengthsFromTheRecord) {
  struct Case {
    float Scale, LumaAmount;
    float ScaleFactor, Luma, PrePass, Radius;
  };
  for (const Case& c : {Case{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 4.0f},
                        {4.0f, 1.0f, 1.0f, 1.0f, 1.0f, 4.0f},
                        {0.25f, 1.0f, 0.5f, 0.5f, 1.0f, 2.828427f},
                        {1.0f, 0.5f, 1.0f, 0.25f, 0.5f, 2.0f},
                        {-1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 2.0f},
                        {std::nanf(""), 1.0f, 0.0f, 0.0f, 0.0f, 2.0f}}) {
    CPyramidNLMDenoiseParams params;
    params.Scale = c.Scale;
    params.LumaAmount = c.LumaAmount;
    params.ColorAmount = 0.5f;
    const NLMDenoiseStrengths strengths = DeriveNLMDenoiseStrengths(params);
    EXPECT_FLOAT_EQ(strengths.ScaleFactor, c.ScaleFactor) << c.Scale;
    EXPECT_FLOAT_EQ(strengths.Luma, c.Luma) << c.Scale;
    EXPECT_FLOAT_EQ(strengths.LumaPrePass, c.PrePass) << c.Scale;
    EXPECT_FLOAT_EQ(strengths.Color, 0.25f * c.ScaleFactor) << c.Scale;
    EXPECT_FLOAT_EQ(NLMSearchRadius(strengths.Luma), c.Radius) << c.Scale;
    EXPECT_FLOAT_EQ(strengths.LumaBlend, 0.75f);
    EXPECT_FLOAT_EQ(strengths.ColorBlend, 1.0f);
  }
}

TEST(PyramidNLMDenoise, DriversGiveTheEngineTheirOwnSettings) {
  const DIBHandle plane = AddNoise(MakeScene(41, 29, PF_Grey16), 10);
  // Luma and grey: strength Ls, 5 x 3 patches credited in blocks, a table from black, search radius 4 sqrt(0.36).
  const PyramidNLMSettings luma{.Strength = 0.36f,
                                .Blend = 0.75f,
                                .PrePassStrength = 0.72f,
                                .PatchRadius = 2,
                                .SearchRadius = 2.4f,
                                .BlockAggregation = true,
                                .IntensityTable = true,
                                .MaxLevels = 4,
                                .LevelFalloff = 0.15f,
                                .CentredTable = false};
  EXPECT_TRUE(SameImage(IP_NLMDenoiseGrey(plane, 0.36f, 0.75f, 0.72f, false, {}, false), IP_PyramidNLM(plane, luma)));
  // Chroma: the strength doubled, the pre-pass at Cs itself, 3 x 1 patches credited by pixel, a table centred on
  // neutral, and the search radius of Cs, not of 2 Cs.
  const PyramidNLMSettings chroma{.Strength = 0.72f,
                                  .Blend = 1.0f,
                                  .PrePassStrength = 0.36f,
                                  .PatchRadius = 1,
                                  .SearchRadius = 2.4f,
                                  .BlockAggregation = false,
                                  .IntensityTable = true,
                                  .MaxLevels = 4,
                                  .LevelFalloff = 0.15f,
                                  .CentredTable = true};
  EXPECT_TRUE(
      SameImage(IP_NLMDenoiseChroma(plane, 0.36f, 1.0f, 0.36f, false, {}, false), IP_PyramidNLM(plane, chroma)));
}

TEST(LumaChromaTransform, UsesRec709InLinearLight) {
  // A transform converts rows as soon as it is made.
  const Bgr24 white[] = {Rgb8(255, 255, 255)};
  std::uint16_t whiteY[1], whiteCb[1], whiteCr[1];
  LumaChromaTransform().SplitRow<Bgr24>(white, whiteY, whiteCb, whiteCr);
  EXPECT_NEAR(whiteY[0], 256 * 255 + 127, 1);
  EXPECT_EQ(whiteCb[0], 32768);

  LumaChromaTransform transform;
  transform.SetLumaWeights(0.2126f, 0.0722f);
  const auto k = transform.Coefficients();
  EXPECT_FLOAT_EQ(k[2], 0.7152f);
  EXPECT_FLOAT_EQ(k[14], 1.0778185f);
  EXPECT_FLOAT_EQ(k[15], 1.2700025f);
  transform.BuildTables();
  EXPECT_FLOAT_EQ(transform.Encoded(65536), transform.Encoded(65535));
  EXPECT_FLOAT_EQ(transform.Decoded(-65536), -65535.0f);
  EXPECT_NEAR(transform.Decoded(32768), 65535 * std::pow((32768 / 65535.0 + 0.055) / 1.055, 2.4), 0.5);
  EXPECT_NEAR(transform.Encoded(-100), -transform.Encoded(100), 1e-3);

  // Grey splits into neutral chroma; an 8-bit level b enters as the middle of its 16-bit span, 256 b + 127.
  const Bgr24 greys[] = {Rgb8(100, 100, 100), Rgb8(0, 0, 0), Rgb8(255, 255, 255)};
  std::uint16_t y[3], cb[3], cr[3];
  transform.SplitRow<Bgr24>(greys, y, cb, cr);
  EXPECT_NEAR(y[0], 256 * 100 + 127, 1);
  EXPECT_EQ(y[1], 127);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cb[i], 32768) << i;
    EXPECT_EQ(cr[i], 32768) << i;
  }
  const Rgba64 deep[] = {Rgb16(65535, 0, 0, 7)};
  transform.SplitRow<Rgba64>(deep, y, cb, cr);
  Rgba64 back[1];
  transform.MergeRow<Rgba64>(std::span(y, 1), std::span(cb, 1), std::span(cr, 1), back, {});
  EXPECT_NEAR(back[0].R, 65535, 40);
  EXPECT_NEAR(back[0].G, 0, 40);
  EXPECT_EQ(back[0].A, 65535);
}

TEST(LumaChromaTransform, RowKernelsAgreeAndDitherRunsWrapAroundTheTable) {
  // Two table lengths and a few more pixels, so that a row wraps each channel's dither run twice.
  constexpr int kWidth = 2 * LumaChromaTransform::kDitherEntries + 5;
  std::vector<Bgr24> shallow(kWidth);
  std::vector<Rgba64> deep(kWidth);
  for (int x = 0; x < kWidth; ++x) {
    shallow[x] = Rgb8(x * 7 % 256, x * 13 % 256, 255 - x % 256);
    deep[x] = Rgb16(x * 97 % 65536, x * 31 % 65536, 65535 - x * 5 % 65536, 9);
  }
  const LumaChromaTransform transform;
  struct Planes {
    std::vector<std::uint16_t> Y, Cb, Cr;
    std::vector<Bgr24> Shallow;
    std::vector<Rgba64> Deep;
    bool operator==(const Planes&) const = default;
  };
  const LumaChromaTransform::DitherStart starts{4092, 0, 4000};
  const auto run = [&](const auto& pixels) {
    Planes p{std::vector<std::uint16_t>(kWidth), std::vector<std::uint16_t>(kWidth), std::vector<std::uint16_t>(kWidth),
             std::vector<Bgr24>(kWidth), std::vector<Rgba64>(kWidth)};
    transform.SplitRow(std::span(pixels), std::span(p.Y), std::span(p.Cb), std::span(p.Cr));
    transform.MergeRow<Bgr24>(p.Y, p.Cb, p.Cr, p.Shallow, starts);
    transform.MergeRow<Rgba64>(p.Y, p.Cb, p.Cr, p.Deep, starts);
    return p;
  };
  for (const bool fromDeep : {false, true}) {
    SCOPED_TRACE(fromDeep);
    const Planes wide = fromDeep ? run(deep) : run(shallow);
    const PlainKernelsOnly plainOnly;
    EXPECT_TRUE(wide == (fromDeep ? run(deep) : run(shallow)));
  }

  // A flat (100, 100, 255) comes back as about 100.5 in red and green before the dither (see below), so a pixel with
  // an entry well away from a half shows which entry it took: pixel x takes entry start + 1 + x modulo the table, the
  // table being (rand() mod 10000) / 10000 after seeding with 1. Starts outside the table count modulo its length.
  RandomGenerator random(1);
  std::vector<double> table(LumaChromaTransform::kDitherEntries);
  for (double& entry : table) entry = (random.Next() % 10000) * 0.0001;
  const std::vector<Bgr24> flat(kWidth, Rgb8(100, 100, 255));
  std::vector<std::uint16_t> y(kWidth), cb(kWidth), cr(kWidth);
  transform.SplitRow<Bgr24>(flat, y, cb, cr);
  for (const auto& [given, red, green] :
       {std::tuple(starts, 4092, 0), {LumaChromaTransform::DitherStart{-1, 4093 + 5, 4000}, 4092, 5}}) {
    std::vector<Bgr24> out(kWidth);
    transform.MergeRow<Bgr24>(y, cb, cr, out, given);
    int ones = 0;
    for (int x = 0; x < kWidth; ++x) {
      for (const auto& [level, start] : {std::pair(out[x].R, red), std::pair(out[x].G, green)}) {
        const double dither = table[(start + 1 + x) % LumaChromaTransform::kDitherEntries];
        const int expected = dither >= 0.55 ? 101 : dither <= 0.45 ? 100 : level;
        ASSERT_EQ(level, expected) << x;
        ones += level == 101;
      }
    }
    EXPECT_GT(ones, 0);
  }
}

TEST(PyramidNLMDenoise, WithNothingToDoKeepsGreyAndDithersColourByOneLevel) {
  const DIBHandle grey = MakeScene(21, 13, PF_Grey8);
  EXPECT_EQ(CPyramidNLMDenoise().ApplyWithDefaults(grey).Get(), grey.Get());

  const DIBHandle flat = MakeFlat(37, 5, Rgb8(100, 100, 255));
  const DIBHandle result = CPyramidNLMDenoise().ApplyWithDefaults(flat);
  ASSERT_TRUE(result);
  ASSERT_NE(result.Get(), flat.Get());
  // The dither: a table of (rand() mod 10000) / 10000 after seeding with 1, and three starts drawn for each stored
  // row, red first; each pixel first advances every start by one.
  RandomGenerator random(1);
  std::vector<double> table(4093);
  for (double& entry : table) entry = (random.Next() % 10000) * 0.0001;
  int ones = 0;
  for (int y = 0; y < 5; ++y) {
    int red = random.Next() % 4093;
    int green = random.Next() % 4093;
    int blue = random.Next() % 4093;
    const auto row = ReadView<Bgr24>(*result).Row(y);
    for (int x = 0; x < 37; ++x) {
      red = (red + 1) % 4093;
      green = (green + 1) % 4093;
      blue = (blue + 1) % 4093;
      // 100 comes back as 100.496 before the dither.
      for (const auto& [level, dither] : {std::pair(row[x].R, table[red]), std::pair(row[x].G, table[green])}) {
        const int expected = dither >= 0.505 ? 101 : dither <= 0.503 ? 100 : level;
        EXPECT_EQ(level, expected) << x << "," << y;
        ones += level == 101;
      }
      EXPECT_EQ(row[x].B, 255);
    }
  }
  EXPECT_GT(ones, 0);

  CPyramidNLMDenoiseParams inPlace;
  inPlace.m_bInPlace = true;
  const DIBHandle rewritten = CopyDIB(flat);
  EXPECT_EQ(CPyramidNLMDenoise().Apply(rewritten, inPlace).Get(), rewritten.Get());
  EXPECT_TRUE(SameImage(rewritten, result));
}

TEST(PyramidNLMDenoise, PreviewsTheFinestDetailWithoutTouchingTheSource) {
  // Flat 100 shows as 122: its difference levels hold 126, the finest amplified five times about 127.
  const DIBHandle grey = MakeFlat<Grey8>(9, 7, 100);
  CPyramidNLMDenoiseParams params;
  params.LumaDetailPreview = true;
  const DIBHandle preview = CPyramidNLMDenoise().Apply(grey, params);
  ASSERT_TRUE(preview);
  EXPECT_NE(preview.Get(), grey.Get());
  EXPECT_EQ(PixelAt<Grey8>(grey, 4, 4), 100);
  EXPECT_EQ(PixelAt<Grey8>(preview, 4, 4), 122);
  params.m_bInPlace = true;
  EXPECT_EQ(CPyramidNLMDenoise().Apply(grey, params).Get(), grey.Get());
  EXPECT_EQ(PixelAt<Grey8>(grey, 4, 4), 122);

  // A colour picture with the colour preview shows flat luma and neutral chroma where it is flat.
  const DIBHandle colour = MakeFlat(15, 11, Rgb16(30000, 20000, 10000));
  params.m_bInPlace = false;
  params.LumaDetailPreview = false;
  params.ColorDetailPreview = true;
  const DIBHandle colourPreview = CPyramidNLMDenoise().Apply(colour, params);
  ASSERT_TRUE(colourPreview);
  const Rgba64 pixel = PixelAt<Rgba64>(colourPreview, 7, 5);
  EXPECT_NEAR(pixel.R, pixel.G, 2);
  EXPECT_NEAR(pixel.G, pixel.B, 2);

  // The luma preview of a colour picture flattens the chroma: the detail shows in grey.
  params.LumaDetailPreview = true;
  params.ColorDetailPreview = false;
  const DIBHandle lumaPreview = CPyramidNLMDenoise().Apply(MakeScene(33, 21, PF_RGBA64), params);
  ASSERT_TRUE(lumaPreview);
  for (const auto& [x, y] : {std::pair(3, 4), std::pair(20, 11), std::pair(32, 20)}) {
    const Rgba64 grey = PixelAt<Rgba64>(lumaPreview, x, y);
    EXPECT_NEAR(grey.R, grey.G, 2) << x << "," << y;
    EXPECT_NEAR(grey.G, grey.B, 2) << x << "," << y;
  }
}

TEST(PyramidNLMDenoise, RaisesThePsnrTheSameAtAnyNumberOfThreads) {
  CPyramidNLMDenoiseParams params;
  params.LumaAmount = 0.5f;
  params.ColorAmount = 0.5f;
  // Luma and chroma together: with noise in each channel alone, cleaning either plane by itself moves the noise
  // into the other channels.
  for (const PixelFormatCode format : kWorkingFormats) {
    SCOPED_TRACE(format);
    const DIBHandle scene = MakeScene(163, 121, format);
    const DIBHandle noisy = AddNoise(scene, 10);
    const DIBHandle one = WithThreads(1, [&] { return CPyramidNLMDenoise().Apply(noisy, params); });
    const DIBHandle eight = WithThreads(8, [&] { return CPyramidNLMDenoise().Apply(noisy, params); });
    ASSERT_TRUE(one);
    EXPECT_TRUE(SameImage(eight, one));
    EXPECT_GT(Psnr(one, scene), Psnr(noisy, scene) + 3) << Psnr(one, scene) << " " << Psnr(noisy, scene);
  }
}

TEST(PyramidNLMDenoise, CancelsInEveryPhaseAndKeepsTheSource) {
  const ScopedThreads oneThread(1);
  CPyramidNLMDenoiseParams params;
  params.LumaAmount = 0.5f;
  params.ColorAmount = 0.5f;
  params.LumaDetailPreview = true;
  const DIBHandle source = AddNoise(MakeScene(29, 23), 8);
  const DIBHandle before = CopyDIB(source);
  ProgressLog all;
  params.SetProgress(all.Get());
  ASSERT_TRUE(CPyramidNLMDenoise().Apply(source, params));
  ASSERT_GT(all.Calls().size(), 30u);
  // At the first report of each percentage, which reaches every phase.
  EXPECT_TRUE(NothingWhenCancelledAtAnyReport(all.Calls(), [&](const Progress& progress) {
    params.SetProgress(progress);
    return CPyramidNLMDenoise().Apply(source, params);
  }));
  EXPECT_TRUE(SameImage(source, before));
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

TEST(PyramidNLMDenoise, FailsWhenAnyImageCannotBeMade) {
  CPyramidNLMDenoiseParams params;
  params.LumaAmount = 0.5f;
  params.ColorAmount = 0.5f;
  params.ColorDetailPreview = true;
  const DIBHandle source = MakeScene(23, 19, PF_RGBA64);
  EXPECT_TRUE(NothingWhenAnyAllocationFails([&] { return CPyramidNLMDenoise().Apply(source, params); }));
}

}  // namespace
}  // namespace qor
