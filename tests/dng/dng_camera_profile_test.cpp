/*
 * Tests the camera profile as a store that adjusts what it is given, and the hue and saturation
 * table it carries. Setters scale and round matrices and clear the fingerprint, so a getter may
 * return other numbers than were set, and a fingerprint has to be set after the colour data.
 * Further tests cover the temperatures of illuminant codes, the matrix shapes a camera of a given
 * channel count needs, and which members count when two profiles are compared.
 */
#include "dng/dng_camera_profile.h"

#include <gtest/gtest.h>

#include <vector>

namespace qor {
namespace {

// Values are listed row by row, and there must be at least rows x cols of them, as the list's
// length is not checked.
dng_matrix MatrixOf(std::uint32_t rows, std::uint32_t cols, const std::vector<double>& values) {
  dng_matrix result(rows, cols);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) result[r][c] = values[r * cols + c];
  }
  return result;
}

const dng_matrix kCamera = MatrixOf(3, 3, {0.7234, -0.1413, -0.06, -0.3631, 1.115, 0.285, -0.0382, 0.1335, 0.6437});

TEST(CameraProfile, ColorMatricesAreScaledToThePCSWhiteOnlyOutsideOnePercentThenRounded) {
  // Rows times the PCS white (0.9642957, 1, 0.8251046): the largest is 2 x 0.9642957 + 0.8251046 = 2.753696.
  dng_camera_profile profile;
  profile.SetColorMatrix1(MatrixOf(3, 3, {2, 0, 1, 0, 1, 0, 0, 0, 1}));
  // The whole matrix is divided by 2.753696, which keeps the ratios between rows: 2 becomes 0.7263
  // and 1 becomes 0.3631.
  EXPECT_EQ(profile.ColorMatrix1(), MatrixOf(3, 3, {0.7263, 0, 0.3631, 0, 0.3631, 0, 0, 0, 0.3631}));
  // 1.00923 is within a per cent of 1: only rounded.
  profile.SetColorMatrix2(MatrixOf(3, 3, {0.0000049, 1.0092345, 0.00005, 0, 0.5, 0, 0, 0, 0.5}));
  // Rounding is to four decimals: 0.0000049 vanishes, while 0.00005 goes up to 0.0001.
  EXPECT_EQ(profile.ColorMatrix2(), MatrixOf(3, 3, {0, 1.0092, 0.0001, 0, 0.5, 0, 0, 0, 0.5}));
  // No positive white response: nothing to scale by.
  profile.SetColorMatrix1(MatrixOf(3, 3, {-2.00004, 0, 0, 0, -1, 0, 0, 0, -1}));
  EXPECT_EQ(profile.ColorMatrix1(), MatrixOf(3, 3, {-2, 0, 0, 0, -1, 0, 0, 0, -1}));
  profile.SetReductionMatrix1(MatrixOf(3, 4, {2.00004, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, -0.33335}));
  // Reduction matrices are rounded but not scaled, so the 2 stays. Negative halves round away from
  // zero: -0.33335 gives -0.3334.
  EXPECT_EQ(profile.ReductionMatrix1(), MatrixOf(3, 4, {2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, -0.3334}));
}

TEST(CameraProfile, EverySetterClearsTheFingerprint) {
  const dng_camera_profile::FingerprintBytes print{1, 2, 3};
  dng_camera_profile profile;
  // The lambdas capture nothing, so they convert to plain function pointers. A new setter is
  // covered here only once it is added to the list.
  const auto setters = std::vector<void (*)(dng_camera_profile&)>{
      [](dng_camera_profile& p) { p.SetColorMatrix1(kCamera); },
      [](dng_camera_profile& p) { p.SetColorMatrix2(kCamera); },
      [](dng_camera_profile& p) { p.SetForwardMatrix1(kCamera); },
      [](dng_camera_profile& p) { p.SetReductionMatrix2(kCamera); },
      [](dng_camera_profile& p) { p.SetCalibrationIlluminant1(17); },
      [](dng_camera_profile& p) { p.SetCalibrationIlluminant2(21); },
      [](dng_camera_profile& p) { p.SetLookTable(dng_hue_sat_map()); },
  };
  for (const auto& set : setters) {
    // The fingerprint is set anew in each round, because the setter of the round before has
    // cleared it.
    profile.SetFingerprint(print);
    set(profile);
    EXPECT_EQ(profile.Fingerprint(), dng_camera_profile::FingerprintBytes{});
  }
}

