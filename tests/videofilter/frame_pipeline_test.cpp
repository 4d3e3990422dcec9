#include "videofilter/frame_pipeline.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

#include "effects/filters/colour/negative.h"
#include "imaging/flip.h"
#include "imaging/rotate.h"
#include "platform/wide_kernels.h"
#include "support/images.h"
#include "support/probes.h"
#include "videofilter/frame_resize.h"

namespace qor {
namespace {

constexpr std::uint8_t kUnwritten = 0xCD;
constexpr Bgr24 kBlack{0, 0, 0};

BITMAPINFOHEADER Header24(int width, int height) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;  // Negative: the rows run from the top.
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;  // biSizeImage stays 0, which is legal.
  return header;
}

int RowBytes(int width) { return (3 * width + 3) / 4 * 4; }

/// Every pixel tells where it came from: red from the column, green from the row (from the top).
DIBHandle Coded(int width, int height) {
  return MakeImage<Bgr24>(width, height,
                          [](int x, int y) { return Rgb8(10 + 30 * x, 20 + 40 * y, 7 * x + 3 * y + 1); });
}

/// A sample buffer holding the picture, rows from the bottom or, with a negative height, from the top, and the
/// padding of each row set to `padding`.
std::vector<std::uint8_t> SampleOf(const DIBHandle& picture, bool topDown, std::uint8_t padding = 0) {
  const int width = picture->GetWidth();
  const int height = picture->GetHeight();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(RowBytes(width)) * height, padding);
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) {
      const Bgr24 pixel = PixelAt<Bgr24>(picture, x, topDown ? row : height - 1 - row);
      std::uint8_t* at = &bytes[static_cast<std::size_t>(row) * RowBytes(width) + 3 * x];
      at[0] = pixel.B;
      at[1] = pixel.G;
      at[2] = pixel.R;
    }
  }
  return bytes;
}

/// The picture that a buffer of this header's geometry holds.
DIBHandle PictureIn(std::span<const std::uint8_t> bytes, const BITMAPINFOHEADER& header) {
  const int width = header.biWidth;
  const int height = std::abs(static_cast<int>(header.biHeight));
  return MakeImage<Bgr24>(width, height, [&](int x, int y) {
    const int row = header.biHeight < 0 ? y : height - 1 - y;
    const std::uint8_t* at = &bytes[static_cast<std::size_t>(row) * RowBytes(width) + 3 * x];
    return Bgr24{at[0], at[1], at[2]};
  });
}

/// One frame through the pipeline, into a buffer with room to spare.
struct Frame {
  FrameResult Result;
  BITMAPINFOHEADER Header{};
  std::vector<std::uint8_t> Buffer;

  DIBHandle Picture() const { return PictureIn(Buffer, Header); }
  /// The bytes after those written, which must not have been touched.
  bool SpareUntouched() const {
    return std::all_of(Buffer.begin() + static_cast<std::ptrdiff_t>(Result.DataLength), Buffer.end(),
                       [](std::uint8_t b) { return b == kUnwritten; });
  }
};

Frame MakeOne(const FrameSettings& settings, std::vector<std::uint8_t> sample, const BITMAPINFOHEADER& input,
              std::optional<BITMAPINFOHEADER> output = std::nullopt, std::size_t bufferSize = 0) {
  Frame frame;
  frame.Header = output.value_or(OutputFrameHeader(input, settings).value_or(input));
  frame.Buffer.assign(bufferSize ? bufferSize : ComputeImageBytes(frame.Header.biWidth, frame.Header.biHeight, 24) + 64,
                      kUnwritten);
  frame.Result = MakeFrame(settings, {input, sample}, {frame.Header, frame.Buffer});
  return frame;
}

FrameSettings WithSteps(std::vector<StepCopy> steps, int percent = 0) {
  FrameSettings settings;
  settings.Steps = std::move(steps);
  settings.UnprocessedPercent = percent;
  return settings;
}

const StepCopy kNegative{kEffectNegative, {}};

TEST(FramePipeline, AnEmptyListDeliversTheInputUnchangedWithItsPaddingCleared) {
  const DIBHandle picture = Coded(7, 5);
  const std::vector<std::uint8_t> sample = SampleOf(picture, false, 0xEE);
  const Frame frame = MakeOne({}, sample, Header24(7, 5));
  EXPECT_EQ(frame.Result.Status, FrameStatus::Delivered);
  EXPECT_EQ(frame.Result.DataLength, 120u);
  EXPECT_TRUE(std::equal(sample.begin(), sample.end(), frame.Buffer.begin(),
                         [](std::uint8_t in, std::uint8_t out) { return in == 0xEE ? out == 0 : in == out; }));
  EXPECT_TRUE(frame.SpareUntouched());
}

