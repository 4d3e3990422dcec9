#include "develop/stages/demosaic_opencl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "develop/stages/demosaic.h"
#include "develop/stages/mosaic.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

using testing::HasSubstr;
using testing::Not;

// Linux builds are tested with a CPU device installed; Windows runs under an emulator that may have no runtime, and
// then the tests check the fallback instead and say so.
#ifdef _WIN32
constexpr bool kDeviceExpected = false;
#else
constexpr bool kDeviceExpected = true;
#endif

// What the device path traces once its chain has run to the end, and what the processor path traces.
constexpr const char* kDeviceRan = "Timing Border Interp = ";
constexpr const char* kDeviceWrote = "Timing Write = ";
constexpr const char* kProcessorRan = "CDemosaik::Run: ";

CDemosaikParams ParamsFor(std::uint32_t pattern, int height) {
  CDemosaikParams params;
  params.CFAPattern = pattern;
  params.m_nEndRow = height;
  params.m_bConvertFormat = false;
  params.WhiteBalance = {2.0, 1.0, 1.5, 1.0};
  return params;
}

// A lopsided picture of odd width with smooth slopes of different directions in each channel and a hard vertical
// edge, all well inside the 16-bit range.
DIBHandle Picture(int width = 41, int height = 26) {
  return MakeImage<Rgba64>(width, height, [](int x, int y) {
    const int edge = x > 23 ? 9000 : 0;
    return Rgb16(12000 + 900 * x + 300 * y + edge, 20000 + 500 * y + 200 * x, 30000 - 400 * x + 350 * y - edge);
  });
}

// The processor path alone, on its own copy of the mosaic.
DIBHandle OnProcessor(const DIBHandle& mosaic, const CDemosaikParams& params) {
  return CDemosaik().Run(CopyDIB(mosaic), params);
}

// The process-wide context on the installed CPU device, enabled for Apply, for the length of a test.
class DemosaicOpenCL : public testing::Test {
 protected:
  void SetUp() override {
    CreateOpenCLContext(KernelSourceOf(nullptr), OpenCLDeviceType::CPU);
    m_Context = GetOpenCLContext();
    ASSERT_NE(m_Context, nullptr);
    m_Context->SetEnabled(true);
    m_bDevice = m_Context->IsReady();
    std::cout << "[ opencl   ] " << testing::UnitTest::GetInstance()->current_test_info()->name() << ": "
              << (m_bDevice ? "on the OpenCL device" : "no OpenCL device: checked the fallback") << "\n";
    EXPECT_TRUE(m_bDevice || !kDeviceExpected) << "a CPU OpenCL device is installed for the Linux builds";
  }
  void TearDown() override {
    m_Context.reset();
    ReleaseOpenCLContext();
  }

  OpenCLContextHandle m_Context;
  bool m_bDevice = false;
};

TEST(PaddedGlobalWidth, RoundsUpToWholeWorkGroups) {
  const struct {
    int Width;
    std::size_t Group;
    std::size_t Expected;
  } cases[] = {{1000, 256, 1024}, {1024, 256, 1024}, {41, 4, 44}, {1, 4096, 4096}, {7, 0, 7}, {0, 64, 0}, {-3, 8, 0}};
  for (const auto& c : cases) EXPECT_EQ(PaddedGlobalWidth(c.Width, c.Group), c.Expected) << c.Width << " " << c.Group;
}

TEST(DemosaicKernelsHandle, EveryBayerPhaseButNoPatternThatAPassWouldReadWhileItWrites) {
  for (const Cell& cell : kPhases) EXPECT_TRUE(DemosaicKernelsHandle(PatternOf(cell))) << cell[0][0];
  // Red beside blue in one row: the diagonals of red are greens.
  EXPECT_FALSE(DemosaicKernelsHandle(PatternOf({{{0, 2}, {1, 3}}})));
  // Second green on red's diagonal.
  EXPECT_FALSE(DemosaicKernelsHandle(PatternOf({{{0, 1}, {2, 3}}})));
  EXPECT_FALSE(DemosaicKernelsHandle(0x55555555));  // green everywhere
  // A Bayer pattern whose phase changes at row 4 puts blue under blue there.
  EXPECT_FALSE(DemosaicKernelsHandle((PatternOf(kPhases[0]) & 0xFFFFu) | (PatternOf(kPhases[1]) & 0xFFFF0000u)));
}