TEST(CameraProfile, IlluminantCodesHaveTheirTemperatures) {
  // Codes without a temperature, such as 0, 5, 25 and 255, give 0, which stands for unknown.
  const std::pair<std::uint32_t, double> cases[] = {
      {3, 2850},  {17, 2850}, {24, 3200}, {23, 5000}, {1, 5500},  {4, 5500},  {9, 5500},  {18, 5500},
      {20, 5500}, {10, 6500}, {19, 6500}, {21, 6500}, {11, 7500}, {22, 7500}, {12, 6400}, {13, 5050},
      {2, 4150},  {14, 4150}, {15, 3525}, {16, 2925}, {0, 0},     {5, 0},     {25, 0},    {255, 0},
  };
  for (const auto& [light, kelvin] : cases) EXPECT_EQ(IlluminantToTemperature(light), kelvin) << light;
  dng_camera_profile profile;
  profile.SetCalibrationIlluminant2(13);
  // Illuminant 1 was not set, so its temperature is the unknown 0.
  EXPECT_EQ(profile.CalibrationTemperature1(), 0.0);
  EXPECT_EQ(profile.CalibrationTemperature2(), 5050.0);
}

TEST(CameraProfile, ValidityNeedsInvertibleMatricesOfTheCamerasShape) {
  // Two equal rows stay equal through the scaling and rounding of the setter.
  const dng_matrix singular = MatrixOf(3, 3, {0.5, 0.25, 0, 0.5, 0.25, 0, 0, 0, 1});
  const dng_matrix four = MatrixOf(4, 3, {0.79, -0.19, -0.08, -0.82, 1.55, 0.31, -0.16, 0.19, 0.85, -0.76, 1.52, 0.34});
  // Row 3 is the sum of rows 1 and 2, row 4 is twice row 1 plus row 2, and the last column is
  // zero. The shape fits four colours, but three dimensions cannot be recovered from it.
  const dng_matrix fourOfRankTwo = MatrixOf(4, 3, {1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0});
  // Takes four channels to three, with the two middle ones averaged.
  const dng_matrix reduction = MatrixOf(3, 4, {1, 0, 0, 0, 0, 0.5, 0, 0.5, 0, 0, 1, 0});
  struct Case {
    const char* Name;
    dng_matrix Color1, Color2, Reduction1, Reduction2;
    std::uint32_t Channels;
    bool Valid;
  };
  const Case cases[] = {
      {"one colour needs nothing", {}, {}, {}, {}, 1, true},
      {"no colour matrix", {}, {}, {}, {}, 3, false},
      {"no colours", kCamera, {}, {}, {}, 0, false},
      {"too many colours", kCamera, {}, {}, {}, 5, false},
      {"matrix 1 alone", kCamera, {}, {}, {}, 3, true},
      {"matrix 1 singular", singular, {}, {}, {}, 3, false},
      {"matrix 2 singular", kCamera, singular, {}, {}, 3, false},
      {"matrix 2 of another shape", kCamera, four, {}, {}, 3, false},
      {"shape does not fit the colours", kCamera, {}, {}, {}, 4, false},
      {"four colours", four, {}, {}, {}, 4, true},
      {"four colours of rank two", fourOfRankTwo, {}, {}, {}, 4, false},
      {"with reductions", four, four, reduction, reduction, 4, true},
      {"reduction 1 of the wrong shape", four, {}, MatrixOf(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), {}, 4, false},
      {"reduction 2 of the wrong shape", four, {}, {}, dng_matrix(4, 3), 4, false},
  };
  for (const Case& c : cases) {
    dng_camera_profile profile;
    // An empty matrix in the table means that the setter is not called at all, so the profile is
    // tested as it is without that matrix.
    if (c.Color1.NotEmpty()) profile.SetColorMatrix1(c.Color1);
    if (c.Color2.NotEmpty()) profile.SetColorMatrix2(c.Color2);
    if (c.Reduction1.NotEmpty()) profile.SetReductionMatrix1(c.Reduction1);
    if (c.Reduction2.NotEmpty()) profile.SetReductionMatrix2(c.Reduction2);
    EXPECT_EQ(profile.IsValid(c.Channels), c.Valid) << c.Name;
  }
}