TEST(FramePipeline, ATopDownInputComesOutUprightInEitherOutputOrder) {
  const DIBHandle picture = Coded(7, 5);
  const FrameSettings flip = WithSteps({{kEffectFlip, FlipBlock{1, 0}}});
  const DIBHandle mirrored = MakeImage<Bgr24>(7, 5, [&](int x, int y) { return PixelAt<Bgr24>(picture, 6 - x, y); });
  for (const int outputHeight : {-5, 5}) {
    SCOPED_TRACE(outputHeight);
    const Frame frame = MakeOne(flip, SampleOf(picture, true), Header24(7, -5), Header24(7, outputHeight));
    EXPECT_TRUE(SameImage(frame.Picture(), mirrored));
  }
  // The type offered keeps the order of the input's rows.
  EXPECT_EQ(OutputFrameHeader(Header24(7, -5), {})->biHeight, -5);
}

TEST(FramePipeline, TheOutputSizeFollowsResizeAndRotationTogether) {
  struct Case {
    ResizeSettings resize;
    RotationSettings rotation;
    SIZE size;
    DWORD imageBytes;
  };
  for (const Case& c : {
           Case{{}, {}, {7, 5}, 120},
           Case{{}, {1, 90, 1, 0}, {5, 7}, 112},  // The stride changes too: 16 bytes.
           Case{{}, {1, 270, 0, 0}, {7, 5}, 120},
           Case{{}, {1, 180, 1, 0}, {7, 5}, 120},
           Case{{1, 9, 3, kResizeFill}, {}, {9, 3}, 84},
           Case{{1, 9, 3, kResizeStretch}, {1, 90, 1, 0}, {3, 9}, 108},
           Case{{1, 9, 3, kResizeLetterbox}, {1, 270, 0, 0}, {9, 3}, 84},
           Case{{1, 9, 3, 7}, {}, {7, 5}, 120},  // An unknown mode leaves the size.
           Case{{1, 0, 3, kResizeStretch}, {}, {7, 5}, 120},
       }) {
    SCOPED_TRACE(testing::Message() << c.resize.Width << " x " << c.resize.Height << " turned " << c.rotation.Angle);
    FrameSettings settings;
    settings.Resize = c.resize;
    settings.Rotation = c.rotation;
    BITMAPINFOHEADER input = Header24(7, 5);
    input.biSizeImage = 999;  // Never trusted.
    const std::optional<BITMAPINFOHEADER> output = OutputFrameHeader(input, settings);
    ASSERT_TRUE(output);
    EXPECT_EQ((SIZE{output->biWidth, output->biHeight}), c.size);
    EXPECT_EQ(output->biSizeImage, c.imageBytes);
    EXPECT_TRUE(AcceptsOutputHeader(input, Header24(c.size.cx, c.size.cy), settings));
    EXPECT_TRUE(AcceptsOutputHeader(input, Header24(c.size.cx, -c.size.cy), settings));
    EXPECT_FALSE(AcceptsOutputHeader(input, Header24(c.size.cy, c.size.cx), settings));
    // The buffer holds the larger of a fixed input sample and the output frame.
    EXPECT_EQ(OutputBufferBytes(input, std::nullopt, settings), c.imageBytes);
    EXPECT_EQ(OutputBufferBytes(input, 150u, settings), std::max<std::uint32_t>(150, c.imageBytes));

    // And the frame made has that size.
    const Frame frame = MakeOne(settings, SampleOf(Coded(7, 5), false), input);
    EXPECT_EQ(frame.Result.DataLength, c.imageBytes);
  }
}

TEST(FramePipeline, RefusesHeadersOfOtherFramesAndAnglesThatAreNoQuarterTurns) {
  BITMAPINFOHEADER deep = Header24(7, 5);
  deep.biBitCount = 32;
  BITMAPINFOHEADER fields = Header24(7, 5);
  fields.biCompression = 3;
  FrameSettings settings;
  for (const BITMAPINFOHEADER& header : {deep, fields, Header24(0, 5), Header24(7, 0), Header24(100000, 100000)}) {
    EXPECT_FALSE(IsFrameHeader(header));
    EXPECT_FALSE(OutputFrameHeader(header, settings));
    EXPECT_EQ(OutputBufferBytes(header, 120u, settings), 0u);
    std::vector<std::uint8_t> buffer(200, kUnwritten);
    EXPECT_EQ(MakeFrame(settings, {header, buffer}, {Header24(7, 5), buffer}).Status, FrameStatus::Refused);
  }
  EXPECT_TRUE(IsFrameHeader(Header24(7, -5)));
  FramePipeline pipeline;
  struct Turn {
    int degrees, stored;
  };
  for (const Turn turn : {Turn{-90, 270}, Turn{450, 90}, Turn{-450, -90}, Turn{720, 0}, Turn{45, 45}}) {
    pipeline.SetAngle(turn.degrees);
    EXPECT_EQ(pipeline.GetRotation().Angle, turn.stored);
  }
  settings.Rotation = pipeline.GetRotation();
  EXPECT_FALSE(OutputFrameSize(Header24(7, 5), settings));
  settings.Rotation.Angle = -90;
  EXPECT_FALSE(OutputFrameSize(Header24(7, 5), settings));
}

