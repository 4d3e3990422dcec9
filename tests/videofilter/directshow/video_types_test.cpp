// Where the bitmap header of each kind of video format block lies, and which blocks are too short to hold one.
#include "videofilter/directshow/video_types.h"

#include <gtest/gtest.h>

#include <dvdmedia.h>
#include <uuids.h>

#include <cstddef>
#include <vector>

namespace qor {
namespace {

TEST(VideoTypes, FindsTheBitmapHeaderAndItsRecordInEachVideoBlock) {
  enum class Record { None, VideoInfo, VideoInfo2 };
  struct Case {
    const GUID* Format;
    ULONG Bytes;
    Record Holder;
    // Where the header starts in the block: after two rectangles (32 bytes), the two rates and the frame time (16),
    // and in the second form four more words and a flags word (24).
    std::size_t HeaderAt;
  };
  const Case cases[] = {
      {&FORMAT_VideoInfo, 88, Record::VideoInfo, 48},    {&FORMAT_VideoInfo, 87, Record::None, 0},
      {&FORMAT_VideoInfo2, 112, Record::VideoInfo2, 72}, {&FORMAT_VideoInfo2, 111, Record::None, 0},
      {&FORMAT_MPEGVideo, 104, Record::VideoInfo, 48},   {&FORMAT_MPEGVideo, 103, Record::None, 0},
      {&FORMAT_MPEG2Video, 136, Record::VideoInfo2, 72}, {&FORMAT_MPEG2Video, 135, Record::None, 0},
      {&FORMAT_WaveFormatEx, 200, Record::None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    std::vector<BYTE> block(c.Bytes + 8);
    AM_MEDIA_TYPE type{};
    type.formattype = *c.Format;
    type.cbFormat = c.Bytes;
    type.pbFormat = block.data();
    const auto nowhere = reinterpret_cast<void*>(1);
    BITMAPINFOHEADER* bitmap = static_cast<BITMAPINFOHEADER*>(nowhere);
    VIDEOINFOHEADER* info = static_cast<VIDEOINFOHEADER*>(nowhere);
    VIDEOINFOHEADER2* info2 = static_cast<VIDEOINFOHEADER2*>(nowhere);
    EXPECT_EQ(GetBitmapInfoHeader(&type, &bitmap, &info, &info2), c.Holder != Record::None);
    EXPECT_EQ(static_cast<void*>(bitmap), c.Holder == Record::None ? nullptr : block.data() + c.HeaderAt);
    EXPECT_EQ(static_cast<void*>(info), c.Holder == Record::VideoInfo ? block.data() : nullptr);
    EXPECT_EQ(static_cast<void*>(info2), c.Holder == Record::VideoInfo2 ? block.data() : nullptr);
    EXPECT_EQ(FindBitmapHeader(type), bitmap);
    EXPECT_EQ(GetBitmapInfoHeader(type).Bitmap, bitmap);
    // Any of the three may be left out.
    EXPECT_EQ(GetBitmapInfoHeader(&type, nullptr, nullptr, nullptr), c.Holder != Record::None);
  }

  // No type, or no block behind a length that would do.
  AM_MEDIA_TYPE empty{};
  empty.formattype = FORMAT_VideoInfo;
  empty.cbFormat = 88;
  BITMAPINFOHEADER* bitmap = nullptr;
  VIDEOINFOHEADER* info = nullptr;
  EXPECT_FALSE(GetBitmapInfoHeader(&empty, &bitmap, &info, nullptr));
  EXPECT_FALSE(GetBitmapInfoHeader(nullptr, &bitmap, &info, nullptr));
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(info, nullptr);
}

}  // namespace
}  // namespace qor
