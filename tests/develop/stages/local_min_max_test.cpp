/*
 * Runs the box-mean and weighted level passes and the two-map builder on small formula-made
 * pictures, and compares their output with tables of expected levels. The first tests fix the
 * radius chain and the single passes on a bare plane. The later ones go through IP_LocalMinMax
 * with colour, grey and 16-bit sources and look at thread counts, progress, cancelling and refused
 * input. Two things outlive a single call: the debug settings file on disk and the thread count.
 * Both are held by scope objects, so a test that expects default levels must run with no
 * DebugSettings alive.
 */
#include "develop/stages/local_min_max.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>

#include "image/plane.h"
#include "platform/ini_file.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using LevelRows = std::vector<std::vector<int>>;

// Expected levels below were worked out with a separate model of the level rules, row by row in storage order
// (row 0 is the bottom row of the picture).

constexpr int kWidth = 7;
constexpr int kHeight = 5;

/// A lopsided 7 x 5 plane, given in storage order.
Plane<std::uint8_t> TestPlane() {
  // The product term keeps the plane from being a plain ramp, so a mirrored or transposed read
  // gives other levels. At (5, 1) the sum is 265 + 97 + 5 * 29 = 507, which wraps to 251.
  Plane<std::uint8_t> plane(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      plane(x, y) = static_cast<std::uint8_t>((x * 53 + y * 97 + (x * y) % 7 * 29) % 256);
  }
  return plane;
}

// Widens the bytes to int, so a failed comparison prints numbers instead of characters. Rows keep
// the order of the view, without flipping.
LevelRows RowsOfLevels(ImageView<const std::uint8_t> view) {
  LevelRows rows;
  for (int y = 0; y < view.Height(); ++y) rows.emplace_back(view.Row(y).begin(), view.Row(y).end());
  return rows;
}

// Reads a finished map as it lies in memory, so its row 0 is the bottom of the picture, while the
// colour formulas count y from the top.
LevelRows StorageRowsOf(const CDIB& map) { return RowsOfLevels(ReadView<Grey8>(map)); }

/// The colour picture of the whole-map tests, (red, green, blue) at (x, y from the top).
Bgr24 TestColour(int x, int y) {
  // For the 7 x 5 pictures the green term never goes below 200 - 6 * 17 = 98, so the remainder is
  // never negative. It can wrap at the top: x = 0, y = 4 gives 324, stored as 68.
  return Rgb8((x * 40 + y * 23) % 256, (200 - x * 17 + y * 31) % 256, (x * x * 9 + y * 50) % 256);
}

/// The same at 16 bits, with low bytes that the maps must ignore.
Rgba64 TestColour16(int x, int y) {
  const Bgr24 colour = TestColour(x, y);
  // Stays below 256, so colour * 256 + low keeps the 8-bit colour as its high byte and cannot pass
  // 65535. At (6, 4) the low byte is 168.
  const int low = x * y * 7 % 256;
  return Rgb16(colour.R * 256 + low, colour.G * 256 + low, colour.B * 256 + low, 0);
}

/// Writes the debug settings file while it lives.
class DebugSettings {
 public:
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the constructor returns. Opening truncates, so keys of an earlier text do not linger.
  explicit DebugSettings(const std::string& text) { std::ofstream(GetDebugSettingsFile()) << text; }
  // Removing the file brings the defaults back for whatever runs next. There is one path for all
  // objects, so two of them must not be alive together: the first to go would take the other's
  // settings with it.
  ~DebugSettings() { std::filesystem::remove(GetDebugSettingsFile()); }
};

// A fresh pair of 8-bit maps of the test size. Making a new one for each case keeps the levels of
// an earlier build from passing as the result of a later one.
struct Maps {
  DIBHandle First = NewDIB(kWidth, kHeight, PF_Grey8);
  DIBHandle Second = NewDIB(kWidth, kHeight, PF_Grey8);
};