TEST(FramePipeline, EveryResizeModeGivesWhatItMakesOfTheInput) {
  const DIBHandle picture = MakeScene(7, 5);
  for (const int mode : {kResizeStretch, kResizeCropOrPad, kResizeLetterbox, kResizeFill}) {
    SCOPED_TRACE(mode);
    FrameSettings settings;
    settings.Resize = {1, 9, 4, mode};
    const Frame frame = MakeOne(settings, SampleOf(picture, false), Header24(7, 5));
    // The pixels are what the mode makes: its own tests work them out.
    EXPECT_TRUE(SameImage(frame.Picture(), ResizeByFlag(picture, {9, 4}, mode)));
    EXPECT_TRUE(frame.SpareUntouched());
  }
  // Letterbox by hand: 7 x 5 fits 9 x 4 as 6 x 4 (5.6 rounded), centred from column 1.
  FrameSettings letterbox;
  letterbox.Resize = {1, 9, 4, kResizeLetterbox};
  const DIBHandle boxed = MakeOne(letterbox, SampleOf(picture, false), Header24(7, 5)).Picture();
  for (const int x : {0, 7, 8}) EXPECT_EQ(PixelAt<Bgr24>(boxed, x, 2), kBlack) << x;
  EXPECT_NE(PixelAt<Bgr24>(boxed, 1, 2), kBlack);
  EXPECT_NE(PixelAt<Bgr24>(boxed, 6, 2), kBlack);
}

TEST(FramePipeline, EachAngleTurnsTheFrameAndKeepsOrRestoresItsSize) {
  const DIBHandle picture = Coded(7, 5);
  // Where the pixel of the turned picture at (x, y from the top) comes from.
  const auto turned = [&](int angle, int x, int y) {
    switch (angle) {
      case 90: return PixelAt<Bgr24>(picture, y, 4 - x);
      case 180: return PixelAt<Bgr24>(picture, 6 - x, 4 - y);
      default: return PixelAt<Bgr24>(picture, 6 - y, x);
    }
  };
  for (const int angle : {90, 180, 270}) {
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(testing::Message() << angle << (keep ? " kept" : " restored"));
      FrameSettings settings;
      settings.Rotation = {1, angle, keep, 0};
      const DIBHandle made = MakeOne(settings, SampleOf(picture, false), Header24(7, 5)).Picture();
      ASSERT_TRUE(made);
      const SIZE size = angle != 180 && keep ? SIZE{5, 7} : SIZE{7, 5};
      const DIBHandle expected = MakeImage<Bgr24>(size.cx, size.cy, [&](int x, int y) {
        if (angle == 180 || keep) return turned(angle, x, y);
        // The 5 x 7 turn padded by a column on each side and cut to its middle 5 rows.
        return x == 0 || x == 6 ? kBlack : turned(angle, x - 1, y + 1);
      });
      EXPECT_TRUE(SameImage(made, expected));
    }
  }
  FrameSettings noTurn;
  noTurn.Rotation = {1, 0, 1, 0};
  EXPECT_TRUE(SameImage(MakeOne(noTurn, SampleOf(picture, false), Header24(7, 5)).Picture(), picture));
}

TEST(FramePipeline, StepsRunInOrderAndThoseThatDoNothingAreSkipped) {
  const DIBHandle picture = MakeScene(7, 5);
  const FrameSettings settings = WithSteps({kNegative,
                                            {3, {}},
                                            {15, {}},
                                            {-1, {}},
                                            {kEffectSoften, AmountBlock{500}},  // Refused: leaves the frame.
                                            {kEffectFlip, FlipBlock{0, 1}}});
  const Frame frame = MakeOne(settings, SampleOf(picture, false), Header24(7, 5));
  EXPECT_TRUE(SameImage(frame.Picture(), IP_FlipDIB(CNegative().ApplyWithDefaults(picture), false, true)));

  // A step that runs out of memory fails alone: the frame goes on without it.
  const DIBHandle flipped = IP_FlipDIB(picture, false, true);
  const FailingAllocation failing;
  const Frame survived =
      MakeOne(WithSteps({kNegative, {kEffectFlip, FlipBlock{0, 1}}}), SampleOf(picture, false), Header24(7, 5));
  EXPECT_TRUE(failing.Happened());
  EXPECT_EQ(survived.Result.Status, FrameStatus::Delivered);
  EXPECT_TRUE(SameImage(survived.Picture(), flipped));
}

