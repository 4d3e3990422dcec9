/*
 * Checks the table of preset kernels and the text form that kernels are written to and read from.
 * Presets are fetched by index and compared with literal values, and one of them then goes through
 * the text and back. Reading fills an existing record, so the tests start from records with old
 * contents, to show what is overwritten, what is kept and that a refused text changes nothing.
 */
#include "effects/framework/params/convolution_kernel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "effects/framework/image_filter.h"

namespace qor {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

TEST(KernelPreset, FillsTheWholeRecordFromTheTable) {
  const std::optional<ConvolutionKernel> emboss = GetKernelPreset(30);
  ASSERT_TRUE(emboss);
  EXPECT_EQ(emboss->Name, "Emboss 3x3");
  EXPECT_EQ(emboss->Size, 3);
  EXPECT_EQ(emboss->Divisor, 1);
  EXPECT_EQ(emboss->Bias, 128);
  EXPECT_EQ(emboss->PresetIndex, 30);
  EXPECT_THAT(emboss->Used(), ElementsAre(-1, 0, 1, -1, 0, 1, -1, 0, 1));
  // Of the 49 cells, 40 lie outside the 3 x 3 and three more are the zeros of its middle column,
  // which leaves six that are not 0.
  EXPECT_EQ(std::ranges::count(emboss->Coefficients, 0), 49 - 6);  // All beyond the 3 x 3 are 0.

  // Not symmetric: used exactly as listed, row 0 first.
  EXPECT_THAT(GetKernelPreset(12)->Used(), ElementsAre(-1, -2, 1, 0, -1, 2, 1, 0, 0));
  EXPECT_THAT(GetKernelPreset(28)->Used(),
              ElementsAreArray({1, 1, 1, 1, 1, 1, -3, -3, -3, 1, 1, -3, 10, 1, -3, 1, -3, -3, -3, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(GetKernelPreset(31)->Divisor, 30);

  // ElementsAre checks the length too, so a new preset needs its size added here.
  std::vector<int> sizes;
  sizes.reserve(static_cast<std::size_t>(kKernelPresetCount));
  for (int index = 0; index < kKernelPresetCount; ++index) sizes.push_back(GetKernelPreset(index)->Size);
  EXPECT_THAT(sizes, ElementsAre(3, 5, 7, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 5, 3, 5, 3, 5, 3, 5, 7, 3, 7, 7, 5,
                                 5, 3, 3, 3));
}

TEST(KernelPreset, NamesNoPresetBeyondTheTable) {
  // 33 is the first index past the table, whose last is 32.
  for (const int index : {-1, 33, 1000}) {
    EXPECT_FALSE(GetKernelPreset(index)) << index;
    EXPECT_EQ(GetKernelPresetNameID(index), 0u) << index;
  }
}

TEST(KernelText, ReadsBackWhatItWrites) {
  const ConvolutionKernel tint = *GetKernelPreset(31);
  EXPECT_EQ(KernelToString(tint), "Tint 3x3,3,1,1,1,1,1,1,1,1,1,30,0");

  // Eleven nines are two more than a 3 x 3 fills, so the comparison fails if reading leaves old
  // coefficients behind.
  ConvolutionKernel read{.Name = "old", .Coefficients = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, .PresetIndex = 7};
  ASSERT_TRUE(KernelFromString(KernelToString(tint), read));
  ConvolutionKernel expected = tint;
  expected.PresetIndex = 7;  // Not part of the text, so it stays.
  EXPECT_EQ(read, expected);

  // Spaces around a number and a leading plus are accepted. Size 1 takes a single coefficient, so
  // the other 48 must be cleared.
  ASSERT_TRUE(KernelFromString("Mine, 1, -4 ,+2, 5", read));
  EXPECT_EQ(read.Name, "Mine");
  EXPECT_EQ(read.Size, 1);
  EXPECT_THAT(read.Used(), ElementsAre(-4));
  EXPECT_EQ(std::ranges::count(read.Coefficients, 0), 48);
  EXPECT_EQ(read.Divisor, 2);
  EXPECT_EQ(read.Bias, 5);
}

TEST(KernelText, RefusesWhatTheRecordCannotHold) {
  const ConvolutionKernel before = *GetKernelPreset(3);
  // Size 3 needs 13 fields: name, size, nine coefficients, divisor and bias. "Short" has 12 and
  // "Long" 14, while "Wide" has the right count but a bias too large for a 32-bit int.
  for (const char* text : {
           "",
           "Short,3,1,1,1,1,1,1,1,1,1,0",     // a field missing
           "Long,3,1,1,1,1,1,1,1,1,1,1,0,0",  // one too many
           "Even,2,1,1,1,1,1,0",              // even size
           "Huge,9,1,1",                      // larger than the record
           "Word,3,1,1,x,1,1,1,1,1,1,1,0",    // not an integer
           "Wide,3,1,1,1,1,1,1,1,1,1,1,99999999999",
       }) {
    // Each text gets a fresh copy, so that a change made by one cannot hide in the next.
    ConvolutionKernel kernel = before;
    EXPECT_FALSE(KernelFromString(text, kernel)) << text;
    EXPECT_EQ(kernel, before) << text;
  }
}

}  // namespace
}  // namespace qor