TEST(LocalLevelRadii, HalveDownToTenForTheBoxMeanAndUseTheDebugFileForTheWeightedLevels) {
  // Halves round up: 25 gives 13. The next step would be 7, below the minimum of 10, so the chain
  // ends there.
  EXPECT_EQ(LocalLevelRadii(100, LocalLevelsVariant::kBoxMean), (std::vector<int>{100, 50, 25, 13}));
  // The starting radius is kept even when it lies below the minimum of 10, so a chain has at least
  // one level.
  EXPECT_EQ(LocalLevelRadii(9, LocalLevelsVariant::kBoxMean), (std::vector<int>{9}));
  // A negative radius counts as 0 and still yields one entry rather than an empty chain.
  EXPECT_EQ(LocalLevelRadii(-4, LocalLevelsVariant::kBoxMean), (std::vector<int>{0}));
  // No settings file exists here, so divisor 5 and minimum 1 apply. 4 / 5 rounds to 1, and 1 / 5
  // rounds to 0, which ends the chain.
  EXPECT_EQ(LocalLevelRadii(100, LocalLevelsVariant::kGaussian), (std::vector<int>{100, 20, 4, 1}));
  {
    // With divisor 3 the radii go 100, 33, 11, and the next, about 4, is under the minimum of 5.
    // The block ends the life of the file before the loop below writes its own.
    const DebugSettings settings("[LocalLevels]\nIterDivFac=3\nIterMinRad=5\n");
    EXPECT_EQ(LocalLevelRadii(100, LocalLevelsVariant::kSigma), (std::vector<int>{100, 33, 11}));
  }
  // A divisor that never shrinks or divides by zero, and a minimum of 0, fall back to 5 and 1.
  for (const char* text : {"[LocalLevels]\nIterDivFac=1\n", "[LocalLevels]\nIterDivFac=0\nIterMinRad=0\n",
                           "[LocalLevels]\nIterDivFac=-7\nIterMinRad=-3\n"}) {
    const DebugSettings settings(text);
    EXPECT_EQ(LocalLevelRadii(100, LocalLevelsVariant::kGaussian), (std::vector<int>{100, 20, 4, 1})) << text;
  }
  // Divisor 2 keeps a radius of 1 at 1: the chain stops at 32 radii.
  const DebugSettings settings("[LocalLevels]\nIterDivFac=2\n");
  // Half of 1 rounds back up to 1, which never drops below the minimum of 1, so only the cap on
  // the length ends this chain. The parentheses make 32 entries of 1, where braces would make the
  // two entries 32 and 1.
  EXPECT_EQ(LocalLevelRadii(1, LocalLevelsVariant::kGaussian), std::vector<int>(32, 1));
}

TEST(BoxMeanPass, TakesTheMedianOfThePixelAndTheBoxMeansAroundIt) {
  struct Case {
    int Radius;
    LevelRows Expected;
  };
  // All cases start from the same plane. Radius 1 shows the medians alone: the peak of 251 at (5,
  // 1) comes down to 212, the level of its diagonal neighbour (4, 0), while 53 at (1, 0) stays.
  // INT_MAX makes sure that adding the radius to a coordinate does not overflow.
  const Case cases[] = {
      {2,
       {{73, 73, 106, 148, 148, 96, 96},
        {97, 122, 73, 91, 148, 148, 96},
        {122, 91, 127, 91, 143, 92, 143},
        {76, 122, 76, 141, 136, 92, 143},
        {105, 76, 76, 141, 141, 92, 92}}},
      {3,
       {{82, 73, 106, 143, 148, 99, 99},
        {97, 127, 82, 87, 148, 130, 92},
        {122, 73, 148, 73, 148, 92, 145},
        {91, 127, 91, 127, 124, 92, 124},
        {122, 96, 96, 143, 133, 92, 92}}},
      // A box of one cell is the pixel itself, so only the medians with the neighbours at distance 1 act.
      {1,
       {{0, 53, 106, 159, 212, 9, 62},
        {97, 179, 15, 87, 169, 212, 77},
        {194, 49, 160, 15, 179, 73, 145},
        {35, 175, 59, 180, 136, 73, 213},
        {132, 45, 11, 180, 146, 59, 25}}},
      // Every window is cut, and the rows below lie beyond the picture: all comparisons land on the whole mean 107.
      {1000, LevelRows(kHeight, std::vector<int>(kWidth, 107))},
      {INT_MAX, LevelRows(kHeight, std::vector<int>(kWidth, 107))},
  };
  const Plane<std::uint8_t> plane = TestPlane();
  for (const Case& test : cases) {
    Plane<std::uint8_t> out(kWidth, kHeight);
    // The assert stops the test when a pass refuses, since the output plane would then hold
    // nothing worth comparing.
    ASSERT_TRUE(BoxMeanPass(plane.ConstView(), out.View(), test.Radius)) << test.Radius;
    EXPECT_EQ(RowsOfLevels(out.ConstView()), test.Expected) << test.Radius;
  }
  // Radius 0 and below change nothing.
  Plane<std::uint8_t> out(kWidth, kHeight);
  // A radius without effect still has to fill the output: the pass reports success and the result
  // equals the source cell for cell.
  ASSERT_TRUE(BoxMeanPass(plane.ConstView(), out.View(), -5));
  EXPECT_EQ(RowsOfLevels(out.ConstView()), RowsOfLevels(plane.ConstView()));
  // An output one column narrower than the source is refused. The temporary plane lives until the
  // end of the statement, so its view stays valid during the call.
  EXPECT_FALSE(BoxMeanPass(plane.ConstView(), Plane<std::uint8_t>(kWidth - 1, kHeight).View(), 2));
}