TEST(FramePipeline, TheUnprocessedShareIsMixedIntoEveryByte) {
  const DIBHandle picture = Coded(7, 5);
  const std::vector<std::uint8_t> sample = SampleOf(picture, false);
  // Against the negative, a share of 50 % gives 0.5 a + 0.5 (255 - a) = 127.5, rounded up.
  EXPECT_TRUE(SameImage(MakeOne(WithSteps({kNegative}, 50), sample, Header24(7, 5)).Picture(),
                        MakeFlat(7, 5, Bgr24{128, 128, 128})));
  EXPECT_TRUE(SameImage(MakeOne(WithSteps({kNegative}, 100), sample, Header24(7, 5)).Picture(), picture));
  EXPECT_TRUE(SameImage(MakeOne(WithSteps({kNegative}, 0), sample, Header24(7, 5)).Picture(),
                        CNegative().ApplyWithDefaults(picture)));
  // 25 %: 0.25 a + 0.75 (255 - a) + 0.5, truncated: red 10 gives 186.75, green 20 181.25 and blue 1 191.25.
  const Bgr24 corner = PixelAt<Bgr24>(MakeOne(WithSteps({kNegative}, 25), sample, Header24(7, 5)).Picture(), 0, 0);
  EXPECT_EQ(corner, Rgb8(186, 181, 191));
}

TEST(FramePipeline, AFrameOfAnotherSizeMixesWithTheTurnedFrame) {
  const DIBHandle picture = Coded(7, 5);
  FrameSettings settings = WithSteps({kNegative}, 100);
  settings.Rotation = {1, 90, 1, 0};
  EXPECT_TRUE(
      SameImage(MakeOne(settings, SampleOf(picture, false), Header24(7, 5)).Picture(), IP_RotateDIB(picture, 90)));
  settings.Resize = {1, 3, 4, kResizeStretch};
  const DIBHandle resized = ResizeByFlag(picture, {3, 4}, kResizeStretch);
  EXPECT_TRUE(
      SameImage(MakeOne(settings, SampleOf(picture, false), Header24(7, 5)).Picture(), IP_RotateDIB(resized, 90)));
}

TEST(FramePipeline, TheBorderFramesTheBlendedPicture) {
  const DIBHandle picture = MakeScene(7, 5);
  constexpr COLORREF kColour = 0x00112233;
  const Bgr24 band{0x11, 0x22, 0x33};
  FrameSettings settings;
  settings.Border = {kColour, 0.004, 0.004};  // Truncates to 0 %: no border.
  EXPECT_TRUE(SameImage(MakeOne(settings, SampleOf(picture, false), Header24(7, 5)).Picture(), picture));

  // 7 x 0.3 = 2.1 gives 2 columns, one on each side; 5 x 0.6 = 3 rows, one at the bottom and two on top.
  settings.Border = {kColour, 0.3, 0.6};
  const DIBHandle inner = ResizeByFlag(picture, {5, 2}, kResizeStretch);
  const DIBHandle expected = MakeImage<Bgr24>(7, 5, [&](int x, int y) {
    return x >= 1 && x <= 5 && y >= 2 && y <= 3 ? PixelAt<Bgr24>(inner, x - 1, y - 2) : band;
  });
  EXPECT_TRUE(SameImage(MakeOne(settings, SampleOf(picture, false), Header24(7, 5)).Picture(), expected));

  // With a blend, what is framed is the blend: flat 128 against the negative.
  settings.Steps = {kNegative};
  settings.UnprocessedPercent = 50;
  const DIBHandle framed = MakeOne(settings, SampleOf(picture, false), Header24(7, 5)).Picture();
  EXPECT_TRUE(SameImage(framed, MakeImage<Bgr24>(7, 5, [&](int x, int y) {
                          return x >= 1 && x <= 5 && y >= 2 && y <= 3 ? Bgr24{128, 128, 128} : band;
                        })));

  // Only the width: 0.5 of 9 columns of a resized frame is 5 (4.5 rounded up), 2 on the left.
  settings = {};
  settings.Resize = {1, 9, 3, kResizeStretch};
  settings.Border = {kColour, 0.5, 0};
  const DIBHandle wide = MakeOne(settings, SampleOf(picture, false), Header24(7, 5)).Picture();
  for (const int x : {0, 1, 6, 7, 8}) EXPECT_EQ(PixelAt<Bgr24>(wide, x, 1), band) << x;
  EXPECT_NE(PixelAt<Bgr24>(wide, 2, 1), band);

  // Bands that leave no room draw nothing.
  for (const BorderSettings none :
       {BorderSettings{kColour, 1.0, 0}, BorderSettings{kColour, 0.5, 3.0}, BorderSettings{kColour, -0.5, 0.05}}) {
    settings = {};
    settings.Border = none;
    EXPECT_TRUE(SameImage(MakeOne(settings, SampleOf(picture, false), Header24(7, 5)).Picture(), picture));
  }
}

