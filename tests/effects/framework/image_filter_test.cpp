/*
 * Runs small effects through Apply and checks how a run is cut into bands, joined, cancelled,
 * converted and handed to a device. PieceMax gets overlapping pieces of the source, WholeFlip
 * reads the whole source and writes its rows of a shared output, and DeepOnly accepts a single
 * format and can act as a device effect. A test steers them through BandTestParams, and the bands
 * report back through the BandProbe it points to. Most tests take an unbanded run as the truth and
 * count the factory's images to find any left over.
 */
#include "effects/framework/image_filter.h"

#include <algorithm>
#include <future>
#include <latch>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

#include "effects/framework/bands.h"
#include "effects/framework/effect.h"
#include "effects/framework/opencl_access.h"
#include "support/images.h"
#include "support/probes.h"

namespace qor {
namespace {

// Worker and caller are told apart because an exception on another thread has to be caught there
// and brought back as a failed run, while the caller's own band fails on the thread that called
// Apply.
enum class Failure { None, ThrowInWorker, ThrowInCaller, EmptyInWorker };

// What the bands of one run saw. Rows are stored rows of the working source (pieces) or of the output (whole source).
struct BandProbe {
  // Leaves Base null, for effects that are given the whole source, or when only the number of
  // bands matters.
  BandProbe() = default;
  /// For pieces of this source.
  explicit BandProbe(const DIBHandle& source) : Base(source->GetBits()), Stride(source->GetStride()) {}

  // The address of stored row 0. A piece's first row follows from how far its own bits lie from
  // here, which holds only while pieces point into this very source.
  const std::uint8_t* Base = nullptr;
  int Stride = 1;

  // Guards the three lists below, since bands of one run add to them at the same time.
  std::mutex Lock;
  std::vector<RowRange> Bands;
  std::vector<PixelFormatCode> Formats;
  // How often each output row was written. The test must size it before the run, as WholeFlip
  // indexes it with at(), which throws beyond the end.
  std::vector<int> RowWrites;

  void Add(RowRange rows, PixelFormatCode format) {
    const std::lock_guard lock(Lock);
    Bands.push_back(rows);
    Formats.push_back(format);
  }
  // Bands arrive in whatever order the threads start, hence the sorting. It takes no lock and
  // reorders Bands in place, so call it once the run is over; Formats no longer matches Bands by
  // index afterwards.
  std::vector<RowRange> SortedBands() {
    std::ranges::sort(Bands, {}, &RowRange::First);
    return Bands;
  }
};

// Probe, Entered and Gate are plain pointers, so copies of the record made for the bands still
// lead to the test's own objects, which must outlive the run.
struct BandTestParams : EffectParams<BandTestParams> {
  int Overlap = 0;
  BandProbe* Probe = nullptr;
  Failure Fail = Failure::None;
  std::latch* Entered = nullptr;
  const std::shared_future<void>* Gate = nullptr;
  std::uint32_t ResultFlags = 0;
};

// Tells by the callback: a band carrying ThreadProgressCallback counts as a worker's, and one with
// any other callback, or none, as the caller's. An unbanded run is therefore a caller's band too.
bool OnWorker(const CFilterParams& params) { return params.m_pfnProgress == ThreadProgressCallback; }

// Shared by both test effects: the probes, the gate and the failures that a test asks for.
void EnterBand(const BandTestParams& params, RowRange rows, PixelFormatCode format) {
  // Recorded before the gate and the failures, so that a band which throws has still been counted.
  if (params.Probe) params.Probe->Add(rows, format);
  const bool worker = OnWorker(params);
  // The calling thread's band, which may run before the others start, holds the whole run at the gate.
  if (params.Entered && !worker) params.Entered->count_down();
  // Waits on its own copy, since std::shared_future is shared between threads by giving each its
  // own object.
  if (params.Gate && !worker) std::shared_future<void>(*params.Gate).wait();
  if ((params.Fail == Failure::ThrowInWorker && worker) || (params.Fail == Failure::ThrowInCaller && !worker)) {
    throw std::runtime_error("band failed");
  }
}

// Each sample becomes the largest of its column within `Overlap` rows, so that a piece needs exactly that context.
class PieceMax : public Effect<PieceMax, BandTestParams> {
 public:
  // The format list decides what reaches Render: images in other formats are converted first if
  // the record allows it.
  PieceMax() : Effect({.FilterID = 13, .Bands = Banding::Pieces, .Formats = {PF_Grey8, PF_Grey16, PF_BGR24}}) {}