TEST(WeightedMeanPass, WeighsTheBoxMeansByTheirDifferenceFromThePixel) {
  struct Case {
    int Radius;
    int Variant;
    LevelRows Expected;
  };
  // The variants part company on the same pixel: at radius 3, the level 53 at (1, 0) becomes 74
  // with inverse-power weights and 72 with Gaussian ones, and stays 53 with sigma weights.
  const Case cases[] = {
      {3,
       LocalLevelsVariant::kInversePower,
       {{20, 74, 107, 138, 191, 26, 86},
        {96, 155, 24, 99, 146, 239, 93},
        {173, 71, 141, 35, 155, 56, 135},
        {61, 150, 84, 241, 123, 94, 195},
        {118, 69, 28, 156, 134, 83, 46}}},
      {3,
       LocalLevelsVariant::kGaussian,
       {{1, 72, 107, 137, 207, 9, 84},
        {96, 167, 6, 100, 152, 251, 94},
        {191, 69, 141, 21, 157, 40, 135},
        {50, 158, 83, 252, 122, 94, 212},
        {116, 65, 11, 161, 133, 80, 31}}},
      {7,
       LocalLevelsVariant::kGaussian,
       {{0, 75, 112, 134, 211, 9, 82},
        {104, 167, 5, 105, 145, 251, 104},
        {192, 68, 135, 16, 162, 37, 127},
        {46, 159, 84, 252, 120, 101, 212},
        {112, 60, 11, 163, 125, 79, 25}}},
      // Each sample weighs 1 against a centre weight of 4096: the pixel stays.
      {3, LocalLevelsVariant::kSigma, RowsOfLevels(TestPlane().ConstView())},
  };
  const Plane<std::uint8_t> plane = TestPlane();
  // Returns the rows by value, so the same cases can run once without a settings file and once
  // with a bad one, and be held against the same tables.
  const auto run = [&](int radius, int variant) {
    Plane<std::uint8_t> out(kWidth, kHeight);
    EXPECT_TRUE(WeightedMeanPass(plane.ConstView(), out.View(), radius, variant));
    return RowsOfLevels(out.ConstView());
  };
  for (const Case& test : cases) EXPECT_EQ(run(test.Radius, test.Variant), test.Expected) << test.Variant;

  // Values that would divide by zero, let weights grow without bound or leave no weight at all are replaced by the
  // defaults.
  {
    // The three sections together reach the settings of the weighted variants, so all cases are
    // run again. They must give the default tables, which shows that the bad values were replaced
    // and not merely survived.
    const DebugSettings settings(
        "[LocalLevels]\nMFac=0\nDFac=-1\n[GIWO]\nDivFac=0\n100000exp=-5\n10CenterWeight=0\n"
        "[SMCM]\n100000e=50000\nT=0\n10CenterWeight=-3\n");
    for (const Case& test : cases) EXPECT_EQ(run(test.Radius, test.Variant), test.Expected) << test.Variant;
  }
  Plane<std::uint8_t> out(kWidth, kHeight);
  // The weighted pass accepts only its own variants: an unknown number and the box-mean variant
  // both return false instead of falling back to some weighting.
  EXPECT_FALSE(WeightedMeanPass(plane.ConstView(), out.View(), 3, 4));
  EXPECT_FALSE(WeightedMeanPass(plane.ConstView(), out.View(), 3, LocalLevelsVariant::kBoxMean));
}

