/*
 * Checks the way from a white to a camera's conversion matrix against reference numbers.
 * Temperature and tint are tested against xy whites in both directions, then the matrices of the
 * colour spaces, and the colour spec tests build on the first of these by making whites with
 * dng_temperature. They share ExpectWhites, which gets a white from a camera neutral or from
 * temperature and tint, sets it on the spec, and then reads the camera white and the matrix to the
 * PCS. The last tests cover unusable profiles and neutrals that no white explains.
 */
#include "dng/dng_color_spec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dng/dng_color_space.h"
#include "dng/dng_temperature.h"

namespace qor {
namespace {

// Most expected values are written with seven decimals, so this leaves room for their rounding and
// little else.
constexpr double kTolerance = 1e-6;

// The list runs row by row and is indexed without a check, so it must hold rows x cols values.
dng_matrix MatrixOf(std::uint32_t rows, std::uint32_t cols, const std::vector<double>& values) {
  dng_matrix result(rows, cols);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) result[r][c] = values[r * cols + c];
  }
  return result;
}

dng_vector VectorOf(const std::vector<double>& values) {
  dng_vector result(static_cast<std::uint32_t>(values.size()));
  for (std::uint32_t i = 0; i < result.Count(); ++i) result[i] = values[i];
  return result;
}

void ExpectNear(const dng_matrix& actual, std::uint32_t rows, std::uint32_t cols, const std::vector<double>& expected) {
  // The shape is asserted before any element is read. A failed assertion leaves only this helper,
  // and the calling test goes on.
  ASSERT_EQ(actual.Rows(), rows);
  ASSERT_EQ(actual.Cols(), cols);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) EXPECT_NEAR(actual[r][c], expected[r * cols + c], kTolerance) << r << c;
  }
}

void ExpectNear(const dng_vector& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.Count(), expected.size());
  for (std::uint32_t i = 0; i < actual.Count(); ++i) EXPECT_NEAR(actual[i], expected[i], kTolerance) << i;
}

void ExpectNear(const dng_xy_coord& actual, double x, double y) {
  EXPECT_NEAR(actual.X, x, kTolerance);
  EXPECT_NEAR(actual.Y, y, kTolerance);
}

// Each row is used both ways: temperature and tint must give x and y, and x and y must give them
// back. At a fixed temperature a higher tint raises y, as at 5003 K: 0.2885 for -100, 0.3516 for 0
// and 0.3978 for 60.
TEST(Temperature, TemperatureAndTintGiveTheReferenceWhitesAndComeBack) {
  struct Case {
    double Temperature, Tint, X, Y;
  };
  const Case cases[] = {
      {2000, -100, 0.4598952, 0.3244000},  {2000, 0, 0.5266929, 0.4133085},  {2000, 60, 0.5778280, 0.4813698},
      {2850, -100, 0.4022707, 0.3196498},  {2850, 0, 0.4479935, 0.4075491},  {2850, 60, 0.4831813, 0.4751953},
      {4000, -100, 0.3601811, 0.3020328},  {4000, 0, 0.3804462, 0.3767562},  {4000, 60, 0.3956952, 0.4329840},
      {5003, -100, 0.3394110, 0.2885000},  {5003, 0, 0.3450190, 0.3515503},  {5003, 60, 0.3491359, 0.3978358},
      {6504, -100, 0.3204963, 0.2731101},  {6504, 0, 0.3134656, 0.3234756},  {6504, 60, 0.3084545, 0.3593740},
      {10000, -100, 0.2991821, 0.2523803}, {10000, 0, 0.2806307, 0.2882785}, {10000, 60, 0.2678817, 0.3129488},
      {50000, -100, 0.2727454, 0.2212476}, {50000, 0, 0.2455959, 0.2424040}, {50000, 60, 0.2276752, 0.2563688},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Temperature << " K, tint " << c.Tint);
    ExpectNear(dng_temperature(c.Temperature, c.Tint).Get_xy_coord(), c.X, c.Y);
    const dng_temperature back(dng_xy_coord{c.X, c.Y});
    // The tolerance is relative, because x and y barely move at high temperatures and their
    // rounding then costs more kelvins. It allows 0.02 K at 2000 K and 0.5 K at 50000 K.
    EXPECT_NEAR(back.Temperature(), c.Temperature, c.Temperature * 1e-5);
    EXPECT_NEAR(back.Tint(), c.Tint, 1e-2);
  }
}