// Within the interpolation the device reads each colour difference back from the clamped words and may refine green
// in single precision; at the border it averages unbalanced samples. None of that moves a level by more than a few
// 16-bit steps on a picture that nowhere clamps.
TEST_F(DemosaicOpenCL, RunsOnTheDeviceCloseToTheProcessorInEveryPhase) {
  const DIBHandle picture = Picture();
  for (const Cell& cell : kPhases) {
    SCOPED_TRACE(testing::Message() << "phase " << cell[0][0]);
    const std::uint32_t pattern = PatternOf(cell);
    const DIBHandle mosaic = Mosaic(picture, pattern, 777);
    const CDemosaikParams params = ParamsFor(pattern, picture->GetHeight());
    const DIBHandle expected = OnProcessor(mosaic, params);
    ASSERT_TRUE(expected);

    const TraceLog log;
    const DIBHandle source = CopyDIB(mosaic);
    const DIBHandle result = CDemosaik().Apply(source, params);
    ASSERT_TRUE(result);
    if (!m_bDevice) {
      EXPECT_TRUE(SameImage(result, expected));
      continue;
    }
    EXPECT_EQ(result, source.Get()) << "demosaiced in place";
    EXPECT_THAT(log.Text(), HasSubstr(kDeviceRan));
    EXPECT_THAT(log.Text(), HasSubstr("Timing Part 7 = "));
    EXPECT_THAT(log.Text(), Not(HasSubstr(kProcessorRan)));

    int largest = 0;
    std::int64_t total = 0;
    for (int y = 0; y < picture->GetHeight(); ++y) {
      for (int x = 0; x < picture->GetWidth(); ++x) {
        const Rgba64 a = PixelAt<Rgba64>(result, x, y), b = PixelAt<Rgba64>(expected, x, y);
        for (const int d : {a.R - b.R, a.G - b.G, a.B - b.B}) {
          largest = std::max(largest, std::abs(d));
          total += std::abs(d);
        }
      }
    }
    EXPECT_LE(largest, 4);
    EXPECT_LT(static_cast<double>(total) / (3.0 * picture->GetWidth() * picture->GetHeight()), 0.5);
  }
}

// One colour comes back as itself, also on pictures too small for any interpolation. The device balances even with
// the record's balance off: a fourth word of 777 is halved to 388.5, taken to the even 388, and doubled to 776.
TEST_F(DemosaicOpenCL, OneColourComesBackAndTheBalanceAlwaysRuns) {
  const Rgba64 colour = Rgb16(40000, 20000, 9000);
  const struct { int Width, Height; } sizes[] = {{23, 17}, {2, 2}, {9, 4}, {3, 11}};
  for (const auto& size : sizes) {
    for (const Cell& cell : kPhases) {
      SCOPED_TRACE(testing::Message() << size.Width << " x " << size.Height << ", phase " << cell[0][0]);
      const std::uint32_t pattern = PatternOf(cell);
      CDemosaikParams params = ParamsFor(pattern, size.Height);
      params.WhiteBalance = {2, 1, 1, 1};
      params.ColourBalance = false;
      const DIBHandle result =
          CDemosaik().Apply(Mosaic(MakeFlat(size.Width, size.Height, colour), pattern, 777), params);
      ASSERT_TRUE(result);
      const ImageView<const Rgba64> view = ReadView<Rgba64>(*result);
      for (int y = 0; y < view.Height(); ++y) {
        for (int x = 0; x < view.Width(); ++x) {
          const Rgba64 pixel = view(x, y);
          ASSERT_NEAR(pixel.R, 40000, 1) << x << ", " << y;
          ASSERT_NEAR(pixel.G, 20000, 1) << x << ", " << y;
          ASSERT_NEAR(pixel.B, 9000, 1) << x << ", " << y;
          const bool secondGreen = CFAColourAt(pattern, y, x) == 3;
          const int fourth = !m_bDevice ? (secondGreen ? 20000 : 777) : (secondGreen ? 20000 : 776);
          ASSERT_EQ(pixel.A, fourth) << x << ", " << y;
        }
      }
    }
  }
}