TEST(LocalMinMax, BuildsBothMapsFromThePlaneOfTheSource) {
  // Radii 3 and 5 lie below the box-mean minimum of 10, so each map here comes from a chain of a
  // single level.
  const LevelRows luminance3 = {{90, 93, 98, 78, 104, 170, 154},
                                {75, 75, 75, 165, 167, 140, 153},
                                {75, 175, 183, 165, 167, 175, 141},
                                {148, 151, 156, 163, 167, 155, 141},
                                {117, 120, 125, 133, 142, 153, 137}};
  const LevelRows luminance5 = {{96, 96, 98, 96, 113, 159, 154},
                                {96, 96, 96, 157, 157, 140, 153},
                                {96, 151, 159, 157, 157, 159, 145},
                                {148, 151, 156, 157, 157, 155, 145},
                                {117, 120, 125, 133, 142, 153, 146}};
  // Luminance worked out from 16-bit channels can land one level away from the 8-bit result, for
  // example 103 instead of 104 at x = 4 in row 0, so it needs its own table.
  const LevelRows luminance16 = {{90, 93, 98, 78, 103, 170, 155},
                                 {75, 75, 75, 164, 167, 139, 153},
                                 {75, 175, 183, 164, 167, 175, 140},
                                 {148, 151, 156, 163, 167, 154, 140},
                                 {117, 120, 125, 132, 141, 152, 137}};
  // Row 0 belongs to y = 4 of the colour formula. At x = 1 the channels there are 132, 51 and 209,
  // and the table holds 209; in the last row, y = 0, they are 40, 183 and 9, and it holds 183.
  const LevelRows largest3 = {{200, 209, 231, 212, 231, 228, 222},
                              {177, 177, 186, 228, 229, 208, 218},
                              {179, 226, 228, 211, 231, 228, 199},
                              {215, 214, 197, 191, 197, 223, 204},
                              {200, 183, 183, 190, 181, 213, 220}};
  const LevelRows largest5 = {{200, 209, 224, 212, 224, 224, 222},
                              {190, 190, 190, 224, 224, 208, 218},
                              {190, 223, 224, 211, 224, 224, 210},
                              {223, 214, 197, 188, 194, 223, 204},
                              {200, 194, 194, 194, 191, 214, 218}};
  const DIBHandle colour8 = MakeImage<Bgr24>(kWidth, kHeight, TestColour);
  const DIBHandle colour16 = MakeImage<Rgba64>(kWidth, kHeight, TestColour16);
  struct Case {
    const char* Name;
    DIBHandle Source;
    int FirstRadius, SecondRadius, Mode;
    LevelRows First, Second;
  };
  // The last case swaps the radii, so the tables swap too, which ties each radius to its own map.
  // Its mode 7 must give the same levels as kLargest, and its 16-bit source the same tables as the
  // 8-bit one.
  const Case cases[] = {
      {"luminance", colour8, 3, 5, LocalLevelsMode::kLuminance, luminance3, luminance5},
      {"luminance in strips", InStrips(colour8), 3, 5, LocalLevelsMode::kLuminance, luminance3, luminance5},
      {"luminance at 16 bits", colour16, 3, 3, LocalLevelsMode::kLuminance, luminance16, luminance16},
      {"largest", colour8, 3, 5, LocalLevelsMode::kLargest, largest3, largest5},
      {"largest at 16 bits", colour16, 5, 3, 7, largest5, largest3},
  };
  for (const Case& test : cases) {
    Maps maps;
    ASSERT_TRUE(IP_LocalMinMax(*test.Source, *maps.First, *maps.Second, test.FirstRadius, test.SecondRadius, test.Mode,
                               LocalLevelsVariant::kBoxMean))
        << test.Name;
    EXPECT_EQ(StorageRowsOf(*maps.First), test.First) << test.Name;
    EXPECT_EQ(StorageRowsOf(*maps.Second), test.Second) << test.Name;
  }
}