TEST(Temperature, InverseIsLimitedToTheLinesAndUnusableInputGivesFiniteWhites) {
  // Hotter than 10 mired, or colder than 600, is held there.
  EXPECT_NEAR(dng_temperature(dng_temperature(1e6, 0).Get_xy_coord()).Temperature(), 1e5, 1e-6);
  // Mired is 1e6 / K. 1200 K is 833 mired, so it comes back as 600 mired, or 1666.67 K. In the
  // line above, 1e6 K is 1 mired and comes back as 10 mired, or 1e5 K.
  EXPECT_NEAR(dng_temperature(dng_temperature(1200, 0).Get_xy_coord()).Temperature(), 1e6 / 600, 1e-6);
  // None of these has a usable reciprocal. The test asks for a finite white, not for a particular
  // one.
  for (const double temperature : {0.0, -5.0, std::nan("")}) {
    const dng_xy_coord white = dng_temperature(temperature, 0).Get_xy_coord();
    EXPECT_TRUE(std::isfinite(white.X) && std::isfinite(white.Y)) << temperature;
  }
  const dng_temperature fromNothing(dng_xy_coord{std::nan(""), 0.3});
  EXPECT_TRUE(std::isfinite(fromNothing.Temperature()) && std::isfinite(fromNothing.Tint()));
}

