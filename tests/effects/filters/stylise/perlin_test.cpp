#include "effects/filters/stylise/perlin.h"

#include <gmock/gmock.h>

#include <climits>
#include <cmath>

#include "support/probes.h"

namespace qor {
namespace {

using testing::ElementsAre;
using testing::FloatNear;

CPerlinNoise2D Generator(int octaves, float base, float persistence, int width = 9, int height = 7) {
  CPerlinNoise2D noise;
  noise.Octaves = octaves;
  noise.BaseFrequency = base;
  noise.Persistence = persistence;
  noise.Width = width;
  noise.Height = height;
  return noise;
}

TEST(PerlinNoise, HashesLatticePositionsIntoMinusOneToOne) {
  // n = x + 57 y, n ^= n << 13, v = (n (n n 15731 + 789221) - 771171059) & 0x7FFFFFFF in 32 bits, 1 - v / 2^30:
  // at (0, 0) v = 2^32 - 771171059 - 2^31 = 1376312589.
  const CPerlinNoise2D noise;
  EXPECT_FLOAT_EQ(noise.LatticeNoise(0, 0), -0.28179098f);
  EXPECT_FLOAT_EQ(noise.LatticeNoise(1, 0), -0.22637305f);
  EXPECT_FLOAT_EQ(noise.LatticeNoise(0, 1), 0.20434398f);
}

TEST(PerlinNoise, KeepsTheOctavesBelowTheFrequencyLimit) {
  // The old-photo settings: (i + 1)^2 x 0.014 reaches 1.4 at the tenth octave; the border is 2 + trunc(1 / 0.014).
  TraceLog trace;
  CPerlinNoise2D old = Generator(10, 0.014f, 0.54f);
  ASSERT_TRUE(old.Init());
  EXPECT_EQ(old.Octaves, 10);
  EXPECT_EQ(old.GetBorder(), 73);
  EXPECT_FLOAT_EQ(old.GetFrequencies()[9], 1.4f);
  EXPECT_FLOAT_EQ(old.GetAmplitudes()[0], 0.54f);
  EXPECT_FLOAT_EQ(old.GetAmplitudes()[2], 0.54f * 0.54f * 0.54f);
  EXPECT_THAT(trace.Text(), testing::StartsWith("10 Frequencies\nFrequency=0.014000, Amplitude=0.540000\n"));

  // 1, 4, 9, then 16 is above 15.
  CPerlinNoise2D three = Generator(6, 1.0f, 0.5f);
  ASSERT_TRUE(three.Init());
  EXPECT_THAT(three.GetFrequencies(), ElementsAre(1.0f, 4.0f, 9.0f));
  EXPECT_FLOAT_EQ(three.GetNormalizer(), 1.75f);
}

TEST(PerlinNoise, GivesNothingWithoutAnOctave) {
  // The clouds' defaults: 33 is above the limit at once. Octaves 0 and a base that never lands inside the area alike.
  for (CPerlinNoise2D noise :
       {Generator(4, 33.0f, 80.0f), Generator(0, 0.5f, 1.0f), Generator(3, 0.0f, 1.0f), Generator(3, -0.25f, 1.0f)}) {
    ASSERT_TRUE(noise.Init());
    EXPECT_EQ(noise.Noise(4, 3), 0.0f);
  }
  // The normaliser counts the octaves kept: 1 + 80 + 40 + 80 / 3 before Init, 1 after it.
  CPerlinNoise2D none = Generator(4, 33.0f, 80.0f);
  EXPECT_FLOAT_EQ(none.GetNormalizer(), 1 + 80 + 40 + 80.0f / 3);
  ASSERT_TRUE(none.Init());
  EXPECT_EQ(none.GetNormalizer(), 1.0f);
}

TEST(PerlinNoise, InterpolatesTheSmoothedLatticeWithCosineWeights) {
  // One octave of frequency 0.5 on 9 x 7, border 4: (3, 1) lies at (1.5, 0.5), halfway between lattice (5, 4), (6, 4),
  // (5, 5) and (6, 5), so the four smoothed values weigh 1/4 each; worked out from the hash by hand.
  CPerlinNoise2D noise = Generator(1, 0.5f, 1.0f);
  ASSERT_TRUE(noise.Init());
  EXPECT_THAT(noise.Noise(3, 1), FloatNear(0.0172428f, 1e-6f));
  // The first column and row, and positions that an octave carries outside the area, count nothing.
  EXPECT_EQ(noise.Noise(0, 3), 0.0f);
  EXPECT_EQ(noise.Noise(3, 0), 0.0f);
  EXPECT_EQ(noise.Noise(18, 3), 0.0f);
}

TEST(PerlinNoise, SmoothsAnyLatticePosition) {
  // Inside the lattice the table is read, elsewhere the hash is taken on the spot; both give the same values.
  CPerlinNoise2D built = Generator(1, 0.5f, 1.0f);
  ASSERT_TRUE(built.Init());
  const CPerlinNoise2D bare;
  EXPECT_EQ(built.SmoothNoise(5, 4, 0), bare.SmoothNoise(5, 4, 0));
  EXPECT_EQ(built.SmoothNoise(-3, 400, 0), bare.SmoothNoise(-3, 400, 0));
  EXPECT_TRUE(std::isfinite(built.SmoothNoise(INT32_MAX, INT32_MIN, 0)));
  EXPECT_TRUE(std::isfinite(built.InterpolatedNoise(3e9f, -3e9f, 0)));
}

TEST(PerlinNoise, RefusesALatticeTooLargeForMemory) {
  // A border of 10^9 lattice cells around a small area.
  CPerlinNoise2D noise = Generator(2, 1e-9f, 0.5f);
  EXPECT_FALSE(noise.Init());
}

TEST(CloudNormalizer, SumsThePersistenceOverTheOctaves) {
  EXPECT_DOUBLE_EQ(CloudNormalizer(4, 80.0), 1 + 80 + 40 + 80.0 / 3);
  EXPECT_DOUBLE_EQ(CloudNormalizer(1, 80.0), 1.0);
  EXPECT_DOUBLE_EQ(CloudNormalizer(-5, 80.0), 1.0);
}

TEST(CloudNormalizer, TakesAnyOctaveCountAtOnce) {
  // 1 + p H(n - 1), with H(n) ~ ln n + 0.5772156649015329 + 1 / (2n) and ln(2^31 - 2) = 21.487562596426983.
  EXPECT_NEAR(CloudNormalizer(INT_MAX, 1.0), 1 + 21.487562596426983 + 0.5772156649015329 + 0.5 / 2147483646, 1e-11);
  // Just past the terms that are summed one by one, against a plain sum.
  double sum = 1.0;
  for (int i = 1; i < (1 << 20) + 7; ++i) sum += 3.0 / i;
  EXPECT_NEAR(CloudNormalizer((1 << 20) + 7, 3.0), sum, 1e-9);
}

TEST(PerlinNoise, TheNormalizerOfAnyOctaveCountIsThePlainSum) {
  // In floats the sum stops growing within 2^23 terms, so summing that far gives the value for every larger count.
  float plain = 1.0f;
  for (int i = 1; i < (1 << 23); ++i) plain += 0.75f / static_cast<float>(i);
  for (const int octaves : {1 << 23, INT_MAX}) EXPECT_EQ(Generator(octaves, 1.0f, 0.75f).GetNormalizer(), plain);
  EXPECT_TRUE(std::isnan(Generator(INT_MAX, 1.0f, NAN).GetNormalizer()));
}

}  // namespace
}  // namespace qor