TEST(LocalMinMax, GreySourcesUseTheirOwnLevelInEveryMode) {
  const auto grey = [](int x, int y) { return (x * 31 + y * 67 + x * y * 11) % 256; };
  const LevelRows box3 = {{77, 87, 129, 151, 84, 131, 129},
                          {130, 77, 77, 137, 130, 104, 104},
                          {127, 151, 129, 91, 90, 143, 129},
                          {88, 109, 130, 138, 130, 123, 116},
                          {51, 51, 62, 93, 124, 151, 137}};
  // The chain 5, 1 of the inverse-power levels, smallest first.
  const LevelRows inversePower5 = {{32, 107, 135, 215, 84, 124, 181},
                                   {171, 31, 100, 126, 171, 36, 102},
                                   {120, 158, 215, 71, 112, 129, 166},
                                   {92, 113, 129, 166, 209, 49, 91},
                                   {22, 57, 91, 112, 126, 135, 156}};
  const DIBHandle grey8 = MakeImage<Grey8>(kWidth, kHeight, grey);
  // The low byte runs from 200 to 206, close to the next level. The maps must cut it off: rounding
  // to the nearest level would lift the cells by one and miss the tables shared with the 8-bit
  // source.
  const DIBHandle grey16 = MakeImage<Grey16>(kWidth, kHeight, [&](int x, int y) { return grey(x, y) * 256 + x + 200; });
  for (const DIBHandle& source : {grey8, grey16}) {
    for (const int mode : {0, 1, 2}) {
      Maps maps;
      ASSERT_TRUE(IP_LocalMinMax(*source, *maps.First, *maps.Second, 3, 5, mode, LocalLevelsVariant::kBoxMean));
      EXPECT_EQ(StorageRowsOf(*maps.First), box3) << source->GetBitCount() << " bits, mode " << mode;
      // Builds into the same maps again, so the second build has to overwrite what the first left.
      // With equal radii both maps must come out identical.
      ASSERT_TRUE(IP_LocalMinMax(*source, *maps.First, *maps.Second, 5, 5, mode, LocalLevelsVariant::kInversePower));
      EXPECT_EQ(StorageRowsOf(*maps.First), inversePower5);
      EXPECT_EQ(StorageRowsOf(*maps.Second), inversePower5);
    }
  }
}

TEST(LocalMinMax, SmallestAndLargestChannelsAreBuiltSideBySide) {
  // Chains 12, 2 on the smallest channel and 25, 5, 1 on the largest, of the Gaussian levels.
  const LevelRows smallest = {{63, 63, 62, 61, 52, 60, 55},
                              {62, 61, 53, 187, 63, 57, 61},
                              {57, 66, 87, 143, 191, 65, 61},
                              {58, 64, 68, 90, 134, 60, 57},
                              {51, 54, 62, 69, 87, 76, 65}};
  const LevelRows largest = {{199, 199, 200, 201, 202, 201, 201},
                             {197, 198, 199, 201, 201, 200, 201},
                             {107, 200, 200, 200, 201, 201, 199},
                             {200, 199, 199, 199, 199, 200, 166},
                             {199, 199, 198, 198, 198, 200, 200}};
  const DIBHandle colour8 = MakeImage<Bgr24>(kWidth, kHeight, TestColour);
  for (const int threads : {1, 8}) {
    // One thread makes the two chains share the calling thread, eight lets them run at the same
    // time. The tables are the same for both.
    const ScopedThreads scope(threads);
    Maps maps;
    ASSERT_TRUE(IP_LocalMinMax(*colour8, *maps.First, *maps.Second, 12, 25, LocalLevelsMode::kSmallestAndLargest,
                               LocalLevelsVariant::kGaussian));
    EXPECT_EQ(StorageRowsOf(*maps.First), smallest) << threads;
    EXPECT_EQ(StorageRowsOf(*maps.Second), largest) << threads;
  }
  Maps maps;
  // The threaded builder needs separate colour channels and refuses a grey source, although
  // IP_LocalMinMax takes one in every mode. A caller that goes to the builder directly has to
  // check for that.
  EXPECT_FALSE(BuildLocalLevelsThreaded(*MakeImage<Grey8>(kWidth, kHeight, [](int, int) { return 9; }), *maps.First,
                                        *maps.Second, 3, 5, LocalLevelsVariant::kBoxMean));
}

