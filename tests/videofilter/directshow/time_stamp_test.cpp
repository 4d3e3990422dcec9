// The time stamp's text, its blinking and how it is drawn onto a frame of odd width.
#include "videofilter/directshow/time_stamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "videofilter/frame_pipeline.h"

namespace qor {
namespace {

// One second in units of 100 ns.
constexpr std::int64_t kSecond = 10'000'000;

TEST(TimeStamp, WritesHoursMinutesAndSecondsAndTheDuration) {
  struct Case {
    std::int64_t Time, Duration;
    const char* Text;
  };
  // 37255 tenths are 3725.5 s, or 1 h 2 min 5.5 s, and the fraction is cut, not rounded. A
  // duration of 0 leaves out the part after the slash, a negative time shows as zero, and 360000 s
  // shows that hours may grow to three digits.
  const Case cases[] = {
      {37255 * kSecond / 10, 0, "01:02:05"}, {37255 * kSecond / 10, 7200 * kSecond, "01:02:05/02:00:00"},
      {kSecond - 1, 0, "00:00:00"},          {-5 * kSecond, 0, "00:00:00"},
      {360000 * kSecond, 0, "100:00:00"},
  };
  for (const Case& c : cases) {
    TimeStampSettings settings = DefaultTimeStampSettings();
    settings.CurrentTime = c.Time;
    settings.Duration = c.Duration;
    EXPECT_EQ(TimeStampText(settings), c.Text) << c.Time;
  }
}

// A grey frame of 61 x 23 pixels, rows padded to 184 bytes.
constexpr int kW = 61, kH = 23, kStride = 184;
// Height is positive, so rows are stored bottom-up. A row has 61 * 3 = 183 bytes of colour and one
// of padding.
BITMAPINFOHEADER Header() {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = kW;
  header.biHeight = kH;
  header.biPlanes = 1;
  header.biBitCount = 24;
  return header;
}

TEST(TimeStamp, EveryPeriodthFrameGoesWithoutAndPeriodZeroNeverBlinks) {
  TimeStampSettings settings = DefaultTimeStampSettings();
  settings.Blink = 1;
  std::vector<std::uint8_t> frame(kStride * kH, 0x80);
  std::vector<int> skipped;
  for (int i = 0; i < 35; ++i) {
    // False marks a frame that was left without the stamp; its index is noted to measure the
    // spacing.
    if (!DrawTimeStamp(Header(), frame, settings)) skipped.push_back(i);
  }
  ASSERT_EQ(skipped.size(), 3u);  // Wherever the shared count stood, three in 35 frames, ten apart.
  EXPECT_EQ(skipped[1] - skipped[0], 10);
  EXPECT_EQ(skipped[2] - skipped[1], 10);
  settings.BlinkPeriod = 0;
  // Twelve frames are more than one period of ten, so a period still in force would leave out at
  // least one of them.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(DrawTimeStamp(Header(), frame, settings));
}

TEST(TimeStamp, AnOpaqueBoxHidesThePictureAndATransparentOneShowsIt) {
  for (const int transparent : {0, 1}) {
    TimeStampSettings settings = DefaultTimeStampSettings();
    settings.Transparent = transparent;
    settings.Position = 0;
    std::vector<std::uint8_t> frame(kStride * kH, 0x80);
    ASSERT_TRUE(DrawTimeStamp(Header(), frame, settings));
    int grey = 0, black = 0, white = 0;
    for (int y = 0; y < kH; ++y) {
      // Stops at byte 183, so the padding byte is not counted as colour.
      for (int x = 0; x < kW * 3; ++x) {
        const std::uint8_t value = frame[static_cast<std::size_t>(y) * kStride + static_cast<std::size_t>(x)];
        grey += value == 0x80;
        black += value == 0;
        white += value == 255;
      }
    }
    EXPECT_GT(white, 0) << transparent;
    if (transparent) {
      // On an even grey picture, black can only come from the box. White comes from the text and
      // must appear in both cases.
      EXPECT_EQ(black, 0);
    } else {
      EXPECT_GT(black, 0);
    }
    // The padding of every row is left alone.
    for (int y = 0; y < kH; ++y) EXPECT_EQ(frame[static_cast<std::size_t>(y) * kStride + kW * 3], 0x80);
  }
}

TEST(TimeStamp, TilesTheFrameAndRefusesWhatIsNoWholeFrame) {
  TimeStampSettings settings = DefaultTimeStampSettings();
  settings.Position = 9;
  std::vector<std::uint8_t> frame(kStride * kH, 0x80);
  ASSERT_TRUE(DrawTimeStamp(Header(), frame, settings));
  // Tiled from the top left, the last row of pixels (the first in memory) is covered too.
  int changed = 0;
  for (int x = 0; x < kW * 3; ++x) changed += frame[static_cast<std::size_t>(x)] != 0x80;
  EXPECT_GT(changed, 0);

  // One byte short of the 23 full rows: 4231 instead of 4232.
  std::vector<std::uint8_t> shortFrame(kStride * kH - 1, 0x80);
  EXPECT_FALSE(DrawTimeStamp(Header(), shortFrame, settings));
  BITMAPINFOHEADER deep = Header();
  deep.biBitCount = 32;
  EXPECT_FALSE(DrawTimeStamp(deep, frame, settings));
  // A refused frame must come back untouched, not partly drawn.
  for (const std::uint8_t value : shortFrame) ASSERT_EQ(value, 0x80);
}

}  // namespace
}  // namespace qor