TEST(FramePipeline, TheMixWritesOnlyTheStepsOwnResult) {
  // The mix works in place on a step's fresh result, never on the sample nor on the picture it mixes in. Without
  // steps both are the input itself: 0.25 a + 0.75 a + 0.5, truncated, gives a back.
  const DIBHandle picture = Coded(7, 5);
  std::vector<std::uint8_t> sample = SampleOf(picture, false, 0x5A);
  const std::vector<std::uint8_t> before = sample;
  for (const FrameSettings& settings : {WithSteps({}, 25), WithSteps({kNegative}, 25), WithSteps({kNegative}, 100)}) {
    Frame frame;
    frame.Header = Header24(7, 5);
    frame.Buffer.assign(ComputeImageBytes(7, 5, 24), kUnwritten);
    frame.Result = MakeFrame(settings, {Header24(7, 5), sample}, {frame.Header, frame.Buffer});
    ASSERT_EQ(frame.Result.Status, FrameStatus::Delivered);
    EXPECT_EQ(sample, before);
    if (settings.Steps.empty() || settings.UnprocessedPercent == 100) {
      EXPECT_TRUE(SameImage(frame.Picture(), picture));
    }
  }

  // The wide copy of the mix gives the plain one's bytes: a share that rounds unevenly, on an odd width.
  const DIBHandle scene = MakeNoise(37, 11, PF_BGR24);
  const FrameSettings mixed = WithSteps({kNegative}, 37);
  const DIBHandle wide = MakeOne(mixed, SampleOf(scene, false), Header24(37, 11)).Picture();
  const PlainKernelsOnly plain;
  EXPECT_TRUE(SameImage(MakeOne(mixed, SampleOf(scene, false), Header24(37, 11)).Picture(), wide));
}

TEST(FramePipeline, TheBorderIsWrittenInTheOutputsOwnRowOrder) {
  // 7 x 0.3 = 2.1 gives one column on each side; 5 x 0.6 = 3 rows, one at the bottom and two on top. Rows from the
  // top and from the bottom give the same picture, the padding cleared.
  const DIBHandle picture = MakeScene(7, 5);
  FrameSettings settings;
  settings.Border = {0x00112233, 0.3, 0.6};
  const DIBHandle inner = ResizeByFlag(picture, {5, 2}, kResizeStretch);
  const DIBHandle expected = MakeImage<Bgr24>(7, 5, [&](int x, int y) {
    return x >= 1 && x <= 5 && y >= 2 && y <= 3 ? PixelAt<Bgr24>(inner, x - 1, y - 2) : Bgr24{0x11, 0x22, 0x33};
  });
  for (const int outputHeight : {-5, 5}) {
    SCOPED_TRACE(outputHeight);
    const Frame frame = MakeOne(settings, SampleOf(picture, false), Header24(7, 5), Header24(7, outputHeight));
    EXPECT_TRUE(SameImage(frame.Picture(), expected));
    for (int row = 0; row < 5; ++row) EXPECT_EQ(frame.Buffer[static_cast<std::size_t>(row) * 24 + 21], 0) << row;
  }
}

TEST(FramePipeline, AShortSampleIsDroppedAndNoWriteLeavesTheBuffer) {
  const std::vector<std::uint8_t> sample = SampleOf(Coded(7, 5), false);
  const Frame shortSample = MakeOne({}, {sample.begin(), sample.end() - 1}, Header24(7, 5));
  EXPECT_EQ(shortSample.Result.Status, FrameStatus::Dropped);
  EXPECT_EQ(shortSample.Result.DataLength, 0u);
  EXPECT_TRUE(shortSample.SpareUntouched());

  // A buffer of two rows and a bit takes two whole rows.
  const Frame small = MakeOne({}, sample, Header24(7, 5), std::nullopt, 2 * 24 + 10);
  EXPECT_EQ(small.Result.DataLength, 48u);
  EXPECT_TRUE(small.SpareUntouched());
  EXPECT_TRUE(std::equal(sample.begin(), sample.begin() + 48, small.Buffer.begin()));

  // A buffer of exactly the frame, under the sanitizers' watch, and one too small for a row.
  FrameSettings turned;
  turned.Rotation = {1, 90, 1, 0};
  EXPECT_EQ(MakeOne(turned, sample, Header24(7, 5), std::nullopt, 112).Result.DataLength, 112u);
  EXPECT_EQ(MakeOne(turned, sample, Header24(7, 5), std::nullopt, 15).Result.DataLength, 0u);
}