TEST(LocalMinMax, TheBytesDoNotDependOnTheThreadCount) {
  const DIBHandle scene = MakeScene(61, 37, PF_RGBA64);
  for (const int mode : {0, 1}) {
    for (const int variant : {0, 2}) {
      // Allocates new maps on each call and returns their bytes, so the runs with 1 and 8 threads
      // share no memory and both maps are compared.
      const auto build = [&] {
        DIBHandle first = NewDIB(61, 37, PF_Grey8);
        DIBHandle second = NewDIB(61, 37, PF_Grey8);
        EXPECT_TRUE(IP_LocalMinMax(*scene, *first, *second, 20, 40, mode, variant));
        return std::pair(BytesOf(first), BytesOf(second));
      };
      EXPECT_EQ(WithThreads(1, build), WithThreads(8, build)) << mode << " " << variant;
    }
  }
}

TEST(LocalMinMax, ReportsOnTheCallingThreadAndStopsWhenCancelled) {
  const DIBHandle scene = MakeScene(31, 23, PF_BGR24);
  for (const int mode : {0, 1}) {
    // The whole run climbs to the end of its slice: with one thread the last row reported is the last one done.
    ProgressLog log;
    const ScopedThreads one(1);
    Maps maps;
    // The default maps are 7 x 5 and would be refused for the 31 x 23 scene, so both are replaced.
    maps.First = NewDIB(31, 23, PF_Grey8);
    maps.Second = NewDIB(31, 23, PF_Grey8);
    // The slice from 0.2 to 0.6 means that reports must start at 20 percent or later and, in mode
    // 0, end at exactly 60 of 100.
    ASSERT_TRUE(IP_LocalMinMax(*scene, *maps.First, *maps.Second, 25, 12, mode, 0, log.Get(0.2, 0.6)));
    ASSERT_FALSE(log.Calls().empty());
    EXPECT_GE(log.Calls().front().first, 20);
    if (mode == 0) {
      EXPECT_EQ(log.Calls().back(), (ProgressLog::Call{60, 100}));
    }
    // Neighbouring reports may repeat a percentage but must not fall back, even where one level or
    // map ends and the next begins.
    for (std::size_t i = 1; i < log.Calls().size(); ++i) EXPECT_LE(log.Calls()[i - 1].first, log.Calls()[i].first);

    // The weighted levels report at most every 31 ms, so a picture this small reports about once per level; the
    // box-mean levels report every row of the calling thread.
    for (const auto& [variant, cancelAt] : {std::pair{2, 0}, std::pair{2, 3}, std::pair{0, 6}}) {
      const std::thread::id caller = std::this_thread::get_id();
      struct Watch {
        std::thread::id Caller;
        int Left;
        bool ElsewhereToo = false;
      } watch{caller, cancelAt};
      // The callback has no captures, because Progress holds a plain function and a context
      // pointer. All state goes through the context, so watch must outlive the call.
      const Progress progress{[](void* context, int, int) {
                                auto& seen = *static_cast<Watch*>(context);
                                if (std::this_thread::get_id() != seen.Caller) seen.ElsewhereToo = true;
                                // Once the allowance is used up the count goes negative and the
                                // answer stays 0, so a later report cannot revive a cancelled run.
                                return seen.Left-- > 0 ? 1 : 0;
                              },
                              &watch};
      const ScopedThreads eight(8);
      EXPECT_FALSE(IP_LocalMinMax(*scene, *maps.First, *maps.Second, 25, 12, mode, variant, progress))
          << mode << " " << variant << " " << cancelAt;
      EXPECT_FALSE(watch.ElsewhereToo);
    }
  }
}

