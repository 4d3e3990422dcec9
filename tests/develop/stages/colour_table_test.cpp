/*
 * Fills the nodes of InterpTable grids by hand and checks what evaluation gives back at and
 * between them. A table is built from its number of inputs, the points per axis, the number of
 * outputs and flags; its nodes are then written through a span, as 16-bit words or floats, before
 * it is evaluated. Constructor arguments it can't use leave an invalid table, which the tests
 * detect with IsValid.
 */
#include "develop/stages/colour_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qor {
namespace {

/// The 16-bit input of grid point i of an axis of `points` points.
std::uint16_t GridInput(int i, int points) { return static_cast<std::uint16_t>(i * 65535 / (points - 1)); }

TEST(InterpTable, NodesLieWithTheFirstInputSlowest) {
  // A lopsided grid whose nodes spell out their own indices: evaluating at a grid point must give that node back.
  constexpr std::array<std::uint32_t, 3> kPoints = {2, 3, 5};
  // Three different axis sizes make a mix-up of axes or strides show; with equal sizes some would
  // go unnoticed.
  InterpTable table(3, kPoints, 2, 0);
  ASSERT_TRUE(table.IsValid());
  const std::span<std::uint16_t> nodes = table.Nodes16();
  ASSERT_EQ(nodes.size(), 2u * 3 * 5 * 2);
  EXPECT_TRUE(table.NodesFloat().empty());
  for (int i0 = 0; i0 < 2; ++i0) {
    for (int i1 = 0; i1 < 3; ++i1) {
      for (int i2 = 0; i2 < 5; ++i2) {
        // The last input varies fastest and the outputs of a node lie side by side. Node (1, 2, 4)
        // starts at ((1 x 3 + 2) x 5 + 4) x 2 = 58, the last pair of the 60 entries.
        const int start = ((i0 * 3 + i1) * 5 + i2) * 2;
        nodes[start] = static_cast<std::uint16_t>(1000 * i0 + 100 * i1 + 10 * i2);
        nodes[start + 1] = static_cast<std::uint16_t>(60000 - i2);
      }
    }
  }
  for (int i0 = 0; i0 < 2; ++i0) {
    for (int i1 = 0; i1 < 3; ++i1) {
      for (int i2 = 0; i2 < 5; ++i2) {
        // Inputs are cut to whole numbers, so some lie just below their node: 16383 is 0.99995
        // steps along the last axis. The blend of 0 and 10 there is 9.9995, so the exact match
        // needs a rounded result.
        const std::array<std::uint16_t, 3> in = {GridInput(i0, 2), GridInput(i1, 3), GridInput(i2, 5)};
        std::array<std::uint16_t, 2> out{};
        ASSERT_TRUE(table.Evaluate16(in, out));
        EXPECT_EQ(out[0], 1000 * i0 + 100 * i1 + 10 * i2) << i0 << i1 << i2;
        EXPECT_EQ(out[1], 60000 - i2);
      }
    }
  }
}

TEST(InterpTable, InterpolatesALinearTableExactlyInThreeAndFourInputs) {
  // Tetrahedral interpolation reproduces a function linear in each input; the fourth axis is interpolated linearly.
  InterpTable cube(3, 8, 3, 0);
  constexpr std::array<std::uint32_t, 4> kPoints = {3, 8, 8, 8};
  InterpTable hyper(4, kPoints, 3, 0);
  ASSERT_TRUE(cube.IsValid() && hyper.IsValid());
  const auto level = [](int i) { return i * 9000; };  // 0..63000 over the 8 points of an axis.
  const std::span<std::uint16_t> cubeNodes = cube.Nodes16();
  const std::span<std::uint16_t> hyperNodes = hyper.Nodes16();
  for (int s = 0; s < 3; ++s) {
    for (int r = 0; r < 8; ++r) {
      for (int g = 0; g < 8; ++g) {
        for (int b = 0; b < 8; ++b) {
          const std::array<int, 3> rgb = {level(r), level(g) / 2 + 2000 * s, level(b)};
          const int node = (r * 8 + g) * 8 + b;
          for (int c = 0; c < 3; ++c) {
            // The cube stores the channels in reverse, so input and output order can't be confused
            // unseen. It has no saturation axis and is filled once, in the first round.
            if (s == 0) cubeNodes[node * 3 + c] = static_cast<std::uint16_t>(rgb[2 - c]);
            // Saturation is the first and slowest axis, so one step along it skips a whole cube of
            // 8 x 8 x 8 = 512 nodes.
            hyperNodes[(s * 512 + node) * 3 + c] = static_cast<std::uint16_t>(rgb[c]);
          }
        }
      }
    }
  }
  // At input v an axis sits at v x 7 / 65535 grid steps of 9000.
  const auto expected = [](int v) { return v * 7.0 / 65535.0 * 9000.0; };
  // The channels are ordered by size differently in each colour, which leads to different
  // tetrahedra. The 65535 is the top end of an axis, where no further node follows.
  for (const std::array<std::uint16_t, 3> in :
       {std::array<std::uint16_t, 3>{12345, 40000, 777}, {65535, 0, 30001}, {5000, 5001, 64000}}) {
    std::array<std::uint16_t, 3> out{};
    ASSERT_TRUE(cube.Evaluate16(in, out));
    EXPECT_NEAR(out[0], expected(in[2]), 1.0);
    EXPECT_NEAR(out[1], expected(in[1]) / 2, 1.0);
    EXPECT_NEAR(out[2], expected(in[0]), 1.0);

    // A quarter of the way along the saturation axis is half way between its first two points.
    const std::array<std::uint16_t, 4> in4 = {16384, in[0], in[1], in[2]};
    ASSERT_TRUE(hyper.Evaluate16(in4, out));
    EXPECT_NEAR(out[0], expected(in[0]), 1.0);
    // Green rises by 2000 per saturation point, so half a step adds 1000; red and blue don't
    // depend on saturation.
    EXPECT_NEAR(out[1], expected(in[1]) / 2 + 1000, 1.0);
    EXPECT_NEAR(out[2], expected(in[2]), 1.0);
  }
}

TEST(InterpTable, FloatEntriesAreEvaluatedInFloats) {
  InterpTable table(1, 3, 1, InterpTable::kFloatEntries);
  ASSERT_TRUE(table.IsValid());
  EXPECT_TRUE(table.HasFloatEntries());
  EXPECT_TRUE(table.Nodes16().empty());
  const std::span<float> nodes = table.NodesFloat();
  ASSERT_EQ(nodes.size(), 3u);
  nodes[0] = 0.0f;
  nodes[1] = 0.8f;
  nodes[2] = 0.2f;
  // Three points make two steps over 0 to 1, so 0.25 is half a step: midway between 0 and 0.8, or
  // 0.4. The third node must not contribute.
  const std::array<float, 1> quarter = {0.25f};
  std::array<float, 1> out{};
  ASSERT_TRUE(table.EvaluateFloat(quarter, out));
  EXPECT_NEAR(out[0], 0.4f, 1e-6);
  std::array<std::uint16_t, 1> out16{};
  // Entries aren't converted between kinds: a float table refuses a 16-bit evaluation.
  EXPECT_FALSE(table.Evaluate16(std::array<std::uint16_t, 1>{0}, out16));
}

TEST(InterpTable, RefusesTablesItCannotMake) {
  const std::array<std::uint32_t, 2> two = {4, 4};
  const std::array<std::uint32_t, 3> withOnePoint = {4, 1, 4};
  // Nine inputs are too many while eight still work, as checked below. An axis needs at least two
  // points to have a step to interpolate over, and a list of sizes needs one for each input.
  EXPECT_FALSE(InterpTable(9, 2, 3, 0).IsValid());
  EXPECT_FALSE(InterpTable(0, 8, 3, 0).IsValid());
  EXPECT_FALSE(InterpTable(3, 1, 3, 0).IsValid());
  EXPECT_FALSE(InterpTable(3, 257, 3, 0).IsValid());
  EXPECT_FALSE(InterpTable(3, 8, 0, 0).IsValid());
  EXPECT_FALSE(InterpTable(3, two, 3, 0).IsValid());
  EXPECT_FALSE(InterpTable(3, withOnePoint, 3, 0).IsValid());
  EXPECT_TRUE(InterpTable(8, 2, 3, 0).IsValid());

  InterpTable table(3, 8, 3, 0);
  ASSERT_TRUE(table.IsValid());
  // Recognisable values show at the end that refused evaluations, with too few inputs or after
  // Free, leave the output untouched.
  std::array<std::uint16_t, 3> out = {1, 2, 3};
  EXPECT_FALSE(table.Evaluate16(std::array<std::uint16_t, 2>{0, 0}, out));
  table.Free();
  EXPECT_FALSE(table.IsValid());
  EXPECT_FALSE(table.Evaluate16(std::array<std::uint16_t, 3>{0, 0, 0}, out));
  EXPECT_EQ(out, (std::array<std::uint16_t, 3>{1, 2, 3}));
}

}  // namespace
}  // namespace qor