TEST(FramePipeline, AnOutputTypeOfAnotherSizeGetsTheFrameCroppedOrPadded) {
  const DIBHandle picture = Coded(7, 5);
  const Frame frame = MakeOne({}, SampleOf(picture, false), Header24(7, 5), Header24(3, 9));
  EXPECT_TRUE(frame.SpareUntouched());
  EXPECT_TRUE(SameImage(frame.Picture(), ResizeByFlag(picture, {3, 9}, kResizeCropOrPad)));
}

/// Records what the platform is asked to do.
struct RecordingShell : FrameShell {
  DIBHandle ApplyExternalFilter(const DIBHandle& frame, const ExternalFilterCopy& block) override {
    Servers.push_back(block.ServerName);
    return CNegative().ApplyWithDefaults(frame);
  }
  void DrawTimeStamp(const BITMAPINFOHEADER& header, std::span<std::uint8_t> bits,
                     const TimeStampSettings& settings) override {
    Stamps.push_back(settings.CurrentTime);
    StampedBytes = bits.size();
    StampedWidth = header.biWidth;
    bits[0] = 0xFF;
  }
  std::vector<std::string> Servers;
  std::vector<std::int64_t> Stamps;
  std::size_t StampedBytes = 0;
  int StampedWidth = 0;
};

TEST(FramePipeline, ThePlatformRunsExternalFiltersAndStampsTheTimeAfterTheSnapshot) {
  FramePipeline pipeline;
  RecordingShell shell;
  pipeline.SetShell(&shell);
  ExternalFilterBlock server{"Invert", ""};
  EffectStep steps[] = {{kEffectExternalFilter, &server}};
  pipeline.SetEffects({1, steps, 0});
  pipeline.SetAngle(90);
  pipeline.SetKeepRotatedSize(true);
  pipeline.EditTimeStamp([](TimeStampSettings& stamp) { stamp.Enabled = 1; });

  const DIBHandle picture = Coded(7, 5);
  std::vector<std::uint8_t> sample = SampleOf(picture, false);
  const BITMAPINFOHEADER output = *OutputFrameHeader(Header24(7, 5), pipeline.CopySettings());
  std::vector<std::uint8_t> buffer(112, kUnwritten);
  EXPECT_FALSE(pipeline.GetSnapshotSize());
  const FrameResult result = pipeline.ProcessFrame({Header24(7, 5), sample, 12345}, {output, buffer});
  EXPECT_EQ(result.DataLength, 112u);
  EXPECT_EQ(shell.Servers, (std::vector<std::string>{"Invert"}));
  EXPECT_EQ(shell.Stamps, (std::vector<std::int64_t>{12345}));
  EXPECT_EQ(shell.StampedBytes, 112u);
  EXPECT_EQ(shell.StampedWidth, 5);

  // The snapshot is the frame before the stamp.
  EXPECT_EQ(pipeline.GetSnapshotSize(), 112u);
  std::vector<std::uint8_t> snapshot(200, kUnwritten);
  EXPECT_EQ(pipeline.CopySnapshot(snapshot), 112u);
  buffer[0] = snapshot[0];
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), snapshot.begin()));
  EXPECT_NE(snapshot[0], 0xFF);
  EXPECT_TRUE(SameImage(PictureIn(snapshot, output), CNegative().ApplyWithDefaults(IP_RotateDIB(picture, 90))));
  std::vector<std::uint8_t> part(10);
  EXPECT_EQ(pipeline.CopySnapshot(part), 10u);

  // No time, no stamp; without rotation no snapshot.
  pipeline.ProcessFrame({Header24(7, 5), sample}, {output, buffer});
  EXPECT_EQ(shell.Stamps.size(), 1u);
  FramePipeline plain;
  plain.ProcessFrame({Header24(7, 5), sample}, {Header24(7, 5), buffer});
  EXPECT_FALSE(plain.CopySnapshot(part));
}