TEST(LocalMinMax, TheCallerReportsAndCancelsUntilTheLongerChainEnds) {
  // One level for the first map against 17 for the second (1000000 halved down to 15): the calling thread is done
  // with its own chain long before the other thread, and must go on reporting that thread's progress.
  const DIBHandle scene = MakeScene(61, 37, PF_BGR24);
  DIBHandle first = NewDIB(61, 37, PF_Grey8);
  DIBHandle second = NewDIB(61, 37, PF_Grey8);
  struct Watch {
    std::thread::id Caller;
    int CancelFrom;
    std::vector<int> Percents;
    bool ElsewhereToo = false;
  };
  const auto run = [&](Watch& watch) {
    const Progress progress{[](void* context, int percent, int total) {
                              auto& seen = *static_cast<Watch*>(context);
                              // The flag covers two faults: a report from another thread and a
                              // total other than 100.
                              if (std::this_thread::get_id() != seen.Caller || total != 100) seen.ElsewhereToo = true;
                              seen.Percents.push_back(percent);
                              return percent < seen.CancelFrom ? 1 : 0;
                            },
                            &watch};
    return IP_LocalMinMax(*scene, *first, *second, 9, 1'000'000, LocalLevelsMode::kSmallestAndLargest,
                          LocalLevelsVariant::kBoxMean, progress);
  };
  for (const int threads : {1, 2, 8}) {
    const ScopedThreads scope(threads);
    // No percentage reaches INT_MAX, so the first run is never cancelled and must climb to 100.
    // The second answers 0 from 80 percent on.
    Watch whole{std::this_thread::get_id(), INT_MAX, {}};
    ASSERT_TRUE(run(whole)) << threads;
    EXPECT_FALSE(whole.ElsewhereToo);
    ASSERT_FALSE(whole.Percents.empty());
    EXPECT_EQ(whole.Percents.back(), 100) << threads;
    Watch stopped{std::this_thread::get_id(), 80, {}};
    EXPECT_FALSE(run(stopped)) << threads;
    EXPECT_FALSE(stopped.ElsewhereToo);
    // The report that cancelled was the last.
    EXPECT_EQ(std::ranges::count_if(stopped.Percents, [](int percent) { return percent >= 80; }), 1) << threads;
    EXPECT_GE(stopped.Percents.back(), 80) << threads;
  }
}

TEST(WeightedMeanPass, ReportsAtMostEvery31MsWhereABoxMeanReportsEveryRow) {
  const Plane<std::uint8_t> plane = TestPlane();
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> times;
  // Stamps the time inside the callback, so the gaps measured are those between reports. Returning
  // true lets the pass go on.
  const RowReporter record([&](RowsDone) {
    times.push_back(Clock::now());
    return true;
  });
  Plane<std::uint8_t> out(kWidth, kHeight);
  ASSERT_TRUE(WeightedMeanPass(plane.ConstView(), out.View(), 3, LocalLevelsVariant::kGaussian, record));
  // Even a run shorter than 31 ms has to report at least once. With a single report the loop below
  // has no gap to check.
  ASSERT_FALSE(times.empty());
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(31));
  times.clear();
  // Only rows of the calling thread are reported, so a count of exactly 5 needs that thread to do
  // all the rows.
  const ScopedThreads one(1);
  ASSERT_TRUE(BoxMeanPass(plane.ConstView(), out.View(), 3, record));
  EXPECT_EQ(times.size(), std::size_t{kHeight});
}

