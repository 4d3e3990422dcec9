#include "develop/processor/colour_tone_pass_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/wide_kernels.h"

namespace qor {
namespace {

using CameraMatrix = std::array<std::array<float, 4>, 3>;
using WorkingMatrix = std::array<std::array<float, 3>, 3>;

// Channel planes of one row of odd width, each channel running its own way (up, down, zig-zag, a fixed step) so that
// a swapped channel or a lane taken from the wrong pixel shows; the ends reach below 0 and above 65535.
struct Row4 {
  std::array<std::vector<int>, 4> Planes;
  explicit Row4(int width) {
    for (auto& plane : Planes) plane.resize(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i) {
      const auto x = static_cast<std::size_t>(i);
      Planes[0][x] = i * 97 - 300;
      Planes[1][x] = 70000 - i * 131;
      Planes[2][x] = (i % 2 == 0 ? 1 : 50) * (i * 7 % 1300);
      Planes[3][x] = i * 13;
    }
  }
  ConstPlanes4 In() const { return {Planes[0].data(), Planes[1].data(), Planes[2].data(), Planes[3].data()}; }
};

struct Out3 {
  std::array<std::vector<int>, 3> Planes;
  explicit Out3(int width) {
    for (auto& plane : Planes) plane.assign(static_cast<std::size_t>(width), -1);
  }
  Planes3 Out() { return {Planes[0].data(), Planes[1].data(), Planes[2].data()}; }
};

TEST(ColourTonePassKernels, CameraMatrixSumsLeftToRightRoundsTiesToEvenAndHoldsTheLevels) {
  // Row 0 halves red: 3 -> 1.5 -> 2, 5 -> 2.5 -> 2 (ties to even). Row 1 reads the fourth word only, times 2. Row 2
  // takes green from red: negative gives 0, beyond 65535 gives 65535.
  const CameraMatrix m{{{0.5f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 2.0f}, {1.0f, -1.0f, 0.0f, 0.0f}}};
  const std::vector<int> r{3, 5, 0, 65535, 140000};
  const std::vector<int> g{0, 0, 10, 0, 0};
  const std::vector<int> b{9, 9, 9, 9, 9};
  const std::vector<int> a{1, 20000, 40000, 7, 0};
  Out3 out(5);
  CameraMatrixRow({r.data(), g.data(), b.data(), a.data()}, m, out.Out(), 5);
  EXPECT_EQ(out.Planes[0], (std::vector<int>{2, 2, 0, 32768, 65535}));  // 65535 / 2 = 32767.5 -> 32768.
  EXPECT_EQ(out.Planes[1], (std::vector<int>{2, 40000, 65535, 14, 0}));
  EXPECT_EQ(out.Planes[2], (std::vector<int>{3, 5, 0, 65535, 65535}));

  // Left to right in single precision: 2^24 + 1 + 1 is 2^24 (each 1 is lost), while 2^24 + 2 keeps the 2, and the
  // negative term then takes it back to 2 or 0.
  const CameraMatrix order{{{16777216.0f, 1.0f, 1.0f, -16777216.0f}, {}, {}}};
  const std::vector<int> one{1};
  const std::vector<int> two{2};
  Out3 sum(1);
  CameraMatrixRow({one.data(), one.data(), one.data(), one.data()}, order, sum.Out(), 1);
  EXPECT_EQ(sum.Planes[0][0], 0);
  const CameraMatrix paired{{{16777216.0f, 2.0f, 0.0f, -16777216.0f}, {}, {}}};
  CameraMatrixRow({one.data(), one.data(), two.data(), one.data()}, paired, sum.Out(), 1);
  EXPECT_EQ(sum.Planes[0][0], 2);
}

TEST(ColourTonePassKernels, WorkingMatrixMixesTheLinearLevels) {
  // Linear sRGB-like mix, worked by hand: (0.25 x 400 + 0.5 x 100 + 0.25 x 1) = 150.25 -> 150; a swap of rows or
  // columns gives other numbers.
  const WorkingMatrix m{{{0.25f, 0.5f, 0.25f}, {0.0f, 1.0f, 0.0f}, {2.0f, 0.0f, -1.0f}}};
  const std::vector<float> r{400.0f, 0.0f, 40000.0f};
  const std::vector<float> g{100.0f, 1.5f, 0.0f};
  const std::vector<float> b{1.0f, 0.0f, 20000.0f};
  Out3 out(3);
  WorkingMatrixRow({r.data(), g.data(), b.data()}, m, out.Out(), 3);
  EXPECT_EQ(out.Planes[0], (std::vector<int>{150, 1, 15000}));  // 0.75 -> 1.
  EXPECT_EQ(out.Planes[1], (std::vector<int>{100, 2, 0}));      // 1.5 -> 2.
  EXPECT_EQ(out.Planes[2], (std::vector<int>{799, 0, 60000}));
}

TEST(ColourTonePassKernels, PlainAndWideMatricesAgreeOnALopsidedOddRow) {
  const int width = 1001;
  const Row4 row(width);
  const CameraMatrix camera{{{1.7f, -0.6f, -0.1f, 0.013f}, {-0.2f, 1.45f, -0.25f, 0.0f}, {0.03f, -0.5f, 1.47f, 0.0f}}};
  const WorkingMatrix working{{{0.83f, 0.17f, 0.004f}, {0.031f, 0.96f, 0.009f}, {0.017f, 0.072f, 0.91f}}};
  std::array<std::vector<float>, 3> linear;
  for (std::size_t c = 0; c < 3; ++c) {
    for (int v : row.Planes[c]) linear[c].push_back(static_cast<float>(v) * 1.37f);
  }
  const auto run = [&] {
    Out3 camOut(width);
    Out3 workOut(width);
    CameraMatrixRow(row.In(), camera, camOut.Out(), static_cast<std::size_t>(width));
    WorkingMatrixRow({linear[0].data(), linear[1].data(), linear[2].data()}, working, workOut.Out(),
                     static_cast<std::size_t>(width));
    return std::array{camOut.Planes, workOut.Planes};
  };
  const auto picked = run();
  {
    const PlainKernelsOnly plain;
    EXPECT_EQ(run(), picked);
  }
  // Pixel 0 by hand: 1.7 x -300 - 0.6 x 70000 - 0.1 x 0 + 0 < 0 -> 0; green -0.2 x -300 + 1.45 x 70000 -> 65535.
  EXPECT_EQ(picked[0][0][0], 0);
  EXPECT_EQ(picked[0][1][0], 65535);
}

TEST(ColourTonePassKernels, LookupsHoldTheLevelInsideTheTable) {
  const std::vector<std::uint16_t> narrow{10, 20, 30};
  const std::vector<std::uint32_t> wide{100000, 7, 5};
  const std::vector<std::int32_t> highlight{-4, 9};
  std::vector<int> a{-5, 0, 1, 2, 3, 70000, 2};
  LookupRow(a.data(), narrow, a.size() - 1);  // The last level is past the count and stays.
  EXPECT_EQ(a, (std::vector<int>{10, 10, 20, 30, 30, 30, 2}));
  std::vector<int> b{0, 1, 99};
  LookupRow(b.data(), wide, b.size());
  EXPECT_EQ(b, (std::vector<int>{100000, 7, 5}));
  std::vector<int> c{0, 1, -1};
  LookupRow(c.data(), highlight, c.size());
  EXPECT_EQ(c, (std::vector<int>{-4, 9, -4}));
  std::vector<int> d{4, 5};
  LookupRow(d.data(), std::span<const std::uint16_t>{}, d.size());
  EXPECT_EQ(d, (std::vector<int>{4, 5}));
}

}  // namespace
}  // namespace qor
