#include "develop/stages/colour_appearance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qor {
namespace {

// The viewing conditions of the colour table: a D65 display white, a dim adapting luminance, full adaptation.
const CamViewingConditions kTable{};

TEST(CieCam02Model, ViewingConditionsGiveTheirConstants) {
  const auto model = CieCam02Model::Create(kTable);
  ASSERT_TRUE(model);
  EXPECT_NEAR(model->GetN(), 0.2, 1e-12);
  EXPECT_NEAR(model->GetZ(), 1.9272, 1e-4);
  EXPECT_NEAR(model->GetNbb(), 1.0003, 1e-4);
  EXPECT_NEAR(model->GetFL(), 0.27146, 1e-5);
  EXPECT_EQ(model->GetD(), 1.0);

  // D = F (1 - e^((-La - 42) / 92) / 3.6), and the surround's F, c and Nc; an unknown surround is average.
  struct Case {
    int Surround;
    double F, c, Nc;
  };
  for (const Case& row : {Case{1, 1.0, 0.69, 1.0}, Case{2, 0.9, 0.59, 0.95}, Case{3, 0.8, 0.525, 0.8},
                          Case{4, 0.8, 0.41, 0.8}, Case{7, 1.0, 0.69, 1.0}}) {
    CamViewingConditions conditions = kTable;
    conditions.Surround = row.Surround;
    conditions.D = -1;
    const auto surround = CieCam02Model::Create(conditions);
    ASSERT_TRUE(surround);
    EXPECT_EQ(surround->GetF(), row.F) << row.Surround;
    EXPECT_EQ(surround->GetC(), row.c) << row.Surround;
    EXPECT_EQ(surround->GetNc(), row.Nc) << row.Surround;
    EXPECT_NEAR(surround->GetD(), row.F * (1 - std::exp(-46.0 / 92.0) / 3.6), 1e-12) << row.Surround;
  }
}

TEST(CieCam02Model, ForwardGivesTheCorrelates) {
  const auto model = CieCam02Model::Create(kTable);
  ASSERT_TRUE(model);
  // Worked out by hand from the model's equations, with the blue row of the adaptation (0, 0, 1).
  struct Case {
    Xyz In;
    CamCorrelates Out;
    double HueQuadrature;
  };
  for (const Case& row : {
           Case{{95.047, 100, 108.883}, {100.0, 0.0065504, 6.3401917, 123.317918, 0.0047282, 0.6192051}, 386.154956},
           Case{{19.31, 23.93, 10.14},
                {45.2469913, 33.2804187, 114.2626506, 82.9508878, 24.0223261, 53.814215},
                140.946998},
           Case{{0.3, 0.2, 0.9}, {3.1727559, 17.9201305, 281.9085476, 21.9656730, 12.9350301, 76.7381747}, 323.146892},
       }) {
    const CamCorrelates out = model->Forward(row.In);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], row.Out[i], 1e-5 * std::max(1.0, row.Out[i])) << i;
    EXPECT_NEAR(model->Analyse(row.In).H, row.HueQuadrature, 1e-4);
  }
}

TEST(CieCam02Model, ReverseReturnsTheColour) {
  // The way back uses the exact inverse of the adaptation matrix, so a colour returns to its XYZ, Z included.
  const auto model = CieCam02Model::Create(kTable);
  ASSERT_TRUE(model);
  for (const Xyz& xyz : {Xyz{19.31, 23.93, 10.14}, Xyz{0.3, 0.2, 0.9}, Xyz{0.41, 0.21, 0.02}, Xyz{60, 50, 90}}) {
    const CamCorrelates jch = model->Forward(xyz);
    const Xyz fromChroma = model->Reverse({jch[0], jch[1], jch[2]});
    const Xyz fromSaturation = model->ReverseFromSaturation({jch[0], jch[5], jch[2]});
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(fromChroma[i], xyz[i], 1e-9 * std::max(1.0, xyz[i])) << i;
      EXPECT_NEAR(fromSaturation[i], xyz[i], 1e-9 * std::max(1.0, xyz[i])) << i;
    }
  }
}

TEST(CieCam02Model, NoSaturationGivesTheGreyOfTheLightness) {
  const auto model = CieCam02Model::Create(kTable);
  ASSERT_TRUE(model);
  for (const double hue : {0.0, 90.0, 200.0}) {
    const Xyz grey = model->ReverseFromSaturation({50.0, 0.0, hue});
    // Achromatic: equal cone responses, which under full adaptation is a
    // multiple of the white (to the five digits of the cone matrices).
    const double scale = grey[1] / 100.0;
    EXPECT_GT(scale, 0);
    EXPECT_NEAR(grey[0] / scale, 95.047, 2e-3);
    EXPECT_NEAR(grey[2] / scale, 108.883, 2e-3);
    EXPECT_NEAR(model->Forward(grey)[0], 50.0, 1e-9);
  }
  // The white itself has lightness 100.
  EXPECT_NEAR(model->Forward({95.047, 100, 108.883})[0], 100.0, 1e-12);
}

}  // namespace
}  // namespace qor