TEST(WeightedMeanPass, AStepFactorThatWouldOverflowTheSumsFallsBack) {
  // A factor this large makes the step 1 for any radius, and a huge radius then counts each edge sample 10^8 times.
  const Plane<std::uint8_t> plane = TestPlane();
  const auto run = [&] {
    Plane<std::uint8_t> out(kWidth, kHeight);
    EXPECT_TRUE(WeightedMeanPass(plane.ConstView(), out.View(), 200'000'000, LocalLevelsVariant::kGaussian));
    return RowsOfLevels(out.ConstView());
  };
  // Taken before the settings file exists, so it holds the levels of the default step factor.
  // Swapping it with the next line would compare the large factor with itself.
  const LevelRows expected = run();
  // 2000000000 still fits in a 32-bit int, so it is read as a valid number and has to be turned
  // down for its size.
  const DebugSettings settings("[LocalLevels]\nDFac=2000000000\n");
  EXPECT_EQ(run(), expected);
}

TEST(LocalMinMax, BuildsSideBySideKeepTheirOwnCancel) {
  const DIBHandle scene = MakeScene(61, 37, PF_RGBA64);
  const auto build = [&](const Progress& progress) {
    DIBHandle first = NewDIB(61, 37, PF_Grey8);
    DIBHandle second = NewDIB(61, 37, PF_Grey8);
    const bool built = IP_LocalMinMax(*scene, *first, *second, 20, 40, LocalLevelsMode::kSmallestAndLargest,
                                      LocalLevelsVariant::kInversePower, progress);
    // A cancelled build hands back empty rows, because its maps may be partly filled and depend on
    // timing. Both branches need the same pair type for the conditional to compile.
    return std::pair(built, built ? std::pair(BytesOf(first), BytesOf(second)) : std::pair(ByteRows{}, ByteRows{}));
  };
  const auto expected = build({});
  ASSERT_TRUE(expected.first);
  std::array<std::pair<bool, std::pair<ByteRows, ByteRows>>, 2> results;
  const ScopedThreads two(2);
  // Each task writes only its own slot of results, so no lock is needed. Task 0 cancels while task
  // 1 may still be running, and a cancel flag shared between builds would make task 1 fail or
  // differ from the undisturbed run.
  RunInParallel(2, [&](int task) { results[task] = build(task == 0 ? CancelAtOnce() : Progress{}); });
  EXPECT_FALSE(results[0].first);
  EXPECT_EQ(results[1], expected);
}

TEST(LocalMinMax, RefusesMapsAndSourcesThatDoNotFit) {
  const DIBHandle colour = MakeImage<Bgr24>(kWidth, kHeight, TestColour);
  const DIBHandle good = NewDIB(kWidth, kHeight, PF_Grey8);
  const DIBHandle narrow = NewDIB(kWidth - 1, kHeight, PF_Grey8);
  const DIBHandle deep = NewDIB(kWidth, kHeight, PF_BGR24);
  for (const int mode : {0, 1}) {
    // The first map fits here and only the second is too narrow, so checking one map is not
    // enough. The next line turns it round with a first map of the wrong pixel format.
    EXPECT_FALSE(IP_LocalMinMax(*colour, *good, *narrow, 3, 5, mode, 0));
    EXPECT_FALSE(IP_LocalMinMax(*colour, *deep, *good, 3, 5, mode, 0));
    // Source and maps fit in these two calls, which leaves the variant, just above and just below
    // the valid range, as the reason to refuse.
    EXPECT_FALSE(IP_LocalMinMax(*colour, *good, *good, 3, 5, mode, 4));
    EXPECT_FALSE(IP_LocalMinMax(*colour, *good, *good, 3, 5, mode, -1));
  }
  const DIBHandle rgb555 = NewDIB(kWidth, kHeight, PF_RGB555);
  // The size matches and the maps are good, so the refusal rests on the 15-bit pixel format of the
  // source alone.
  EXPECT_FALSE(IP_LocalMinMax(*rgb555, *good, *good, 3, 5, 0, 0));
}

}  // namespace
}  // namespace qor