  int GetOverlapRows(int, const CFilterParams& params) const override { return OwnParams(params)->Overlap; }

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override {
    const BandProbe* probe = params.Probe;
    // A piece whose bits lie 22 strides past Base starts at stored row 22. Without a Base each
    // band claims to start at 0, so its rows are not meaningful then.
    const int first = probe && probe->Base ? static_cast<int>((source->GetBits() - probe->Base) / probe->Stride) : 0;
    EnterBand(params, {first, first + source->GetHeight()}, source->GetPixelFormat());
    if (params.Fail == Failure::EmptyInWorker && OnWorker(params)) return {};
    DIBHandle result = RenderLike<Grey8, Grey16, Bgr24, Rgba64>(*source, [&](auto in, auto out) {
      const auto samples = in.Samples();
      const auto target = out.Samples();
      // Rows are clamped at the edge of the piece, not of the image, so the outermost Overlap rows
      // along a cut come out wrong. The joined result is right only if the run discards them and
      // takes those rows from the neighbouring piece.
      return ForEachRow(samples.Height(), params.GetProgress(), [&](int y) {
        for (int x = 0; x < samples.Width(); ++x) {
          auto highest = samples(x, y);
          for (int dy = -params.Overlap; dy <= params.Overlap; ++dy)
            highest = std::max(highest, samples.Clamped(x, y + dy));
          target(x, y) = highest;
        }
      });
    });
    // The result is empty after a cancelled or failed rendering, so it may not be touched
    // unchecked.
    if (result) result->AddFlags(params.ResultFlags);
    return result;
  }
};

// Each stored row y of the output is stored row H - 1 - y of the source: every band must read the whole source.
class WholeFlip : public Effect<WholeFlip, BandTestParams> {
 public:
  WholeFlip() : Effect({.FilterID = 2, .Bands = Banding::WholeSource, .Formats = {PF_Grey8, PF_Grey16, PF_BGR24}}) {}

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override {
    const int height = source->GetHeight();
    // With a destination in the record this is one band of a shared output, covering m_nFirstRow
    // up to but not including m_nEndRow. Without one, the height alone stands for all rows.
    EnterBand(params, params.m_Destination ? RowRange(params.m_nFirstRow, params.m_nEndRow) : height,
              source->GetPixelFormat());
    if (params.Fail == Failure::EmptyInWorker && OnWorker(params)) return {};
    DIBHandle result = RenderRows<Grey8, Grey16, Bgr24>(*source, params, [&](auto in, auto out, RowRange rows) {
      return ForEachRow(rows, ByRow(params.GetProgress(), height), [&](int y) {
        // The band of rows 0 to 25 in a 100-row image reads rows 99 down to 74, far outside its
        // own range.
        std::ranges::copy(in.Row(height - 1 - y), out.Row(y).begin());
        if (params.Probe) {
          // Two bands that wrongly shared a row would race on its count without the lock, in
          // exactly the case the count is there to find.
          const std::lock_guard lock(params.Probe->Lock);
          ++params.Probe->RowWrites.at(y);
        }
      });
    });
    if (result) result->AddFlags(params.ResultFlags);
    return result;
  }
};

// The reference run: one band on the calling thread, whatever the thread count.
BandTestParams Unbanded() {
  BandTestParams params;
  params.m_bAllowMultithreading = false;
  return params;
}

// Makes a new filter for each run, so no cache or thread cap carries over from one to the next. A
// cap of -1 means no cap.
template <class Filter>
DIBHandle ApplyWith(int threads, const DIBHandle& source, const BandTestParams& params) {
  Filter filter;
  filter.SetMaxThreads(threads);
  return filter.Apply(source, params);
}

// Compared before and after a run, it shows band results or outputs that were never released.
std::size_t ImageCount() { return CDIBFactory::GetInstance()->GetImageCount(); }

TEST(Apply, BandedEqualsUnbandedOnShortGreyAndOddImages) {
  struct Case {
    int Width, Height;
    PixelFormatCode Format;
    int Overlap;
  };
  // Narrow and odd widths in several formats, with heights from 20, the fewest rows that are cut
  // at all. 20 rows with an overlap of 8 is the tightest case.
  const Case cases[] = {{7, 20, PF_BGR24, 0}, {13, 21, PF_Grey8, 2}, {5, 37, PF_Grey16, 3},
                        {1, 23, PF_BGR24, 4}, {9, 20, PF_Grey8, 8},  {11, 64, PF_Grey16, 1}};
  for (const Case& c : cases) {
    const DIBHandle source = MakeScene(c.Width, c.Height, c.Format);
    BandTestParams params = Unbanded();
    params.Overlap = c.Overlap;
    const DIBHandle piecesAlone = ApplyWith<PieceMax>(-1, source, params);
    const DIBHandle wholeAlone = ApplyWith<WholeFlip>(-1, source, params);
    ASSERT_TRUE(piecesAlone && wholeAlone);
    // The same record goes on to the banded runs, so banding is the only thing that differs from
    // the reference.
    params.m_bAllowMultithreading = true;
    for (const int threads : {2, 3, 4, 7}) {
      SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " format " << c.Format << " overlap "
                                      << c.Overlap << " threads " << threads);
      BandProbe pieces(source);
      params.Probe = &pieces;
      EXPECT_TRUE(SameImage(ApplyWith<PieceMax>(threads, source, params), piecesAlone));
      EXPECT_GT(pieces.Bands.size(), 1u);
      for (const RowRange rows : pieces.SortedBands()) {
        EXPECT_TRUE(rows.First >= 0 && rows.End <= c.Height && rows.Count() >= c.Overlap) << rows.First;
      }
      EXPECT_THAT(pieces.Formats, testing::Each(c.Format));

      BandProbe whole;
      // A fresh probe, sized for this image, for each thread count; otherwise the writes would add
      // up over the runs.
      whole.RowWrites.resize(c.Height);
      params.Probe = &whole;
      EXPECT_TRUE(SameImage(ApplyWith<WholeFlip>(threads, source, params), wholeAlone));
      EXPECT_GT(whole.Bands.size(), 1u);
      // Once means that the bands neither left a gap nor overlapped in the shared output.
      EXPECT_THAT(whole.RowWrites, testing::Each(1));
    }
  }
  // The flip itself, by hand.
  const DIBHandle small = MakeImage<Grey8>({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(RowsOf<Grey8>(ApplyWith<WholeFlip>(4, small, {})), (Rows<Grey8>{{4, 5, 6}, {1, 2, 3}}));
}

TEST(Apply, CutsBandsAsTheRowsAndOverlapAllow) {
  const DIBHandle tall = MakeScene(3, 100, PF_Grey8);
  BandProbe pieces(tall);
  BandTestParams params;
  params.Overlap = 3;
  params.Probe = &pieces;
  ASSERT_TRUE(ApplyWith<PieceMax>(4, tall, params));
  // Four equal shares of 25 rows, each widened by 3 where it has a neighbour: 25 to 50 becomes 22
  // to 53, while the first and last grow on one side only.
  EXPECT_EQ(pieces.SortedBands(), (std::vector<RowRange>{{0, 28}, {22, 53}, {47, 78}, {72, 100}}));

  BandProbe whole;
  whole.RowWrites.resize(100);
  params.Probe = &whole;
  ASSERT_TRUE(ApplyWith<WholeFlip>(4, tall, params));
  // Bands of a shared output take no context, so they meet exactly; the cuts here fall on even
  // rows.
  EXPECT_EQ(whole.SortedBands(), (std::vector<RowRange>{{0, 26}, {26, 52}, {52, 74}, {74, 100}}));

  // A band is never shorter than the overlap: 20 rows with 8 of overlap give two pieces, whatever the threads.
  const DIBHandle shortest = MakeScene(5, 20, PF_Grey8);
  BandProbe few(shortest);
  params.Overlap = 8;
  params.Probe = &few;
  ASSERT_TRUE(ApplyWith<PieceMax>(8, shortest, params));
  // The halves 0 to 10 and 10 to 20, each widened by 8 towards the other.
  EXPECT_EQ(few.SortedBands(), (std::vector<RowRange>{{0, 18}, {2, 20}}));

  struct Case {
    int Height, Overlap, Threads;
    bool AllowBands;
    std::size_t Bands;
  };
  // One row less than 20, an overlap of 9 in 20 rows, a thread count of 1 or 0, or a record that
  // forbids bands: each brings the run back to a single band.
  const Case cases[] = {
      {19, 0, 4, true, 1}, {20, 0, 4, true, 4}, {20, 9, 4, true, 1},
      {20, 0, 1, true, 1}, {40, 0, 0, true, 1}, {40, 0, 4, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Height << " rows, overlap " << c.Overlap << ", threads " << c.Threads);
    const DIBHandle source = MakeScene(5, c.Height, PF_Grey8);
    BandProbe probe(source);
    params.Overlap = c.Overlap;
    params.Probe = &probe;
    params.m_bAllowMultithreading = c.AllowBands;
    EXPECT_TRUE(ApplyWith<PieceMax>(c.Threads, source, params));
    EXPECT_EQ(probe.Bands.size(), c.Bands);
  }
}

TEST(Apply, RunsPiecesOfAnImageInStripsUnbandedButSharesItWhole) {
  const DIBHandle source = MakeScene(9, 30, PF_BGR24);
  const DIBHandle strips = InStrips(source);
  ASSERT_TRUE(strips && strips->IsInStrips());
  BandProbe pieces;
  BandTestParams params;
  params.Overlap = 2;
  params.Probe = &pieces;
  EXPECT_TRUE(SameImage(ApplyWith<PieceMax>(4, strips, params), ApplyWith<PieceMax>(4, source, params)));
  // Both runs above share the probe, so the sum holds in whichever order the compiler evaluates
  // the two arguments.
  EXPECT_EQ(pieces.Bands.size(), 1u + 4u);  // One for the strips, four for the block.

  BandProbe whole;
  whole.RowWrites.resize(30);
  params.Probe = &whole;
  // The reference run has a record of its own without a probe, so only the run on the strips is
  // counted.
  EXPECT_TRUE(SameImage(ApplyWith<WholeFlip>(3, strips, params), ApplyWith<WholeFlip>(1, source, Unbanded())));
  EXPECT_EQ(whole.Bands.size(), 3u);
}

TEST(Apply, FailsWholeWhenABandFailsThrowsOrIsCancelledAndKeepsNoImage) {
  const DIBHandle source = MakeScene(7, 41, PF_BGR24);
  // Taken after the source is made, so the count must return to exactly this value.
  const std::size_t before = ImageCount();
  for (const Failure failure : {Failure::ThrowInWorker, Failure::ThrowInCaller, Failure::EmptyInWorker}) {
    SCOPED_TRACE(static_cast<int>(failure));
    BandTestParams params;
    params.Overlap = 2;
    params.Fail = failure;
    EXPECT_FALSE(ApplyWith<PieceMax>(4, source, params));
    EXPECT_FALSE(ApplyWith<WholeFlip>(4, source, params));
    EXPECT_EQ(ImageCount(), before);
  }

  // Cancels at the first report, and later when some rows have been done. Each run needs its own
  // log, since a log counts the reports it gets.
  for (const int cancelAt : {0, 5}) {
    ProgressLog pieceLog(cancelAt);
    ProgressLog wholeLog(cancelAt);
    BandTestParams params;
    params.Overlap = 1;
    params.SetProgress(pieceLog.Get());
    EXPECT_FALSE(ApplyWith<PieceMax>(4, source, params));
    params.SetProgress(wholeLog.Get());
    EXPECT_FALSE(ApplyWith<WholeFlip>(4, source, params));
    EXPECT_TRUE(pieceLog.Cancelled() && wholeLog.Cancelled());
    EXPECT_EQ(ImageCount(), before);
  }

  // The shared output, the result of one piece, or the output of the pieces cannot be made.
  const auto failsAt = [&](int which, auto apply) {
    // Makes the allocation with this index fail, counted from 0, for as long as the object lives.
    const FailingAllocation failing(which);
    EXPECT_FALSE(apply());
    // Without this check, a run that failed for another reason, or made fewer images than assumed,
    // would pass unnoticed.
    EXPECT_TRUE(failing.Happened()) << which;
    EXPECT_EQ(ImageCount(), before);
  };
  failsAt(0, [&] { return ApplyWith<WholeFlip>(4, source, {}); });
  failsAt(1, [&] { return ApplyWith<PieceMax>(4, source, {}); });
  failsAt(4, [&] { return ApplyWith<PieceMax>(4, source, {}); });  // Four band results, then the output.
}

TEST(Apply, CancellingOneRunLeavesAConcurrentRunWhole) {
  const DIBHandle source = MakeScene(15, 60, PF_BGR24);
  BandTestParams waiting;
  waiting.Overlap = 2;
  // Computed before Gate and Entered are set; with the gate closed this call would wait forever.
  const DIBHandle expected = ApplyWith<PieceMax>(1, source, waiting);

  std::promise<void> open;
  const std::shared_future<void> gate = open.get_future().share();
  // Has to come before the thread starts: leaving the test with a joinable std::thread ends the
  // program.
  if (std::min(GetProcessorCount(), GetOmpMaxThreads()) < 2) GTEST_SKIP() << "needs two threads";
  // One count, taken by the calling thread's band of the waiting run.
  std::latch entered(1);
  waiting.Gate = &gate;
  waiting.Entered = &entered;
  DIBHandle whole;
  std::thread other([&] { whole = ApplyWith<PieceMax>(4, source, waiting); });

  entered.wait();  // The other run is under way, held in its calling thread's band.
  BandTestParams cancelled;
  cancelled.Overlap = 2;
  cancelled.SetProgress(CancelAtOnce());
  // These expectations must not be ASSERTs: returning here would skip opening the gate and joining
  // the thread.
  EXPECT_FALSE(ApplyWith<PieceMax>(4, source, cancelled));
  EXPECT_FALSE(ApplyWith<WholeFlip>(4, source, cancelled));
  // Opened only after both cancelled runs are over, so they overlap the held run for certain, and
  // before the join, which would otherwise never return.
  open.set_value();
  other.join();
  // Written by the other thread, so it may be read only after the join.
  EXPECT_TRUE(SameImage(whole, expected));
}

TEST(Apply, SingleThreadedRunGivesTheResultAsItStoodWhenTheEffectThrows) {
  const DIBHandle source = MakeScene(5, 30, PF_BGR24);
  const std::size_t before = ImageCount();
  BandTestParams params = Unbanded();
  // The unbanded run counts as the caller's band, and it throws before an image is made, so the
  // result as it stood is empty.
  params.Fail = Failure::ThrowInCaller;
  EXPECT_FALSE(ApplyWith<PieceMax>(4, source, params));
  EXPECT_EQ(ImageCount(), before);
}

// Accepts 64-bit pixels alone; tells what it was given in the result's flags.
class DeepOnly : public Effect<DeepOnly, BandTestParams> {
 public:
  // Names no banding, and its only format forces a conversion on the 8-bit sources used below.
  DeepOnly() : Effect({.Formats = {PF_RGBA64}}) {}

  bool UsesOpenCL() const override { return m_bUsesOpenCL; }
  DIBHandle RunOpenCL(const DIBHandle& source, const CFilterParams&, bool& runOnCpu) override {
    ++m_nDeviceRuns;
    m_DeviceSource = source;
    // An answer to the run: true asks it to render on the CPU after all, and the empty handle
    // returned with it is then no failure.
    runOnCpu = m_bFallBack;
    return m_bFallBack ? DIBHandle() : CopyDIB(source);
  }

  bool m_bUsesOpenCL = false;
  bool m_bFallBack = false;
  int m_nDeviceRuns = 0;
  // These two handles keep what each path was given, so a test can tell whether both got the same
  // image.
  DIBHandle m_DeviceSource;
  DIBHandle m_CpuSource;

 private:
  DIBHandle Render(const DIBHandle& source, const Params& params) override {
    m_CpuSource = source;
    DIBHandle result = CopyDIB(source);
    if (result) result->AddFlags(params.ResultFlags);
    return result;
  }
};

TEST(Apply, ConvertsToAnAcceptedFormatAndBackWhenTheRecordAllows) {
  const DIBHandle source = MakeScene(9, 4, PF_BGR24);
  source->AddFlags(0x5);
  DeepOnly filter;
  BandTestParams params;
  params.ResultFlags = 0x30;
  const DIBHandle result = filter.Apply(source, params);
  ASSERT_TRUE(result);
  EXPECT_EQ(filter.m_CpuSource->GetPixelFormat(), PF_RGBA64);
  EXPECT_TRUE(SameImage(result, source));
  // The source's 0x5 and the effect's 0x30 together. SameImage holds above although the flags
  // differ, so it does not compare them.
  EXPECT_EQ(result->GetFlags(), 0x35u);
  EXPECT_EQ(source->GetFlags(), 0x5u);

  params.m_bConvertFormat = false;
  ASSERT_TRUE(filter.Apply(source, params));
  // With conversion forbidden, the effect gets the caller's own image, even in a format it does
  // not list.
  EXPECT_EQ(filter.m_CpuSource, source);
}

TEST(Apply, AddsTheSourceFlagsToBandedResults) {
  const DIBHandle source = MakeScene(5, 40, PF_Grey8);
  source->AddFlags(0x81);
  BandTestParams params;
  params.ResultFlags = 0x2;
  for (const DIBHandle& result : {ApplyWith<PieceMax>(3, source, params), ApplyWith<WholeFlip>(3, source, params)}) {
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetFlags() & 0x81u, 0x81u);
  }
  // The flag set by the pieces survives the joining as well: 0x81 | 0x2 = 0x83.
  EXPECT_EQ(ApplyWith<PieceMax>(3, source, params)->GetFlags(), 0x83u);
}

// Answers only whether it is enabled. That is enough, as DeepOnly never uses a context in
// RunOpenCL.
class FakeDevice : public OpenCLContextAccess {
 public:
  explicit FakeDevice(bool enabled) : m_Enabled(enabled) {}
  bool IsEnabled() const override { return m_Enabled; }

