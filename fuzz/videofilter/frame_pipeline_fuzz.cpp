// Any settings of the portable frame pipeline, every kind of effect step with any block, on a small frame whose
// header and sample may also be hostile. The frame is never written, and nothing is written past what the result
// says it wrote.
#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "videofilter/frame_pipeline.h"

using namespace qor;

namespace {

// The output buffer stands for the host's own allocation, which a real host sizes by the connected type; the
// pipeline's work for a target beyond this is the allocator's concern, not a fault.
constexpr std::uint32_t kLargestOutputBuffer = 1u << 22;
// Fills the output buffer before the run, so that a changed byte shows a write.
constexpr std::uint8_t kUnwritten = 0xA5;

// Answers the pipeline's calls to its host without doing real work: the external filter hands back
// an empty handle, and the time stamp only touches the pixels it is given.
class QuietShell : public FrameShell {
 public:
  DIBHandle ApplyExternalFilter(const DIBHandle&, const ExternalFilterCopy&) override { return {}; }
  void DrawTimeStamp(const BITMAPINFOHEADER&, std::span<std::uint8_t> bits, const TimeStampSettings&) override {
    // Reading the last byte and writing the first lets a sanitizer notice a span that reaches
    // outside its memory at either end.
    if (!bits.empty()) bits.front() = bits.back();
  }
};

// Draws a kind first and then only the values its block needs, so the bytes a step uses depend on
// its kind. Blocks are filled in braces, which evaluate left to right, so the same input gives the
// same step with any compiler.
StepCopy MakeStep(fuzz::FuzzInput& input) {
  StepCopy step;
  step.Kind = input.Int(-1, 15);
  switch (step.Kind) {
    case kEffectExternalFilter: step.Block = ExternalFilterCopy{"Fuzz.Server", "arguments"}; break;
    case kEffectAutoLevels: step.Block = AutoLevelsBlock{input.Real(), input.Real()}; break;
    case kEffectToneAdjust:
      step.Block = ToneAdjustBlock{input.Setting(), input.Setting(), input.Setting(), input.Setting(), input.Real()};
      break;
    case kEffectSoften:
    case kEffectSharpen: step.Block = AmountBlock{input.Setting()}; break;
    case kEffectFlip: step.Block = FlipBlock{input.Setting(), input.Setting()}; break;
    case kEffectStainedGlass: step.Block = StainedGlassBlock{input.Setting()}; break;
    case kEffectHSL: step.Block = HSLBlock{input.Setting(), input.Setting(), input.Setting()}; break;
    // Kinds without a case here, -1 among them, go to the pipeline with the block a new StepCopy
    // starts with.
    default: break;
  }
  return step;
}

}  // namespace

// Draws settings and a frame header, asks the pipeline for its output size and header, and only
// then allocates the sample and output buffer. After MakeFrame runs, the checks abort on a broken
// promise.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);

  FrameSettings settings;
  settings.Resize = {input.Int(0, 1), input.Extent(1, 48), input.Extent(1, 48), input.Int(-1, 4)};
  // 45 and -90 stand beside the four quarter turns so that other angles are tried too.
  settings.Rotation = {input.Int(0, 1), input.Pick<int>(std::array{0, 90, 180, 270, 45, -90}), input.Int(0, 1), 0};
  settings.Border = {input.Raw<std::uint32_t>(), input.Bool() ? input.Real() : input.Int(0, 100) / 100.0,
                     input.Bool() ? input.Real() : input.Int(0, 100) / 100.0};
  settings.TimeStamp.Enabled = input.Int(0, 1);
  settings.TimeStamp.Position = input.Int(-1, 10);
  // One draw in four may leave the 0 to 100 range.
  settings.UnprocessedPercent = input.Int(0, 3) == 0 ? input.Setting() : input.Int(0, 100);
  for (int count = input.Int(0, 4); count > 0; --count) settings.Steps.push_back(MakeStep(input));

  FrameInput frame;
  frame.Header.biSize = sizeof(BITMAPINFOHEADER);
  frame.Header.biWidth = input.Extent(1, 33);
  frame.Header.biHeight = input.Extent(-17, 17);
  frame.Header.biPlanes = 1;
  // About one frame in eight gets a bit count from 0 to 64 instead of 24, and the compression
  // below varies as rarely, so most headers stay plausible.
  frame.Header.biBitCount = input.Int(0, 7) == 0 ? static_cast<WORD>(input.Int(0, 64)) : WORD{24};
  frame.Header.biCompression = input.Int(0, 7) == 0 ? input.Raw<std::uint32_t>() : 0u;
  frame.Time = input.Bool() ? std::optional<std::int64_t>(input.Raw<std::int64_t>()) : std::nullopt;
  const bool flipOutput = input.Bool();
  const bool shortSample = input.Int(0, 7) == 0;

  const std::uint32_t outputBytes = OutputBufferBytes(frame.Header, std::nullopt, settings);
  const auto header = OutputFrameHeader(frame.Header, settings);
  // Rows are padded to four bytes: 5 pixels take 15 bytes and a stride of 16.
  const std::uint64_t stride = (std::uint64_t{static_cast<std::uint32_t>(frame.Header.biWidth)} * 3 + 3) & ~3ull;
  // Widened before abs, since the smallest int has no positive counterpart in 32 bits.
  const std::uint64_t rows = static_cast<std::uint32_t>(std::abs(std::int64_t{frame.Header.biHeight}));
  const std::uint64_t inputBytes = IsFrameHeader(frame.Header) ? stride * rows : 0;
  // Must come before the allocations below, which these two sizes determine.
  if (outputBytes > kLargestOutputBuffer || inputBytes > kLargestOutputBuffer) return 0;

  std::vector<std::uint8_t> sample(static_cast<std::size_t>(inputBytes));
  const auto pixels = input.Take(sample.size());
  std::copy(pixels.begin(), pixels.end(), sample.begin());
  // One byte less than the header calls for, to try a truncated sample.
  if (shortSample && !sample.empty()) sample.pop_back();
  const std::vector<std::uint8_t> original = sample;
  frame.Bytes = sample;

  FrameOutput output;
  output.Header = header.value_or(frame.Header);
  // Negating INT_MIN would overflow, so that height is left alone.
  if (flipOutput && output.Header.biHeight != INT_MIN) output.Header.biHeight = -output.Header.biHeight;
  // The pipeline is given only the first outputBytes; the 64 bytes behind them are a guard.
  std::vector<std::uint8_t> buffer(outputBytes + 64u, kUnwritten);
  output.Buffer = std::span(buffer).first(outputBytes);

  QuietShell shell;
  std::vector<std::uint8_t> snapshot;
  const FrameResult result = MakeFrame(settings, frame, output, &shell, &snapshot);
  if (sample != original) std::abort();
  if (result.DataLength > outputBytes) std::abort();
  // A frame that was not delivered must report no data.
  if (result.Status != FrameStatus::Delivered && result.DataLength != 0) std::abort();
  // A write into the guard stays inside the vector's own allocation, so this comparison has to
  // find it.
  if (std::any_of(buffer.begin() + outputBytes, buffer.end(), [](std::uint8_t b) { return b != kUnwritten; })) {
    std::abort();
  }
  return 0;
}