// Whatever the device cannot do whole goes to the processor, which gives its own result to the byte.
TEST_F(DemosaicOpenCL, HandsToTheProcessorWhatTheDeviceCannotDoWhole) {
  const DIBHandle picture = Picture(17, 12);
  const std::uint32_t bayer = PatternOf(kPhases[2]);
  const struct {
    const char* What;
    std::uint32_t Pattern;
    int SubImagesDown, FirstRow, EndRow;
  } cases[] = {
      {"two sub-images down", bayer, 2, 0, 6},
      {"a band of the image", bayer, 1, 2, 12},
      {"a pattern the kernels do not handle", PatternOf({{{0, 1}, {2, 3}}}), 1, 0, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    CDemosaikParams params = ParamsFor(c.Pattern, c.EndRow);
    params.SubImagesDown = c.SubImagesDown;
    params.m_nFirstRow = c.FirstRow;
    const DIBHandle mosaic = Mosaic(picture, c.Pattern);
    const DIBHandle expected = OnProcessor(mosaic, params);
    ASSERT_TRUE(expected);
    const TraceLog log;
    EXPECT_TRUE(SameImage(CDemosaik().Apply(CopyDIB(mosaic), params), expected));
    EXPECT_THAT(log.Text(), HasSubstr(kProcessorRan));
    EXPECT_THAT(log.Text(), Not(HasSubstr(kDeviceWrote)));
  }
}

// A second run while the device is held does not wait for it: it runs on the processor at once.
TEST_F(DemosaicOpenCL, FallsBackWhileAnotherRunHoldsTheDevice) {
  const DIBHandle picture = Picture();
  const std::uint32_t pattern = PatternOf(kPhases[1]);
  const CDemosaikParams params = ParamsFor(pattern, picture->GetHeight());
  const DIBHandle mosaic = Mosaic(picture, pattern);
  const DIBHandle expected = OnProcessor(mosaic, params);

  std::mutex mutex;
  std::condition_variable changed;
  bool held = false, done = false;
  std::thread holder([&] {
    const bool taken = m_Context->TryLock();
    std::unique_lock lock(mutex);
    held = true;
    changed.notify_all();
    changed.wait(lock, [&] { return done; });
    if (taken) m_Context->Unlock();
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return held; });
  }
  {
    const TraceLog log;
    EXPECT_TRUE(SameImage(CDemosaik().Apply(CopyDIB(mosaic), params), expected));
    EXPECT_THAT(log.Text(), HasSubstr(kProcessorRan));
    EXPECT_THAT(log.Text(), Not(HasSubstr(kDeviceWrote)));
  }
  {
    const std::lock_guard lock(mutex);
    done = true;
  }
  changed.notify_all();
  holder.join();

  // Free again, the same filter object takes the device.
  if (!m_bDevice) return;
  const TraceLog log;
  ASSERT_TRUE(CDemosaik().Apply(CopyDIB(mosaic), params));
  EXPECT_THAT(log.Text(), HasSubstr(kDeviceRan));
}

