/*
 * Tests CColorTemperature from whole conversions down to their single steps: kelvin to colour and
 * back, spectrum, matrices, gamut, transfer curves, tint and the search for a pixel's temperature
 * and tint. The chosen colour system is state of the object, so the same kelvin or colour gives
 * different answers after SetColorSystem. Results come in two layouts that are easy to mix up:
 * packed colours hold red in the low byte, while triples run blue, green, red.
 */
#include "dng/colour_temperature.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace qor {
namespace {

// Expected colours and temperatures below come from an independent model of the same formulas.

PackedColour Pack(int red, int green, int blue) { return static_cast<PackedColour>(red | (green << 8) | (blue << 16)); }

// The default white is x 0.3457, y 0.3585, warmer than 6500 K, so 6500 K comes out bluish there
// (208, 224, 255). With white 7 the same temperature is nearly neutral.
TEST(ColourTemperature, BlackBodyColoursInTheDefaultAndTheRec709Systems) {
  struct Case {
    int Kelvin;
    PackedColour Default, Rec709;
  };
  const Case cases[] = {
      {2000, Pack(255, 166, 80), Pack(255, 138, 22)},
      {3200, Pack(255, 211, 164), Pack(255, 189, 120)},
      {6500, Pack(208, 224, 255), Pack(255, 248, 254)},
      {10000, Pack(166, 199, 255), Pack(203, 216, 255)},
      // No light in the visible band: the chromaticity would be 0 / 0.
      {0, 0, 0},
      {-4000, 0, 0},
      {10, 0, 0},
  };
  CColorTemperature cie;
  CColorTemperature rec709;
  // The arguments choose the primaries, the white and the transfer code, in that order.
  rec709.SetColorSystem(5, 7, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(cie.KelvinToRGB(c.Kelvin), c.Default) << c.Kelvin;
    EXPECT_EQ(rec709.KelvinToRGB(c.Kelvin), c.Rec709) << c.Kelvin;
  }
  EXPECT_EQ(cie.KelvinToRGBTriple(2000), (BgrTriple{80, 166, 255}));
  // The last colour of the loop was black, so this value can only come from the triple conversion
  // just above. The order of the two lines matters.
  EXPECT_EQ(cie.LastColour(), (BgrTriple{80, 166, 255}));
}

TEST(ColourTemperature, SpectrumAndMatrixSteps) {
  const CColorTemperature colours;
  // The three results are fractions of their sum: 0.3135 + 0.3237 + 0.3628 = 1. A spectrum that
  // sums to 0 therefore has no answer.
  const Triple hot = colours.SpectrumToXYZ(6500);
  EXPECT_NEAR(hot[0], 0.31354508312, 1e-9);
  EXPECT_NEAR(hot[1], 0.323670913105, 1e-9);
  EXPECT_NEAR(hot[2], 0.362784003775, 1e-9);
  // The wavelength is in nanometres. The tolerance looks wide but is about 2.5e-11 of the value.
  EXPECT_NEAR(CColorTemperature::BlackBody(550, 5000), 3.99363580875e13, 1e3);

  const std::array<double, 9> expected{2.29288480925,    -0.835205850238,  -0.455473229368,
                                       -0.510262860128,  1.41889729158,    0.0886517637362,
                                       0.00694967727593, -0.0193250950338, 1.22726688011};
  const std::array<double, 9> matrix = colours.XYZToRGBMatrix();
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(matrix[i], expected[i], 1e-9) << i;
  // The system's white gives 1 in every channel, and RGBToXYZ undoes XYZToRGB.
  const Triple white = colours.XYZToRGB({0.3457 / 0.3585, 1.0, 0.2958 / 0.3585});
  // The input is the white's chromaticity brought to Y = 1: x / y, 1 and z / y, with z = 1 -
  // 0.3457 - 0.3585 = 0.2958.
  for (const double channel : white) EXPECT_NEAR(channel, 1.0, 1e-12);
  const Triple back = colours.RGBToXYZ(colours.XYZToRGB({0.2, 0.5, 0.3}));
  EXPECT_NEAR(back[0], 0.2, 1e-12);
  EXPECT_NEAR(back[1], 0.5, 1e-12);
  EXPECT_NEAR(back[2], 0.3, 1e-12);

  // These are the CIE 1960 coordinates, u = 4x / d and v = 6y / d with d = -2x + 12y + 3. Here d =
  // 6.6106, so u = 1.3828 / 6.6106 = 0.20918. The 1976 form would have 9y in v.
  const std::array<double, 2> uv = CColorTemperature::XYToUV(0.3457, 0.3585);
  EXPECT_NEAR(uv[0], 0.209179197047, 1e-12);
  EXPECT_NEAR(uv[1], 0.325386500469, 1e-12);
  const std::array<double, 2> xy = CColorTemperature::UVToXY(uv[0], uv[1]);
  EXPECT_NEAR(xy[0], 0.3457, 1e-12);
  EXPECT_NEAR(xy[1], 0.3585, 1e-12);
}

TEST(ColourTemperature, GamutAndTransferSteps) {
  Triple rgb{0.5, -0.25, 1.0};
  EXPECT_FALSE(CColorTemperature::InsideGamut(rgb));
  // Constraining adds the same amount to each channel until the lowest is 0: adding 0.25 turns
  // (0.5, -0.25, 1) into (0.75, 0, 1.25). It returns whether it changed anything, hence false on
  // the second call. The result may exceed 1, which NormalizeRGB then cures by dividing by the
  // largest: 0.75 / 1.25 = 0.6.
  EXPECT_TRUE(CColorTemperature::ConstrainRGB(rgb));
  EXPECT_EQ(rgb, (Triple{0.75, 0.0, 1.25}));
  EXPECT_FALSE(CColorTemperature::ConstrainRGB(rgb));
  CColorTemperature::NormalizeRGB(rgb);
  EXPECT_EQ(rgb, (Triple{0.6, 0.0, 1.0}));

  CColorTemperature colours;  // The sRGB code.
  EXPECT_NEAR(colours.GammaCorrect(0.5), 0.735356983052, 1e-12);
  // Below the threshold of 0.00304 the code is a straight line: 12.92 x 0.002 = 0.02584.
  EXPECT_NEAR(colours.GammaCorrect(0.002), 0.02584, 1e-12);
  colours.SetColorSystem(4, 2, 1);  // The BT.709 curve.
  EXPECT_NEAR(colours.GammaCorrect(0.5), 0.705515089922, 1e-12);
  // The straight part does not use the rounded slope 4.5, which would give 0.045. Its slope is the
  // one that meets the curve at 0.018: (1.099 x 0.018^0.45 - 0.099) / 0.018 = 4.5138.
  EXPECT_NEAR(colours.GammaCorrect(0.01), 0.0451377466862, 1e-12);
}

TEST(ColourTemperature, InvertsWithoutPivotingAndFailsOnAZeroPivot) {
  std::vector<double> matrix{2, 1, 1, 1};
  ASSERT_TRUE(CColorTemperature::InvertMatrix(matrix, 2));
  EXPECT_EQ(matrix, (std::vector<double>{1, -1, -1, 2}));
  // This matrix is its own inverse, but its first pivot is 0 and rows are not exchanged, so false
  // does not prove that a matrix is singular.
  std::vector<double> needsPivot{0, 1, 1, 0};
  EXPECT_FALSE(CColorTemperature::InvertMatrix(needsPivot, 2));
  // Three values cannot fill a 2 x 2 matrix; the size is checked against the order given.
  std::vector<double> tooShort{1, 0, 0};
  EXPECT_FALSE(CColorTemperature::InvertMatrix(tooShort, 2));
}

TEST(ColourTemperature, CorrelatedTemperatureOfColours) {
  struct Case {
    PackedColour Colour;
    int Default, Rec709;
  };
  const Case cases[] = {
      {Pack(255, 200, 150), 2846, 3621},
      {Pack(200, 220, 255), 7017, 10153},
      {Pack(0, 255, 0), 6390, 6064},
      // Outside the isotemperature lines, and black (no chromaticity at all).
      {Pack(255, 0, 0), 0, 0},
      {Pack(0, 0, 255), 0, 0},
      {Pack(0, 0, 0), 0, 0},
  };
  CColorTemperature cie;
  CColorTemperature rec709;
  rec709.SetColorSystem(5, 7, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(cie.RGBToKelvin(c.Colour), c.Default) << std::hex << c.Colour;
    EXPECT_EQ(rec709.RGBToKelvin(c.Colour), c.Rec709) << std::hex << c.Colour;
  }
  // RGBToKelvin reports a missing temperature as 0, this function as an empty optional.
  EXPECT_FALSE(CColorTemperature::XYZToKelvin({0, 0, 0}).has_value());
}

TEST(ColourTemperature, ColorSystemsWhitesAndTransfers) {
  CColorTemperature colours;
  EXPECT_STREQ(colours.GetColorSystem().Name, "CIE");
  EXPECT_EQ(colours.GetColorSystem().XWhite, 0.3457);
  EXPECT_EQ(colours.GetColorSystem().Transfer, 0.00304);
  // Index 5 is the REC 709 system itself, and the indices out of range fall back to it.
  for (const int unknown : {5, 9, -1, INT_MIN}) {
    colours.SetColorSystem(unknown, 7, 0);
    EXPECT_STREQ(colours.GetColorSystem().Name, "CIE REC 709") << unknown;
  }
  colours.SetColorSystem(8, 5, 2);
  EXPECT_STREQ(colours.GetColorSystem().Name, "WIDE GAMUT RGB");
  EXPECT_EQ(colours.GetColorSystem().XRed, 0.7347);
  EXPECT_EQ(colours.GetColorSystem().XWhite, 0.4476);
  EXPECT_EQ(colours.GetColorSystem().YWhite, 0.4074);
  EXPECT_EQ(colours.GetColorSystem().Transfer, 0.00304);
  // A white of -1 keeps the white that belongs to the system, unlike -1 as the system, which falls
  // back.
  colours.SetColorSystem(1, -1, 3);  // Its own white and code.
  EXPECT_STREQ(colours.GetColorSystem().Name, "EBU (PAL/SECAM)");
  EXPECT_EQ(colours.GetColorSystem().XWhite, 0.312713);
  EXPECT_EQ(colours.GetColorSystem().Transfer, 1.0);
}

// A negative tint takes its size from green and half of it, rounded down, from red: -11 gives
// green 255 - 11 = 244 and red 255 - 5 = 250. A positive tint takes its size from red and blue.
// Channels stop at 0, even for INT_MIN, whose size does not fit an int.
TEST(ColourTemperature, TintColoursAndFactors) {
  struct Case {
    int Tint;
    BgrTriple Colour;
  };
  const Case cases[] = {
      {0, {255, 255, 255}}, {-10, {255, 245, 250}}, {10, {245, 255, 245}},  {-11, {255, 244, 250}},
      {-600, {255, 0, 0}},  {300, {0, 255, 0}},     {INT_MIN, {255, 0, 0}}, {INT_MAX, {0, 255, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(CColorTemperature::TintToRGBTriple(c.Tint), c.Colour) << c.Tint;

  struct FactorCase {
    int Tint;
    double Red, Green, Blue;
  };
  // Tints of 150 and -150 lie equally far on either side of 0.5, as with green at 0.615 and 0.385.
  // At 450 each factor is exactly 1 more than at 150.
  const FactorCase factors[] = {
      {0, 0.5, 0.5, 0.5}, {150, 0.462, 0.615, 0.2}, {-150, 0.538, 0.385, 0.8}, {450, 1.462, 1.615, 1.2}};
  for (const FactorCase& c : factors) {
    const ChannelFactors f = CColorTemperature::TintToFactors(c.Tint);
    EXPECT_NEAR(f.Red, c.Red, 1e-12) << c.Tint;
    EXPECT_NEAR(f.Green, c.Green, 1e-12) << c.Tint;
    EXPECT_NEAR(f.Blue, c.Blue, 1e-12) << c.Tint;
  }
}

TEST(ColourTemperature, EstimatesTemperatureAndTintOfAPixel) {
  struct Case {
    BgrTriple Pixel;
    KelvinAndTint Expected;
  };
  const Case cases[] = {
      {{164, 211, 255}, {3200, 0}},  // The colour of 3200 K itself.
      {{255, 224, 208}, {6500, 0}},
      {{200, 255, 180}, {5660, 69}},
      {{0, 0, 0}, {1920, 150}},  // Black divides by nothing.
  };
  const CColorTemperature colours;
  for (const Case& c : cases) {
    const std::optional<KelvinAndTint> found = colours.EstimateFromPixel(c.Pixel);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, c.Expected) << int{c.Pixel[0]} << ' ' << int{c.Pixel[1]} << ' ' << int{c.Pixel[2]};
  }
}

TEST(ColourTemperature, SearchRangeIsHeldToSaneLimits) {
  CColorTemperature colours;
  // The lower temperature limit is above the upper one, so there is no candidate to return.
  colours.SetRange(6000, 5000, -30, 30);
  EXPECT_FALSE(colours.FindTemperatureAndTint(1.0f, 1.0f, 1.0f).has_value());
  // Far-off targets are more than 100 from every candidate.
  colours.SetRange(3000, 3100, 0, 0);
  EXPECT_FALSE(colours.FindTemperatureAndTint(500.0f, -500.0f, 500.0f).has_value());
  // A range without limits is cut to 1000..100000 K and -255..255, so the search ends.
  colours.SetRange(INT_MIN, INT_MAX, INT_MIN, INT_MAX);
  const std::optional<KelvinAndTint> found = colours.FindTemperatureAndTint(1.0f, 1.0f, 1.0f);
  ASSERT_TRUE(found.has_value());
  EXPECT_GE(found->Kelvin, 1000);
  EXPECT_LE(found->Kelvin, 100000);
}

// Entries scale with the length of the table, and fractions are dropped. For type 0, entry 2 of
// 1000 is 0.002 x 12.92 x 1000 = 25.84, stored as 25.
TEST(ColourTemperature, TransferTables) {
  struct Case {
    int Type;
    int Count, Index;
    std::uint32_t Expected;
  };
  const Case cases[] = {
      {0, 256, 128, 188}, {1, 256, 128, 54},  {2, 256, 128, 174}, {3, 256, 128, 73}, {4, 256, 128, 186},
      {5, 256, 128, 55},  {3, 256, 255, 254}, {0, 1000, 37, 212}, {1, 1000, 37, 2},  {2, 1000, 37, 160},
      {4, 1000, 37, 223}, {5, 1000, 37, 0},   {0, 1000, 2, 25},   {1, 1000, 2, 0},   {0, 65536, 0, 0},
  };
  for (const Case& c : cases) {
    // No case expects 7, so an entry that was never written shows up as a failure.
    std::vector<std::uint32_t> table(static_cast<std::size_t>(c.Count), 7);
    ASSERT_TRUE(CColorTemperature::BuildTransferTable(c.Type, table));
    EXPECT_EQ(table[static_cast<std::size_t>(c.Index)], c.Expected) << c.Type << ' ' << c.Count << ' ' << c.Index;
  }
  std::vector<std::uint32_t> untouched(16, 7);
  for (const int type : {6, -1}) {
    EXPECT_FALSE(CColorTemperature::BuildTransferTable(type, untouched));
    EXPECT_EQ(untouched, std::vector<std::uint32_t>(16, 7));
  }
  // An empty table is a success with nothing to write; only an unknown type fails.
  EXPECT_TRUE(CColorTemperature::BuildTransferTable(0, {}));
}

}  // namespace
}  // namespace qor