TEST(FramePipeline, TheRotationGeometryComesFromTheInputAndStartsAnEmptySnapshot) {
  struct Case {
    int Angle;
    BITMAPINFOHEADER Input;
    SIZE Rotated;
  };
  // Rows of 7 pixels take 24 bytes with their padding: 120 bytes for 5 rows, whichever way they run.
  const Case cases[] = {{90, Header24(7, 5), {5, 7}},
                        {270, Header24(7, -5), {5, 7}},
                        {180, Header24(7, 5), {7, 5}},
                        {0, Header24(7, -5), {7, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Angle);
    FramePipeline pipeline;
    pipeline.SetAngle(c.Angle);
    pipeline.UpdateRotationGeometry(&c.Input);
    EXPECT_EQ(pipeline.GetRotationGeometry(), (RotationGeometry{{7, 5}, c.Rotated}));
    EXPECT_EQ(pipeline.GetSnapshotSize(), 120u);
    std::vector<std::uint8_t> snapshot(130, kUnwritten);
    EXPECT_EQ(pipeline.CopySnapshot(snapshot), 120u);
    EXPECT_TRUE(std::all_of(snapshot.begin(), snapshot.begin() + 120, [](std::uint8_t b) { return b == 0; }));
  }

  // A frame kept, then a new geometry: the snapshot starts again.
  FramePipeline pipeline;
  pipeline.SetAngle(90);
  pipeline.SetKeepRotatedSize(true);
  const DIBHandle picture = Coded(7, 5);
  std::vector<std::uint8_t> sample = SampleOf(picture, false);
  const BITMAPINFOHEADER output = *OutputFrameHeader(Header24(7, 5), pipeline.CopySettings());
  std::vector<std::uint8_t> buffer(112, kUnwritten);
  ASSERT_EQ(pipeline.ProcessFrame({Header24(7, 5), sample}, {output, buffer}).Status, FrameStatus::Delivered);
  const BITMAPINFOHEADER wider = Header24(9, 3);
  pipeline.UpdateRotationGeometry(&wider);
  EXPECT_EQ(pipeline.GetRotationGeometry(), (RotationGeometry{{9, 3}, {3, 9}}));
  EXPECT_EQ(pipeline.GetSnapshotSize(), 84u);

  // No header, or one of frames the pipeline does not take, changes nothing.
  BITMAPINFOHEADER deep = Header24(4, 4);
  deep.biBitCount = 32;
  for (const BITMAPINFOHEADER* input : std::array<const BITMAPINFOHEADER*, 2>{nullptr, &deep}) {
    pipeline.UpdateRotationGeometry(input);
    EXPECT_EQ(pipeline.GetRotationGeometry(), (RotationGeometry{{9, 3}, {3, 9}}));
    EXPECT_EQ(pipeline.GetSnapshotSize(), 84u);
  }
  FramePipeline fresh;
  fresh.UpdateRotationGeometry(&deep);
  EXPECT_FALSE(fresh.GetRotationGeometry());
  EXPECT_FALSE(fresh.GetSnapshotSize());
}

/// A server that hands its result back in another depth, as a bitmap of the screen's kind would be.
struct OtherDepthShell : FrameShell {
  DIBHandle ApplyExternalFilter(const DIBHandle& frame, const ExternalFilterCopy& block) override {
    const int width = frame->GetWidth();
    if (block.ServerName == "grey")
      return MakeImage<Grey8>(width, frame->GetHeight(), [](int x, int) { return 40 * x; });
    return MakeImage<Bgra32>(width, frame->GetHeight(), [&](int x, int y) {
      const Bgr24 p = PixelAt<Bgr24>(frame, width - 1 - x, y);
      return Bgra32{p.B, p.G, p.R, 0x55};
    });
  }
  void DrawTimeStamp(const BITMAPINFOHEADER&, std::span<std::uint8_t>, const TimeStampSettings&) override {}
};

TEST(FramePipeline, AStepResultOfAnotherDepthIsTakenAs24BitPixels) {
  FramePipeline pipeline;
  OtherDepthShell shell;
  pipeline.SetShell(&shell);
  const DIBHandle picture = Coded(7, 5);
  std::vector<std::uint8_t> sample = SampleOf(picture, false);
  std::vector<std::uint8_t> buffer(120);
  ExternalFilterBlock mirror{"mirror", ""};
  ExternalFilterBlock grey{"grey", ""};
  EffectStep steps[] = {{kEffectExternalFilter, &mirror}};
  pipeline.SetEffects({1, steps, 0});
  pipeline.ProcessFrame({Header24(7, 5), sample}, {Header24(7, 5), buffer});
  // The 32-bit mirror image loses its fourth byte, and the frame is the mirror of the input.
  EXPECT_TRUE(SameImage(PictureIn(buffer, Header24(7, 5)), IP_FlipDIB(picture, true, false)));
  steps[0].Parameters = &grey;
  pipeline.ProcessFrame({Header24(7, 5), sample}, {Header24(7, 5), buffer});
  EXPECT_EQ(PixelAt<Bgr24>(PictureIn(buffer, Header24(7, 5)), 3, 2), Rgb8(120, 120, 120));
}

TEST(FramePipeline, SettingsChangedBetweenFramesApplyToTheNextFrame) {
  FramePipeline pipeline;
  const DIBHandle picture = MakeScene(7, 5);
  std::vector<std::uint8_t> sample = SampleOf(picture, false);
  std::vector<std::uint8_t> buffer(120);
  const auto frame = [&] {
    pipeline.ProcessFrame({Header24(7, 5), sample}, {Header24(7, 5), buffer});
    return PictureIn(buffer, Header24(7, 5));
  };
  FlipBlock flip{1, 0};
  EffectStep steps[] = {{kEffectFlip, &flip}};
  pipeline.SetEffects({1, steps, 0});
  EXPECT_TRUE(SameImage(frame(), IP_FlipDIB(picture, true, false)));
  flip = {0, 1};  // The block is read anew for each frame.
  EXPECT_TRUE(SameImage(frame(), IP_FlipDIB(picture, false, true)));
  pipeline.SetEffects({1, steps, 100});
  EXPECT_TRUE(SameImage(frame(), picture));
  pipeline.SetEffects({0, nullptr, 0});
  pipeline.SetBorderColour(0x000000FF);
  pipeline.SetBorderSize(0.3, 0);
  EXPECT_EQ(PixelAt<Bgr24>(frame(), 0, 0), Rgb8(255, 0, 0));
  EXPECT_EQ(pipeline.GetBorder().WidthFraction, 0.3);
  pipeline.SetResize(9, 3, kResizeFill);
  EXPECT_EQ(OutputFrameHeader(Header24(7, 5), pipeline.CopySettings())->biWidth, 9);
  EXPECT_EQ(pipeline.GetResize().Enabled, 1);
}

TEST(FramePipeline, SettingsChangedWhileFramesAreMadeNeverTearAFrame) {
  FramePipeline pipeline;
  const DIBHandle picture = MakeScene(7, 5);
  std::vector<std::uint8_t> sample = SampleOf(picture, false);
  EffectStep negative[] = {{kEffectNegative, nullptr}};
  FlipBlock flip{1, 1};
  EffectStep flipped[] = {{kEffectFlip, &flip}, {kEffectNegative, nullptr}};
  const DIBHandle one = CNegative().ApplyWithDefaults(picture);
  const DIBHandle two = CNegative().ApplyWithDefaults(IP_FlipDIB(picture, true, true));

  pipeline.SetEffects({1, negative, 0});
  std::atomic<bool> done = false;
  std::thread changer([&] {
    for (int i = 0; !done; ++i) {
      pipeline.SetEffects(i % 2 ? EffectSettings{1, negative, 0} : EffectSettings{2, flipped, 0});
      std::this_thread::yield();
    }
  });
  int mismatches = 0;
  std::vector<std::uint8_t> buffer(120);
  for (int frame = 0; frame < 100; ++frame) {
    pipeline.ProcessFrame({Header24(7, 5), sample}, {Header24(7, 5), buffer});
    const DIBHandle made = PictureIn(buffer, Header24(7, 5));
    if (!SameImage(made, one) && !SameImage(made, two)) ++mismatches;
  }
  done = true;
  changer.join();
  EXPECT_EQ(mismatches, 0);
}

TEST(FramePipeline, KeptCellsAndToneTablesGiveEachFrameItsOwnWhileTwoThreadsMakeFrames) {
  // Both threads switch between two settings of one frame size, so that the kept stained-glass cells and the kept
  // tone table are asked for other keys while the other thread uses theirs; each frame must be the one made alone.
  const DIBHandle picture = MakeNoise(17, 9, PF_BGR24);
  const std::vector<std::uint8_t> sample = SampleOf(picture, false);
  FrameSettings settings[2] = {WithSteps({{kEffectToneAdjust, ToneAdjustBlock{10, 240, 20, 5, 1.7}},
                                          {kEffectStainedGlass, StainedGlassBlock{120}}},
                                         30),
                               WithSteps({{kEffectStainedGlass, StainedGlassBlock{260}},
                                          {kEffectToneAdjust, ToneAdjustBlock{0, 255, 0, -10, 0.6}}},
                                         0)};
  std::vector<DIBHandle> alone;
  for (const FrameSettings& s : settings) alone.push_back(MakeOne(s, sample, Header24(17, 9)).Picture());
  ASSERT_FALSE(SameImage(alone[0], alone[1]));
  std::atomic<int> mismatches = 0;
  const auto makeFrames = [&](int first) {
    for (int frame = 0; frame < 40; ++frame) {
      const int which = (first + frame) % 2;
      if (!SameImage(MakeOne(settings[which], sample, Header24(17, 9)).Picture(), alone[which])) ++mismatches;
    }
  };
  {
    std::jthread other(makeFrames, 1);
    makeFrames(0);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(FramePipeline, TheTimeStampStartsFromItsDefaults) {
  const TimeStampSettings stamp = FramePipeline().GetTimeStamp();
  EXPECT_EQ(stamp.Enabled, 0);
  EXPECT_EQ(stamp.BlinkPeriod, 10);
  EXPECT_EQ(stamp.Position, 6);
  EXPECT_EQ(stamp.TextColour, 0x00FFFFFFu);
  EXPECT_EQ(stamp.BackColour, 0u);
  EXPECT_EQ(stamp.Font.FaceName[0], '\0');
}

}  // namespace
}  // namespace qor