 private:
  bool m_Enabled;
};

TEST(Apply, PrefersTheDeviceOnlyWhenTheContextIsThereAndEnabled) {
  const DIBHandle source = MakeScene(9, 4, PF_BGR24);
  struct Case {
    bool UsesOpenCL, HasContext, Enabled, FallBack;
    int DeviceRuns;
    bool CpuRan;
  };
  // The device runs only if all of the first three are true. In the second row it runs and then
  // asks for the CPU, so both paths are taken.
  const Case cases[] = {{true, true, true, false, 1, false},
                        {true, true, true, true, 1, true},
                        {true, true, false, false, 0, true},
                        {true, false, false, false, 0, true},
                        {false, true, true, false, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.UsesOpenCL << c.HasContext << c.Enabled << c.FallBack);
    SetOpenCLAccess(c.HasContext ? std::make_shared<FakeDevice>(c.Enabled) : nullptr);
    DeepOnly filter;
    filter.m_bUsesOpenCL = c.UsesOpenCL;
    filter.m_bFallBack = c.FallBack;
    EXPECT_TRUE(SameImage(filter.Apply(source, BandTestParams()), source));
    EXPECT_EQ(filter.m_nDeviceRuns, c.DeviceRuns);
    EXPECT_EQ(static_cast<bool>(filter.m_CpuSource), c.CpuRan);
    if (c.FallBack) {
      // The fallback goes on with the image already converted for the device instead of converting
      // it again.
      EXPECT_EQ(filter.m_CpuSource, filter.m_DeviceSource);
    }
  }
  // The access is global, so it is cleared for the tests that follow.
  SetOpenCLAccess(nullptr);
}

TEST(Apply, GivesNothingForAnEmptySource) {
  BandProbe probe;
  BandTestParams params;
  params.Probe = &probe;
  EXPECT_FALSE(PieceMax().Apply({}, params));
  // No band was recorded, so Render was not entered at all.
  EXPECT_TRUE(probe.Bands.empty());
}

TEST(ImageFilter, CapsTheThreadCountAtTheProcessors) {
  const int processors = GetProcessorCount();
  PieceMax filter;
  // Only -1 stands for no cap. Other values go through the minimum with the processor count, so 0
  // and -5 come back unchanged.
  const std::pair<int, int> cases[] = {{-1, processors}, {1, 1}, {64, std::min(64, processors)}, {0, 0}, {-5, -5}};
  for (const auto& [cap, expected] : cases) {
    filter.SetMaxThreads(cap);
    EXPECT_EQ(filter.GetThreadCount(), expected) << cap;
  }
}

TEST(ImageFilter, BenchmarkTracesOneLineOfTimes) {
  const DIBHandle source = MakeScene(5, 40, PF_Grey8);
  {
    TraceLog trace;
    PieceMax filter;
    filter.SetMaxThreads(3);
    EXPECT_TRUE(SameImage(filter.Benchmark(source, BandTestParams()), ApplyWith<PieceMax>(1, source, {})));
    EXPECT_TRUE(
        std::regex_match(trace.Text(), std::regex("Filter Image Effect - 1 thread in [0-9]+ms, 2 threads [0-9]+ms "
                                                  "[0-9]+\\.[0-9]{2}X faster, 3 threads [0-9]+ms "
                                                  "[0-9]+\\.[0-9]{2}X faster\n")))
        << trace.Text();
    // The benchmark tries several thread counts but leaves the filter's own cap as it was set.
    EXPECT_EQ(filter.GetThreadCount(), std::min(3, GetProcessorCount()));
  }
  {
    TraceLog trace;
    // An effect without banding gets only the single-thread time, as more threads would not change
    // its run.
    EXPECT_TRUE(DeepOnly().Benchmark(MakeScene(5, 40, PF_BGR24), BandTestParams()));
    EXPECT_TRUE(std::regex_match(trace.Text(), std::regex("Filter Image Effect - 1 thread in [0-9]+ms\n")))
        << trace.Text();
  }
  {
    TraceLog trace;
    BandTestParams failing;
    failing.Fail = Failure::ThrowInCaller;
    EXPECT_FALSE(PieceMax().Benchmark(source, failing));
    // The line is traced only for a benchmark that succeeds; a failed first run leaves no partial
    // text.
    EXPECT_EQ(trace.Text(), "");
  }
}

TEST(ImageFilter, KeepsOrDropsItsCaches) {
  // The using-declarations make these members public, so the test can look at the filter's state
  // directly.
  struct Probe : PieceMax {
    using PieceMax::m_bKeepCache;
    using PieceMax::m_Caches;
    using PieceMax::m_Source;
  } filter;
  const DIBHandle cached = MakeScene(3, 3);
  // NOLINTNEXTLINE(performance-no-automatic-move): the handle is the test's own, captured; it must stay.
  filter.m_Caches.SobelImage.Get({}, [&] { return cached; });
  filter.SetKeepCache(true);
  EXPECT_TRUE(filter.m_bKeepCache);
  EXPECT_TRUE(filter.m_Caches.SobelImage.IsValidFor({}));
  filter.SetKeepCache(false);
  EXPECT_FALSE(filter.m_bKeepCache);
  EXPECT_FALSE(filter.m_Caches.SobelImage.IsValidFor({}));
  // Only the test's handle is left, so dropping the cache released the image as well as marking
  // the entry invalid.
  EXPECT_EQ(cached.GetUseCount(), 1);

  filter.m_Source = cached;
  filter.ReleaseSource();
  EXPECT_FALSE(filter.m_Source);
  ASSERT_TRUE(filter.Apply(cached, BandTestParams()));
  EXPECT_FALSE(filter.m_Source);  // Set while a run lasts only.
}

}  // namespace
}  // namespace qor
