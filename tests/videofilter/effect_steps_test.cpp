/*
 * Checks that effect steps, given as a kind and a pointer to a parameter block, are copied into
 * self-contained steps and then run with the same result as a direct call to the matching image
 * routine. Each test goes through the same two stages: CopySteps drops steps that cannot run and
 * takes over their parameters, and RunEffectStep applies one copied step to a frame. An empty
 * handle stands for "nothing was applied". External filters take a different path, through a
 * runner object that the caller supplies.
 */
#include "videofilter/effect_steps.h"

#include <functional>

#include "effects/filters/colour/hsl.h"
#include "effects/filters/colour/negative.h"
#include "effects/filters/stylise/crosshatch.h"
#include "effects/filters/stylise/edge_detect.h"
#include "effects/filters/stylise/pencil.h"
#include "effects/filters/stylise/stained_glass.h"
#include "imaging/flip.h"
#include "imaging/levels.h"
#include "imaging/soften_sharpen.h"
#include "imaging/tone_adjust.h"
#include "support/images.h"

namespace qor {
namespace {

// Takes a single step through both stages. An empty result can mean that CopySteps left the step
// out or that running it gave nothing; tests that care which one call the stages themselves.
DIBHandle RunOne(const DIBHandle& frame, EffectStep step, ExternalFilterRunner* external = nullptr) {
  const std::vector<StepCopy> steps = CopySteps({1, &step, 0});
  return steps.empty() ? DIBHandle() : RunEffectStep(frame, steps[0], external);
}

TEST(EffectSteps, EachKindGivesWhatItsRoutineGives) {
  // Odd and unequal sides: 13 pixels make 39 bytes, so rows carry padding, and a mix-up of width
  // and height would show.
  const DIBHandle frame = MakeScene(13, 9);
  AutoLevelsBlock autoLevels{2.0, 5.0};
  ToneAdjustBlock tone{20, 230, 10, 5, 1.4};
  AmountBlock amount{30};
  FlipBlock flip{1, 0};
  StainedGlassBlock glass{200};
  HSLBlock hsl{-130, 20, -10};
  // `direct` calls the routine with the block's values written out again, so a field passed in the
  // wrong order or to the wrong parameter makes the two images differ.
  struct Case {
    int kind;
    void* block;
    std::function<DIBHandle()> direct;
  };
  const Case cases[] = {
      {kEffectAutoLevels, &autoLevels, [&] { return IP_AutoLevelsDIB(frame, 2.0, 5.0); }},
      {kEffectToneAdjust, &tone,
       [&] {
         return IP_ToneAdjustDIB(frame, {.Black = 20, .White = 230, .Midtone = 10, .Brightness = 5, .Gamma = 1.4});
       }},
      {kEffectNegative, nullptr, [&] { return CNegative().ApplyWithDefaults(frame); }},
      {kEffectSoften, &amount, [&] { return IP_SoftenDIB(frame, 30); }},
      {kEffectSharpen, &amount, [&] { return IP_SharpenDIB(frame, 30); }},
      {kEffectFlip, &flip, [&] { return IP_FlipDIB(frame, true, false); }},
      {kEffectCrosshatch, nullptr, [&] { return CCrosshatch().ApplyWithDefaults(frame); }},
      {kEffectEdgeDetect, nullptr, [&] { return CEdgeDetect().ApplyWithDefaults(frame); }},
      {kEffectPencil, nullptr, [&] { return CPencil().ApplyWithDefaults(frame); }},
      {kEffectStainedGlass, &glass,
       [&] {
         CStainedGlassParams params;
         params.CellSize = 200;
         // The block carries only a cell size. The step has to use this seed itself, or the two
         // pictures would not match.
         params.Seed = 1;
         return CStainedGlass().Apply(frame, params);
       }},
      {kEffectHSL, &hsl,
       [&] {
         CHSLParams params;
         params.Hue = -130;
         params.Saturation = 20;
         params.Lightness = -10;
         return CHSL().Apply(frame, params);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const DIBHandle result = RunOne(frame, {c.kind, c.block});
    const DIBHandle direct = c.direct();
    // Stops here if the direct call failed, since two empty results would prove nothing.
    ASSERT_TRUE(direct);
    EXPECT_TRUE(SameImage(result, direct));
    // Guards against an effect that leaves the scene as it was, for which the comparison above
    // would hold even if the step did nothing.
    EXPECT_FALSE(SameImage(result, frame));
  }
  // Two of them by hand: the mirrored pixel, and the inverted one.
  EXPECT_EQ(PixelAt<Bgr24>(RunOne(frame, {kEffectFlip, &flip}), 0, 2), PixelAt<Bgr24>(frame, 12, 2));
  // An independent check that does not rely on the routines being right: each channel must become
  // 255 minus its old value.
  const Bgr24 before = PixelAt<Bgr24>(frame, 3, 8);
  EXPECT_EQ(PixelAt<Bgr24>(RunOne(frame, {kEffectNegative, nullptr}), 3, 8),
            (Bgr24{std::uint8_t(255 - before.B), std::uint8_t(255 - before.G), std::uint8_t(255 - before.R)}));
}

TEST(EffectSteps, KindsWithoutAnActionAndStepsWithoutTheirBlockAreLeftOut) {
  AmountBlock amount{50};
  // Of these ten, five have a kind without an action and three lack the block their kind needs.
  // That leaves the negative, which needs none, and the last sharpen.
  EffectStep steps[] = {{3, &amount},
                        {12, nullptr},
                        {kEffectNegative, &amount},
                        {13, nullptr},
                        {15, &amount},
                        {-1, &amount},
                        {kEffectSoften, nullptr},
                        {kEffectHSL, nullptr},
                        {kEffectExternalFilter, nullptr},
                        {kEffectSharpen, &amount}};
  const std::vector<StepCopy> copied = CopySteps({10, steps, 0});
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[0].Kind, kEffectNegative);  // Its block is not read.
  EXPECT_EQ(copied[1].Kind, kEffectSharpen);

  // The blocks are copied: changing them afterwards changes nothing.
  amount.Amount = 0;
  // The source block now says 0, while the copy still holds the 50 it had when CopySteps ran.
  EXPECT_EQ(std::get<AmountBlock>(copied[1].Block).Amount, 50);

  // A count without an array and a negative count both give an empty list.
  EXPECT_TRUE(CopySteps({3, nullptr, 0}).empty());
  EXPECT_TRUE(CopySteps({-2, steps, 0}).empty());
  // These copies are built by hand, past the filter in CopySteps, so RunEffectStep has to turn
  // down unknown kinds on its own.
  for (const int kind : {3, 12, 13, 15, -1}) EXPECT_FALSE(RunEffectStep(MakeScene(5, 3), {kind, {}}, nullptr));
  // A block of the wrong type for its kind does nothing either.
  EXPECT_FALSE(RunEffectStep(MakeScene(5, 3), {kEffectSoften, FlipBlock{1, 1}}, nullptr));
  // A soften that its routine refuses leaves the frame.
  AmountBlock tooMuch{101};
  EXPECT_FALSE(RunOne(MakeScene(5, 3), {kEffectSoften, &tooMuch}));
}

TEST(EffectSteps, AnExternalFilterGoesToTheRunnerWithCopiesOfItsStrings) {
  // Records what it is handed and answers with a vertical flip, an effect that is easy to
  // recognise, or with an empty handle when the name is empty.
  struct Runner : ExternalFilterRunner {
    DIBHandle ApplyExternalFilter(const DIBHandle& frame, const ExternalFilterCopy& block) override {
      Seen.push_back(block.ServerName + "|" + block.Arguments);
      return block.ServerName.empty() ? DIBHandle() : IP_FlipDIB(frame, false, true);
    }
    std::vector<std::string> Seen;
  } runner;
  const DIBHandle frame = MakeScene(5, 3);
  std::string name = "Sepia";
  ExternalFilterBlock named{name.c_str(), "strength=3"};
  // Null strings must arrive as empty ones, which is why the second record below is just "|".
  ExternalFilterBlock unnamed{nullptr, nullptr};
  EffectStep steps[] = {{kEffectExternalFilter, &named}, {kEffectExternalFilter, &unnamed}};
  const std::vector<StepCopy> copied = CopySteps({2, steps, 0});
  // Changes the string behind the block after the copy. A copy that had kept only the pointer
  // could not be relied on to still give "Sepia".
  name = "Other";
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_TRUE(SameImage(RunEffectStep(frame, copied[0], &runner), IP_FlipDIB(frame, false, true)));
  // The runner is called here too, as its record shows, and its empty result is passed on.
  EXPECT_FALSE(RunEffectStep(frame, copied[1], &runner));
  EXPECT_EQ(runner.Seen, (std::vector<std::string>{"Sepia|strength=3", "|"}));
  // Without a runner an external step gives an empty result instead of calling through a null
  // pointer.
  EXPECT_FALSE(RunEffectStep(frame, copied[0], nullptr));
}

}  // namespace
}  // namespace qor