TEST(CameraProfile, EqualDataComparesColourDataButNotNameOrFingerprint) {
  dng_camera_profile a;
  a.SetColorMatrix1(kCamera);
  a.SetForwardMatrix2(kCamera);
  dng_hue_sat_map map;
  // Zero value divisions act as one layer: the entry at value index 0 can be written and is read
  // back below.
  map.SetDivisions(3, 2, 0);
  map.SetDelta(2, 1, 0, {5.0f, 1.1f, 0.9f});
  a.SetHueSatDeltas1(map);
  dng_camera_profile b = a;
  b.SetName("other");
  b.SetFingerprint({9});
  EXPECT_TRUE(a.EqualData(b));
  EXPECT_EQ(b.HueSatDeltas1().GetDelta(2, 1, 0), (HSBModify{5.0f, 1.1f, 0.9f}));

  const auto changes = std::vector<void (*)(dng_camera_profile&)>{
      [](dng_camera_profile& p) { p.SetCalibrationIlluminant2(21); },
      [](dng_camera_profile& p) { p.SetForwardMatrix2({}); },
      [](dng_camera_profile& p) { p.SetReductionMatrix1(kCamera); },
      [](dng_camera_profile& p) {
        dng_hue_sat_map changed = p.HueSatDeltas1();
        changed.SetDelta(0, 0, 0, {1.0f, 1.0f, 1.0f});
        p.SetHueSatDeltas1(changed);
      },
      [](dng_camera_profile& p) {
        dng_hue_sat_map look;
        look.SetDivisions(1, 1);
        p.SetLookTable(look);
      },
  };
  for (const auto& change : changes) {
    // Each change starts from a fresh copy, so a difference found is due to that change alone.
    dng_camera_profile c = a;
    change(c);
    EXPECT_FALSE(a.EqualData(c));
  }
}

TEST(HueSatMap, RefusesTablesWithoutCellsOrTooLarge) {
  dng_hue_sat_map map;
  map.SetDivisions(0, 5);
  EXPECT_FALSE(map.IsValid());
  // 2048 x 2048 x 1 is 4,194,304 cells, which is over the limit.
  map.SetDivisions(1u << 11, 1u << 11, 1);
  EXPECT_FALSE(map.IsValid());
  map.SetDivisions(4, 3, 2);
  ASSERT_TRUE(map.IsValid());
  map.SetDelta(4, 0, 0, {7.0f, 2.0f, 2.0f});  // Outside: ignored.
  // Reading outside the table gives a default entry, so callers get no sign that the index was
  // wrong.
  EXPECT_EQ(map.GetDelta(4, 0, 0), HSBModify{});
  map.SetDelta(3, 2, 1, {7.0f, 2.0f, 2.0f});
  EXPECT_EQ(map.GetDelta(3, 2, 1), (HSBModify{7.0f, 2.0f, 2.0f}));
  // The other value layer of the same hue and saturation is untouched, so the two cells do not
  // share storage.
  EXPECT_EQ(map.GetDelta(3, 2, 0), HSBModify{});
}

}  // namespace
}  // namespace qor