TEST(ColorSpace, MatricesToThePCSMatchTheReferenceAndInvert) {
  struct Case {
    const char* Name;
    const dng_color_space& Space;
    std::vector<double> ToPCS;
  };
  const Case cases[] = {
      {"sRGB",
       dng_space_sRGB::Get(),
       {0.4360980, 0.3850983, 0.1430994, 0.2225000, 0.7169000, 0.0606000, 0.0139001, 0.0971005, 0.7141040}},
      {"AdobeRGB",
       dng_space_AdobeRGB::Get(),
       {0.6097605, 0.2053204, 0.1492148, 0.3111000, 0.6257000, 0.0632000, 0.0195025, 0.0609077, 0.7446944}},
      {"ColorMatch",
       dng_space_ColorMatch::Get(),
       {0.5095034, 0.3208651, 0.1339272, 0.2749000, 0.6581000, 0.0670000, 0.0243060, 0.1087270, 0.6920716}},
      {"ProPhoto",
       dng_space_ProPhoto::Get(),
       {0.7977792, 0.1352134, 0.0313031, 0.2880000, 0.7119000, 0.0001000, 0.0000000, 0.0000000, 0.8251046}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectNear(c.Space.MatrixToPCS(), 3, 3, c.ToPCS);
    // Equal full channels must land on the PCS white, so each row of the matrix sums to one of its
    // components. For the first row of sRGB: 0.4360980 + 0.3850983 + 0.1430994 = 0.9642957.
    ExpectNear(c.Space.MatrixToPCS() * dng_vector_3(1, 1, 1), {0.9642957, 1.0, 0.8251046});
    ExpectNear(c.Space.MatrixFromPCS() * c.Space.MatrixToPCS(), 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  }
  ExpectNear(PCStoXYZ(), {0.9642957, 1.0, 0.8251046});
}

// With a neutral, X and Y are the white that NeutralToXY must find; without one, they are the
// white of the temperature and tint. The remaining expectations are checked in the same way for
// both.
struct WhiteCase {
  std::vector<double> Neutral;  // Empty: set by temperature and tint instead.
  double Temperature = 0, Tint = 0;
  double X, Y;
  std::vector<double> CameraWhite;
  std::vector<double> CameraToPCS;
};

void ExpectWhites(const dng_camera_profile& profile, std::uint32_t channels, const std::vector<WhiteCase>& cases) {
  dng_host host;
  const std::unique_ptr<dng_negative> negative = host.Make_dng_negative();
  negative->SetColorChannels(channels);
  // One spec serves all cases in turn, so a result left over from the white before would show as a
  // failure. The negative is kept alive beside it.
  dng_color_spec spec(*negative, &profile);
  for (const WhiteCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "white " << c.X << ", " << c.Y);
    const dng_xy_coord white = c.Neutral.empty() ? dng_temperature(c.Temperature, c.Tint).Get_xy_coord()
                                                 : spec.NeutralToXY(VectorOf(c.Neutral));
    ExpectNear(white, c.X, c.Y);
    // The white has to be set before the camera white and the matrix are read, as both depend on
    // it. NeutralToXY above only returns a white.
    spec.SetWhiteXY(white);
    ExpectNear(spec.CameraWhite(), c.CameraWhite);
    ExpectNear(spec.CameraToPCS(), 3, channels, c.CameraToPCS);
  }
}

// Codes 17 and 21 stand for 2850 K and 6500 K, and between them the matrices are mixed by 1 / T.
// At 4000 K matrix 1 weighs (250 - 153.85) / (350.88 - 153.85) = 0.488 in mired. The mixed matrix
// then answers the white with 0.5437 in red and 0.9342 in green, and dividing by the largest gives
// the 0.5820 expected below. Mixing by T itself would weigh 0.685.
TEST(ColorSpec, CameraWithTwoCalibrationsInterpolatesInReciprocalTemperature) {
  dng_camera_profile profile;
  profile.SetCalibrationIlluminant1(17);
  profile.SetCalibrationIlluminant2(21);
  profile.SetColorMatrix1(MatrixOf(3, 3, {0.7234, -0.1413, -0.06, -0.3631, 1.115, 0.285, -0.0382, 0.1335, 0.6437}));
  profile.SetColorMatrix2(MatrixOf(3, 3, {0.6722, -0.0635, -0.0963, -0.4287, 1.246, 0.2028, -0.0908, 0.2162, 0.5668}));
  // Makes sure the setters did not rescale the matrices. The middle row of each answers the PCS
  // white with about 1, so the numbers below rest on the matrices as written.
  ExpectNear(profile.ColorMatrix1(), 3, 3, {0.7234, -0.1413, -0.06, -0.3631, 1.115, 0.285, -0.0382, 0.1335, 0.6437});
  ExpectNear(profile.ColorMatrix2(), 3, 3, {0.6722, -0.0635, -0.0963, -0.4287, 1.246, 0.2028, -0.0908, 0.2162, 0.5668});
  EXPECT_TRUE(profile.IsValid(3));
  // Finding a white from a neutral is circular here: the matrix that explains the neutral depends
  // on the temperature of the white being sought. For three colours the neutral must come back as
  // the camera white, which the first two cases check.
  ExpectWhites(
      profile, 3,
      {
          {{0.47, 1.0, 0.66},
           0,
           0,
           0.3267500,
           0.3420865,
           {0.47, 1.0, 0.66},
           {1.6364118, 0.0751066, 0.1819325, 0.5596569, 0.9102962, -0.2626287, 0.0318087, -0.2650761, 1.6291373}},
          {{0.7, 1.0, 0.4},
           0,
           0,
           0.4307657,
           0.4115939,
           {0.7, 1.0, 0.4},
           {1.1133524, 0.0219256, 0.4075586, 0.3390838, 0.8562860, -0.2341118, 0.0184509, -0.4706165, 3.2070137}},
          // Colder than light A: matrix 1 alone.
          {{},
           2500,
           0,
           0.4770067,
           0.4136815,
           {0.8773434, 1.0, 0.3363606},
           {0.9194078, -0.0428077, 0.5959887, 0.2531943, 0.8409334, -0.1875124, 0.0095616, -0.5986781, 4.2079665}},
          {{},
           4000,
           10,
           0.3828007,
           0.3854381,
           {0.5820148, 1.0, 0.5079796},
           {1.3335057, 0.0534845, 0.2651507, 0.4318137, 0.8808437, -0.2601791, 0.0300080, -0.3572002, 2.2930834}},
          // Hotter than D65: matrix 2 alone.
          {{},
           7500,
           -20,
           0.3029284,
           0.3004960,
           {0.4503588, 1.0, 0.8069477},
           {1.7341355, 0.0753130, 0.1338372, 0.5925494, 0.9645641, -0.2867893, 0.0212959, -0.1928148, 1.2495588}},
      });
}

// With one calibration the same matrix serves at any temperature, so 3200 K is computed with the
// matrix measured for 6500 K. The neutral (0.47, 1, 0.66) gives a slightly different white than
// with two calibrations: x is 0.3263 instead of 0.3268.
TEST(ColorSpec, CameraWithOneCalibration) {
  dng_camera_profile profile;
  profile.SetCalibrationIlluminant1(21);
  profile.SetColorMatrix1(MatrixOf(3, 3, {0.6722, -0.0635, -0.0963, -0.4287, 1.246, 0.2028, -0.0908, 0.2162, 0.5668}));
  EXPECT_TRUE(profile.IsValid(3));
  ExpectWhites(
      profile, 3,
      {
          {{0.47, 1.0, 0.66},
           0,
           0,
           0.3263280,
           0.3410306,
           {0.47, 1.0, 0.66},
           {1.6428529, 0.0595198, 0.2009622, 0.5635711, 0.8961856, -0.2440364, 0.0373149, -0.2745150, 1.6395175}},
          {{},
           3200,
           0,
           0.4227005,
           0.3989529,
           {0.6863495, 1.0, 0.4231169},
           {1.2059531, -0.0704917, 0.4894205, 0.3799991, 0.7955064, -0.1331042, 0.0984578, -0.5811603, 3.1638739}},
      });
}

TEST(ColorSpec, SecondCalibrationWithAnUnknownOrTheSameIlluminantIsIgnored) {
  // Codes 0 and 5 have no temperature. Codes 21 and 10 give the same 6500 K as the first
  // illuminant, which would leave a span of zero to divide by when mixing.
  for (const std::uint32_t second : {0u, 5u, 21u, 10u}) {  // 10 is another code for 6500 K.
    SCOPED_TRACE(second);
    dng_camera_profile profile;
    profile.SetCalibrationIlluminant1(21);
    profile.SetCalibrationIlluminant2(second);
    profile.SetColorMatrix1(
        MatrixOf(3, 3, {0.6722, -0.0635, -0.0963, -0.4287, 1.246, 0.2028, -0.0908, 0.2162, 0.5668}));
    // This matrix differs from the first on purpose: if it were mixed in, the results would move
    // away from those expected, which are the 3200 K numbers of the test with one calibration.
    profile.SetColorMatrix2(MatrixOf(3, 3, {0.7234, -0.1413, -0.06, -0.3631, 1.115, 0.285, -0.0382, 0.1335, 0.6437}));
    ExpectWhites(
        profile, 3,
        {{{},
          3200,
          0,
          0.4227005,
          0.3989529,
          {0.6863495, 1.0, 0.4231169},
          {1.2059531, -0.0704917, 0.4894205, 0.3799991, 0.7955064, -0.1331042, 0.0984578, -0.5811603, 3.1638739}}});
  }
}

TEST(ColorSpec, FourColourCameraIsNormalisedAndUsesThePseudoInverse) {
  dng_camera_profile profile;
  profile.SetCalibrationIlluminant1(21);
  profile.SetColorMatrix1(
      MatrixOf(4, 3, {0.79, -0.19, -0.08, -0.82, 1.55, 0.31, -0.16, 0.19, 0.85, -0.76, 1.52, 0.34}));
  // The last row has the largest response to the PCS white: -0.76 x 0.9642957 + 1.52 + 0.34 x
  // 0.8251046 = 1.06767. That is more than a per cent from 1, so the setter divides by it: 0.79 /
  // 1.06767 = 0.7399.
  ExpectNear(profile.ColorMatrix1(), 4, 3,
             {0.7399, -0.1780, -0.0749, -0.7680, 1.4518, 0.2904, -0.1499, 0.1780, 0.7961, -0.7118, 1.4237, 0.3185});
  EXPECT_TRUE(profile.IsValid(4));
  // A 4 x 3 matrix has no plain inverse, so the way back to the PCS is a 3 x 4 pseudo-inverse. A
  // white has two free coordinates but a neutral of four colours has three ratios, so in the first
  // case the camera white only comes close to the neutral: 0.4929 for 0.5.
  ExpectWhites(profile, 4,
               {
                   {{0.5, 0.97, 0.78, 1.0},
                    0,
                    0,
                    0.3416339,
                    0.3395441,
                    {0.4928812, 0.9455275, 0.7696270, 1.0},
                    {1.5231958, 0.0351340, 0.0513569, 0.1407952, 0.7647275, 0.4048641, -0.2567324, 0.4378582, 0.1020432,
                     -0.0935929, 1.1600954, -0.0295366}},
                   {{},
                    5000,
                    0,
                    0.3451041,
                    0.3516225,
                    {0.4836792, 0.9486954, 0.7176557, 1.0},
                    {1.5297300, 0.0360653, 0.0659478, 0.1428544, 0.7651719, 0.3968960, -0.2468573, 0.4305275, 0.1111272,
                     -0.1043569, 1.2610839, -0.0346665}},
               });
}

TEST(ColorSpec, WithoutAUsableProfileTheWhiteIsThePCSWhite) {
  dng_camera_profile singular;
  singular.SetColorMatrix1(MatrixOf(3, 3, {0.5, 0.25, 0, 0.5, 0.25, 0, 0, 0, 1}));  // Two equal rows.
  dng_negative negative;
  // A missing profile and one that fails validation must behave alike.
  for (const dng_camera_profile* profile : std::vector<const dng_camera_profile*>{nullptr, &singular}) {
    dng_color_spec spec(negative, profile);
    ExpectNear(spec.NeutralToXY(VectorOf({0.5, 1.0, 0.7})), 0.3457, 0.3585);
    spec.SetWhiteXY({0.4, 0.4});
    // The white set just above has no effect without a usable profile: the camera white stays at 1
    // in each channel.
    ExpectNear(spec.CameraWhite(), {1, 1, 1});
    // The matrix is empty, not an identity, so callers have to test for that before multiplying.
    EXPECT_TRUE(spec.CameraToPCS().IsEmpty());
  }
  // One colour: grey levels run along the PCS white.
  negative.SetColorChannels(1);
  // The singular profile does no harm here, since a single channel needs no colour matrix. The
  // result is one column, so a level of 1 maps to the PCS white itself.
  const dng_color_spec grey(negative, &singular);
  ExpectNear(grey.CameraToPCS(), 3, 1, {0.9642957, 1.0, 0.8251046});
}

TEST(ColorSpec, NeutralsThatNoWhiteExplainsStillGiveFiniteWhites) {
  dng_camera_profile profile;
  profile.SetCalibrationIlluminant1(17);
  profile.SetCalibrationIlluminant2(21);
  profile.SetColorMatrix1(MatrixOf(3, 3, {0.7234, -0.1413, -0.06, -0.3631, 1.115, 0.285, -0.0382, 0.1335, 0.6437}));
  profile.SetColorMatrix2(MatrixOf(3, 3, {0.6722, -0.0635, -0.0963, -0.4287, 1.246, 0.2028, -0.0908, 0.2162, 0.5668}));
  dng_color_spec spec(dng_negative(), &profile);
  // The neutrals are black, a single channel, negative values, a NaN and a value so large that its
  // products may overflow. Whatever white is found must be finite, because it is passed on to
  // SetWhiteXY.
  for (const std::vector<double>& neutral :
       std::vector<std::vector<double>>{{0, 0, 0}, {1, 0, 0}, {-1, 2, -1}, {std::nan(""), 1, 1}, {1e300, 1, 1}}) {
    const dng_xy_coord white = spec.NeutralToXY(VectorOf(neutral));
    EXPECT_TRUE(std::isfinite(white.X) && std::isfinite(white.Y));
    spec.SetWhiteXY(white);
    for (std::uint32_t i = 0; i < 3; ++i) {
      // The camera white is held between 0.001 and 1. The floor keeps a reciprocal of it at 1000
      // or less, even where the response to the white is zero or negative.
      EXPECT_GE(spec.CameraWhite()[i], 0.001);
      EXPECT_LE(spec.CameraWhite()[i], 1.0);
    }
  }
  // A neutral of the wrong size is not read.
  ExpectNear(spec.NeutralToXY(VectorOf({0.5, 1.0})), 0.3457, 0.3585);
}

}  // namespace
}  // namespace qor