// Input that the processor refuses fails on the device path as well, before the device is touched.
TEST_F(DemosaicOpenCL, RefusesWhatTheProcessorRefuses) {
  const int width = 11, height = 8;
  const std::uint32_t bayer = PatternOf(kPhases[0]);
  const struct {
    const char* What;
    std::uint32_t Pattern;
    int Quality, Layout, Colours, FirstRow, EndRow;
    bool Grey;
  } cases[] = {
      {"pattern word 0", 0, 1, 0, 3, 0, height, false},
      {"quality 3", bayer, 3, 0, 3, 0, height, false},
      {"layout 1", bayer, 1, 1, 3, 0, height, false},
      {"four colours", bayer, 1, 0, 4, 0, height, false},
      {"no rows", bayer, 1, 0, 3, 0, 0, false},
      {"rows past the end", bayer, 1, 0, 3, 0, height + 1, false},
      {"rows before the start", bayer, 1, 0, 3, -1, height, false},
      {"another format", bayer, 1, 0, 3, 0, height, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    CDemosaikParams params = ParamsFor(c.Pattern, c.EndRow);
    params.Quality = c.Quality;
    params.Layout = c.Layout;
    params.Colours = c.Colours;
    params.m_nFirstRow = c.FirstRow;
    const DIBHandle source = c.Grey ? MakeFlat<std::uint16_t>(width, height, 1000)
                                    : Mosaic(MakeFlat(width, height, Rgb16(1000, 2000, 3000)), bayer);
    const TraceLog log;
    EXPECT_FALSE(CDemosaik().Apply(source, params));
    EXPECT_THAT(log.Text(), Not(HasSubstr(kDeviceWrote)));
  }
}

// Without a device of the wanted kind, disabled, or with no context at all, runs go to the processor; a filter that
// ran on one context makes its kernels again on the next.
TEST(DemosaicOpenCLContext, RunsOnTheProcessorWithoutAUsableDeviceAndFollowsANewContext) {
  const DIBHandle picture = Picture(15, 10);
  const std::uint32_t pattern = PatternOf(kPhases[3]);
  const CDemosaikParams params = ParamsFor(pattern, picture->GetHeight());
  const DIBHandle mosaic = Mosaic(picture, pattern);
  const DIBHandle expected = OnProcessor(mosaic, params);
  CDemosaik filter;
  const auto runs = [&](const char* trace) {
    const TraceLog log;
    DIBHandle result = filter.Apply(CopyDIB(mosaic), params);
    EXPECT_THAT(log.Text(), HasSubstr(trace));
    return result;
  };

  EXPECT_TRUE(SameImage(runs(kProcessorRan), expected)) << "no context";

  CreateOpenCLContext(KernelSourceOf(nullptr), OpenCLDeviceType::Accelerator);
  GetOpenCLContext()->SetEnabled(true);
  EXPECT_TRUE(SameImage(runs(kProcessorRan), expected)) << "no accelerator";
  ReleaseOpenCLContext();

  CreateOpenCLContext(KernelSourceOf(nullptr), OpenCLDeviceType::CPU);
  const bool device = GetOpenCLContext()->IsReady();
  EXPECT_TRUE(SameImage(runs(kProcessorRan), expected)) << "not enabled";
  GetOpenCLContext()->SetEnabled(true);
  if (device) {
    for (int round = 0; round < 2; ++round) {
      EXPECT_TRUE(runs(kDeviceRan)) << "round " << round;
      // The context goes; the next one is a different one, whose kernels the filter must make anew.
      ReleaseOpenCLContext();
      CreateOpenCLContext(KernelSourceOf(nullptr), OpenCLDeviceType::CPU);
      GetOpenCLContext()->SetEnabled(true);
    }
  }
  ReleaseOpenCLContext();
}

// A program without the demosaic's kernels leaves the run to the processor. (A program that does not build gives no
// kernels either: the context test shows that it is not kept.)
TEST(DemosaicOpenCLContext, RunsOnTheProcessorWhenTheKernelsCannotBeMade) {
  const DIBHandle picture = Picture(15, 10);
  const std::uint32_t pattern = PatternOf(kPhases[0]);
  const CDemosaikParams params = ParamsFor(pattern, picture->GetHeight());
  const DIBHandle mosaic = Mosaic(picture, pattern);
  const DIBHandle expected = OnProcessor(mosaic, params);
  CreateOpenCLContext(
      [] {
        return std::optional<std::string>(
            "__kernel void InterpolateGreen(__global ushort* image, int w, int h, uint p) {}");
      },
      OpenCLDeviceType::CPU);
  GetOpenCLContext()->SetEnabled(true);
  const bool device = GetOpenCLContext()->IsReady();
  EXPECT_TRUE(device || !kDeviceExpected);
  const TraceLog log;
  EXPECT_TRUE(SameImage(CDemosaik().Apply(CopyDIB(mosaic), params), expected));
  EXPECT_THAT(log.Text(), HasSubstr(kProcessorRan));
  EXPECT_THAT(log.Text(), Not(HasSubstr(kDeviceWrote)));
  if (device) {
    EXPECT_THAT(log.Text(), HasSubstr("Error Creating the kernel InterpolateInterpolateRedAtBlueBlueAtRed"));
  }
  ReleaseOpenCLContext();
}

}  // namespace
}  // namespace qor
